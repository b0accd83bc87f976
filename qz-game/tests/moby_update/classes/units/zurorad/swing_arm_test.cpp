// The zurorad swinging arm, scene motion effect, particle ring and particle
// row: the registry rows; the arm's start, its angle following the
// controller at once (through the turn at 180 degrees), its place 30 along
// its rotation's third axis, its sound rising, fading and stopping (with and
// without a sound provider), the level byte and the end at h exactly 1, the
// silent class; the scene actor chosen by scene and frame; the ring's wake
// radius, clear zone, draws and particles against a plain model; the row's
// points along its side axis; the counts, refusals and missing particle
// system. A headless run of an arm under its controller with a ring and a
// row, pinned.
#include "qz-game/src/moby_update/classes/units/zurorad/swing_arm.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace zsa = zurorad_swing_arm_pvar;
namespace zpr = zurorad_particle_ring_pvar;
namespace zpw = zurorad_particle_row_pvar;
using RainSpawn = test::RecordingParticles::RainSpawn;

constexpr uint64_t kSaArm = 1, kSaController = 2;
constexpr float kSaDegree = 0.017453292f;

// The arm's third axis, from the console's rotation matrix.
Ps2Vec sa_arm_axis(float x, float y, float z) { return formats::euler_to_matrix(f(x), f(y), f(z))[2]; }

TEST(ZuroradSwingArm, TheRegistryRowsRunThem) {
    struct Case {
        const char* name;
        UnitRoutine routine;
        int rows;
    };
    for (const Case& c : {Case{"U305 468", &zurorad_swing_arm_update, 1},
                          Case{"U318 1553", &zurorad_scene_motion_fx_update, 1},
                          Case{"U319 1629", &falling_particle_ring_update, 2},
                          Case{"U320 1641", &zurorad_particle_row_update, 1}}) {
        int found = 0;
        for (size_t k = 0; k < kUnitCount; ++k) {
            if (kUnitRows[k].name != c.name) continue;
            EXPECT_EQ(unit_routines()[k], c.routine) << c.name;
            ++found;
        }
        EXPECT_EQ(found, c.rows) << c.name;
    }
}

struct SaArmRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 2);
    uint64_t frame = 1;
    explicit SaArmRig(uint16_t class_id = kZuroradSwingArmClass, float start = 0.0f, float end = 90.0f) {
        MobyRecord& m = level.table.records[kSaArm];
        m.class_id = class_id;
        m.state = 0;
        m.position = {f(40), f(50), f(60), f(1)};
        m.pvars.assign(16, 0);
        i32(zsa::kController, int32_t(kSaController));
        pvar_write_f32(level.table, kSaArm, zsa::kEndAngle, f(end));
        pvar_write_f32(level.table, kSaArm, zsa::kStartAngle, f(start));
        MobyRecord& c = level.table.records[kSaController];
        c.class_id = 101;
        c.state = 1;
        c.pvars.assign(8, 0);
    }
    MobyRecord& m() { return level.table.records[kSaArm]; }
    void i32(uint64_t at, int32_t v) { pvar_write_u32(level.table, kSaArm, at, uint32_t(v)); }
    int32_t i32(uint64_t at) { return int32_t(pvar_read_u32(level.table, kSaArm, at)); }
    void swing(float h) { pvar_write_f32(level.table, kSaController, 0, f(h)); }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        zurorad_swing_arm_update(ctx, kSaArm);
    }
    test::RecordingSound& sound() { return level.rig->sound; }
    int32_t step() { return 1024 / std::max(formats::ps2_scale_frames(level.game.frame_time_factor, 60), 1); }
};

// The first tick keeps the position as the pivot, grows the block to 48
// bytes and moves nothing; from the second the arm hangs 30 along its third
// axis from the pivot, all four lanes.
TEST(ZuroradSwingArm, StartsAtItsPivotAndHangsFromIt) {
    SaArmRig rig;
    rig.tick();
    EXPECT_EQ(rig.m().state, 1);
    EXPECT_EQ(rig.m().pvars.size(), zsa::kBlock);
    EXPECT_EQ(pvar_read_vec4(rig.level.table, kSaArm, zsa::kPivot), (Ps2Vec{f(40), f(50), f(60), f(1)}));
    EXPECT_EQ(rig.m().position, (Ps2Vec{f(40), f(50), f(60), f(1)}));
    rig.m().rotation = {f(0.3f), f(0.0f), f(-1.2f), f(0)};
    rig.tick();
    const float y = rig.m().rotation.y.to_host();
    EXPECT_EQ(y, 0.0f);
    const Ps2Vec a = sa_arm_axis(0.3f, 0.0f, -1.2f);
    EXPECT_EQ(rig.m().position.x.to_host(), 40.0f + 30.0f * a.x.to_host());
    EXPECT_EQ(rig.m().position.y.to_host(), 50.0f + 30.0f * a.y.to_host());
    EXPECT_EQ(rig.m().position.z.to_host(), 60.0f + 30.0f * a.z.to_host());
    EXPECT_EQ(rig.m().position.w.to_host(), 1.0f + 30.0f * a.w.to_host());
    // Unturned, the arm stands 30 straight up.
    SaArmRig up;
    up.tick();
    up.tick();
    EXPECT_EQ(up.m().position, (Ps2Vec{f(40), f(50), f(90), f(1)}));
}

