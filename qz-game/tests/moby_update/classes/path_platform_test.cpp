// The path platform: where its first tick puts it, what stops it, the point
// its parameter names, its call by the nearer end and by a rider (counted
// only once he was away), the start sound toward the last point, the ramp
// to 1/120 a tick, the pause over a hero below it in each mode, the rest
// after arriving, the hero overrides of mode 1, the wake and activation
// cuboids, the looping sound, mode 2's damped approach against a plain
// console model, and a headless run (called, ridden, paused), pinned.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/path_platform.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/console_model.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace path_platform_pv = path_platform_pvar;
namespace cm = test::console_model;

constexpr uint64_t kPplatSlot = 1;

Ps2Vec pplat_point(float x, float y, float z, float w = 0.0f) { return {f(x), f(y), f(z), f(w)}; }

// P0 on the floor at (10, 10, 5), then east to (20, 10, 5) and up to (20, 10, 11).
std::vector<Ps2Vec> pplat_path() {
    return {pplat_point(10, 10, 5, 0.25f), pplat_point(20, 10, 5, 0.5f), pplat_point(20, 10, 11, 0.75f)};
}

struct PlatformRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    uint64_t frame = 1;
    bool carry = true;  // a rider moves with it

    explicit PlatformRig(uint8_t start_end = 1, float travel = 2.0f, std::vector<Ps2Vec> points = pplat_path()) {
        level.game.path_table = {points};
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {test::cuboid_at(0, 0, 0), test::cuboid_at(40, 40, 0)};  // half-size 2 each
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
        MobyRecord& m = level.table.records[kPplatSlot];
        m.class_id = kPathPlatformClass;
        m.state = 0;
        m.spawn_id = 33;
        m.pvars.assign(224, 0);
        m.pvars[path_platform_pv::kStartEnd] = start_end;
        put_f32(path_platform_pv::kTravel, travel);
        put_i32(path_platform_pv::kPath, 0);
        put_i32(path_platform_pv::kActivation, -1);
        put_i32(path_platform_pv::kWake, -1);
        hero_at(100, 100, 0);
    }
    MobyRecord& m() { return level.table.records[kPplatSlot]; }
    float pv(uint64_t at) { return pvar_read_word(level.table, kPplatSlot, at).to_host(); }
    int32_t iv(uint64_t at) { return static_cast<int32_t>(pvar_read_u32(level.table, kPplatSlot, at)); }
    int16_t pause() { return static_cast<int16_t>(pvar_read_u16(level.table, kPplatSlot, path_platform_pv::kPause)); }
    void put_f32(uint64_t at, float v) { pvar_write_f32(level.table, kPplatSlot, at, f(v)); }
    void put_i32(uint64_t at, int32_t v) { pvar_write_u32(level.table, kPplatSlot, at, static_cast<uint32_t>(v)); }
    std::array<float, 3> pos() { return {m().position.x.to_host(), m().position.y.to_host(), m().position.z.to_host()}; }
    void hero_at(float x, float y, float z) { level.hero.position = {f(x), f(y), f(z), f(1)}; }
    void ride(bool on) {
        level.hero.ground_hit_kind = on ? 1 : 0;
        level.hero.ground_hit_moby = on ? kPplatSlot : 0;
        if (on) hero_at(pos()[0], pos()[1], pos()[2] + 0.5f);
    }
    bool riding() const { return level.hero.ground_hit_kind == 1 && level.hero.ground_hit_moby == kPplatSlot; }
    void tick(uint8_t mode = 0) {
        ServicesContext ctx = level.context(frame++);
        path_platform_update(ctx, kPplatSlot, mode);
        if (carry && riding()) hero_at(pos()[0], pos()[1], pos()[2] + 0.5f);
    }
    size_t events_of(int32_t sound, uint32_t kind) const {
        size_t n = 0;
        for (const MobyEvent& e : level.game.moby_events) n += e.slot == kPplatSlot && e.sound == sound && e.kind == kind;
        return n;
    }
};

