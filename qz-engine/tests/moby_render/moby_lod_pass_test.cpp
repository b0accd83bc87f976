// The per-frame LOD pass: records and states of empty, hidden, occluded,
// near (high), far (low) and fading slots, LOD off, no camera; the system's
// set switching (each set shown only in its state, spawned once when first
// needed), a moved slot's entities keeping the visibility others gave them,
// the uploads only on a change, the statistics line (once a second, only on
// a change, at once on a new level) and a per-frame digest run of the LOD
// buffer that repeats.
#include "qz-engine/src/moby_render/moby_lod_pass.hpp"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>
#include <limits>
#include <map>

#include "platform/src/app.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/time.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::engine {
namespace {

// A camera at the origin looking along game +y (forward), right +x, up +z.
MobyLodCamera camera() {
    MobyLodCamera c;
    c.right = {1, 0, 0};
    c.up = {0, 0, 1};
    c.forward = {0, 1, 0};
    return c;
}

// Slot i at game (0, depth_i, 0), unit sphere of radius 1, scale 1024,
// LOD distance 10, draw distance 100; slot 0 is empty.
MobyOcclusion slots_at(std::initializer_list<float> depths) {
    MobyOcclusion s;
    s.slots.resize(1 + depths.size());
    size_t i = 1;
    for (float d : depths) {
        MobySlot& slot = s.slots[i++];
        slot.occupied = true;
        slot.lod.position = {0, d, 0};
        slot.lod.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        slot.lod.scale = 1024;
        slot.lod.draw_distance = 100;
        slot.lod.lod_distance = 10;
        slot.sphere = {0, 0, 0, 1};
        slot.world_translation = {0, 0, -d};
    }
    const size_t n = s.slots.size();
    s.settings.resize(n);
    s.hidden.assign(n, 0);
    s.moved.assign(n, 0);
    s.lod_states.assign(n, MobyLodState{});
    s.lod_states[0].level = 2;
    s.lod_bytes = moby_lod_record_defaults(n);
    s.occlusion_words.assign(n, 0x00ff);
    return s;
}

uint32_t word(const std::vector<uint8_t>& b, size_t slot, size_t w) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + 64 * slot + 4 * w, 4);
    return v;
}

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const game::test::GoldenDigests kLodPassGoldens[] = {
    {"MobyLodPass.TwoRuns", 30, 0x20bedd1fbac71d08,
     {0x40718caeac00cc96, 0x78461af1226c6c36}},
};

TEST(MobyLodPass, StatesOfTheSlots) {
    // 1: 5 units away (high), 2: 50 units (low), 3: 95 units (low, fading),
    // 4: 150 units (past the draw distance), 5: hidden, 6: occluded.
    MobyOcclusion s = slots_at({5, 50, 95, 150, 5, 5});
    s.hidden[5] = 1;
    s.occlusion_words[6] = 0x8000;
    s.settings[1].flags = 0x0010;
    s.settings[1].glow = 0xFF123456;
    formats::OcclusionMask mask;
    mask.fill(0xff);
    MobyLodFrame frame{camera(), &mask, {}, true};
    std::vector<uint8_t> bytes;
    std::vector<MobyLodState> next;
    const MobyLodCounters c = moby_lod_pass(s, frame, bytes, next);
    EXPECT_EQ(c, (MobyLodCounters{1, 1, 0, 0, 1, 0, 1, 1, 0}));
    const uint8_t levels[] = {2, 0, 1, 1, 2, 2, 2};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(next[i].level, levels[i]) << i;
    EXPECT_EQ(next[3].blend, MobyBlend::Fading);
    EXPECT_EQ(word(bytes, 0, 0), 128u);
    EXPECT_EQ(word(bytes, 1, 0), 128u);
    EXPECT_EQ(word(bytes, 1, 3), 0x01123456u);
    EXPECT_LT(word(bytes, 3, 0), 128u);
    // Glow off by switch; no camera: everything visible at the high level, nothing counted.
    frame.glow = false;
    moby_lod_pass(s, frame, bytes, next);
    EXPECT_EQ(word(bytes, 1, 3), 0u);
    frame.camera.reset();
    EXPECT_EQ(moby_lod_pass(s, frame, bytes, next), (MobyLodCounters{1, 0, 0, 0, 0, 0, 0, 0, 0}));
    for (size_t i : {1, 2, 3, 4}) EXPECT_EQ(next[i].level, 0) << i;
    // LOD off: nothing culled by distance, all high.
    s.lod_on = false;
    frame.camera = camera();
    EXPECT_EQ(moby_lod_pass(s, frame, bytes, next), (MobyLodCounters{1, 0, 0, 0, 4, 0, 0, 0, 0}));
    // LOD off, the metal still follows the slot's own metal distance (none: no metal).
    s.slots[1].metal = {platform::Entity{}};
    for (const auto& [distance, metal] : {std::pair<uint8_t, uint32_t>{0, 0}, {255, 128}}) {
        s.settings[1].metal_distance = distance;
        moby_lod_pass(s, frame, bytes, next);
        EXPECT_EQ(word(bytes, 1, 2), metal) << int{distance};
        EXPECT_EQ(int{next[1].metal_shown}, metal != 0 ? 1 : 0) << int{distance};
    }
}