// The angle: start + wrap(end - start) x h, wrapped, in radians, taken at
// once; an invalid controller or one with a short block means h = 0.
TEST(ZuroradSwingArm, TheAngleFollowsTheController) {
    struct Case {
        const char* what;
        float start, end, h;
        int32_t controller;  // -1: the rig's
        size_t controller_block;
        float degrees;  // expected
    };
    for (const Case& c : {Case{"half way", 0, 90, 0.5f, -1, 8, 45}, Case{"at rest", -30, 60, 0.0f, -1, 8, -30},
                          Case{"full", -30, 60, 1.0f, -1, 8, 60}, Case{"through the turn", 170, -170, 0.25f, -1, 8, 175},
                          Case{"past the turn", 170, -170, 0.75f, -1, 8, -175},
                          Case{"the short way back", -170, 170, 0.25f, -1, 8, -175},
                          Case{"the short way round", -100, 100, 0.25f, -1, 8, -140},
                          Case{"no controller", 20, 90, 0.5f, -5, 8, 20}, Case{"off the table", 20, 90, 0.5f, 999, 8, 20},
                          Case{"a short block", 20, 90, 0.5f, -1, 3, 20}, Case{"four bytes", 20, 90, 0.5f, -1, 4, 55}}) {
        SaArmRig rig(kZuroradSilentArmClass, c.start, c.end);
        rig.tick();
        rig.swing(c.h);
        rig.level.table.records[kSaController].pvars.resize(c.controller_block);
        if (c.controller != -1) rig.i32(zsa::kController, c.controller);
        rig.tick();
        EXPECT_NEAR(rig.m().rotation.y.to_host(), c.degrees * kSaDegree, 2e-6) << c.what;
        EXPECT_GE(rig.m().rotation.y.to_host(), -3.1415927f) << c.what;
        EXPECT_LT(rig.m().rotation.y.to_host(), 3.1415927f) << c.what;
        const Ps2Vec a = sa_arm_axis(0, rig.m().rotation.y.to_host(), 0);
        EXPECT_EQ(rig.m().position.x.to_host(), 40.0f + 30.0f * a.x.to_host()) << c.what;
        EXPECT_EQ(rig.m().position.z.to_host(), 60.0f + 30.0f * a.z.to_host()) << c.what;
    }
    // The controller may be any moby of the table, slot 0 too; one past the
    // table's end is none.
    for (const bool past : {false, true}) {
        SaArmRig rig(kZuroradSilentArmClass, 20, 90);
        rig.tick();
        rig.level.table.records[0].pvars.assign(4, 0);
        pvar_write_f32(rig.level.table, 0, 0, f(0.5f));
        rig.i32(zsa::kController, past ? int32_t(rig.level.table.size()) : 0);
        rig.tick();
        EXPECT_NEAR(rig.m().rotation.y.to_host(), (past ? 20 : 55) * kSaDegree, 2e-6) << past;
    }
    // A jump of h from 0 to 1 reaches the end angle in one tick.
    SaArmRig rig(kZuroradSilentArmClass, 10, 80);
    rig.tick();
    rig.tick();
    EXPECT_NEAR(rig.m().rotation.y.to_host(), 10 * kSaDegree, 1e-6);
    rig.swing(1.0f);
    rig.tick();
    EXPECT_EQ(rig.m().rotation.y.to_host(), 80.0f * kSaDegree);
}

// Infinite rotation lanes are taken as the largest finite floats of their
// sign, and so are the matrix lanes the console makes of them: the arm
// lands where those angles put it, no lane not a number.
TEST(ZuroradSwingArm, InfiniteRotationLanesAsTheLargestFinite) {
    const float inf = std::numeric_limits<float>::infinity(), big = std::numeric_limits<float>::max();
    std::vector<Ps2Vec> places;
    for (const std::array<float, 2> xz : {std::array<float, 2>{inf, -inf}, {big, -big}}) {
        SaArmRig rig(kZuroradSilentArmClass);
        rig.tick();
        rig.m().rotation.x = f(xz[0]);
        rig.m().rotation.z = f(xz[1]);
        rig.tick();
        places.push_back(rig.m().position);
        for (const Ps2Float v : {rig.m().position.x, rig.m().position.y, rig.m().position.z, rig.m().position.w})
            EXPECT_FALSE(std::isnan(v.to_host()));
    }
    EXPECT_EQ(places[0], places[1]);
}