TEST(PathPlatform, FirstTickPutsItAtTheEndItsStartByteNames) {
    struct Case {
        uint8_t start_end;
        float s;
        std::array<float, 3> at;
    };
    const Case cases[] = {{0, 1.0f, {20, 10, 11}}, {1, 0.0f, {10, 10, 5}}, {7, 0.0f, {10, 10, 5}}};
    for (const Case& c : cases) {
        PlatformRig rig(c.start_end);
        rig.put_i32(path_platform_pv::kVoice, 9);
        rig.put_i32(path_platform_pv::kHeightChange, 123);
        rig.put_i32(path_platform_pv::kActivation, 9);  // a missing cuboid: inert, so no call
        rig.tick();
        EXPECT_EQ(rig.m().state, 1);
        EXPECT_EQ(rig.m().scene_state, c.start_end) << "the start byte becomes its end state";
        EXPECT_EQ(rig.pv(path_platform_pv::kParameter), c.s);
        EXPECT_EQ(rig.pos(), c.at);
        EXPECT_EQ(rig.m().position.w, f(c.s == 1.0f ? 0.75f : 0.25f)) << "all four lanes of the end point";
        EXPECT_EQ(rig.iv(path_platform_pv::kVoice), -1);
        EXPECT_EQ(rig.pv(path_platform_pv::kHeightChange), 0.0f);
        EXPECT_EQ(rig.iv(path_platform_pv::kWord40), 4);
        EXPECT_EQ(pvar_read_u16(rig.level.table, kPplatSlot, path_platform_pv::kShort62), 5);
        EXPECT_EQ(rig.m().activation_distance, 255);
        EXPECT_EQ(rig.m().spawn_mark, 255) << "its view-test radius";
        EXPECT_EQ(pvar_read_word(rig.level.table, kPplatSlot, path_platform_pv::kRide + 24), f(c.at[2])) << "the jump onto the end is the first tick's move";
    }
    // Start byte 7: no end state it knows, so the hero's nearness never calls it.
    PlatformRig odd(7);
    odd.tick();
    EXPECT_EQ(odd.m().scene_state, 7);
    odd.hero_at(20, 10, 11);
    for (int k = 0; k < 30; ++k) odd.tick();
    EXPECT_EQ(odd.m().scene_state, 7);
    EXPECT_EQ(odd.pos(), (std::array<float, 3>{10, 10, 5}));
}

TEST(PathPlatform, DoesNothingWithoutABlockAPathOrPoints) {
    struct Case {
        const char* what;
        size_t block;
        int32_t path;
        bool empty;
    };
    const Case cases[] = {{"207 bytes", 207, 0, false}, {"path -1", 224, -1, false},
                          {"path past the table", 224, 1, false}, {"no points", 224, 0, true}};
    for (const Case& c : cases) {
        PlatformRig rig;
        rig.put_i32(path_platform_pv::kPath, c.path);
        if (c.empty) rig.level.game.path_table[0].clear();
        rig.m().pvars.resize(c.block);
        const MobyRecord before = rig.m();
        rig.tick();
        EXPECT_EQ(rig.m(), before) << c.what;
    }
    PlatformRig exact;
    exact.m().pvars.resize(path_platform_pv::kSize);
    exact.tick();
    EXPECT_EQ(exact.m().state, 1) << "208 bytes are enough in mode 0";
}

TEST(PathPlatform, ParameterRunsOverThePointIndices) {
    const std::vector<Ps2Vec> p = pplat_path();
    struct Case {
        float s;
        std::array<float, 4> at;
    };
    const Case cases[] = {
        {0.0f, {10, 10, 5, 0.5f}},  {0.25f, {15, 10, 5, 0.5f}}, {0.5f, {20, 10, 5, 0.75f}},  // w of the next point
        {0.75f, {20, 10, 8, 0.75f}},  // halfway between points 1 and 2
        {1.0f, {20, 10, 11, 0.75f}}, {1.5f, {20, 10, 11, 0.75f}},  // held at the last point
        {-0.25f, {5, 10, 5, 0.5f}},                                  // index 0, reaching back along segment 0
        {-1.0f, {-10, 10, 5, 0.5f}},                                 // index -2 held at 0
    };
    for (const Case& c : cases) {
        const Ps2Vec q = path_platform_point(p, c.s);
        EXPECT_EQ((std::array<float, 4>{q.x.to_host(), q.y.to_host(), q.z.to_host(), q.w.to_host()}), c.at) << c.s;
    }
    const Ps2Vec nan = path_platform_point(p, std::nanf(""));
    EXPECT_TRUE(std::isnan(nan.x.to_host())) << "index 0 (saturating), the offset NaN";
    EXPECT_EQ(path_platform_point({pplat_point(1, 2, 3)}, 0.6f).z, f(3)) << "one point: always that point";
}