// A hidden slot keeps the glow word of its record in the last buffer (the
// first slot too); a slot past that buffer's end has none.
TEST(MobyLodPass, AHiddenSlotKeepsItsLastGlowWord) {
    struct Case {
        const char* what;
        size_t slot;
        size_t last_records;  // records in the last buffer
        uint32_t glow;
    };
    const Case cases[] = {
        {"the first slot", 0, 4, 0x01ABCDEF},
        {"a later slot", 2, 4, 0x01ABCDEF},
        {"the last slot, its record past the last buffer", 3, 3, 0},
    };
    const uint32_t written = 0x01ABCDEF;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MobyOcclusion s = slots_at({5, 5, 5});
        s.slots[0] = s.slots[1];
        s.hidden[c.slot] = 1;
        for (size_t i = 0; i < 4; ++i) std::memcpy(s.lod_bytes.data() + 64 * i + 12, &written, 4);
        s.lod_bytes.resize(64 * c.last_records);
        MobyLodFrame frame{camera(), nullptr, {}, true};
        std::vector<uint8_t> bytes;
        std::vector<MobyLodState> next;
        moby_lod_pass(s, frame, bytes, next);
        EXPECT_EQ(word(bytes, c.slot, 3), c.glow);
        EXPECT_EQ(next[c.slot].level, 2);
    }
}

struct Rig {
    platform::App app;
    std::array<platform::Entity, 2> high, low;

    Rig() {
        platform::World& w = app.world();
        MobyOcclusion s = slots_at({5});
        for (size_t k = 0; k < 2; ++k) {
            high[k] = w.spawn();
            low[k] = w.spawn();
            w.insert(high[k], platform::Visibility::Inherited);
            w.insert(low[k], platform::Visibility::Hidden);
            w.insert(high[k], platform::Transform{});
            w.insert(low[k], platform::Transform{});
        }
        s.slots[1].mesh_sets[{0, MobyBlend::Plain}] = {high[0], high[1]};
        s.slots[1].mesh_sets[{1, MobyBlend::Plain}] = {low[0], low[1]};
        platform::StorageBuffers buffers;
        s.lod_buffer = buffers.add({s.lod_bytes, "lod"});
        s.instance_bytes.assign(2 * kMobyInstanceBytes, 0);
        s.instance_buffer = buffers.add({s.instance_bytes, "instances"});
        w.insert_resource(std::move(buffers));
        w.insert_resource(std::move(s));
        app.add_system(platform::schedule::PostUpdate, update_moby_lod());
        // The camera.
        const platform::Entity cam = w.spawn();
        w.insert(cam, platform::Camera{});
        w.insert(cam, platform::Camera3d{});
        w.insert(cam, platform::Transform{});
    }
    MobyOcclusion& state() { return *app.world().resource_mut<MobyOcclusion>(); }
    platform::Visibility vis(platform::Entity e) { return *app.world().get<platform::Visibility>(e); }
};

TEST(MobyLodPass, TheSystemSwitchesSetsAndUploadsOnChange) {
    Rig rig;
    // The default camera looks along render -z, game +y: the slot is 5 units ahead.
    rig.app.update();
    EXPECT_EQ(rig.vis(rig.high[0]), platform::Visibility::Inherited);
    EXPECT_EQ(rig.vis(rig.low[1]), platform::Visibility::Hidden);
    // Move it to 50 units: low shown, high hidden.
    rig.state().slots[1].lod.position = {0, 50, 0};
    rig.app.update();
    EXPECT_EQ(rig.state().lod_states[1].level, 1);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(rig.vis(rig.high[k]), platform::Visibility::Hidden);
        EXPECT_EQ(rig.vis(rig.low[k]), platform::Visibility::Inherited);
    }
    // A dirty instance copy goes up whole and the flag clears.
    rig.state().instance_bytes[3] = 9;
    rig.state().dirty = true;
    rig.app.update();
    EXPECT_FALSE(rig.state().dirty);
    const auto* buffers = rig.app.world().resource<platform::StorageBuffers>();
    EXPECT_EQ(buffers->get(rig.state().instance_buffer)->bytes[3], 9);
    EXPECT_EQ(buffers->get(rig.state().lod_buffer)->bytes, rig.state().lod_bytes);
}