// Class 468's sound with a provider: moving starts it (the looping event,
// volume 1 on the voice); while moving and owned it rises by 1024 / ticks
// of a second up to 1024; still, it falls by the same step while above 255,
// then the voice is released and -1 kept.
TEST(ZuroradSwingArm, TheSoundRisesFadesAndStops) {
    SaArmRig rig;
    rig.tick();
    const int32_t s = rig.step();
    ASSERT_EQ(s, 17);
    std::vector<int32_t> volumes;
    for (int t = 0; t < 70; ++t) {
        rig.swing(float((t + 1) % 2) * 0.5f);  // moving every tick
        rig.tick();
        volumes.push_back(rig.i32(zsa::kVolume));
    }
    EXPECT_EQ(rig.i32(zsa::kVoice), 0);
    ASSERT_EQ(rig.level.game.moby_events.size(), 1u);
    EXPECT_EQ(rig.level.game.moby_events[0].sound, 0);
    EXPECT_EQ(rig.level.game.moby_events[0].kind, 4u);
    EXPECT_EQ(rig.sound().second_values.front(), (std::pair<uint32_t, uint32_t>{0, 1}));
    EXPECT_EQ(volumes[0], 1);
    EXPECT_EQ(volumes[1], 1 + s);
    EXPECT_EQ(volumes[60], 1 + 60 * s);          // 1021: still below 1024
    EXPECT_EQ(volumes[61], 1 + 61 * s);          // 1038: the last rise
    EXPECT_EQ(volumes[69], 1 + 61 * s);
    EXPECT_EQ(rig.sound().second_values.back(), (std::pair<uint32_t, uint32_t>{0, uint32_t(1 + 61 * s)}));
    // Still: down by s while above 255, then released.
    int32_t v = 1 + 61 * s;
    while (v > 255) {
        rig.tick();
        v -= s;
        EXPECT_EQ(rig.i32(zsa::kVolume), v);
        EXPECT_EQ(rig.i32(zsa::kVoice), 0);
    }
    EXPECT_TRUE(rig.sound().releases.empty());
    rig.tick();
    EXPECT_EQ(rig.i32(zsa::kVoice), -1);
    EXPECT_EQ(rig.sound().releases, (std::vector<std::pair<uint32_t, uint32_t>>{{0, uint32_t(kSaArm)}}));
    // Once stopped, still ticks do nothing more; a move starts it again.
    rig.tick();
    EXPECT_EQ(rig.sound().releases.size(), 1u);
    rig.swing(0.9f);
    rig.tick();
    EXPECT_EQ(rig.level.game.moby_events.size(), 2u);
    EXPECT_EQ(rig.i32(zsa::kVolume), 1);
}

// The difference to the target is folded at pi: a rotation a whole turn
// from it counts as still (kept as it is, the sound not started); one a
// half turn and a bit away moves onto the target.
TEST(ZuroradSwingArm, AWholeTurnAwayCountsAsStill) {
    struct Case {
        float rotation;
        bool moves;
    };
    for (const Case c : {Case{6.2831855f, false}, Case{-6.2831855f, false}, Case{3.2f, true}, Case{0.001f, true}}) {
        SaArmRig rig(kZuroradSwingArmClass, 0, 90);
        rig.tick();
        rig.i32(zsa::kVoice, -1);
        rig.m().rotation.y = f(c.rotation);
        rig.tick();
        EXPECT_EQ(rig.m().rotation.y.to_host(), c.moves ? 0.0f : c.rotation) << c.rotation;
        EXPECT_EQ(rig.level.game.moby_events.size(), c.moves ? 1u : 0u) << c.rotation;
    }
}

// The rise stops at 1024: a volume of 1023 still rises past it, 1024 does
// not; a start the provider refuses keeps -1 and touches no voice.
TEST(ZuroradSwingArm, TheRiseAndARefusedStart) {
    struct Case {
        int32_t volume;
        int32_t after;
    };
    for (const Case c : {Case{1023, 1023 + 17}, Case{1024, 1024}, Case{2000, 2000}, Case{-50, -50 + 17}}) {
        SaArmRig rig;
        rig.tick();
        rig.swing(0.5f);
        rig.tick();  // started: voice 0
        rig.i32(zsa::kVolume, c.volume);
        rig.swing(0.0f);
        rig.tick();
        EXPECT_EQ(rig.i32(zsa::kVolume), c.after) << c.volume;
    }
    SaArmRig rig;
    rig.sound().refuse = true;
    rig.tick();
    rig.swing(0.5f);
    rig.tick();
    EXPECT_EQ(rig.i32(zsa::kVoice), -1);
    EXPECT_EQ(rig.i32(zsa::kVolume), 1);
    EXPECT_TRUE(rig.sound().second_values.empty());
    EXPECT_EQ(rig.level.game.moby_events.size(), 1u);
}

// A voice another moby owns now counts as lost: moving starts a new one;
// still, nothing is touched.
TEST(ZuroradSwingArm, ALostVoiceIsStartedAgain) {
    SaArmRig rig;
    rig.tick();
    rig.swing(0.5f);
    rig.tick();
    ASSERT_EQ(rig.i32(zsa::kVoice), 0);
    rig.sound().voices[0].owner = 7;
    rig.i32(zsa::kVolume, 500);
    rig.tick();  // still
    EXPECT_EQ(rig.i32(zsa::kVolume), 500);
    EXPECT_TRUE(rig.sound().releases.empty());
    rig.swing(0.25f);
    rig.tick();
    EXPECT_EQ(rig.i32(zsa::kVoice), 1);
    EXPECT_EQ(rig.i32(zsa::kVolume), 1);
}