// Resting at P0 it goes to the last point when the hero is nearer that end,
// with the start sound; resting at Pn it comes back when he is nearer P0,
// silently; a rider starts it only once he has been away.
TEST(PathPlatform, ComesToTheNearerEndAndLeavesForAnArmedRider) {
    struct Case {
        const char* what;
        uint8_t start_end;
        std::array<float, 3> hero;
        bool ride, was_away, starts;
        float direction;
    };
    const Case cases[] = {
        {"at P0, hero nearer Pn", 1, {20, 10, 10}, false, true, true, 1.0f},
        {"at P0, hero nearer P0", 1, {11, 10, 5}, false, true, false, 0},
        {"at Pn, hero nearer P0", 0, {11, 10, 5}, false, true, true, -1.0f},
        {"at Pn, hero nearer Pn", 0, {20, 10, 10}, false, true, false, 0},
        {"at P0, armed rider", 1, {10, 10, 5.5f}, true, true, true, 1.0f},
        {"at P0, rider never away", 1, {10, 10, 5.5f}, true, false, false, 0},
        {"at Pn, armed rider", 0, {20, 10, 11.5f}, true, true, true, -1.0f},
    };
    for (const Case& c : cases) {
        PlatformRig rig(c.start_end);
        rig.carry = false;
        rig.put_i32(path_platform_pv::kActivation, 9);  // inert on the first tick
        if (c.was_away) {
            rig.hero_at(c.hero[0] + 2.5f, c.hero[1], c.hero[2]);
        } else {
            rig.hero_at(c.hero[0], c.hero[1], c.hero[2]);
        }
        rig.tick();
        ASSERT_EQ(rig.m().scene_state, c.start_end) << c.what;
        rig.put_i32(path_platform_pv::kActivation, -1);
        EXPECT_EQ(rig.m().pvars[path_platform_pv::kArmed], c.was_away ? 1 : 0) << c.what;
        rig.hero_at(c.hero[0], c.hero[1], c.hero[2]);
        if (c.ride) rig.ride(true);
        rig.tick();
        EXPECT_EQ(rig.m().scene_state, c.starts ? 2 : c.start_end) << c.what;
        if (!c.starts) continue;
        EXPECT_EQ(rig.pv(path_platform_pv::kTarget), c.direction / 120.0f) << c.what << ": 1 / (scale x 2 s x 60)";
        if (c.ride) {
            EXPECT_EQ(rig.m().pvars[path_platform_pv::kArmed], 0) << c.what << ": disarmed while he is on it";
        }
        EXPECT_EQ(rig.events_of(1, 0), c.direction > 0 ? 1u : 0u) << c.what << ": the start sound only toward Pn";
    }
}