// The first slot switches like any other; a change of the twin selector
// alone puts the shown set on the other material of each pair.
TEST(MobyLodPass, TheFirstSlotAndATwinChangeOnTheirOwn) {
    {
        Rig rig;
        MobyOcclusion& s = rig.state();
        s.slots[0] = s.slots[1];
        s.slots[1] = MobySlot{};
        s.lod_states[1].level = 2;
        rig.app.update();
        EXPECT_EQ(rig.state().lod_states[0].level, 0);
        rig.state().slots[0].lod.position = {0, 50, 0};
        rig.app.update();
        EXPECT_EQ(rig.state().lod_states[0].level, 1);
        EXPECT_EQ(rig.vis(rig.high[0]), platform::Visibility::Hidden);
        EXPECT_EQ(rig.vis(rig.low[0]), platform::Visibility::Inherited);
    }
    Rig rig;
    platform::World& w = rig.app.world();
    const platform::Handle<MobyMaterial> primary{1}, twin{2};
    w.insert(rig.high[0], CasterTwin{primary, twin});
    w.insert(rig.high[0], platform::MeshMaterial3d<MobyMaterial>{twin});
    rig.app.update();
    ASSERT_EQ(rig.state().lod_states[1].twin, 1);
    rig.state().settings[1].twin = 0;
    rig.app.update();
    EXPECT_EQ(rig.state().lod_states[1].level, 0);
    EXPECT_EQ(rig.state().lod_states[1].twin, 0);
    EXPECT_EQ(w.get<platform::MeshMaterial3d<MobyMaterial>>(rig.high[0])->handle, primary);
}

// The system's glow word: on unless QZ_MOBY_GLOW is 0.
TEST(MobyLodPass, TheSystemsGlowSwitch) {
    const struct {
        std::optional<std::string> glow;
        uint32_t word;
    } cases[] = {{{}, 0x01123456u}, {"1", 0x01123456u}, {"0", 0u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.glow.value_or("unset"));
        test_support::ScopedEnv env{{"QZ_MOBY_GLOW", c.glow}};
        Rig rig;
        rig.state().settings[1].flags = 0x0010;
        rig.state().settings[1].glow = 0xFF123456;
        rig.app.update();
        EXPECT_EQ(word(rig.state().lod_bytes, 1, 3), c.word);
    }
}

TEST(MobyLodPass, AShownEntityWithoutVisibilityGetsOne) {
    Rig rig;
    rig.app.update();
    platform::World& w = rig.app.world();
    const platform::Entity bare = w.spawn();  // neither visibility nor transform
    rig.state().slots[1].mesh_sets[{1, MobyBlend::Plain}].push_back(bare);
    rig.state().slots[1].lod.position = {0, 50, 0};
    rig.app.update();
    ASSERT_EQ(rig.state().lod_states[1].level, 1);
    ASSERT_TRUE(w.has<platform::Visibility>(bare));
    EXPECT_EQ(rig.vis(bare), platform::Visibility::Inherited);
    EXPECT_EQ(rig.vis(rig.low[0]), platform::Visibility::Inherited);
}

TEST(MobyLodPass, AMovedSlotKeepsEntitiesOthersHid) {
    Rig rig;
    rig.app.update();
    // Other code hides one entity of the shown set; the moby then moves.
    rig.state().pending_hide.push_back(rig.high[0]);
    rig.state().slots[1].world_translation = {3, 4, -5};
    rig.state().moved[1] = 1;
    rig.app.update();
    EXPECT_EQ(rig.vis(rig.high[0]), platform::Visibility::Hidden);
    EXPECT_EQ(rig.vis(rig.high[1]), platform::Visibility::Inherited);
    for (platform::Entity e : rig.high) {
        const platform::Transform* t = rig.app.world().get<platform::Transform>(e);
        EXPECT_EQ(t->translation.x, 3.0f);
        EXPECT_EQ(t->translation.z, -5.0f);
    }
    EXPECT_EQ(rig.state().moved[1], 0);
}