// Without a sound provider a voice other than -1 counts as owned: the volume
// is kept in the block, no voice is touched; a refused start keeps -1.
TEST(ZuroradSwingArm, WithoutASoundProvider) {
    SaArmRig rig;
    rig.level.with_providers = false;
    rig.tick();
    rig.i32(zsa::kVoice, -1);
    rig.swing(0.5f);
    rig.tick();
    EXPECT_EQ(rig.i32(zsa::kVoice), -1) << "the event answers -1 without a provider";
    EXPECT_EQ(rig.i32(zsa::kVolume), 1);
    EXPECT_EQ(rig.level.game.moby_events.size(), 1u);
    rig.i32(zsa::kVoice, 3);
    rig.swing(0.0f);
    rig.tick();
    EXPECT_EQ(rig.i32(zsa::kVolume), 1 + rig.step());
    rig.i32(zsa::kVolume, 300);
    rig.tick();
    EXPECT_EQ(rig.i32(zsa::kVolume), 300 - rig.step());
    rig.i32(zsa::kVolume, 200);
    rig.tick();
    EXPECT_EQ(rig.i32(zsa::kVoice), -1);
    EXPECT_TRUE(rig.sound().second_values.empty());
    EXPECT_TRUE(rig.sound().releases.empty());
}

// h exactly 1 on class 468 sets level byte 48 + max(offset 12, 0) once,
// pushes the end event, stops its voice and freezes the arm; 0.999 never
// does; class 469 swings silently to the end and carries on.
TEST(ZuroradSwingArm, TheFullSwingSetsTheLevelByteOnce) {
    struct Case {
        const char* what;
        uint16_t class_id;
        float h;
        int32_t number;
        int64_t byte;  // -1: none
    };
    for (const Case& c : {Case{"full", 468, 1.0f, 5, 53}, Case{"below zero", 468, 1.0f, -3, 48},
                          Case{"all but", 468, 0.999f, 5, -1}, Case{"silent", 469, 1.0f, 5, -1},
                          Case{"past the table", 468, 1.0f, 100, 148}}) {
        SaArmRig rig(c.class_id, 0, 60);
        rig.tick();
        rig.i32(zsa::kLevelByte, c.number);
        rig.swing(c.h);
        for (int t = 0; t < 5; ++t) rig.tick();
        const GameState& g = rig.level.game;
        size_t logged = 0;
        for (const ProgressChange& ch : g.change_log) logged += ch.kind == ProgressKind::Flag ? 1 : 0;
        EXPECT_EQ(logged, c.byte >= 0 ? 1u : 0u) << c.what;
        if (c.byte >= 0 && c.byte < 128) {
            ASSERT_EQ(g.level_bytes.size(), 128u) << c.what;
            EXPECT_EQ(g.level_bytes[size_t(c.byte)], 1) << c.what;
        }
        if (c.byte >= 128) {
            EXPECT_EQ(g.change_log.back().index, uint64_t(c.byte)) << c.what;
        }
        const bool done = c.byte >= 0;
        EXPECT_EQ(rig.m().state, done ? 2 : 1) << c.what;
        size_t ends = 0;
        for (const MobyEvent& e : g.moby_events) ends += e.sound == 1 && e.kind == 0 ? 1 : 0;
        EXPECT_EQ(ends, done ? 1u : 0u) << c.what;
        if (c.class_id == 469) {
            EXPECT_TRUE(g.moby_events.empty()) << c.what;
        }
        if (done) {
            EXPECT_EQ(rig.sound().releases.size(), 1u) << c.what;
            // Frozen: h moves on, the arm does not.
            const Ps2Vec at = rig.m().position;
            rig.swing(0.0f);
            rig.tick();
            EXPECT_EQ(rig.m().position, at) << c.what;
            EXPECT_EQ(rig.m().rotation.y.to_host(), 60 * kSaDegree) << c.what;
        }
    }
}

// ---- Scene motion effect ---------------------------------------------------

// The effect of the actor chosen, compared with the motion effect of that
// actor played alone: actor 3 in scene 4 and in scene 1 after the scaled
// frame 2254; actor 2 in scenes 2 and 5; none otherwise, none without the
// actor, none without a playing scene and none on the set-up tick.
TEST(ZuroradSceneMotionFx, PlaysTheChosenActor) {
    struct Case {
        const char* what;
        int64_t scene;
        int32_t frame;  // beyond the scaled 2254 by this much
        uint64_t actors;
        bool playing;
        int64_t actor;  // -1: none
    };
    for (const Case& c : {Case{"scene 4", 4, -3000, 4, true, 3}, Case{"scene 1 after", 1, 1, 4, true, 3},
                          Case{"scene 1 at the frame", 1, 0, 4, true, -1}, Case{"scene 2", 2, 0, 3, true, 2},
                          Case{"scene 5", 5, 0, 3, true, 2}, Case{"scene 3", 3, 0, 6, true, -1},
                          Case{"scene 4 without actor 3", 4, 0, 3, true, -1},
                          Case{"scene 2 without actor 2", 2, 0, 2, true, -1},
                          Case{"no scene", 4, 0, 4, false, -1}}) {
        const auto build = [&c](test::MobyRunLevel& level) {
            std::vector<SceneActor> list;
            for (uint64_t i = 0; i < c.actors; ++i)
                list.push_back(test::scene_test_actor(100, std::nullopt, {7.0f * float(i), 5, 3}, 6));
            const int32_t at = formats::ps2_scale_frames(level.game.frame_time_factor, 2254) + c.frame;
            level.play_scene(c.scene, at, list);
            if (!c.playing) level.game.flow_mode = 0;
            level.table.records[1].class_id = kZuroradSceneMotionClass;
            level.table.records[1].state = 0;
        };
        test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
        build(level);
        {
            ServicesContext ctx = level.context(1);
            zurorad_scene_motion_fx_update(ctx, 1);
        }
        EXPECT_EQ(level.table.records[1].state, 1) << c.what;
        EXPECT_EQ(level.table.records[1].activation_distance, 255) << c.what;
        EXPECT_TRUE(level.game.particle_types.counts.empty()) << c.what;
        {
            ServicesContext ctx = level.context(2);
            zurorad_scene_motion_fx_update(ctx, 1);
        }
        test::MobyRunLevel alone = test::MobyRunLevel::plain(2, 0);
        build(alone);
        alone.table.records[1].state = 1;
        alone.table.records[1].activation_distance = 255;
        if (c.actor >= 0) {
            ServicesContext ctx = alone.context(2);
            creature_motion_fx(ctx, alone.game.pending_scene->actors[size_t(c.actor)]);
        }
        EXPECT_EQ(level.seed, alone.seed) << c.what;
        EXPECT_EQ(level.game.particle_types, alone.game.particle_types) << c.what;
        EXPECT_TRUE(*level.particles == *alone.particles) << c.what;
        EXPECT_EQ(level.game.particle_types.counts.empty(), c.actor < 0) << c.what;
    }
}