// Travel 2 s at frame scale 1: the velocity ramps by 1/60 of its target a
// tick to 1/120, reached on the 60th tick, as a plain model of the ramp
// has it; s follows the sum.
TEST(PathPlatform, RampsToItsTargetVelocityAndRestsFifteenTicksAfterArriving) {
    PlatformRig rig(1);
    rig.carry = false;
    rig.hero_at(20, 10, 30);
    rig.tick();
    ASSERT_EQ(rig.m().scene_state, 2) << "called on its first tick";
    const float target = 1.0f / 120.0f;
    float v = 0.0f, s = 0.0f;
    int reached = -1;
    for (int k = 1; rig.m().scene_state == 2; ++k) {
        ASSERT_LT(k, 400);
        rig.tick();
        v = 0.016666668f * target + v;
        if (std::fabs(target) < std::fabs(v)) v = target;
        s += v;
        if (rig.m().scene_state != 2) break;
        EXPECT_EQ(rig.pv(path_platform_pv::kVelocity), v) << k;
        EXPECT_EQ(rig.pv(path_platform_pv::kParameter), s) << k;
        const Ps2Vec want = path_platform_point(pplat_path(), s);
        EXPECT_EQ(rig.m().position, want) << k;
        if (reached < 0 && v == target) reached = k;
    }
    EXPECT_EQ(reached, 60);
    EXPECT_EQ(rig.m().scene_state, 0) << "arrived at Pn";
    EXPECT_EQ(rig.pv(path_platform_pv::kParameter), 1.0f);
    EXPECT_EQ(rig.pos(), (std::array<float, 3>{20, 10, 11}));
    EXPECT_EQ(rig.pv(path_platform_pv::kVelocity), 0.0f);
    EXPECT_EQ(rig.pause(), 15);
    // Called back at once, it sets off but waits out its rest.
    rig.hero_at(10, 10, 5);
    int waited = 0;
    for (; waited < 40; ++waited) {
        rig.tick();
        if (rig.pv(path_platform_pv::kParameter) != 1.0f) break;
    }
    EXPECT_EQ(waited, 14) << "the rest counts down from the next tick on";
    EXPECT_EQ(rig.m().scene_state, 2);
}

// Coming down on a hero below it: (2.83, 0.9) in mode 0, (2.0, 1.0) in
// modes 1 and 2; the pause is 30 ticks with the velocity zeroed and the
// looping sound stopped.
TEST(PathPlatform, PausesWhenAboutToComeDownOnTheHero) {
    struct Case {
        uint8_t mode;
        float dx, below;
        bool pauses;
    };
    const Case cases[] = {
        {0, 2.8f, 0.95f, true},  {0, 2.86f, 0.95f, false}, {0, 1.0f, 0.85f, false}, {0, 1.0f, 3.9f, true},
        {0, 1.0f, 4.1f, false},  {1, 1.9f, 1.05f, true},   {1, 2.1f, 1.05f, false}, {1, 1.0f, 0.95f, false},
        {2, 1.9f, 1.05f, true},  {2, 1.0f, 0.95f, false}, {1, 2.0f, 1.05f, false},  // exactly at the reach: no
    };
    for (const Case& c : cases) {
        PlatformRig rig(0, 2.0f, {pplat_point(20, 10, 5), pplat_point(20, 10, 11)});
        rig.carry = false;
        rig.hero_at(20, 10, 50);
        rig.tick(c.mode);
        rig.hero_at(20, 10, 0);  // nearer P0: it sets off down
        rig.tick(c.mode);
        ASSERT_EQ(rig.m().scene_state, 2);
        if (c.pauses) {
            // Setting off it has not come down yet: no pause however near he stands.
            PlatformRig start(0, 2.0f, {pplat_point(20, 10, 5), pplat_point(20, 10, 11)});
            start.carry = false;
            start.hero_at(20, 10, 50);
            start.tick(c.mode);
            start.hero_at(20, 10, 0);
            start.tick(c.mode);
            start.hero_at(20.0f + c.dx, 10, start.pos()[2] - c.below);
            start.tick(c.mode);
            EXPECT_EQ(start.pause(), 0) << int(c.mode) << " " << c.dx;
            EXPECT_LT(start.pos()[2], 11.0f);
        }
        rig.level.hero.position.z = f(-50);
        for (int k = 0; k < 5; ++k) rig.tick(c.mode);
        ASSERT_LT(rig.pv(path_platform_pv::kHeightChange), 0.0f);
        ASSERT_NE(rig.iv(path_platform_pv::kVoice), -1) << "its looping sound plays";
        const float z = rig.pos()[2];
        rig.hero_at(20.0f + c.dx, 10, z - c.below);
        rig.tick(c.mode);
        EXPECT_EQ(rig.pause() == 30, c.pauses) << int(c.mode) << " " << c.dx << " " << c.below;
        if (!c.pauses) continue;
        EXPECT_EQ(rig.pv(path_platform_pv::kVelocity), 0.0f);
        EXPECT_EQ(rig.iv(path_platform_pv::kVoice), -1);
        EXPECT_EQ(rig.pos()[2], z) << "it stays";
        for (int k = 0; k < 29; ++k) rig.tick(c.mode);
        EXPECT_EQ(rig.pause(), 1) << "a tick a tick";
    }
}

