// Scene mobys: entries without an actor are hidden in the identity pose, an
// actor's class change sets its entry up again, the render matrix follows
// heading and scale, each posed actor is lit with the set's light or the
// scene's override, glow words are written only when they change, and
// buffers of another size are left alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "platform/src/visibility.hpp"
#include "qz-engine/src/moby_anim/scene_mobys.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-engine/tests/support/turned_class.hpp"

namespace qz::engine {
namespace {

struct SceneRig {
    platform::World w;
    SceneMobySet set;
    std::vector<std::shared_ptr<const MobyClassAnim>> classes = {std::make_shared<const MobyClassAnim>(),
                                                                 std::make_shared<const MobyClassAnim>()};
    ScenePoseFrameBuilder poses;
    std::vector<platform::Entity> entities;

    explicit SceneRig(size_t entries) {
        platform::StorageBuffers buffers;
        set.palette_size = static_cast<uint32_t>(entries);
        set.palette_buffer = buffers.add({std::vector<uint8_t>(entries * 64), "palette"});
        set.instance_buffer = buffers.add({std::vector<uint8_t>(entries * kMobyInstanceBytes), "instances"});
        set.lod_buffer = buffers.add({std::vector<uint8_t>(entries * 64), "LOD records"});
        w.insert_resource(std::move(buffers));
        for (size_t k = 0; k < entries; ++k) {
            SceneMobyEntry e;
            e.joint_offset = static_cast<uint32_t>(k);
            e.joint_count = 1;
            e.default_scale = 512.0f;
            const platform::Entity ent = w.spawn();
            w.insert(ent, platform::Transform{});
            w.insert(ent, platform::Visibility::Visible);
            e.entities = {ent};
            entities.push_back(ent);
            set.entries.push_back(e);
        }
    }
    void run(std::span<const SceneActorState> actors, const SceneLighting& lighting = {}) {
        animate_scene_mobys(w, set, classes, actors, nullptr, poses, lighting);
    }
    const std::vector<uint8_t>& bytes(platform::Handle<platform::StorageBuffer> h) {
        return w.res<platform::StorageBuffers>().get(h)->bytes;
    }
    uint32_t glow_word_of(size_t k) {
        uint32_t v;
        std::memcpy(&v, bytes(set.lod_buffer).data() + 64 * k + 12, 4);
        return v;
    }
};

SceneActorState scene_actor(uint64_t entry, uint64_t cls) {
    SceneActorState a;
    a.entry = entry;
    a.class_index = cls;
    a.position = {1, 2, 3};
    return a;
}

TEST(SceneMobys, EntriesWithoutAnActorAreHidden) {
    SceneRig rig(2);
    const SceneActorState actors[] = {scene_actor(1, 0), scene_actor(1, 1)};  // the first match counts
    rig.run(actors);
    EXPECT_EQ(*rig.w.get<platform::Visibility>(rig.entities[0]), platform::Visibility::Hidden);
    EXPECT_EQ(*rig.w.get<platform::Visibility>(rig.entities[1]), platform::Visibility::Inherited);
    EXPECT_EQ(rig.set.entries[1].class_index, std::optional<uint64_t>(0));
    EXPECT_EQ(rig.set.entries[0].class_index, std::nullopt);
    // Entry 0's record: the identity matrix, unlit, its palette base.
    std::array<float, 16> m;
    std::memcpy(m.data(), rig.bytes(rig.set.instance_buffer).data(), 64);
    EXPECT_EQ(m, kIdentityMatrix);
    uint32_t words[2];
    std::memcpy(words, rig.bytes(rig.set.instance_buffer).data() + 192, 8);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 2u);
    std::memcpy(words, rig.bytes(rig.set.instance_buffer).data() + kMobyInstanceBytes + 192, 4);
    EXPECT_EQ(words[0], 1u);
    // Entry 0's palette range stays identity.
    std::memcpy(m.data(), rig.bytes(rig.set.palette_buffer).data(), 64);
    EXPECT_EQ(m, kIdentityMatrix);
    // A class change sets the entry up again.
    const SceneActorState other[] = {scene_actor(1, 1)};
    rig.run(other);
    EXPECT_EQ(rig.set.entries[1].class_index, std::optional<uint64_t>(1));
    EXPECT_EQ(rig.set.entries[1].anim, rig.classes[1]);
    // New data for the same class (a pose the scene rebuilt): set up again
    // and posed from it.
    rig.classes[1] = test_support::turned_two_joint_class();
    rig.run(other);
    EXPECT_EQ(rig.set.entries[1].anim, rig.classes[1]);
    formats::MobyAnimState at;
    at.phase = formats::Ps2Float::from_host(1.0f);
    const formats::Ps2Mat4 turned = formats::evaluate_pose(*rig.classes[1], at, nullptr, {}, {}).at(0);
    ASSERT_NE(turned, formats::identity_matrix());
    for (size_t r = 0; r < 4; ++r)
        for (size_t c = 0; c < 4; ++c) {
            uint32_t bits = 0;
            std::memcpy(&bits, rig.bytes(rig.set.palette_buffer).data() + 64 + 16 * r + 4 * c, 4);
            EXPECT_EQ(bits, turned[r][int(c)].bits) << "entry 1's joint from the new data, row " << r;
        }
}

// An actor's pose fills its entry's palette range, every word of every row,
// up to the palette's last matrix.
TEST(SceneMobys, ThePoseFillsTheEntrysRangeToThePalettesEnd) {
    SceneRig rig(3);
    rig.classes[1] = test_support::turned_two_joint_class();
    rig.set.entries[2].joint_offset = 1;
    rig.set.entries[2].joint_count = 2;  // matrices 1 and 2 of 3
    rig.w.res_mut<platform::StorageBuffers>().get_mut(rig.set.palette_buffer)->bytes.assign(3 * 64, 0);
    const SceneActorState actors[] = {scene_actor(2, 1)};
    rig.run(actors);
    formats::MobyAnimState state;
    state.phase = formats::Ps2Float::from_host(1.0f);
    const std::vector<formats::Ps2Mat4> pose = formats::evaluate_pose(*rig.classes[1], state, nullptr, {}, {});
    ASSERT_EQ(pose.size(), 2u);
    ASSERT_NE(pose[0], formats::identity_matrix());
    const std::vector<uint8_t>& palette = rig.bytes(rig.set.palette_buffer);
    ASSERT_EQ(palette.size(), 3u * 64);
    for (size_t m = 0; m < 2; ++m)
        for (size_t r = 0; r < 4; ++r)
            for (size_t c = 0; c < 4; ++c) {
                uint32_t bits = 0;
                std::memcpy(&bits, palette.data() + 64 * (m + 1) + 16 * r + 4 * c, 4);
                EXPECT_EQ(bits, pose[m][r][int(c)].bits) << "matrix " << m + 1 << " row " << r << " word " << c;
            }
    std::array<float, 16> first;
    std::memcpy(first.data(), palette.data(), 64);
    EXPECT_EQ(first, kIdentityMatrix) << "matrix 0 is no entry's";
}

TEST(SceneMobys, TheMatrixFollowsHeadingAndScale) {
    struct Case {
        float heading;
        uint8_t own;
        float scale;
        std::array<float, 3> scale_want;
    };
    const Case cases[] = {{0.0f, 0, 2048.0f, {0.5f, 0.5f, 0.5f}}, {0.0f, 1, 2048.0f, {2.0f, 2.0f, 2.0f}},
                          {std::numbers::pi_v<float> / 2, 1, 1024.0f, {1.0f, 1.0f, 1.0f}}};
    for (const Case& c : cases) {
        SceneActorState a = scene_actor(0, 0);
        a.heading = c.heading;
        a.own_scale = c.own;
        a.scale = c.scale;
        const std::array<float, 16> m = scene_actor_matrix(a, c.own ? c.scale : 512.0f);
        const float k = (c.own ? c.scale : 512.0f) / 1024.0f, co = std::cos(c.heading), si = std::sin(c.heading);
        const std::array<float, 16> want = {co * k, 0, -si * k, 0, 0, k, 0, 0, si * k, 0, co * k, 0, 1, 3, -2, 1};
        EXPECT_EQ(m, want);
        SceneRig rig(1);
        const SceneActorState actors[] = {a};
        rig.run(actors);
        const platform::Transform& t = *rig.w.get<platform::Transform>(rig.entities[0]);
        EXPECT_NEAR(t.scale.x, c.scale_want[0], 1e-6f) << c.heading;
        EXPECT_NEAR(t.scale.y, c.scale_want[1], 1e-6f) << c.heading;
        EXPECT_EQ(t.translation, (platform::Vec3{1, 3, -2}));
        // Forward along render -z turns to -x by a quarter turn (column 0 = (c, 0, -s)).
        const platform::Vec3 x_axis = t.rotation.rotate({1, 0, 0});
        EXPECT_NEAR(x_axis.x, std::cos(c.heading), 1e-6f);
        EXPECT_NEAR(x_axis.z, -std::sin(c.heading), 1e-6f);
    }
}

formats::Ps2Vec scene_lit_vec(float x, float y, float z, float w) {
    return {formats::Ps2Float::from_host(x), formats::Ps2Float::from_host(y), formats::Ps2Float::from_host(z),
            formats::Ps2Float::from_host(w)};
}

// Four directional records, each its own direction and colour.
LevelLights scene_lit_level() {
    LevelLights l;
    l.lights.count = 4;
    for (size_t r = 0; r < 4; ++r) {
        const float k = float(r + 1);
        l.lights.records[r].rows = {scene_lit_vec(0.3f * k, -0.5f, 0.8f, 0), scene_lit_vec(0.6f, 0.2f * k, -0.4f, 0),
                                    scene_lit_vec(40.0f * k, 90.0f, 20.0f + k, 128),
                                    scene_lit_vec(10.0f, 12.0f * k, 30.0f, 1)};
    }
    return l;
}

// The light frame is the render matrix's own axes: laid out as an instance
// record's rows it gives back the render matrix, for any heading.
TEST(SceneMobys, TheLightFrameIsTheRenderMatrixInGameAxes) {
    const formats::MobyLightMatrix quarter = scene_actor_light_frame(std::numbers::pi_v<float> / 2);
    EXPECT_EQ(quarter[0].y.to_host(), 1.0f);
    EXPECT_EQ(quarter[1].z.to_host(), 1.0f);
    EXPECT_EQ(quarter[2].x.to_host(), 1.0f);
    for (const float heading : {0.0f, 0.7f, std::numbers::pi_v<float> / 2, 3.0f, -2.0f}) {
        SceneActorState a = scene_actor(0, 0);
        a.heading = heading;
        const formats::MobyLightMatrix frame = scene_actor_light_frame(heading);
        std::array<float, 9> rows{};
        for (size_t r = 0; r < 3; ++r)
            for (size_t c = 0; c < 3; ++c) rows[3 * r + c] = frame[r][int(c)].to_host();
        EXPECT_EQ(frame[0].w.to_host(), 0.0f);
        const std::array<uint8_t, 192> head = encode_moby_instance(a.position, rows, 1536.0f, nullptr);
        const std::array<float, 16> want = scene_actor_matrix(a, 1536.0f);
        std::array<float, 16> got{};
        std::memcpy(got.data(), head.data(), 64);
        for (size_t i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << heading << " word " << i;
    }
}

// A posed entry is lit with the set's default light and colour, or with the
// tinted form of the override light when the override is on and the entry
// takes it; without the level's lights, or without an actor, it is unlit.
TEST(SceneMobys, EachActorIsLitWithTheSetsLightOrTheOverride) {
    const LevelLights lights = scene_lit_level();
    const float heading = 0.7f;
    const formats::MobyLightMatrix frame = scene_actor_light_frame(heading);
    const uint32_t set_word = 0x400201, set_colour = 0x604020, over_word = 0x800103, over_colour = 0x051070;
    auto block_bytes = [](const formats::MobyLightMatrices& b) {
        const std::array<uint8_t, 192> head = encode_moby_instance({}, {}, 1024.0f, &b);
        return std::vector<uint8_t>(head.begin() + 64, head.end());
    };
    const std::vector<uint8_t> plain = block_bytes(formats::light_matrices(frame, lights.lights, set_word, set_colour, 0x80));
    const std::vector<uint8_t> tinted =
        block_bytes(formats::moby_light_setup(frame, lights.lights, over_word, over_colour, 0x80));
    const std::vector<uint8_t> none(128, 0);
    ASSERT_NE(plain, tinted);
    ASSERT_NE(plain, none);
    ASSERT_NE(block_bytes(formats::light_matrices(frame, lights.lights, over_word, over_colour, 0x80)), tinted)
        << "the fixture tells the two light routines apart";
    ASSERT_NE(block_bytes(formats::moby_light_setup(frame, lights.lights, set_word, set_colour, 0x80)), tinted)
        << "and the two words";

    struct Case {
        const char* what;
        bool lit_level;
        bool override_on;
        uint8_t entry_lighting;
        const std::vector<uint8_t>* want;
    };
    const Case cases[] = {
        {"no level lights: unlit", false, true, 1, &none},
        {"the set's light", true, false, 0, &plain},
        {"override off: the set's light", true, false, 1, &plain},
        {"the entry does not take the override", true, true, 0, &plain},
        {"the override, tinted", true, true, 1, &tinted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneRig rig(2);
        rig.set.default_light_word = set_word;
        rig.set.default_colour = set_colour;
        rig.set.entries[0].lighting = c.entry_lighting;
        rig.set.entries[1].lighting = 1;
        SceneActorState a = scene_actor(0, 0);
        a.heading = heading;
        const SceneActorState actors[] = {a};
        rig.run(actors, {c.lit_level ? &lights : nullptr, c.override_on, over_word, over_colour});
        const std::vector<uint8_t>& bytes = rig.bytes(rig.set.instance_buffer);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 64, bytes.begin() + 192), *c.want);
        uint32_t mode = 0;
        std::memcpy(&mode, bytes.data() + 196, 4);
        EXPECT_EQ(mode, c.lit_level ? 0u : 2u);
        std::memcpy(&mode, bytes.data() + kMobyInstanceBytes + 196, 4);
        EXPECT_EQ(mode, 2u) << "an entry without an actor stays unlit";
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + kMobyInstanceBytes + 64, bytes.begin() + kMobyInstanceBytes + 192),
                  none);
        std::array<float, 16> m{};
        std::memcpy(m.data(), bytes.data(), 64);
        EXPECT_EQ(m, scene_actor_matrix(a, 512.0f)) << "the render matrix stays in front of the light";
    }
}

