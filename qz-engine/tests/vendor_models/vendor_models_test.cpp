/*
 * Checks how the vendor screen's models get from records to entities, first function by function
 * and then as frames in a small world. Plain tests feed push_screen_moby, screen_moby_matrix,
 * write_screen_moby and vendor_screen_lights hand-made values and compare the results exactly. The
 * frame tests wrap a scripted source in VmWorld: a step asks the script for that frame's input,
 * and the test then reads the VendorModelsGfx resource, the storage buffers and the spawned
 * entities. A 120-frame scripted run is hashed frame by frame to show that it repeats, and the
 * last test builds the input from an open vendor menu instead of a script.
 */
#include "qz-engine/src/vendor_models/vendor_models.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <cstring>
#include <set>

#include "platform/src/camera.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/interact_render/vendor_interact.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-engine/src/menu_render/frame_mobys.hpp"
#include "qz-engine/src/moby_render/moby_render_state.hpp"
#include "qz-engine/src/screen_canvas/canvases.hpp"
#include "qz-engine/src/vendor_render/vendor_render.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/vendor_models_world.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-game/src/core/digest.hpp"

namespace qz::engine::vendor_models {
namespace {

using formats::Ps2Float;
using game::vendor::ScreenMobyRecord;
using test_support::vendor_models_class;
using test_support::VendorModelsClass;

Ps2Float vm_f(float f) { return Ps2Float::from_host(f); }
ScreenMobyRecord vm_record(uint16_t id, int32_t mode = game::vendor::kScreenFirstFrame) {
    return test_support::vendor_models_record(id, mode);
}

// The level's classes 20, 12 and 30 (30 without a pose record) and the
// gadget classes 20 (behind the level's), 40 (scale 2) and 41 (no pose).
struct VendorModelsClasses {
    // Entry i here belongs to pose i in the next vector, so the two must grow together. Tests
    // compare the class pointer of a result with the address of an element here, so the vectors
    // must not change once a context has been taken from them.
    std::vector<formats::LevelMobyClass> level;
    std::vector<std::shared_ptr<const formats::MobyBindPose>> poses;
    std::vector<ScreenGadgetClass> gadgets;
    // Class 12's pose as the vendor supplies it. It is kept apart from the pose in the level's
    // list so that a test can tell by address which of the two was used.
    std::shared_ptr<const formats::MobyBindPose> override12;
    VendorModelsClasses() {
        // Only the first element spells out std::pair: it fixes the element type of the list, and
        // the bare braces after it are converted to that type.
        for (const auto& [id, scale] : {std::pair{20, 1024.0f}, {12, 1024.0f}, {30, 1024.0f}}) {
            VendorModelsClass c = vendor_models_class(id, scale);
            level.push_back(c.entry);
            // The null keeps the pose list in step with the level list; leaving the entry out
            // would shift the poses of classes added after it.
            poses.push_back(id == 30 ? nullptr : c.pose);
        }
        for (const auto& [id, scale] : {std::pair{20, 512.0f}, {40, 2048.0f}, {41, 1024.0f}}) {
            VendorModelsClass c = vendor_models_class(id, scale);
            gadgets.push_back({c.entry, id == 41 ? nullptr : c.pose});
        }
        override12 = vendor_models_class(12, 1024.0f, true).pose;
    }
    // With the flag false the override is null, which is the state in which class 12 must not be
    // drawn even though the level lists it with a pose.
    ScreenMobyContext context(bool with_override) const {
        return {level, poses, gadgets, with_override ? override12 : nullptr};
    }
};

// Walks the lookup order with one record per case. Class 20 exists in both lists with different
// scales, 1024 in the level and 512 among the gadgets, so the scale alone would already show a
// wrong pick.
TEST(PushScreenMoby, TheLevelsClassThenAGadgetsClassElseNothing) {
    const VendorModelsClasses classes;
    struct Case {
        const char* name;
        uint16_t id;
        bool with_override;
        const formats::LevelMobyClass* entry;  // none: nothing appended
        const formats::MobyBindPose* pose;
        float scale;
    };
    // A null entry means that the record is dropped without a trace. That covers an unknown class
    // as well as a known one whose pose cannot be had, so a class entry alone is not enough to
    // draw.
    const Case cases[] = {
        {"the level's class before the gadget's", 20, false, &classes.level[0], classes.poses[0].get(), 1024},
        {"class 12 through the vendor's record", 12, true, &classes.level[1], classes.override12.get(), 1024},
        {"class 12 without the vendor's record", 12, false, nullptr, nullptr, 0},
        {"a gadget class", 40, false, &classes.gadgets[1].entry, classes.gadgets[1].pose.get(), 2048},
        {"a gadget class without its sequences read", 41, false, nullptr, nullptr, 0},
        {"a level class without its pose record", 30, false, nullptr, nullptr, 0},
        {"a class nowhere", 99, true, nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScreenMoby> out;
        ScreenMobyRecord r = vm_record(c.id);
        // The rotation and position are moved off the helper's values, so a result that merely
        // carried defaults would not pass the comparisons below.
        r.rotation[2][1] = vm_f(0.5f);
        r.position = {vm_f(-4), vm_f(5), vm_f(6)};
        push_screen_moby(out, classes.context(c.with_override), 3, r, 1);
        if (!c.entry) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        const ScreenMoby& m = out[0];
        EXPECT_EQ(m.slot, 3u);
        EXPECT_EQ(m.cls, c.entry);
        EXPECT_EQ(m.scale.to_host(), c.scale);
        // Both bytes are 0x0E, that is 14, the index of the light record that vendor_screen_lights
        // replaces. The two must agree, or the models would be lit by a different record than the
        // vendor's.
        EXPECT_EQ(m.light_word, 0x0E0Eu);
        EXPECT_EQ(m.colour, (std::array<uint8_t, 3>{0x10, 0x20, 0x30}));
        EXPECT_EQ(m.rotation, r.rotation);
        EXPECT_EQ(m.position, r.position);
        // The expected joints are computed from the case's own pose, sequence 1 as passed to the
        // call, and no frame record. For class 12 this shows that the override's pose was
        // evaluated and not the level's.
        EXPECT_EQ(m.joints, formats::evaluate_pose_default(*c.pose, game::vendor::screen_first_frame_state(*c.pose, 1),
                                                           nullptr));
    }
}

// The pose follows the record's frame word: its own state alone (-1), the
// first frame of the sequence asked for (-2), its own state with its frame
// record (any other value).
TEST(PushScreenMoby, ThePoseOfEachFrameWord) {
    const VendorModelsClasses classes;
    const formats::MobyBindPose& pose = *classes.poses[0];
    // Poses class 20 with a given frame word. The record's state points at the snapshot sequence
    // and its frame record is the first frame of sequence 1, while the sequence argument may ask
    // for 0; the joints that come back therefore tell which of the sources was read.
    const auto posed = [&](int32_t mode, uint8_t sequence) {
        ScreenMobyRecord r = vm_record(20, mode);
        r.anim.current_sequence = formats::kSnapshotSequence;
        r.anim.target_sequence = formats::kSnapshotSequence;
        r.frame = pose.sequence(1)->frames.front();
        std::vector<ScreenMoby> out;
        push_screen_moby(out, classes.context(false), 0, r, sequence);
        // at() throws if nothing was appended, so a dropped record fails the test instead of
        // reading past an empty vector.
        return out.at(0).joints;
    };
    const auto first = [&](uint8_t s) {
        return formats::evaluate_pose_default(pose, game::vendor::screen_first_frame_state(pose, s), nullptr);
    };
    // The comparisons below mean something only if the two sequences give different joints; were
    // they equal, reading the wrong source would go unnoticed.
    EXPECT_NE(first(0), first(1)) << "the two sequences pose the joint apart";
    EXPECT_EQ(posed(game::vendor::kScreenFirstFrame, 0), first(0));
    EXPECT_EQ(posed(game::vendor::kScreenFirstFrame, 1), first(1));
    // Words 0 and 5 behave alike, and the sequence argument 0 is ignored: the joints are those of
    // sequence 1, which is where the frame record was taken from.
    EXPECT_EQ(posed(0, 0), first(1)) << "the frame record is the turned frame";
    EXPECT_EQ(posed(5, 0), first(1));
    EXPECT_NE(posed(game::vendor::kScreenNoFrame, 0), first(1)) << "-1 reads no frame record";
    // The expected state for -1 is rebuilt here from a default one with just the two sequences
    // set, matching what the record carries, and is evaluated without a frame record.
    formats::MobyAnimState own;
    own.current_sequence = formats::kSnapshotSequence;
    own.target_sequence = formats::kSnapshotSequence;
    EXPECT_EQ(posed(game::vendor::kScreenNoFrame, 0), formats::evaluate_pose_default(pose, own, nullptr));
}

// The scale is in 1024ths, so 2048 doubles, and a game vector (x, y, z) becomes (x, z, -y). Row 0,
// (1, 2, 3), thus gives column 0 as (2, 6, -4). The position is turned the same way but not
// scaled: (10, 20, 30) gives (10, 30, -20). The factors are powers of two, so exact equality
// holds.
TEST(ScreenMobyMatrix, RowsScaledIntoRenderAxes) {
    ScreenMoby m;
    m.scale = vm_f(2048.0f);
    m.rotation = {{{vm_f(1), vm_f(2), vm_f(3)}, {vm_f(4), vm_f(5), vm_f(6)}, {vm_f(7), vm_f(8), vm_f(9)}}};
    m.position = {vm_f(10), vm_f(20), vm_f(30)};
    const platform::Mat4 w = screen_moby_matrix(m);
    EXPECT_EQ(w.col(0), (platform::Vec4{2, 6, -4, 0}));
    EXPECT_EQ(w.col(1), (platform::Vec4{8, 12, -10, 0}));
    EXPECT_EQ(w.col(2), (platform::Vec4{14, 18, -16, 0}));
    EXPECT_EQ(w.col(3), (platform::Vec4{10, 30, -20, 1}));
    m.scale = vm_f(512.0f);
    EXPECT_EQ(screen_moby_matrix(m).col(0), (platform::Vec4{0.5f, 1.5f, -1, 0}));
}

// The palette's matrix n of the slot as written.
std::array<uint32_t, 16> vm_palette_matrix(const std::vector<uint8_t>& palette, size_t n) {
    // A palette matrix is sixteen 4-byte floats, hence 64 bytes. Copying them out as integers
    // allows a comparison by bit pattern and avoids reading floats from a byte buffer through a
    // cast pointer.
    std::array<uint32_t, 16> out{};
    std::memcpy(out.data(), palette.data() + n * 64, 64);
    return out;
}

// Row r, column c lands at word 4 * r + c, the order in which the palette is expected to hold a
// joint. The raw bits are taken without a trip through host floats.
std::array<uint32_t, 16> vm_matrix_bits(const formats::Ps2Mat4& m) {
    std::array<uint32_t, 16> out{};
    for (size_t r = 0; r < 4; ++r)
        for (size_t c = 0; c < 4; ++c) out[4 * r + c] = m[r][static_cast<int>(c)].bits;
    return out;
}

// A slot starts at palette matrix slot * 128 and at instance byte slot * 208. Both buffers are
// fixed in size, so what does not fit is left out and neither buffer grows.
TEST(WriteScreenMoby, JointsAndRecordAtTheSlotAndNothingPastTheEnd) {
    ScreenMoby m;
    m.scale = vm_f(1024.0f);
    m.rotation = {{{vm_f(1), vm_f(0), vm_f(0)}, {vm_f(0), vm_f(1), vm_f(0)}, {vm_f(0), vm_f(0), vm_f(1)}}};
    m.position = {vm_f(1), vm_f(2), vm_f(3)};
    m.colour = {1, 2, 3};
    // With 130 joints the model is two longer than the 128 matrices between slots, so it runs on
    // into the next slot's range and, in the last slot, past the end of the palette. A different
    // first element per joint makes a shifted or repeated copy visible.
    for (size_t k = 0; k < 130; ++k) {
        formats::Ps2Mat4 j{};
        j[0][0] = vm_f(float(k + 1));
        m.joints.push_back(j);
    }
    struct Case {
        uint32_t slot;
        size_t instance_records;
        size_t last_joint;  // the last palette matrix written
        bool record;
    };
    // The last matrix is slot * 128 + 129 while there is room: 129 for slot 0, 385 for slot 2.
    // Slot 5 would reach 769 and is cut at 767, the last of the 768. In the final case five
    // instance records make 1040 bytes, exactly where slot 5's record would begin, so no record is
    // written.
    for (const Case c : {Case{0, 6, 129, true}, Case{2, 6, 385, true}, Case{5, 6, 767, true}, Case{5, 5, 767, false}}) {
        SCOPED_TRACE(c.slot);
        m.slot = c.slot;
        // The 0xEE fill marks untouched bytes; the checks before and after the written range look
        // for it.
        std::vector<uint8_t> palette(kScreenPaletteMatrices * 64, 0xEE), instances(c.instance_records * 208, 0xEE);
        const platform::Mat4 world = write_screen_moby(palette, instances, m, nullptr);
        EXPECT_EQ(world, screen_moby_matrix(m));
        const size_t first = size_t{c.slot} * 128;
        // Slot 0 has nothing before it, and the unsigned index would wrap round to a huge value.
        if (first > 0) {
            EXPECT_EQ(palette[first * 64 - 1], 0xEE) << "the slot before is untouched";
        }
        for (size_t n = first; n <= c.last_joint; ++n)
            ASSERT_EQ(vm_palette_matrix(palette, n), vm_matrix_bits(m.joints[n - first])) << n;
        // When the copy was cut at the end of the palette, there is no following matrix to look
        // at.
        if (c.last_joint + 1 < kScreenPaletteMatrices) {
            EXPECT_EQ(palette[(c.last_joint + 1) * 64], 0xEE);
        }
        EXPECT_EQ(palette.size(), kScreenPaletteMatrices * 64);
        // The unlit record is built from the returned world matrix, no light block and the slot's
        // first palette index, which is how the record finds its joints.
        const auto unlit = menu_render::moby_instance_record_bytes(world, nullptr, game::narrow<uint32_t>(first));
        const size_t at = size_t{c.slot} * 208;
        if (c.record) {
            EXPECT_TRUE(std::equal(unlit.begin(), unlit.end(), instances.begin() + std::ptrdiff_t(at)));
        } else {
            EXPECT_EQ(instances, std::vector<uint8_t>(c.instance_records * 208, 0xEE));
        }
    }
    // Lit: the light block of the rows, the light word 0x0E0E and the colour
    // red first.
    formats::DirectionalLights lights;
    lights.count = 16;
    // The first component grows with the record's index, so taking record 13 in place of 14
    // changes the light block. The last check of this test depends on that.
    for (size_t k = 0; k < 16; ++k)
        for (size_t r = 0; r < 4; ++r) lights.records[k].rows[r] = {vm_f(0.1f * float(k + 1)), vm_f(0.5f), vm_f(float(r)), vm_f(0.25f)};
    m.slot = 1;
    std::vector<uint8_t> palette(kScreenPaletteMatrices * 64), instances(6 * 208);
    const platform::Mat4 world = write_screen_moby(palette, instances, m, &lights);
    // The model's identity rotation with a zero fourth component, the form in which light_matrices
    // takes it.
    const formats::MobyLightMatrix rows{formats::Ps2Vec{vm_f(1), vm_f(0), vm_f(0), vm_f(0)},
                                        formats::Ps2Vec{vm_f(0), vm_f(1), vm_f(0), vm_f(0)},
                                        formats::Ps2Vec{vm_f(0), vm_f(0), vm_f(1), vm_f(0)}};
    // The colour {1, 2, 3} is packed with its first byte lowest, giving 0x030201. The last
    // argument of 128 is unrelated to the one on the next line, which is slot 1's first palette
    // matrix.
    const formats::MobyLightMatrices light = formats::light_matrices(rows, lights, 0x0E0E, 0x030201, 128);
    const auto lit = menu_render::moby_instance_record_bytes(world, &light, 128);
    EXPECT_TRUE(std::equal(lit.begin(), lit.end(), instances.begin() + 208));
    // These two checks guard the comparison above: if the colour's order or the record index had
    // no effect on the light block, equal bytes would prove nothing about them.
    EXPECT_NE(light, formats::light_matrices(rows, lights, 0x0E0E, 0x010203, 128)) << "the colour's order shows";
    EXPECT_NE(light, formats::light_matrices(rows, lights, 0x0D0D, 0x030201, 128)) << "the record shows";
}

// The result is a copy of the level's lights with one record rewritten. Without level lights there
// is no result, even when the vendor has a light; without a vendor light the level's records come
// back as they were.
TEST(VendorScreenLights, TheVendorsLightTurnedIntoRecordFourteen) {
    formats::DirectionalLights level;
    level.count = 16;
    for (size_t k = 0; k < 16; ++k)
        for (size_t r = 0; r < 4; ++r) level.records[k].rows[r] = {vm_f(float(k)), vm_f(float(r)), vm_f(7), vm_f(9)};
    EXPECT_FALSE(vendor_screen_lights(std::nullopt, VendorModelLight{}));
    const std::optional<formats::DirectionalLights> plain = vendor_screen_lights(level, std::nullopt);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->records, level.records);
    // A quarter turn about z with a translation that is not used.
    VendorModelLight vendor{{1, 2, 3}, {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {100, 200, 300}}}};
    const std::optional<formats::DirectionalLights> lit = vendor_screen_lights(level, vendor);
    ASSERT_TRUE(lit);
    for (size_t k = 0; k < 16; ++k) {
        if (k == kScreenLightRecord) continue;
        EXPECT_EQ(lit->records[k], level.records[k]) << k;
    }
    const formats::LightRecord& r = lit->records[kScreenLightRecord];
    EXPECT_EQ(r.rows[0], level.records[14].rows[0]) << "its first colour stays";
    // The light vector (1, 2, 3) weighs the matrix rows: 1 * (0, 1, 0) + 2 * (-1, 0, 0) + 3 * (0,
    // 0, 1) = (-2, 1, 3). Had the fourth row been added as well, the result would be (98, 201,
    // 303).
    EXPECT_EQ(r.rows[1], (formats::Ps2Vec{vm_f(-2), vm_f(1), vm_f(3), vm_f(0)}));
    // The record's remaining two rows are cleared, so nothing of the level's own record 14 but its
    // first row is left in the vendor's light.
    EXPECT_EQ(r.rows[2], formats::Ps2Vec{});
    EXPECT_EQ(r.rows[3], formats::Ps2Vec{});
    EXPECT_EQ(lit->count, 16u);
}

// Slots 0 and 1 share a canvas, while 3 and 4 have none. Slot 6, one past the last slot, also
// answers with none and is not treated as an error.
TEST(ScreenSlotCanvas, EachSlotsCanvas) {
    const std::pair<uint32_t, std::optional<size_t>> cases[] = {{0, 0},           {1, 0}, {2, 1},           {3, std::nullopt},
                                                                {4, std::nullopt}, {5, 2}, {6, std::nullopt}};
    for (const auto& [slot, canvas] : cases) EXPECT_EQ(screen_slot_canvas(slot), canvas) << slot;
}

// ---- the frame in a world

// The shared world with the queries the frame tests read.
struct VmWorld : test_support::VendorModelsWorld {
    using VendorModelsWorld::VendorModelsWorld;
    // The resource is created by the first step that gets as far as the models, so this must not
    // be called before then.
    const VendorModelsGfx& gfx() { return *w.resource<VendorModelsGfx>(); }
    // at() throws for a slot and class that never entered the cache. An entry with an empty list
    // is a different state, which arises when the render buffers are missing.
    const std::vector<platform::Entity>& entities(uint32_t slot, uint16_t id) { return gfx().cache.at({slot, id}); }
    // An empty list counts as true. Where it matters that something was spawned, the test asserts
    // a non-empty list first.
    bool all_are(uint32_t slot, uint16_t id, platform::Visibility v) {
        bool all = true;
        for (const platform::Entity e : entities(slot, id)) all = all && *w.get<platform::Visibility>(e) == v;
        return all;
    }
    bool shown(uint32_t slot, uint16_t id) { return all_are(slot, id, platform::Visibility::Inherited); }
    bool hidden(uint32_t slot, uint16_t id) { return all_are(slot, id, platform::Visibility::Hidden); }
    // Takes two lookups: the vendor's resource holds indices into the shared canvas list, and the
    // layer is stored with the canvas there. The argument is the number that screen_slot_canvas
    // gives, not a slot.
    uint64_t layer_of_canvas(size_t k) {
        const uint64_t index = w.resource<vendor_render::VendorGfx>()->canvases.at(k);
        return w.resource<screen_canvas::Canvases>()->list.at(index).layer;
    }
    // Counts by name over the whole world instead of through the cache, so entities spawned twice
    // or dropped from the cache still show up.
    size_t named() {
        size_t n = 0;
        for (const platform::Entity e : w.entities_with<platform::Name>())
            if (w.get<platform::Name>(e)->value.starts_with("vendor screen moby class ")) ++n;
        return n;
    }
};

// The listed models take slots 0 and 1 in order, and the pop-up is class 40 in slot 5. The other
// models keep their defaults, which draw nothing.
VendorModelsInput vm_input(std::vector<uint16_t> listed, bool popup) {
    VendorModelsInput in;
    for (const uint16_t id : listed) in.models.listed.push_back(vm_record(id));
    if (popup) in.models.popup = vm_record(40);
    return in;
}

TEST(VendorModelsFrame, EntitiesOncePerSlotAndClassOnTheirCanvasesShownAndHidden) {
    const std::vector<VendorModelsInput> frames = {
        vm_input({20}, true),  // 0: slot 0 class 20, pop-up class 40
        vm_input({21}, true),  // 1: class 21 takes slot 0; class 20 hidden
        vm_input({}, false),   // 2: nothing drawn: all hidden
        vm_input({20}, false), // 3: class 20 again, its own entities
        vm_input({99}, false), // 4: a class nowhere: skipped, the rest hidden
    };
    // The script is indexed by the frame number, and at() throws if a test steps more often than
    // it has frames.
    VmWorld run([&](uint64_t f) { return frames.at(f); });
    EXPECT_FALSE(run.w.has_resource<VendorModelsGfx>());
    run.step();
    ASSERT_TRUE(run.w.has_resource<VendorModelsGfx>());
    ASSERT_TRUE(run.gfx().group) << "the buffers come with the first model";
    ASSERT_FALSE(run.entities(0, 20).empty());
    ASSERT_FALSE(run.entities(5, 40).empty());
    EXPECT_TRUE(run.shown(0, 20));
    EXPECT_TRUE(run.shown(5, 40));
    for (const auto& [key, canvas] : {std::pair{std::pair<uint32_t, uint16_t>{0, 20}, size_t{0}}, {{5, 40}, size_t{2}}})
        for (const platform::Entity e : run.entities(key.first, key.second))
            EXPECT_EQ(*run.w.get<platform::RenderLayers>(e),
                      platform::RenderLayers::layer(unsigned(run.layer_of_canvas(canvas))));
    const size_t first_spawn = run.named();
    // The world's count equals the cache's two lists, so nothing was spawned beyond what the cache
    // knows.
    EXPECT_EQ(first_spawn, run.entities(0, 20).size() + run.entities(5, 40).size());
    // The placement is the record's matrix decomposed.
    const platform::Transform* t = run.w.get<platform::Transform>(run.entities(0, 20).front());
    ASSERT_NE(t, nullptr);
    // The record's position (1, 2, 3) in render axes is (1, 3, -2).
    EXPECT_EQ(t->translation.x, 1.0f);
    EXPECT_EQ(t->translation.y, 3.0f);
    EXPECT_EQ(t->translation.z, -2.0f);

    run.step();
    EXPECT_TRUE(run.hidden(0, 20));
    EXPECT_TRUE(run.shown(0, 21));
    EXPECT_TRUE(run.shown(5, 40));
    EXPECT_EQ(run.w.get<platform::Transform>(run.entities(0, 21).front())->scale.y, 2.0f) << "class 21 is twice the size";

    run.step();
    EXPECT_TRUE(run.hidden(0, 20));
    EXPECT_TRUE(run.hidden(0, 21));
    EXPECT_TRUE(run.hidden(5, 40));

    run.step();
    EXPECT_TRUE(run.shown(0, 20));
    EXPECT_TRUE(run.hidden(0, 21));
    // By now class 20 has been drawn, hidden and drawn again. The count has grown only by class
    // 21's entities, so the cache entry was used a second time.
    EXPECT_EQ(run.named(), first_spawn + run.entities(0, 21).size()) << "class 20's entities are kept, not spawned anew";

    run.step();
    EXPECT_TRUE(run.hidden(0, 20));
    // A class that cannot be found gets no cache entry and is not remembered as drawn, so the next
    // frame has nothing to hide for it.
    EXPECT_EQ(run.gfx().cache.count({0, 99}), 0u);
    EXPECT_TRUE(run.gfx().previous.empty());
    EXPECT_EQ(run.source->frame, 5u);
}

TEST(VendorModelsFrame, TheBuffersTakeTheSlotsBytesOnlyWhenTheyChange) {
    std::vector<VendorModelsInput> frames = {vm_input({20}, false), vm_input({20}, false), vm_input({}, false)};
    // Frame 1 differs from frame 0 in x alone, frame 2 is empty, and frame 3 repeats frame 1. A
    // write is thus expected on the second step and no new bytes on the two that follow.
    frames[1].models.listed[0].position[0] = vm_f(8);
    frames.push_back(frames[1]);
    VmWorld run([&](uint64_t f) { return frames.at(f); });
    run.step();
    const VendorModelsGfx& gfx = run.gfx();
    const platform::StorageBuffers& buffers = *run.w.resource<platform::StorageBuffers>();
    // The lambdas return copies of the buffer as it is at the call, so a result kept from before a
    // step can be compared with one taken after it.
    const auto instance_bytes = [&] { return buffers.get(gfx.group->instance_buffer)->bytes; };
    const auto palette_bytes = [&] { return buffers.get(gfx.group->palette_buffer)->bytes; };
    ASSERT_EQ(instance_bytes().size(), 6u * 208);
    ASSERT_EQ(palette_bytes().size(), 768u * 64);
    // The group keeps its own copy of the bytes beside the uploaded buffer, and the two must
    // agree.
    EXPECT_EQ(instance_bytes(), gfx.group->instance_bytes);
    EXPECT_EQ(palette_bytes(), gfx.group->palette_bytes);
    float x = 0;
    // The instance record opens with a 4 by 4 float matrix; byte 48 is its thirteenth float, the x
    // of the translation column.
    std::memcpy(&x, instance_bytes().data() + 48, 4);
    EXPECT_EQ(x, 1.0f) << "slot 0's translation";
    const std::vector<uint8_t> lod = buffers.get(gfx.group->lod_buffer)->bytes;
    // Starts at 1 so that the zero expected below can only have come from the buffer.
    uint32_t word = 1;
    std::memcpy(&word, lod.data() + 12, 4);
    EXPECT_EQ(word, 0u) << "the spawned slot's per-instance word is reset";
    run.step();
    std::memcpy(&x, instance_bytes().data() + 48, 4);
    EXPECT_EQ(x, 8.0f);
    for (const platform::Entity e : gfx.cache.at({0, 20}))
        EXPECT_EQ(run.w.get<platform::Transform>(e)->translation.x, 8.0f) << "moved along x alone";
    // A frame without models keeps the bytes (nothing drawn, nothing written).
    const std::vector<uint8_t> before = instance_bytes();
    run.step();
    EXPECT_EQ(instance_bytes(), before);
    // Back to the moved model after an empty frame: the bytes already in the buffer are the right
    // ones for it.
    run.step();
    EXPECT_EQ(instance_bytes(), before);
}

// The LOD pass fills every slot's per-instance record; a (slot, class)
// spawned later resets that slot's word at bytes 12..15 and nothing else:
// neither the words beside it nor another slot's record, and a class kept
// in its cache resets nothing.
TEST(VendorModelsFrame, ASpawnResetsOnlyItsSlotsPerInstanceWord) {
    const std::vector<VendorModelsInput> frames = {vm_input({20}, false), vm_input({20, 13}, false),
                                                   vm_input({21}, false), vm_input({21}, false)};
    VmWorld run([&](uint64_t f) { return frames.at(f); });
    run.step();
    const platform::Handle<platform::StorageBuffer> lod = run.gfx().group->lod_buffer;
    const auto lod_bytes = [&] { return run.w.resource<platform::StorageBuffers>()->get(lod)->bytes; };
    ASSERT_GE(lod_bytes().size(), 2u * 64);
    // Stands in for the LOD pass by overwriting the whole buffer, so a later zero can only come
    // from the step under test.
    const auto fill = [&] {
        std::vector<uint8_t>& bytes = run.w.resource_bypass_change<platform::StorageBuffers>()->get_mut(lod)->bytes;
        std::fill(bytes.begin(), bytes.end(), uint8_t{0xAB});
    };
    // The expected image: 0xAB throughout, but for four zero bytes at 64 * slot + 12, which for
    // slot 1 are bytes 76 to 79. Comparing whole buffers also catches a write that strays into a
    // neighbour.
    const auto filled_but = [&](std::vector<size_t> slots) {
        std::vector<uint8_t> want(lod_bytes().size(), 0xAB);
        for (const size_t slot : slots) std::fill_n(want.begin() + std::ptrdiff_t(64 * slot + 12), 4, uint8_t{0});
        return want;
    };
    fill();
    run.step();  // class 13 spawns in slot 1; class 20 stays in slot 0
    EXPECT_EQ(lod_bytes(), filled_but({1}));
    fill();
    run.step();  // class 21 spawns in slot 0
    EXPECT_EQ(lod_bytes(), filled_but({0}));
    fill();
    run.step();  // nothing spawns
    EXPECT_EQ(lod_bytes(), filled_but({}));
}

// A slot's canvas that is not there (no canvases at all, or the vendor's
// canvas past their list) leaves the model's entities on the default
// layer; they are spawned and shown all the same.
TEST(VendorModelsFrame, WithoutItsCanvasAModelKeepsTheDefaultLayer) {
    for (const bool none : {true, false}) {
        VmWorld run([](uint64_t) { return vm_input({20}, false); });
        // The first round takes the whole resource away. The second empties the list, so the
        // vendor's index is still there but points past the end.
        if (none) run.w.remove_resource<screen_canvas::Canvases>();
        else run.w.resource_bypass_change<screen_canvas::Canvases>()->list.clear();
        run.step();
        ASSERT_FALSE(run.entities(0, 20).empty()) << none;
        EXPECT_TRUE(run.shown(0, 20)) << none;
        // The component is missing altogether, as opposed to being set to some layer.
        for (const platform::Entity e : run.entities(0, 20))
            EXPECT_EQ(run.w.get<platform::RenderLayers>(e), nullptr) << none;
    }
}

// Without a feed, or with a feed without a source, nobody fills the input:
// the frame draws the models the input already holds, and none without one.
TEST(VendorModelsFrame, WithoutASourceTheInputAsItStandsIsDrawn) {
    for (const bool feed : {true, false}) {
        VmWorld run([](uint64_t) { return vm_input({21}, false); });
        // The script would supply class 21 if it were asked; that class must not turn up in either
        // round.
        if (feed) run.w.resource_bypass_change<VendorModelsFeed>()->source = nullptr;
        else run.w.remove_resource<VendorModelsFeed>();
        run.step();
        EXPECT_TRUE(run.gfx().cache.empty()) << feed;
        // With no source to overwrite it, an input placed in the world by hand is drawn on the
        // next step.
        run.w.insert_resource(vm_input({20}, false));
        run.step();
        EXPECT_TRUE(run.shown(0, 20)) << feed;
        EXPECT_EQ(run.gfx().cache.count({0, 21}), 0u) << feed;
        EXPECT_EQ(run.source->frame, 0u) << feed;
    }
}

TEST(VendorModelsFrame, NothingWithoutTheVendorsRecordOrPlay) {
    VmWorld run([](uint64_t) { return vm_input({20}, false); });
    // The two requirements are removed one at a time. Without Play the source is not asked either,
    // so its frame count stays at 0; Play is put back before the vendor's record goes, so the
    // second refusal is due to that record alone.
    run.w.remove_resource<gameplay::Play>();
    run.step();
    EXPECT_FALSE(run.w.has_resource<VendorModelsGfx>());
    EXPECT_EQ(run.source->frame, 0u);
    run.w.insert_resource(gameplay::Play{});
    run.w.remove_resource<vendor_render::VendorGfx>();
    run.step();
    EXPECT_FALSE(run.w.has_resource<VendorModelsGfx>());
}

TEST(VendorModelsFrame, OnlyWhatWasDrawnLastFrameIsHiddenAndEachMoveIsPlaced) {
    std::vector<VendorModelsInput> frames = {vm_input({20}, false), vm_input({21}, false), vm_input({21}, false),
                                             vm_input({21}, false)};
    // Later frames change one component each, so a check for movement that looked only at x, or
    // only at the position, would leave the entities where they were.
    frames[3].models.listed[0].position[1] = vm_f(7);  // along the game's y alone: the render z
    frames.push_back(frames[3]);
    frames[4].models.listed[0].rotation[1][1] = vm_f(2);  // its second axis alone twice as long
    VmWorld run([&](uint64_t f) { return frames.at(f); });
    run.step();
    run.step();
    ASSERT_TRUE(run.hidden(0, 20));
    // Shown again by someone else: the slot's class of last frame is 21, so
    // class 20's entities are left as they are.
    for (const platform::Entity e : run.entities(0, 20)) run.w.insert(e, platform::Visibility::Inherited);
    run.step();
    EXPECT_TRUE(run.shown(0, 20));
    EXPECT_TRUE(run.shown(0, 21));
    run.step();
    // Game y turns into render -z, so 7 becomes -7.
    for (const platform::Entity e : run.entities(0, 21))
        EXPECT_EQ(run.w.get<platform::Transform>(e)->translation.z, -7.0f);
    run.step();
    for (const platform::Entity e : run.entities(0, 21)) {
        const platform::Transform& placed = *run.w.get<platform::Transform>(e);
        EXPECT_EQ(placed.scale.y, 4.0f) << "class 21's scale 2 times the axis's 2";
        EXPECT_EQ(placed.scale.x, 2.0f);
    }
}

TEST(VendorModelsFrame, WithoutTheRenderersBuffersTheModelsArePosedAndNothingIsSpawned) {
    // No model at first: no buffers yet; then models without the buffers'
    // store: no buffers and no entities, the slot map still kept.
    VmWorld run([](uint64_t f) { return f < 2 ? VendorModelsInput{} : vm_input({20}, true); });
    run.step();
    run.step();
    ASSERT_TRUE(run.w.has_resource<VendorModelsGfx>());
    EXPECT_FALSE(run.gfx().group);
    EXPECT_TRUE(run.gfx().cache.empty());
    run.w.remove_resource<platform::StorageBuffers>();
    run.step();
    EXPECT_FALSE(run.gfx().group);
    // The lookup succeeds and gives an empty list: the pair was entered in the cache although
    // nothing could be spawned for it.
    EXPECT_TRUE(run.entities(0, 20).empty());
    EXPECT_TRUE(run.entities(5, 40).empty());
    EXPECT_EQ(run.gfx().previous, (std::map<uint32_t, uint16_t>{{0, 20}, {5, 40}}));
    EXPECT_EQ(run.named(), 0u);
}

TEST(VendorModelsPlugin, ItsSystemRunsAfterTheVendorScreenAndItsRecordGoesAtLevelUnload) {
    {
        // The block limits both the variable and the first app, so the second app is built with
        // its own setting. Here 0 turns play mode off, while an unset variable, as below, leaves
        // it on.
        test_support::ScopedEnv off{{"QZ_PLAY", "0"}};
        platform::App app;
        app.add_plugin<VendorModelsPlugin>();
        EXPECT_FALSE(app.world().has_resource<VendorModelsFeed>()) << "nothing without play mode";
    }
    test_support::ScopedEnv on{{"QZ_PLAY", std::nullopt}};
    platform::App app;
    app.add_plugin<vendor_render::VendorRenderPlugin>();
    app.add_plugin<VendorModelsPlugin>();
    const VendorModelsFeed* feed = app.world().resource<VendorModelsFeed>();
    ASSERT_TRUE(feed);
    EXPECT_TRUE(std::dynamic_pointer_cast<VendorSceneModelsSource>(feed->source)) << "the open vendor's models";
    auto script = std::make_shared<test_support::VendorModelsScript>();
    script->script = [](uint64_t) { return VendorModelsInput{}; };
    // Replaces the feed that the plugin installed, so the update asks the script and needs no open
    // vendor. The resources after it are those that the systems work with in a bare app.
    app.insert_resource(VendorModelsFeed{script});
    app.insert_resource(platform::Images{});
    app.insert_resource(screen_canvas::Canvases{});
    app.insert_resource(LevelData{});
    app.insert_resource(gameplay::Play{});
    app.update();
    EXPECT_EQ(script->frame, 1u);
    EXPECT_TRUE(app.world().has_resource<VendorModelsGfx>());
    app.world().run_schedule(level_schedule::LevelUnload);
    EXPECT_FALSE(app.world().has_resource<VendorModelsGfx>());
}

// ---- the headless run

uint64_t vm_digest_frame(VmWorld& run) {
    run.step();
    game::Digest d;
    const VendorModelsGfx& gfx = run.gfx();
    if (gfx.group) d.add(gfx.group->palette_bytes, gfx.group->instance_bytes);
    for (const auto& [key, entities] : gfx.cache) {
        d.add(key.first, key.second);
        for (const platform::Entity e : entities) {
            const platform::Transform& t = *run.w.get<platform::Transform>(e);
            d.add(t.translation.x, t.translation.y, t.translation.z, t.rotation.x, t.rotation.y, t.rotation.z,
                  t.rotation.w, t.scale.x, t.scale.y, t.scale.z);
            d.add(*run.w.get<platform::Visibility>(e) == platform::Visibility::Hidden);
        }
    }
    return d.finish();
}

// 120 frames of a vendor visit: the models on offer turn and swap, the
// salesman walks his sequences, the pop-up comes and goes, the vendor's
// light turns.
VendorModelsInput vm_scripted(uint64_t f) {
    VendorModelsInput in;
    // At 0.05 radians a frame the last frame stands at 5.95, short of a full turn of about 6.28,
    // so the offered model's rotation does not repeat during the run.
    const float a = float(f) * 0.05f;
    ScreenMobyRecord offer = vm_record(f % 50 < 25 ? 20 : 21);
    offer.rotation = {{{vm_f(std::cos(a)), vm_f(std::sin(a)), vm_f(0)},
                       {vm_f(-std::sin(a)), vm_f(std::cos(a)), vm_f(0)},
                       {vm_f(0), vm_f(0), vm_f(1)}}};
    in.models.listed = {offer};
    if (f % 3 == 0) in.models.listed.push_back(vm_record(20, game::vendor::kScreenNoFrame));
    in.models.salesman = vm_record(21, game::vendor::kScreenFirstFrame);
    in.models.salesman.position = {vm_f(float(f) * 0.1f), vm_f(0), vm_f(0)};
    // The product is not kept within a byte per channel: from frame 86 on, 3 * f exceeds 255 and
    // carries into the next byte. At frame 119 the low byte is 357 - 256 = 101 and the middle one
    // 238 + 1 = 239.
    in.models.salesman.colour = uint32_t(f) * 0x010203u;
    if (f >= 40 && f < 90) in.models.popup = vm_record(40);
    // Alternates between a frame word that reads the record's frame and one that asks for a
    // sequence's first frame, so both paths run within the same slot.
    in.models.world_a = vm_record(20, f % 2 == 0 ? 0 : game::vendor::kScreenFirstFrame);
    // The light is present for ten frames and absent for ten, so the run crosses between the
    // vendor's light and the level's own.
    if (f % 20 < 10) in.light = VendorModelLight{{std::cos(a), std::sin(a), 0.5f}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}}}};
    return in;
}