// Mode 1: the start holds a riding hero (state 114), the arrival releases
// him (state 0) with the arrival sound; no-hold (200) sends nothing.
// Modes 0 and 2 mark the snapshot's two words with 4 while he rides.
TEST(PathPlatform, HoldsARidingHeroInModeOneAndMarksTheSnapshotOtherwise) {
    struct Case {
        uint8_t mode;
        int32_t no_hold;
        std::vector<uint32_t> overrides;
        bool marked;
    };
    const Case cases[] = {{1, 0, {114, 0}, false}, {1, 1, {}, false}, {0, 0, {}, true}, {0, 1, {}, false},
                          {2, 0, {}, true}};
    for (const Case& c : cases) {
        PlatformRig rig(1, 0.25f);
        rig.put_i32(path_platform_pv::kNoHold, c.no_hold);
        rig.put_i32(path_platform_pv::kActivation, 9);  // inert while he comes
        rig.hero_at(15, 10, 50);
        rig.tick(c.mode);
        rig.put_i32(path_platform_pv::kActivation, -1);
        rig.ride(true);
        std::vector<uint32_t> seen;
        bool marked = false;
        for (int k = 0; k < 120; ++k) {
            rig.tick(c.mode);
            const auto& cache = rig.level.game.hero_snapshot_cache;
            if (cache && cache->first == rig.frame - 1) {
                const HeroSnapshot& s = cache->second;
                for (const HeroOverride& o : s.overrides)
                    if (o.kind == 0 && o.byte_arg == 1) seen.push_back(o.word_arg);
                marked |= s.two_words == std::array<uint16_t, 2>{4, 4};
            }
        }
        EXPECT_EQ(seen, c.overrides) << int(c.mode) << " " << c.no_hold;
        EXPECT_EQ(marked, c.marked) << int(c.mode) << " " << c.no_hold;
        EXPECT_EQ(rig.events_of(2, 0), c.mode == 1 ? 1u : 0u) << "the arrival sound of mode 1";
    }
}