// ---- Particle ring -------------------------------------------------------

constexpr uint64_t kSaRing = 1;

struct SaRingRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    uint64_t frame = 1;
    SaRingRig() {
        MobyRecord& m = level.table.records[kSaRing];
        m.class_id = kZuroradParticleRingClass;
        m.state = 1;
        m.position = {f(100), f(100), f(30), f(2)};
        m.pvars.assign(zpr::kBlock, 0);
        i32(zpr::kKind, 1);
        f32(zpr::kWakeRadius, 50);
        f32(zpr::kOuterRadius, 20);
        f32(zpr::kInnerRadius, 10);
        f32(zpr::kClearRadius, 4);
        i32(zpr::kTries, 6);
        f32(zpr::kFallLow, 12);
        f32(zpr::kFallHigh, 18);
        f32(zpr::kFloorDrop, 25);
        f32(zpr::kJitter, 0.6f);
        f32(zpr::kAngleLow, 90);   // -pi / 2
        f32(zpr::kAngleHigh, 270);  // pi / 2
        hero(100, 100);
    }
    void i32(uint64_t at, int32_t v) { pvar_write_u32(level.table, kSaRing, at, uint32_t(v)); }
    void f32(uint64_t at, float v) { pvar_write_f32(level.table, kSaRing, at, f(v)); }
    void hero(float x, float y) { level.hero.position = {f(x), f(y), f(500), f(1)}; }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        falling_particle_ring_update(ctx, kSaRing);
    }
    const std::vector<RainSpawn>& sent() { return level.rig->particles.rain; }
    uint64_t counted() {
        const auto& c = level.game.particle_types.counts;
        return c.contains(0) ? c.at(0) : 0;
    }
};

// Each particle tried draws its angle and radius; outside the clear zone
// two jitters and a fall follow, and the type-0 particle is made at the
// ring point (the emitter's z), with the emitter's height less offset 32 as
// its floor, offset 0 as its kind and the drift globals in its velocity.
TEST(ZuroradParticleRing, ParticlesAgainstAPlainModel) {
    SaRingRig rig;
    rig.level.game.console_globals[0x162360] = std::bit_cast<uint32_t>(0.05f);
    rig.level.game.console_globals[0x162364] = std::bit_cast<uint32_t>(-0.02f);
    rig.hero(112, 100);  // within the ring's sweep: some points fall in the clear zone
    uint32_t s = rig.level.seed;
    for (int t = 0; t < 10; ++t) rig.tick();
    size_t k = 0, cleared = 0;
    for (int n = 0; n < 60; ++n) {
        const float theta = rand_float_host(s, 3.1415927f * (90.0f - 180.0f) / 180.0f,
                                            3.1415927f * (270.0f - 180.0f) / 180.0f);
        const float r = rand_float_host(s, 10, 20);
        const float px = 100.0f + r * host::cos_f32(theta), py = 100.0f + r * host::sin_f32(theta);
        if (std::hypot(double(px) - 112.0, double(py) - 100.0) <= 4.0) {
            ++cleared;
            continue;
        }
        const float j = 0.6f / 60.0f;
        const float jx = rand_float_host(s, -j, j), jy = rand_float_host(s, -j, j);
        const float fall = rand_float_host(s, 12, 18);
        rand_next(s);  // the streak's length
        ASSERT_LT(k, rig.sent().size());
        const RainSpawn& p = rig.sent()[k++];
        EXPECT_EQ(p.position.x.to_host(), px);
        EXPECT_EQ(p.position.y.to_host(), py);
        EXPECT_EQ(p.position.z.to_host(), 30.0f);
        EXPECT_EQ(p.velocity[0].to_host(), jx + 0.05f);
        EXPECT_EQ(p.velocity[1].to_host(), jy + -0.02f);
        EXPECT_EQ(p.velocity[2].to_host(), -fall / 60.0f);
        EXPECT_EQ(p.floor.to_host(), 5.0f);
        EXPECT_EQ(p.kind, 1);
        EXPECT_EQ(p.type, 0);
        EXPECT_GE(px, 100.0f - 0.0001f) << "the sweep from -90 to 90 degrees lies on the +x side";
    }
    EXPECT_EQ(k, rig.sent().size());
    EXPECT_GT(cleared, 0u);
    EXPECT_EQ(rig.counted(), k);
    EXPECT_EQ(rig.level.seed, s);
}