TEST(MobyLodPass, TheStatisticsLine) {
    Rig rig;
    platform::ManualClock clock;
    rig.app.set_clock(clock.clock());
    // Frames of at most 0.2 s (the frame time is capped at 0.25 s) until
    // `seconds` have passed; what they print.
    auto frame = [&](double seconds) {
        testing::internal::CaptureStdout();
        for (double left = seconds; left > 1e-9; left -= 0.2) {
            clock.advance(std::chrono::nanoseconds(int64_t(std::min(left, 0.2) * 1e9)));
            rig.app.update();
        }
        return testing::internal::GetCapturedStdout();
    };
    const std::string high =
        "moby LODs: occluded 0, culled 0 (draw distance 0, near 0, frustum 0), high 1 (+0 fading/translucent), "
        "low 0 (+0 fading/translucent), metal pass 0\n";
    EXPECT_EQ(frame(0.016), high);
    EXPECT_EQ(frame(2.0), "");  // unchanged counters print nothing, even after a second
    // A new level's render state prints at once, even with the counters the
    // last level printed.
    MobyOcclusion fresh = rig.state();
    fresh.last_stats.reset();
    fresh.last_print = -std::numeric_limits<float>::max();
    rig.app.world().insert_resource(std::move(fresh));
    EXPECT_EQ(frame(0.1), high);
    // A change within a second waits for the second to pass.
    rig.state().slots[1].lod.position = {0, 50, 0};
    EXPECT_EQ(frame(0.1), "");
    EXPECT_NE(frame(1.0).find("high 0 (+0 fading/translucent), low 1"), std::string::npos);
}

TEST(MobyLodPass, ASlotTogglingBetweenLevelsSpawnsEachSetOnce) {
    Rig rig;
    platform::World& w = rig.app.world();
    MobyOcclusion& s = rig.state();
    s.slots[1].mesh_sets.clear();
    platform::Meshes meshes;
    platform::Mesh mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.indices = {0, 1, 2};
    MobyMeshEntry entry;
    entry.mesh = meshes.add(std::move(mesh));
    entry.triangles = 1;
    s.class_meshes[0].main.entries = {entry};
    s.class_meshes[0].low.entries = {entry};
    w.insert_resource(std::move(meshes));
    w.insert_resource(platform::Images{});
    std::map<MobySetKey, std::vector<platform::Entity>> first;
    for (int f = 0; f < 8; ++f) {
        SCOPED_TRACE(f);
        rig.state().slots[1].lod.position = {0, f % 2 == 0 ? 5.0f : 50.0f, 0};
        rig.app.update();
        const MobyOcclusion& now = rig.state();
        const uint8_t level = f % 2 == 0 ? 0 : 1;
        EXPECT_EQ(now.lod_states[1].level, level);
        const auto& sets = now.slots[1].mesh_sets;
        ASSERT_EQ(sets.size(), f == 0 ? 1u : 2u);
        if (f == 1) first = sets;
        if (f > 1) {
            EXPECT_EQ(sets, first);  // the same entities, only shown and hidden
        }
        for (const auto& [key, set] : sets) {
            ASSERT_FALSE(set.empty());
            for (platform::Entity e : set)
                EXPECT_EQ(rig.vis(e), key.first == level ? platform::Visibility::Inherited
                                                         : platform::Visibility::Hidden);
        }
    }
    size_t spawned = 0;
    w.each<const platform::MeshMaterial3d<MobyMaterial>>(
        [&](platform::Entity, const platform::MeshMaterial3d<MobyMaterial>&) { ++spawned; });
    EXPECT_EQ(spawned, first.at({0, MobyBlend::Plain}).size() + first.at({1, MobyBlend::Plain}).size());
}

TEST(MobyLodPass, PerFrameDigestsRepeat) {
    auto run = [] {
        MobyOcclusion s = slots_at({5, 20, 40, 80});
        s.lod_tint = true;
        std::vector<uint64_t> digests;
        std::vector<uint8_t> bytes;
        std::vector<MobyLodState> next;
        for (int f = 0; f < 30; ++f) {
            MobyLodCamera cam = camera();
            cam.position = {0, 3.0f * 1024.0f * float(f), 0};
            moby_lod_pass(s, {cam, nullptr, {}, true}, bytes, next);
            // The records (with the LOD tint on, low slots show) and the states.
            XXH64_state_t* h = XXH64_createState();
            XXH64_reset(h, 0);
            XXH64_update(h, bytes.data(), bytes.size());
            for (const MobyLodState& st : next) {
                const uint8_t b[4] = {st.level, static_cast<uint8_t>(st.blend), st.metal_shown, st.twin};
                XXH64_update(h, b, 4);
            }
            digests.push_back(XXH64_digest(h));
            XXH64_freeState(h);
        }
        return digests;
    };
    const auto a = run();
    EXPECT_EQ(a, run());
    EXPECT_TRUE(game::test::matches_golden(kLodPassGoldens, "MobyLodPass.TwoRuns", a));
    EXPECT_NE(a.front(), a.back());
}

}  // namespace
}  // namespace qz::engine