// The wake cuboid (modes 0 and 2) hides it until the hero enters; the
// activation cuboid keeps it inert until he enters, after which the level
// remembers it; a pending respawn with its flag set activates it at once.
TEST(PathPlatform, WakesAndActivatesInItsCuboids) {
    struct Case {
        const char* what;
        int32_t wake, activation;
        std::array<float, 3> hero;
        uint8_t mode;
        bool remembered, pending;
        bool awake, active;
    };
    const Case cases[] = {
        {"wake, hero outside", 1, -1, {0, 0, 0}, 0, false, false, false, true},
        {"wake, hero inside", 1, -1, {40, 40, 0}, 0, false, false, true, true},
        {"wake, mode 1 ignores it", 1, -1, {0, 0, 0}, 1, false, false, true, true},
        {"missing wake cuboid", 5, -1, {40, 40, 0}, 0, false, false, false, true},
        {"activation, hero outside", -1, 1, {0, 0, 0}, 0, false, false, true, false},
        {"activation, hero inside", -1, 1, {41, 41, 1}, 0, false, false, true, true},
        {"activation, remembered", -1, 1, {0, 0, 0}, 0, true, false, true, true},
        {"activation, pending respawn", -1, 1, {0, 0, 0}, 0, false, true, true, true},
        {"missing activation cuboid", -1, 9, {40, 40, 0}, 0, false, false, true, false},
        {"active from the start, its id remembered: not marked again", -1, -1, {0, 0, 0}, 0, true, false, true, true},
    };
    for (const Case& c : cases) {
        PlatformRig rig(1);
        rig.level.classes->templates[kPathPlatformClass] = MobySpawnTemplate{.kept_in_grid = 3};
        rig.put_i32(path_platform_pv::kWake, c.wake);
        rig.put_i32(path_platform_pv::kActivation, c.activation);
        if (c.remembered) rig.level.game.destroyed_ids.insert({int32_t(rig.level.game.current_level), 33});
        if (c.pending) rig.level.game.pending_respawn_ids[33] = 1;
        rig.level.game.pending_respawn_ids[34] = 1;
        rig.hero_at(c.hero[0], c.hero[1], c.hero[2]);
        rig.tick(c.mode);
        EXPECT_EQ(rig.m().state, c.awake ? 1 : 0) << c.what;
        EXPECT_EQ((rig.m().flags & 0x41) == 0x41, !c.awake) << c.what;
        if (c.wake != -1 && c.mode != 1) {
            EXPECT_EQ(rig.m().kept_in_grid, c.awake ? 3 : 0) << c.what;
        }
        EXPECT_EQ(rig.iv(path_platform_pv::kActivation) == -1, c.active) << c.what;
        const bool marked = rig.level.game.destroyed_ids.contains({int32_t(rig.level.game.current_level), 33});
        EXPECT_EQ(marked, c.active && (c.activation != -1 || c.remembered)) << c.what;
        EXPECT_EQ(rig.level.game.active_ids.contains(33), c.active && c.activation != -1) << c.what;
        // Woken, it stays awake wherever the hero goes.
        if (c.awake && c.wake != -1 && c.mode != 1) {
            EXPECT_EQ(rig.iv(path_platform_pv::kWake), -1) << c.what;
            rig.hero_at(0, 0, 0);
            rig.tick(c.mode);
            EXPECT_EQ(rig.m().flags & 0x41, 0) << c.what;
        }
        // Inert, it does not answer the hero at the far end.
        if (c.awake && !c.active) {
            rig.hero_at(20, 10, 11);
            rig.tick(c.mode);
            EXPECT_EQ(rig.m().scene_state, 1) << c.what;
        }
    }
    PlatformRig grid0(1);
    grid0.level.classes->templates[kPathPlatformClass] = MobySpawnTemplate{.kept_in_grid = 3, .kind_word = 2};
    grid0.put_i32(path_platform_pv::kWake, 1);
    grid0.hero_at(40, 40, 0);
    grid0.tick();
    EXPECT_EQ(grid0.m().kept_in_grid, 0) << "a template of kind word 2 keeps it out of the grid";
}

// Without a sound provider the looping sound is asked for only while its
// voice is -1 (which it stays); with one, again whenever its voice stopped.
TEST(PathPlatform, KeepsItsLoopingSoundWhileMoving) {
    for (bool provider : {false, true}) {
        PlatformRig rig(1, 4.0f);
        rig.level.with_providers = provider;
        rig.carry = false;
        rig.hero_at(20, 10, 30);
        for (int k = 0; k < 10; ++k) rig.tick();
        ASSERT_EQ(rig.m().scene_state, 2);
        const size_t loops = rig.events_of(0, 4);
        EXPECT_EQ(loops, provider ? 1u : 9u) << provider;
        EXPECT_EQ(rig.iv(path_platform_pv::kVoice) == -1, !provider);
        if (!provider) continue;
        rig.level.rig->sound.voices[static_cast<size_t>(rig.iv(path_platform_pv::kVoice))].active = false;
        rig.tick();
        EXPECT_EQ(rig.events_of(0, 4), 2u) << "a stopped voice is started again";
        // Paused, it stops its voice once; a voice of -1 is not stopped.
        rig.level.rig->log.clear();
        pvar_write_u16(rig.level.table, kPplatSlot, path_platform_pv::kPause, 5);
        for (int k = 0; k < 3; ++k) rig.tick();
        EXPECT_EQ(rig.level.rig->log.count("sound.release"), 1u);
        EXPECT_EQ(rig.iv(path_platform_pv::kVoice), -1);
    }
}