// The hero wakes it only within the wake radius (exactly at it: nothing, no
// draws); inside the clear zone the two draws still happen for each try;
// no tries, a short block: nothing.
TEST(ZuroradParticleRing, WakeRadiusClearZoneAndTries) {
    struct Case {
        const char* what;
        float hero_x;
        float clear;
        int32_t tries;
        size_t block;
        int steps;    // draws
        size_t made;
    };
    for (const Case& c : {Case{"at the wake radius", 150, 4, 6, 48, 0, 0},
                          Case{"just inside", 149.99f, 4, 6, 48, -1, 6},
                          Case{"all within the clear zone", 100, 30, 6, 48, 12, 0},
                          Case{"no tries", 100, 4, 0, 48, 0, 0}, Case{"tries below 0", 100, 4, -2, 48, 0, 0},
                          Case{"a short block", 100, 4, 6, 47, 0, 0}}) {
        SaRingRig rig;
        rig.hero(c.hero_x, 100);
        rig.f32(zpr::kClearRadius, c.clear);
        rig.i32(zpr::kTries, c.tries);
        rig.level.table.records[kSaRing].pvars.resize(c.block);
        const uint32_t seed = rig.level.seed;
        rig.tick();
        EXPECT_EQ(rig.sent().size(), c.made) << c.what;
        EXPECT_EQ(rig.counted(), c.made) << c.what;
        const int steps = c.steps >= 0 ? c.steps : int(c.made) * 6;
        EXPECT_EQ(test::steps_between(seed, rig.level.seed), steps) << c.what;
    }
}

// Counted without a particle system (five draws each, no spawn); a refusal
// is counted as failed.
TEST(ZuroradParticleRing, CountsWithoutASystemAndRefusals) {
    SaRingRig rig;
    rig.level.with_providers = false;
    const uint32_t seed = rig.level.seed;
    rig.tick();
    EXPECT_EQ(rig.counted(), 6u);
    EXPECT_EQ(test::steps_between(seed, rig.level.seed), 30);
    EXPECT_TRUE(rig.sent().empty());
    SaRingRig full;
    full.level.rig->particles.full = true;
    full.tick();
    EXPECT_EQ(full.counted(), 6u);
    EXPECT_EQ(full.level.game.particle_types.failed, 6u);
}

// ---- Particle row ---------------------------------------------------------

constexpr uint64_t kSaRow = 1;

struct SaRowRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    uint64_t frame = 1;
    SaRowRig() {
        MobyRecord& m = level.table.records[kSaRow];
        m.class_id = kZuroradParticleRowClass;
        m.state = 1;
        m.position = {f(10), f(20), f(30), f(4)};
        m.pvars.assign(zpw::kBlock, 0);
        f32(zpw::kHalfLength, 6);
        f32(zpw::kSize, 0.75f);
        i32(zpw::kFrames, 40);
        i32(zpw::kCount, 3);
        f32(zpw::kSecondLow, 1);
        f32(zpw::kSecondHigh, 3);
        f32(zpw::kThirdLow, -2);
        f32(zpw::kThirdHigh, 6);
    }
    void i32(uint64_t at, int32_t v) { pvar_write_u32(level.table, kSaRow, at, uint32_t(v)); }
    void f32(uint64_t at, float v) { pvar_write_f32(level.table, kSaRow, at, f(v)); }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        zurorad_particle_row_update(ctx, kSaRow);
    }
    const std::vector<test::RecordingParticles::Type77Spawn>& sent() { return level.rig->particles.type77; }
    uint64_t counted() {
        const auto& c = level.game.particle_types.counts;
        return c.contains(77) ? c.at(77) : 0;
    }
};

// The points: position - R0 + t R1 (t along the side axis within the half
// length), w + 1; velocity (0, p, q) from the two ranges over 60; the size
// and frames handed on. Unturned and turned.
TEST(ZuroradParticleRow, PointsAlongTheSideAxis) {
    for (const std::array<float, 3> rot : {std::array<float, 3>{0, 0, 0}, {0, 0, 1.5707964f}, {0.4f, -0.3f, 2.0f}}) {
        SaRowRig rig;
        rig.level.table.records[kSaRow].rotation = {f(rot[0]), f(rot[1]), f(rot[2]), f(0)};
        uint32_t s = rig.level.seed;
        rig.tick();
        ASSERT_EQ(rig.sent().size(), 3u);
        const formats::Ps2Mat34 m = formats::euler_to_matrix(f(rot[0]), f(rot[1]), f(rot[2]));
        for (size_t k = 0; k < 3; ++k) {
            const float t = rand_float_host(s, -6, 6);
            const float p = rand_float_host(s, 1.0f / 60.0f, 3.0f / 60.0f);
            const float q = rand_float_host(s, -2.0f / 60.0f, 6.0f / 60.0f);
            const auto& got = rig.sent()[k];
            EXPECT_EQ(got.position.x.to_host(), (10.0f - m[0].x.to_host()) + t * m[1].x.to_host());
            EXPECT_EQ(got.position.y.to_host(), (20.0f - m[0].y.to_host()) + t * m[1].y.to_host());
            EXPECT_EQ(got.position.z.to_host(), (30.0f - m[0].z.to_host()) + t * m[1].z.to_host());
            EXPECT_EQ(got.position.w.to_host(), 5.0f);
            EXPECT_EQ(got.velocity[0].to_host(), 0.0f);
            EXPECT_EQ(got.velocity[1].to_host(), p);
            EXPECT_EQ(got.velocity[2].to_host(), q);
            EXPECT_EQ(got.size.to_host(), 0.75f);
            EXPECT_EQ(got.frames, 40);
        }
        EXPECT_EQ(rig.level.seed, s);
        if (rot[2] == 0.0f) {
            // Unturned the row lies along y, one unit back along x.
            EXPECT_EQ(rig.sent()[0].position.x.to_host(), 9.0f);
        }
    }
}