// Builds a new world on each call, so no cache or buffer carries over from one run to the next.
std::vector<uint64_t> vm_run_digests() {
    VmWorld run(vm_scripted);
    std::vector<uint64_t> out;
    for (uint64_t f = 0; f < 120; ++f) out.push_back(vm_digest_frame(run));
    return out;
}

TEST(VendorModelsHeadless, TwoRunsAgreeAndThePinnedFramesHold) {
    // Equality is asserted before the pinned values are looked at, since fixed values mean nothing
    // if two runs disagree. The pinned ones cover the first, a middle and the last frame; they
    // move with a change to the scripted input, the posing, the buffer layout or the order in
    // which vm_digest_frame adds its values.
    const std::vector<uint64_t> first = vm_run_digests();
    const std::vector<uint64_t> second = vm_run_digests();
    ASSERT_EQ(first, second);
    EXPECT_EQ(std::set<uint64_t>(first.begin(), first.end()).size(), first.size()) << "something moves every frame";
    const std::pair<size_t, uint64_t> pinned[] = {
        {0, 0x4be47386330234ebu}, {60, 0x2d9cde9b336e7a20u}, {119, 0x309619f78c6229efu}};
    for (const auto& [f, want] : pinned) EXPECT_EQ(first[f], want) << f;
}