TEST(SceneMobys, GlowWordsAreWrittenWhenTheyChange) {
    EXPECT_EQ(scene_glow_word(0xff112233, true), 0x01112233u);
    EXPECT_EQ(scene_glow_word(0xff112233, false), 0u);
    SceneRig rig(1);
    SceneActorState a = scene_actor(0, 0);
    a.glow_on = 1;
    a.glow_rgba = 0x80445566;
    const SceneActorState on[] = {a};
    rig.run(on);
    const uint32_t word = scene_glow_word(0x80445566, moby_glow_enabled());
    EXPECT_EQ(rig.glow_word_of(0), word);
    // The same word again is not written (what stands in the buffer stays).
    auto& colours = rig.w.res_mut<platform::StorageBuffers>().get_mut(rig.set.lod_buffer)->bytes;
    colours[12] = 0xee;
    rig.run(on);
    EXPECT_EQ(rig.glow_word_of(0) & 0xff, 0xeeu);
    // Off after on clears it once, those four bytes and no others.
    a.glow_on = 0;
    const SceneActorState off[] = {a};
    std::vector<uint8_t> marked(rig.bytes(rig.set.lod_buffer).size(), 0xaa);
    rig.w.res_mut<platform::StorageBuffers>().get_mut(rig.set.lod_buffer)->bytes = marked;
    rig.run(off);
    std::fill(marked.begin() + 12, marked.begin() + 16, uint8_t{0});
    EXPECT_EQ(rig.bytes(rig.set.lod_buffer), marked);
    EXPECT_FALSE(rig.set.entries[0].glow_on);
    // And a word written again touches only its own four bytes.
    std::fill(marked.begin(), marked.end(), uint8_t{0xaa});
    rig.w.res_mut<platform::StorageBuffers>().get_mut(rig.set.lod_buffer)->bytes = marked;
    rig.run(on);
    std::memcpy(marked.data() + 12, &word, 4);
    EXPECT_EQ(rig.bytes(rig.set.lod_buffer), marked);
}