// Counted even without a particle system (three draws each); refusals
// counted as failed; no particles for a count below 1 or a short block.
TEST(ZuroradParticleRow, CountsRefusalsAndIdling) {
    struct Case {
        const char* what;
        bool system, full;
        int32_t count;
        size_t block;
        uint64_t counted, failed;
        int steps;
    };
    for (const Case& c : {Case{"without a system", false, false, 3, 40, 3, 0, 9},
                          Case{"refused", true, true, 3, 40, 3, 3, 9}, Case{"none", true, false, 0, 40, 0, 0, 0},
                          Case{"below 0", true, false, -4, 40, 0, 0, 0}, Case{"a short block", true, false, 3, 39, 0, 0, 0}}) {
        SaRowRig rig;
        rig.level.with_providers = c.system;
        rig.level.rig->particles.full = c.full;
        rig.i32(zpw::kCount, c.count);
        rig.level.table.records[kSaRow].pvars.resize(c.block);
        const uint32_t seed = rig.level.seed;
        rig.tick();
        EXPECT_EQ(rig.counted(), c.counted) << c.what;
        EXPECT_EQ(rig.level.game.particle_types.failed, c.failed) << c.what;
        EXPECT_EQ(test::steps_between(seed, rig.level.seed), c.steps) << c.what;
    }
}

// Through the game's own particle routines: the row's sparks and the ring's
// streaks lie in the pool where the recording rig saw them sent.
TEST(ZuroradParticleRow, TheGamesParticleRoutinesMakeThem) {
    SaRowRig recorded, real;
    recorded.tick();
    ServicesContext ctx = real.level.context(1);
    ctx.routines = nullptr;
    zurorad_particle_row_update(ctx, kSaRow);
    const ParticleSystem& ps = *real.level.particles;
    ASSERT_EQ(ps.live_count, 3);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(ps.particles[k].u8(0), 77);
        EXPECT_EQ(ps.particles[k].f32(16), recorded.sent()[k].position.x) << k;
        EXPECT_EQ(ps.particles[k].f32(28), recorded.sent()[k].position.w) << k;
    }
    SaRingRig ring_recorded, ring_real;
    ring_recorded.tick();
    ServicesContext rctx = ring_real.level.context(1);
    rctx.routines = nullptr;
    falling_particle_ring_update(rctx, kSaRing);
    EXPECT_EQ(ring_real.level.seed, ring_recorded.level.seed);
    ASSERT_EQ(ring_real.level.particles->live_count, 6);
    for (uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(ring_real.level.particles->particles[k].u8(0), 0);
        EXPECT_EQ(ring_real.level.particles->particles[k].f32(16), ring_recorded.sent()[k].position.x) << k;
    }
}

// ---- Headless -------------------------------------------------------------