// Mode 2 steps x, y and z toward the point in console arithmetic: u +=
// 0.005 (T - p) - 0.2 u, held within |T - p|, p += u; a plain model. The
// height change is the move's.
TEST(PathPlatform, ModeTwoApproachesItsPointWithADampedStep) {
    PlatformRig rig(1);
    rig.carry = false;
    rig.hero_at(20, 10, 30);
    rig.tick(2);
    std::array<Ps2Float, 3> p{f(10), f(10), f(5)}, u{};
    for (int k = 0; k < 200; ++k) {
        const std::array<Ps2Float, 3> before = p;
        const bool was_moving = rig.m().scene_state == 2;
        rig.tick(2);
        // The arriving tick steps twice: once as it moves, once as it rests.
        const int steps = was_moving && rig.m().scene_state != 2 ? 2 : 1;
        const float s = rig.pv(path_platform_pv::kParameter);
        const Ps2Vec goal = rig.m().scene_state == 2 ? path_platform_point(pplat_path(), s)
                                                     : (s > 0.5f ? pplat_path().back() : pplat_path().front());
        const std::array<Ps2Float, 3> g{goal.x, goal.y, goal.z};
        if (k == 0) {
            EXPECT_EQ(rig.m().scene_state, 2);
        }
        for (int n = 0; n < steps; ++n)
        for (size_t i = 0; i < 3; ++i) {
            const Ps2Float a = cm::sub(g[i], p[i]);
            Ps2Float n = cm::add(u[i], cm::sub(cm::mul(f(0.005f), a), cm::mul(u[i], f(0.2f))));
            const Ps2Float lim = formats::ps2_abs(a);
            if (cm::lt(lim, n)) n = lim;
            if (cm::lt(n, formats::ps2_neg(lim))) n = formats::ps2_neg(lim);
            u[i] = n;
            p[i] = cm::add(p[i], u[i]);
        }
        EXPECT_EQ(rig.m().position.x, p[0]) << k;
        EXPECT_EQ(rig.m().position.y, p[1]) << k;
        EXPECT_EQ(rig.m().position.z, p[2]) << k;
        EXPECT_EQ(pvar_read_word(rig.level.table, kPplatSlot, path_platform_pv::kDampVelocity + 8), u[2]) << k;
        if (rig.m().scene_state == 2) {
            EXPECT_EQ(rig.pv(path_platform_pv::kHeightChange), p[2].to_host() - before[2].to_host()) << "the damped move's";
        }
    }
    EXPECT_EQ(rig.m().scene_state, 0) << "the parameter still arrives";
    // Stray fractions under a zero exponent are flushed before the step.
    PlatformRig denormal(1);
    denormal.tick(2);
    denormal.m().position.y = Ps2Float::from_bits(0x00000001u);
    denormal.m().position.x = f(10);
    path_platform_damp(denormal.level.table, kPplatSlot, pplat_point(10, 0, 5));
    EXPECT_EQ(denormal.m().position.y.bits, 0u);
    // A lane at the console's largest exponent is stored as the largest IEEE float.
    PlatformRig huge(1);
    huge.tick(2);
    huge.m().position.x = Ps2Float::from_bits(0x7FFFFFFFu);
    path_platform_damp(huge.level.table, kPplatSlot, Ps2Vec{Ps2Float::from_bits(0x7FFFFFFFu), f(10), f(5), f(0)});
    EXPECT_EQ(huge.m().position.x.bits, 0x7F7FFFFFu);
}

TEST(PathPlatform, RidesOnTheLedgeContactInTheLedgeKindAndStateTwentyEight) {
    struct Case {
        uint32_t state, kind;
        uint64_t ground_kind, ground_moby, ledge_kind, ledge_moby;
        uint16_t hold;
        bool rides;
    };
    const Case cases[] = {
        {0, 0, 1, kPplatSlot, 0, 0, 0, true},          {0, 0, 1, kPplatSlot, 0, 0, 1, false},
        {0, 0, 0, kPplatSlot, 0, 0, 0, false},         {0, 0, 1, 2, 0, 0, 0, false},
        {28, 0, 1, kPplatSlot, 0, 0, 0, false},        {28, 0, 0, 0, 1, kPplatSlot, 1, true},
        {5, hero_kind::kLedge, 0, 0, 1, kPplatSlot, 0, true}, {5, hero_kind::kLedge, 1, kPplatSlot, 1, 2, 0, false},
    };
    for (const Case& c : cases) {
        HeroRecord hero;
        hero.state = c.state;
        hero.state_kind = c.kind;
        hero.ground_hit_kind = c.ground_kind;
        hero.ground_hit_moby = c.ground_moby;
        hero.ledge_hit_kind = c.ledge_kind;
        hero.ledge_hit_moby = c.ledge_moby;
        hero.ground_hold = c.hold;
        EXPECT_EQ(path_platform_ridden(hero, kPplatSlot), c.rides) << c.state << " " << c.kind;
    }
}