// Records which actors ask for the sequence that starts their slot.
struct RecordingScenePoses final : ScenePoseBuilder {
    std::vector<uint8_t> asked;
    std::optional<formats::MobySequence> start_pose(const MobyClassAnim&, const SceneActorState& state) override {
        asked.push_back(state.sequence);
        return std::nullopt;
    }
};

TEST(SceneMobys, OnlyStartModeOneAsksForAStartSequence) {
    SceneRig rig(3);
    RecordingScenePoses poses;
    SceneActorState a = scene_actor(0, 0), b = scene_actor(1, 0), c = scene_actor(2, 0);
    a.start_mode = 1;
    a.sequence = 5;
    b.start_mode = 2;
    b.sequence = 6;
    c.sequence = 7;
    const SceneActorState actors[] = {a, b, c};
    animate_scene_mobys(rig.w, rig.set, rig.classes, actors, nullptr, poses);
    EXPECT_EQ(poses.asked, std::vector<uint8_t>{5});
    EXPECT_EQ(rig.set.entries[2].sequence, 7);
    EXPECT_EQ(rig.set.entries[0].anim, rig.classes[0]) << "no sequence built: the class list's data is played";
}

// With start mode 1 the game's builder lays the key frame after the blend
// byte over sequence 2's first frame and the entry plays it from its own
// copy in the state's sequence slot, also on later calls, while the class
// list keeps its data.
TEST(SceneMobys, StartModeOneShowsTheKeyAfterTheBlendByteInTheEntrysOwnSlot) {
    auto turned = std::make_shared<MobyClassAnim>(*test_support::turned_two_joint_class());
    turned->sequences.resize(3);
    turned->sequences[1] = turned->sequences[0];
    turned->sequences[2] = turned->sequences[0];
    const formats::MobyFrame turned_key = turned->sequences[0]->frames[0];
    formats::MobyFrame still_key = turned_key;
    for (size_t j = 0; j < 2; ++j)
        for (size_t b = 0; b < 8; ++b) still_key.payload[8 * j + b] = b == 6 ? 0xff : b == 7 ? 0x7f : 0;
    formats::MobyAnimState at;
    at.phase = formats::Ps2Float::from_host(1.0f);
    const formats::Ps2Mat4 turned_root = formats::evaluate_pose(*turned, at, nullptr, {}, {}).at(0);
    ASSERT_NE(turned_root, formats::identity_matrix());

    struct Case {
        const char* what;
        std::vector<formats::MobyFrame> keys;
        uint8_t blend;
        bool still;
    };
    const Case cases[] = {
        {"key 1 after blend 0", {turned_key, still_key}, 0, true},
        {"key 1 after blend 0, turned", {still_key, turned_key}, 0, false},
        {"past the last key: the last", {turned_key, still_key}, 9, true},
        {"no key frames: sequence 2 as it is", {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneRig rig(1);
        rig.classes[0] = turned;
        rig.set.entries[0].joint_count = 1;
        SceneActorState a = scene_actor(0, 0);
        a.start_mode = 1;
        a.sequence = 1;
        a.frame = 3;  // not played: the built sequence has one frame
        a.key_frames = c.keys;
        ScenePoseFrameBuilder poses;
        const SceneActorState actors[] = {a};
        animate_scene_mobys(rig.w, rig.set, rig.classes, actors, nullptr, poses);
        ASSERT_NE(rig.set.entries[0].anim, rig.classes[0]);
        const formats::MobyFrame& shown = rig.set.entries[0].anim->sequences[1]->frames.at(0);
        EXPECT_EQ(shown.payload[6], c.still ? 0xff : turned_key.payload[6]);
        EXPECT_EQ(rig.classes[0]->sequences[1]->frames[0].payload, turned_key.payload) << "the class list is untouched";
        std::array<uint32_t, 16> root{};
        std::memcpy(root.data(), rig.bytes(rig.set.palette_buffer).data(), 64);
        const formats::Ps2Mat4 want = c.still ? formats::identity_matrix() : turned_root;
        for (size_t r = 0; r < 4; ++r)
            for (size_t k = 0; k < 4; ++k) EXPECT_EQ(root[4 * r + k], want[r][int(k)].bits) << r << " " << k;
        // Start mode 0 next: the slot keeps the built sequence.
        a.start_mode = 0;
        a.frame = 0;
        const SceneActorState again[] = {a};
        const auto kept = rig.set.entries[0].anim;
        animate_scene_mobys(rig.w, rig.set, rig.classes, again, nullptr, poses);
        EXPECT_EQ(rig.set.entries[0].anim, kept);
    }
}

// The manipulators of an actor's moby-table row; a row past the table gives
// none.
TEST(SceneMobys, TheManipulatorsOfTheActorsRowOnly) {
    SceneRig rig(1);
    rig.classes[1] = test_support::turned_two_joint_class();
    rig.set.entries[0].joint_count = 2;
    rig.set.palette_size = 2;
    rig.w.res_mut<platform::StorageBuffers>().get_mut(rig.set.palette_buffer)->bytes.assign(2 * 64, 0);
    const std::vector<std::vector<JointManipulatorRecord>> rows(1);
    SceneActorState a = scene_actor(0, 1);
    a.in_table = true;
    a.moby = 1;  // past the one row
    const SceneActorState actors[] = {a};
    animate_scene_mobys(rig.w, rig.set, rig.classes, actors, &rows, rig.poses);
    a.moby = 0;
    const std::vector<uint8_t> past = rig.bytes(rig.set.palette_buffer);
    const SceneActorState first[] = {a};
    animate_scene_mobys(rig.w, rig.set, rig.classes, first, &rows, rig.poses);
    EXPECT_EQ(rig.bytes(rig.set.palette_buffer), past) << "an empty row manipulates nothing";
}

// A pose range past the palette's end and an actor's class past the class
// list stop with the bounds message; a range that ends on the palette's last
// byte does not.
TEST(SceneMobys, APaletteRangeOrAClassPastItsListStops) {
    auto rig_with = [](uint32_t offset) {
        auto rig = std::make_unique<SceneRig>(3);
        rig->classes[1] = test_support::turned_two_joint_class();
        rig->set.entries[0].joint_offset = offset;
        rig->set.entries[0].joint_count = 2;
        return rig;
    };
    const SceneActorState actors[] = {scene_actor(0, 1)};
    rig_with(1)->run(actors);  // matrices 1 and 2 of 3: the last byte is the palette's
    EXPECT_DEATH(rig_with(2)->run(actors), "index out of bounds: the len is 192 but the index is 256");
    const SceneActorState no_class[] = {scene_actor(0, 5)};
    EXPECT_DEATH(rig_with(0)->run(no_class), "index out of bounds: the len is 2 but the index is 5");
}

TEST(SceneMobys, BuffersOfAnotherSizeAreNotWritten) {
    SceneRig rig(1);
    rig.w.res_mut<platform::StorageBuffers>().get_mut(rig.set.palette_buffer)->bytes.assign(8, 7);
    const SceneActorState actors[] = {scene_actor(0, 0)};
    rig.run(actors);
    EXPECT_EQ(rig.bytes(rig.set.palette_buffer), std::vector<uint8_t>(8, 7));
    std::array<float, 16> m;
    std::memcpy(m.data(), rig.bytes(rig.set.instance_buffer).data(), 64);
    EXPECT_EQ(m[0], 0.5f) << "the instance buffer of the right size is written";
}

}  // namespace
}  // namespace qz::engine