// 600 ticks: a loud arm under a controller whose h sweeps up and down (and
// reaches 1 at tick 520), a silent arm on the same controller turned
// about x, a ring the hero walks through and a row turning slowly.
struct SwingArmRun {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 0);
    uint64_t frame = 1;
    size_t rain_before = 0, sparks_before = 0;
    SwingArmRun() {
        auto arm = [&](uint64_t row, uint16_t class_id, float start, float end) {
            MobyRecord& m = level.table.records[row];
            m.class_id = class_id;
            m.state = 0;
            m.position = {f(40.0f + float(row)), f(50), f(60), f(1)};
            m.pvars.assign(zsa::kBlock, 0);
            pvar_write_u32(level.table, row, zsa::kController, 3);
            pvar_write_f32(level.table, row, zsa::kEndAngle, f(end));
            pvar_write_f32(level.table, row, zsa::kStartAngle, f(start));
            pvar_write_u32(level.table, row, zsa::kLevelByte, 2);
            pvar_write_u32(level.table, row, zsa::kVoice, uint32_t(-1));
        };
        arm(1, kZuroradSwingArmClass, -40, 120);
        arm(2, kZuroradSilentArmClass, 150, -150);
        level.table.records[2].rotation.x = f(0.5f);
        MobyRecord& c = level.table.records[3];
        c.class_id = 101;
        c.state = 1;
        c.pvars.assign(4, 0);
        MobyRecord& ring = level.table.records[4];
        ring.class_id = kZuroradParticleRingClass;
        ring.state = 1;
        ring.position = {f(100), f(100), f(30), f(2)};
        ring.pvars.assign(zpr::kBlock, 0);
        const std::array<float, 12> rf{0, 40, 20, 10, 5, 0, 12, 18, 25, 0.6f, 0, 360};
        for (uint64_t k = 0; k < 12; ++k) pvar_write_f32(level.table, 4, 4 * k, f(rf[k]));
        pvar_write_u32(level.table, 4, zpr::kKind, 0);
        pvar_write_u32(level.table, 4, zpr::kTries, 5);
        MobyRecord& row = level.table.records[5];
        row.class_id = kZuroradParticleRowClass;
        row.state = 1;
        row.position = {f(10), f(20), f(30), f(4)};
        row.pvars.assign(zpw::kBlock, 0);
        const std::array<float, 10> wf{0, 6, 0, 0.75f, 0, 0, 1, 3, -2, 6};
        for (uint64_t k = 0; k < 10; ++k) pvar_write_f32(level.table, 5, 4 * k, f(wf[k]));
        pvar_write_u32(level.table, 5, zpw::kFrames, 40);
        pvar_write_u32(level.table, 5, zpw::kCount, 2);
    }
    void tick(uint64_t t) {
        rain_before = level.rig->particles.rain.size();
        sparks_before = level.rig->particles.type77.size();
        level.particles->first_free = 0;
        // h: up over 100 ticks, held at 0.999 for 60, down over 40; exactly 1
        // from tick 520.
        const uint64_t phase = t % 200;
        float h = phase < 100 ? float(phase) / 100.0f : phase < 160 ? 0.999f : float(200 - phase) / 40.0f;
        h = t >= 520 ? 1.0f : std::min(h, 0.999f);
        pvar_write_f32(level.table, 3, 0, f(h));
        const float a = float(t) * 0.02f;
        level.hero.position = {f(100.0f + 70.0f * std::cos(a)), f(100.0f + 30.0f * std::sin(a)), f(30), f(1)};
        level.table.records[5].rotation.z = f(float(t) * 0.01f);
        level.game.console_globals[0x162360] = std::bit_cast<uint32_t>(0.001f * float(t % 40));
        ServicesContext ctx = level.context(frame++);
        zurorad_swing_arm_update(ctx, 1);
        zurorad_swing_arm_update(ctx, 2);
        falling_particle_ring_update(ctx, 4);
        zurorad_particle_row_update(ctx, 5);
    }
};

void swing_arm_run_digest(Digest& d, const std::unique_ptr<SwingArmRun>& r) {
    const test::MobyRunLevel& l = r->level;
    d.add(l.seed);
    for (const uint64_t row : {uint64_t{1}, uint64_t{2}}) {
        const MobyRecord& m = l.table.records[row];
        d.add(m.state, m.position, m.rotation, m.pvars);
    }
    d.add(uint64_t(l.game.moby_events.size()), l.game.level_bytes, uint64_t(l.game.change_log.size()));
    d.add(l.rig->sound.second_values.size(), l.rig->sound.releases.size());
    const auto& rain = l.rig->particles.rain;
    for (size_t k = r->rain_before; k < rain.size(); ++k)
        d.add(rain[k].floor, rain[k].position, rain[k].kind, rain[k].velocity);
    const auto& sparks = l.rig->particles.type77;
    for (size_t k = r->sparks_before; k < sparks.size(); ++k)
        d.add(sparks[k].size, sparks[k].position, sparks[k].velocity, sparks[k].frames);
}

const test::GoldenDigests kSwingArmGoldens[] = {
    {"ZuroradSwingArm", 600, 0xb99b085aa43f0faf,
     {0x6dc4daed4c9ec867, 0xfe3773c16d989789, 0xa6bb5b68d8459624, 0xb0649255f5f10723, 0xed36365419f9b220,
      0x90ecfa200d9910ae, 0xc33d2f5c577d9e3a, 0x8e90cfa14bc77de3, 0x37646c36789c0773, 0x5bd007d3010ca14c,
      0x33c69d3855629039}},
};

TEST(ZuroradSwingArmHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<SwingArmRun>(); };
    const auto tick = [](std::unique_ptr<SwingArmRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, swing_arm_run_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, swing_arm_run_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kSwingArmGoldens, "ZuroradSwingArm", digests));
    EXPECT_EQ(test::distinct_digests(digests), 600u);
}

// Over the run: the loud arm's sound started more than once and faded out,
// the level byte set once at tick 520 and the arm frozen; the ring sends
// particles only while the hero passes within 40.
TEST(ZuroradSwingArmHeadless, TheArmEndsAndTheRingWakes) {
    SwingArmRun run;
    size_t ring_ticks = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        if (run.level.rig->particles.rain.size() > run.rain_before) ++ring_ticks;
        EXPECT_EQ(run.level.rig->particles.type77.size() - run.sparks_before, 2u);
        if (t == 519) {
            EXPECT_EQ(run.level.table.records[1].state, 1);
        }
    }
    EXPECT_GT(ring_ticks, 50u);
    EXPECT_LT(ring_ticks, 550u);
    EXPECT_EQ(run.level.table.records[1].state, 2);
    EXPECT_EQ(run.level.table.records[2].state, 1);
    ASSERT_EQ(run.level.game.level_bytes.size(), 128u);
    EXPECT_EQ(run.level.game.level_bytes[50], 1);
    EXPECT_GT(run.level.rig->sound.releases.size(), 1u);
}

}  // namespace
}  // namespace qz::game