// The open vendor's scene models come from its menu at its moby: the
// emblem (P6 of the layout) through the moby's matrix and position, the
// salesman's sequences as class 12's; nothing while no menu is open on a
// known moby.
TEST(VendorSceneModelsSource, TheOpenVendorsModelsAtItsMoby) {
    platform::World w;
    gameplay::Play play;
    game::MobyRecord vendor;
    vendor.position = {Ps2Float::from_host(10), Ps2Float::from_host(20), Ps2Float::from_host(30), Ps2Float::from_host(1)};
    vendor.rotation = {Ps2Float::from_host(0), Ps2Float::from_host(0), Ps2Float::from_host(1.5f), Ps2Float::from_host(0)};
    // Turned a quarter: the first row is +y, the second -x.
    for (size_t k = 0; k < 16; ++k) vendor.matrix[k] = Ps2Float::from_host(0);
    vendor.matrix[1] = Ps2Float::from_host(1);
    vendor.matrix[4] = Ps2Float::from_host(-1);
    vendor.matrix[10] = Ps2Float::from_host(1);
    // The vendor's moby is record 1 of two, so index 2, tried below, is the first one past the
    // table.
    play.game.tick.mobys.records = {game::MobyRecord{}, vendor};
    w.insert_resource(std::move(play));
    StartState start;
    start.progress.bolts = 500;
    w.insert_resource(std::move(start));
    vendor_render::VendorRt rt;
    rt.interact = std::make_shared<interact_render::VendorInteract>();
    w.insert_resource(std::move(rt));
    VendorSceneModelsSource source;
    VendorModelsInput in;
    // A stale model is put in beforehand; the first fill must clear it, not merely add nothing.
    in.models.listed.push_back(ScreenMobyRecord{});
    const auto fill = [&] {
        source.fill(w, in);
        return in.models.listed.size();
    };
    EXPECT_EQ(fill(), 0u) << "no menu";
    game::vendor::VendorMenu menu;
    menu.offers = {{6, 0, 0}};
    menu.tables.prices.resize(37);
    menu.tables.item_model_class.assign(37, 0);
    game::vendor::VendorLayout layout;
    layout.p6 = {1, 2, 3};
    menu.tables.layout = layout;
    menu.tables.classes = game::vendor::new_vendor_class_cell();
    auto pose = std::make_shared<const formats::MobyBindPose>();
    menu.tables.classes->salesman = game::vendor::VendorClassAnim{{}, pose};
    interact_render::VendorInteract& s = *w.res_mut<vendor_render::VendorRt>().interact;
    // A reference into the shared state that the source reads, so the edits below take effect at
    // the next fill without inserting the resource again.
    s.menu = menu;
    EXPECT_EQ(fill(), 0u) << "not opened";
    // The conditions are met one after another: a menu, the opened flag, a moby index, and then an
    // index inside the table. The list stays empty until the last of them holds.
    s.opened = 1;
    EXPECT_EQ(fill(), 0u) << "no vendor moby";
    s.vendor_moby = 2;
    EXPECT_EQ(fill(), 0u) << "past the moby table";
    s.vendor_moby = 1;
    ASSERT_EQ(fill(), 1u);
    const ScreenMobyRecord& emblem = in.models.listed[0];
    EXPECT_EQ(emblem.class_id, game::vendor::kEmblemClass);
    // (10, 20, 30) + 1 (0, 1, 0) + 2 (-1, 0, 0) + 3 (0, 0, 1).
    EXPECT_EQ(emblem.position, (std::array<Ps2Float, 3>{Ps2Float::from_host(8), Ps2Float::from_host(21),
                                                       Ps2Float::from_host(33)}));
    EXPECT_EQ(in.class12, pose);
    EXPECT_EQ(in.models.salesman.frame_mode, game::vendor::kScreenAbsent) << "not started yet";
    EXPECT_FALSE(in.light);
    const game::vendor::VendorTransform t = vendor_moby_transform(vendor);
    // The angles are the first three components of the moby's rotation; the matrix is its sixteen
    // floats cut into rows of four, so elements 4 to 7 make row 1.
    EXPECT_EQ(t.angles, (game::vendor::VendorPoint{0, 0, 1.5f}));
    EXPECT_EQ(t.matrix[1], (std::array<float, 4>{-1, 0, 0, 0}));
    // Tables without their class cell: the models, no class 12.
    s.menu->tables.classes.reset();
    EXPECT_EQ(fill(), 1u);
    EXPECT_FALSE(in.class12);
    s.opened = 0;
    EXPECT_EQ(fill(), 0u) << "closed again";
    EXPECT_FALSE(in.class12);
}

}  // namespace
}  // namespace qz::engine::vendor_models