TEST(PathPlatform, TheDispatcherRunsItInModeZero) {
    PlatformRig rig(0);
    ServicesContext ctx = rig.level.context(1);
    moby_update_dispatch(8, ctx, kPplatSlot);
    EXPECT_EQ(rig.m().state, 1);
    EXPECT_EQ(rig.pos(), (std::array<float, 3>{20, 10, 11}));
}

// ---- Headless ----------------------------------------------------------------

// Resting at P0 with the hero far off; at tick 10 he stands on it (armed)
// and rides to Pn, stepping off there at tick 200; at 220 he walks to P0's
// end, calling it back down; at 240 he stands 1.5 below its way down, which
// pauses it; at 300 he walks off. Mode 0, travel 2 s.
struct PlatformRun {
    PlatformRig rig{1};
    void tick(uint64_t t) {
        if (t == 10) rig.ride(true);
        if (t == 200) {
            rig.ride(false);
            rig.hero_at(25, 10, 11);
        }
        if (t == 220) rig.hero_at(10, 10, 5);
        if (t == 240) rig.hero_at(20.5f, 10, rig.pos()[2] - 1.5f);
        if (t == 300) rig.hero_at(0, 40, 0);
        rig.tick();
    }
};

void pplat_digest(Digest& d, const std::unique_ptr<PlatformRun>& r) {
    const MobyRecord& m = r->rig.level.table.records[kPplatSlot];
    d.add(m.position, m.state, m.scene_state, m.flags, m.pvars, r->rig.level.seed, r->rig.level.hero.position,
          static_cast<uint64_t>(r->rig.level.game.moby_events.size()));
    for (const MobyEvent& e : r->rig.level.game.moby_events) d.add(e.frame, e.sound, e.kind, e.position);
    if (const auto& cache = r->rig.level.game.hero_snapshot_cache) {
        d.add(cache->first, cache->second.two_words);
        for (const HeroOverride& o : cache->second.overrides) d.add(o.kind, o.byte_arg, o.word_arg);
    }
}

const test::GoldenDigests kPathPlatformGoldens[] = {
    {"PathPlatform", 600, 0xa0fc0d21a75503a9,
     {0xe96cb4a6efefe035, 0x1dfbb0b38bb4e0c8, 0xb051ae0d7187451f, 0xe8e37144a13f0a36, 0xa752da410a8858a2,
      0xfbbc14f3c251f8fa, 0x4276fe68d7bc7b50, 0x953f517f01dee367, 0x953f517f01dee367, 0x953f517f01dee367,
      0x953f517f01dee367}},
};

TEST(PathPlatformHeadless, CalledRiddenAndPausedRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<PlatformRun>(); };
    const auto tick = [](std::unique_ptr<PlatformRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, pplat_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, pplat_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kPathPlatformGoldens, "PathPlatform", digests));
    EXPECT_GT(test::distinct_digests(digests), 200u);
    // What the run went through.
    auto r = build();
    bool paused = false, at_last = false;
    float top = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        r->tick(t);
        paused |= r->rig.pause() == 30;
        at_last |= r->rig.m().scene_state == 0;
        if (t < 200) top = std::max(top, r->rig.level.hero.position.z.to_host());
    }
    EXPECT_TRUE(paused);
    EXPECT_TRUE(at_last);
    EXPECT_EQ(top, 11.5f) << "the rider carried to the top";
    EXPECT_EQ(r->rig.m().scene_state, 1) << "back at P0 in the end";
}

}  // namespace
}  // namespace qz::game
