// The level-18 boss's shots and summons: the blocks and records of the lob,
// ring, beam and aura it spawns, a spawn with no free slot, the lob's flight
// frames by the hero's distance and its two draws, the beam's aim and fire,
// the mine thrown from the end of its group onto a landing point short of
// the target along an arc that reaches it, the drones sent all at once, the
// orb dropped in, a zero launch speed (no NaN), the draws of the impact dust,
// and a headless volley of every kind, pinned.
#include <algorithm>
#include <array>
#include <set>
#include <utility>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shots.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

namespace vml = vuduza_mine_launch;
namespace vdl = vuduza_drone_launch;
namespace vol = vuduza_orb_launch;
using test::kZideva2BossRow;
using test::kZideva2FirstDrone;
using test::kZideva2FirstMine;
using test::kZideva2FirstOrb;
using test::kZideva2LaunchFirstFree;
using test::kZideva2MineGroup;
using test::kZideva2OrbGroup;

// Gravity in height units per tick squared, used in the arc checks as z0 + vz * t - 0.5 * g * t *
// t. Over 60 ticks the fall is 0.5 * 0.002777778 * 3600 = 5 units. The mine and orb tests share
// this one value, so both launches are held to the same arc.
constexpr float kLaunchGravity = 0.002777778f;

Ps2Float launch_word(float v) { return Ps2Float::from_host(v); }
// The fourth word defaults to 1. Several tests pass another value on purpose, to see whether a
// launch carries that word along, ignores it or takes a difference from it.
Ps2Vec launch_point(float x, float y, float z, float w = 1.0f) {
    return {launch_word(x), launch_word(y), launch_word(z), launch_word(w)};
}

// Owns the arena and the context built from it. The arena must stay declared before the context,
// because members are initialised in declaration order and the context's initialiser calls into
// the arena. The context is held in an optional so that it can be destroyed and built again in
// place.
struct VuduzaLaunchRig {
    test::Zideva2LaunchArena arena;
    std::optional<ServicesContext> context{arena.context()};
    ServicesContext& ctx() { return *context; }
    // A fresh context (after a change of the level's providers).
    void renew() { context.emplace(arena.context()); }
    MobyArray& t() { return arena.level.table; }
    MobyRecord& m(uint64_t row) { return t()[row]; }
    GameState& game() { return arena.level.game; }
    uint32_t& seed() { return arena.level.seed; }
    // The offsets taken by f32, u32 and vec are byte offsets into the row's pvar block, so
    // neighbouring words are 4 apart and neighbouring vectors 16.
    float f32(uint64_t row, uint64_t at) { return pvar_read_word(t(), row, at).to_host(); }
    uint32_t u32(uint64_t row, uint64_t at) { return pvar_read_u32(t(), row, at); }
    std::array<float, 4> vec(uint64_t row, uint64_t at) {
        const Ps2Vec v = pvar_read_vec4(t(), row, at);
        return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()};
    }
    // Every free slot taken: no spawn can succeed.
    void fill_free_slots() {
        // State 0 counts as live: a freshly spawned lob has it, and the headless loop below skips
        // states from kDormant up. Writing it over the whole dynamic range leaves the spawner no
        // slot to take.
        for (uint64_t r = t().first_dynamic; r < t().size(); ++r) m(r).state = 0;
    }
    // The context is built again after the hero has moved, the same order the headless tick uses.
    // References taken from ctx() before this call belong to the destroyed context, so ctx() has
    // to be called afresh afterwards.
    void hero_at(float x, float y, float z) {
        arena.hero_at(x, y, z);
        renew();
    }
};

// ---- Spawned shots ------------------------------------------------------------------------

TEST(VuduzaBossLaunches, SpawnedShotsCarryTheirBlocksAndRecords) {
    VuduzaLaunchRig r;
    r.arena.level.classes->templates[kVuduzaLobClass].scale = launch_word(0.5f);
    // The lob's spawn returns a bool and not a row, so the test relies on the first spawn in a
    // fresh arena landing in this slot. Each further shot below gets its own rig for the same
    // reason.
    const uint64_t row = kZideva2LaunchFirstFree;
    // Leaves a stale colour in the free slot, so the 192 checked below must have been written by
    // the spawn.
    r.m(row).colour = {1, 2, 3, 44};
    const Ps2Vec start = launch_point(10, 20, 30);
    // The velocity's fourth word, 7, takes no part in the motion and shows that the whole vector
    // is copied into the block. Heading and pitch come from the first three: horizontal length
    // 0.3, rise 0.4.
    ASSERT_TRUE(vuduza_boss_spawn_lob(r.ctx(), 0.25f, -0.125f, start, launch_point(0, 0.3f, 0.4f, 7.0f),
                                      launch_point(50, 60, 20), 91, 6));
    const MobyRecord& lob = r.m(row);
    EXPECT_EQ(lob.class_id, kVuduzaLobClass);
    EXPECT_EQ(lob.state, 0);
    EXPECT_EQ(lob.activation_distance, 255);
    EXPECT_EQ(lob.always_active, 1);
    EXPECT_EQ(lob.spawn_mark, 0xff);
    EXPECT_EQ(lob.scale.to_host(), 2.5f) << "five times the template's";
    EXPECT_EQ(lob.position, start);
    EXPECT_GE(lob.pvars.size(), 64u);
    EXPECT_EQ(r.vec(row, 0), (std::array<float, 4>{0, 0.3f, 0.4f, 7.0f}));
    EXPECT_EQ(r.vec(row, 16), (std::array<float, 4>{50, 60, 20, 1}));
    EXPECT_EQ(r.f32(row, 36), 0.25f);
    EXPECT_EQ(r.f32(row, 40), -0.125f);
    EXPECT_EQ(r.u32(row, 44), 0u);
    // The blend frames derive from the flight frames: 91 shifted right by one is 45, while the
    // full 91 stays in the next word.
    EXPECT_EQ(r.u32(row, 48), 45u);
    EXPECT_EQ(r.u32(row, 52), 91u);
    EXPECT_EQ(r.u32(row, 56), 6u);
    EXPECT_NEAR(lob.rotation.z.to_host(), 1.5707964f, 1e-6f) << "heading along +y";
    EXPECT_NEAR(lob.rotation.y.to_host(), -0.92729521f, 1e-6f) << "nose up: pitch -atan2(0.4, 0.3)";
    EXPECT_EQ(lob.colour[0], 192);
    EXPECT_EQ(lob.colour[2], 192);
    ASSERT_EQ(r.game().moby_events.size(), 1u) << "the launch sound";
    EXPECT_EQ(r.game().moby_events[0].slot, row);
    EXPECT_EQ(r.game().moby_events[0].class_id, kVuduzaLobClass);

    // The blend frames are half the flight frames, rounded down (arithmetic shift).
    const struct {
        int32_t frames;
        int32_t blend;
    } halves[] = {{0, 0}, {1, 0}, {120, 60}, {-3, -2}, {-1, -1}};
    // The negative rows tell a shift from a division: -3 >> 1 is -2 and -1 >> 1 is -1, where
    // dividing by two would give -1 and 0.
    for (const auto& c : halves) {
        VuduzaLaunchRig q;
        ASSERT_TRUE(vuduza_boss_spawn_lob(q.ctx(), 0, 0, start, {}, {}, c.frames, 0));
        EXPECT_EQ(static_cast<int32_t>(q.u32(row, 48)), c.blend) << c.frames;
        EXPECT_EQ(q.m(row).scale.to_host(), 0.0f) << "no template";
    }

    VuduzaLaunchRig g;
    // Both horizontal parts are negative, so the heading lies in the third quadrant, at -3/4 pi.
    // Taking the arctangent of y / x alone would lose the signs and give +1/4 pi.
    const Ps2Vec v = launch_point(-0.1f, -0.1f, 0.2f, 3.0f);
    ASSERT_TRUE(vuduza_boss_spawn_ring(g.ctx(), 64.0f, 0.3f, start, v, kZideva2BossRow));
    const MobyRecord& ring = g.m(row);
    EXPECT_EQ(ring.class_id, kVuduzaRingClass);
    EXPECT_EQ(ring.state, 0);
    EXPECT_EQ(ring.always_active, 1);
    EXPECT_EQ(ring.activation_distance, 255);
    EXPECT_EQ(ring.spawn_mark, 0xff);
    EXPECT_EQ(ring.flags & 0x10, 0x10);
    EXPECT_EQ(ring.colour, (std::array<uint8_t, 4>{192, 192, 192, 128}));
    EXPECT_NEAR(ring.rotation.z.to_host(), -2.3561945f, 1e-6f);
    EXPECT_EQ(g.vec(row, 0), (std::array<float, 4>{-0.1f, -0.1f, 0.2f, 3.0f}));
    EXPECT_EQ(g.f32(row, 32), 0.3f);
    EXPECT_EQ(g.f32(row, 40), 64.0f);
    EXPECT_EQ(g.f32(row, 48), 0.0f);
    // Owners are stored as row + 1. That keeps 0 free for a shot without an owner, the value the
    // drone test finds after an unowned launch.
    EXPECT_EQ(g.u32(row, 52), kZideva2BossRow + 1);

    VuduzaLaunchRig b;
    const std::optional<uint64_t> beam = vuduza_boss_spawn_beam(b.ctx(), kZideva2BossRow, start, 300);
    ASSERT_EQ(beam, row);
    EXPECT_EQ(b.m(row).class_id, kVuduzaBeamClass);
    EXPECT_EQ(b.m(row).activation_distance, 255);
    EXPECT_EQ(b.m(row).position, start);
    EXPECT_GE(b.m(row).pvars.size(), 80u);
    EXPECT_EQ(b.u32(row, 32), kZideva2BossRow + 1);
    EXPECT_EQ(b.f32(row, 36), 0.0f);
    // The beam's hold count starts at 5 with the rig's default time factor. The aim test below
    // finds it scaled to 10 when the factor is 2.
    EXPECT_EQ(b.u32(row, 40), 5u);
    EXPECT_EQ(b.u32(row, 52), 300u);

    VuduzaLaunchRig a;
    const std::optional<uint64_t> aura = vuduza_boss_spawn_aura(a.ctx(), 5.8f, kZideva2BossRow, start);
    ASSERT_EQ(aura, row);
    EXPECT_EQ(a.m(row).class_id, kVuduzaAuraClass);
    EXPECT_EQ(a.m(row).activation_distance, 255);
    EXPECT_EQ(a.m(row).position, start);
    EXPECT_EQ(a.f32(row, 0), 5.8f);
    EXPECT_EQ(a.u32(row, 8), 3u);
    EXPECT_EQ(a.u32(row, 12), kZideva2BossRow + 1);
}

TEST(VuduzaBossLaunches, NoFreeSlotSpawnsNothing) {
    VuduzaLaunchRig r;
    r.fill_free_slots();
    // A copy of the whole table is kept, so one comparison at the end catches a partial write to
    // any row, not just to the row a shot would have used.
    const MobyArray before = r.t();
    const Ps2Vec p = launch_point(1, 2, 3);
    EXPECT_FALSE(vuduza_boss_spawn_lob(r.ctx(), 0, 0, p, p, p, 60, 0));
    EXPECT_FALSE(vuduza_boss_spawn_ring(r.ctx(), 64, 0.3f, p, p, kZideva2BossRow));
    EXPECT_EQ(vuduza_boss_spawn_beam(r.ctx(), kZideva2BossRow, p, 300), std::nullopt);
    EXPECT_EQ(vuduza_boss_spawn_aura(r.ctx(), 5.8f, kZideva2BossRow, p), std::nullopt);
    // The seed is noted just before the lob is fired. The two curve angles are drawn even though
    // the spawn then fails, so a full table doesn't shift the random sequence for what runs later.
    const uint32_t seed = r.seed();
    const Ps2Vec j = vuduza_boss_fire_lob(r.ctx(), kZideva2BossRow, 2, p, 0);
    EXPECT_EQ(j, r.m(kZideva2BossRow).position) << "the joint's position all the same";
    EXPECT_EQ(test::steps_between(seed, r.seed()), 2) << "both curve draws made";
    EXPECT_EQ(r.t(), before);
    EXPECT_TRUE(r.game().moby_events.empty());
}

TEST(VuduzaBossLaunches, FiredLobFliesThreeFramesAUnitOfTheHerosDistanceWithinSixtyAndOneTwenty) {
    const struct {
        float distance;
        float scale;
        int32_t frames;
    } cases[] = {{10, 1, 60},   {30, 1, 90},  {50, 1, 120}, {0, 1, 60},    {100, 1, 120},
                 {25.5f, 1, 76}, {30, 0.5f, 45}, {30, 2, 180}, {NAN, 1, 60}, {30, NAN, 0}};
    // The frames are three times the distance, held within 60 to 120, then scaled by the time
    // factor and cut to a whole number. So 25.5 gives 76.5 and then 76, and 30 at factor 2 gives
    // 90 and then 180: the limit of 120 applies before the scaling. A NaN distance ends at the
    // lower limit, a NaN factor at 0.
    for (const auto& c : cases) {
        VuduzaLaunchRig r;
        r.game().frame_time_factor = launch_word(c.scale);
        // The hero is put c.distance along x from x = 110, so the table's frame counts hold only
        // while the distance is measured from there.
        r.hero_at(110.0f + c.distance, 100, 5);
        const uint32_t seed = r.seed();
        (void)vuduza_boss_fire_lob(r.ctx(), kZideva2BossRow, 3, launch_point(1, 2, 3), 5);
        EXPECT_EQ(static_cast<int32_t>(r.u32(kZideva2LaunchFirstFree, 52)), c.frames)
            << c.distance << " at scale " << c.scale;
        // The number of draws must not depend on the distance or the time factor, or the random
        // sequence would diverge from one case to the next.
        EXPECT_EQ(test::steps_between(seed, r.seed()), 2) << c.distance;
    }

    // Along the boss's facing at 1/3 a frame; the curve yaw drawn first, the
    // pitch second and negated.
    VuduzaLaunchRig r;
    MobyRecord& boss = r.m(kZideva2BossRow);
    boss.matrix = {};
    // The facing (0, -3, 4) has length 5, so the result shows that it is normalised before the
    // speed is applied: -3 / 5 / 3 = -0.2 and 4 / 5 / 3 = 0.2667. The fourth word, 9, comes
    // through unscaled.
    boss.matrix[0] = launch_word(0.0f);
    boss.matrix[1] = launch_word(-3.0f);
    boss.matrix[2] = launch_word(4.0f);
    boss.matrix[3] = launch_word(9.0f);
    // A copy of the seed is taken before the call and the same draws are made from it in the same
    // order. Swapping the two lines below would give each angle the other's random step. The
    // signed draw takes a single step, sign included.
    uint32_t model = r.seed();
    const float yaw = ps2_rand_signed(model, launch_word(0.08726646f), launch_word(0.5235988f)).to_host();
    const float pitch = -ps2_rand_float(model, launch_word(0.08726646f), launch_word(0.17453292f)).to_host();
    const Ps2Vec j = vuduza_boss_fire_lob(r.ctx(), kZideva2BossRow, 2, launch_point(1, 2, 3), 2);
    const uint64_t row = kZideva2LaunchFirstFree;
    EXPECT_EQ(j, boss.position);
    EXPECT_EQ(r.m(row).position, j);
    EXPECT_EQ(r.f32(row, 36), yaw);
    EXPECT_EQ(r.f32(row, 40), pitch);
    EXPECT_LT(pitch, 0.0f);
    const auto v = r.vec(row, 0);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], -3.0f / 5.0f * 0.33333334f);
    EXPECT_EQ(v[2], 4.0f / 5.0f * 0.33333334f);
    EXPECT_EQ(v[3], 9.0f);
    EXPECT_EQ(r.vec(row, 16), (std::array<float, 4>{1, 2, 3, 1}));
    EXPECT_EQ(r.u32(row, 56), 2u);

    VuduzaLaunchRig still;
    // A facing of length 0 can't be normalised. The velocity has to come out as plain zeros here,
    // where a division by the length would give NaN.
    still.m(kZideva2BossRow).matrix = {};
    (void)vuduza_boss_fire_lob(still.ctx(), kZideva2BossRow, 2, launch_point(1, 2, 3), 0);
    EXPECT_EQ(still.vec(row, 0), (std::array<float, 4>{0, 0, 0, 0})) << "no facing: no velocity";
}

TEST(VuduzaBossLaunches, BeamFollowsItsPositionsAndFiresOnceWhileHeld) {
    const struct {
        const char* what;
        uint8_t state;
        bool fire;
        size_t block;
        uint8_t after;
        bool aimed;
        bool targeted;
    } cases[] = {
        {"held, no fire", 0, false, 80, 0, true, false},
        {"held, fired", 0, true, 80, 1, true, true},
        {"flying, fired again", 1, true, 80, 1, true, false},
        {"burst state, fired", 2, true, 80, 2, true, false},
        {"block of 56", 0, true, 56, 1, true, true},
        {"block of 55", 0, true, 55, 0, false, false},
    };
    // Two conditions decide the outcome. The block must reach 56 bytes, just enough for the word
    // at offset 52; at 55 the beam isn't moved, aimed or fired. Given the block, the position and
    // size are written in states 0, 1 and 2 alike, but a fire request counts only in state 0.
    for (const auto& c : cases) {
        VuduzaLaunchRig r;
        // With a factor of 2 the hold count of 5 becomes 10, so a count written without scaling
        // would be noticed.
        r.game().frame_time_factor = launch_word(2.0f);
        const uint64_t row = *vuduza_boss_spawn_beam(r.ctx(), kZideva2BossRow, launch_point(1, 1, 1), 300);
        // The spawn makes a block of at least 80 bytes, so the short blocks of the table have to
        // be cut afterwards.
        r.m(row).pvars.resize(c.block);
        r.m(row).state = c.state;
        // Puts a marker where the target goes. If the call doesn't fire the beam, the marker must
        // still be there at the end.
        pvar_write_vec4(r.t(), row, 0, launch_point(7, 7, 7));
        vuduza_boss_aim_beam(r.ctx(), row, launch_point(5, 6, 7), 0.75f, launch_point(40, 50, 60), c.fire);
        EXPECT_EQ(r.m(row).state, c.after) << c.what;
        EXPECT_EQ(r.m(row).position == launch_point(5, 6, 7), c.aimed) << c.what;
        if (c.aimed) {
            EXPECT_EQ(r.f32(row, 36), 0.75f) << c.what;
            // Firing sets the hold count to 0, while any other successful aim renews it in full. A
            // beam that is aimed every tick therefore never counts down.
            EXPECT_EQ(r.u32(row, 40), c.targeted ? 0u : 10u) << c.what << ": hold S(5), or 0 once fired";
        }
        EXPECT_EQ(r.vec(row, 0), (c.targeted ? std::array<float, 4>{40, 50, 60, 1} : std::array<float, 4>{7, 7, 7, 1}))
            << c.what;
    }
}

// ---- Mines ----------------------------------------------------------------------------------

TEST(VuduzaBossLaunches, MineThrownIsTheIdleOneNearestTheEndOfItsGroup) {
    const struct {
        const char* what;
        std::vector<uint64_t> busy;    // mines not idle (state 3)
        std::vector<uint64_t> foreign;  // members of another class
        std::optional<uint64_t> thrown;
    } cases[] = {
        {"all idle: the last", {}, {}, kZideva2FirstMine + 5},
        {"the last busy", {kZideva2FirstMine + 5}, {}, kZideva2FirstMine + 4},
        {"the last of another class", {}, {kZideva2FirstMine + 5}, kZideva2FirstMine + 4},
        {"only the first idle", {26, 27, 28, 29}, {30}, kZideva2FirstMine},
        {"none idle", {25, 26, 27, 28, 29, 30}, {}, std::nullopt},
    };
    // The search runs backwards through the group and passes over mines that are busy or of
    // another class. The rows written as numbers are the six mines, 25 to 30: with 26 to 29 busy
    // and 30 foreign, the search gets all the way back to 25.
    for (const auto& c : cases) {
        VuduzaLaunchRig r;
        for (uint64_t row : c.busy) r.m(row).state = 3;
        for (uint64_t row : c.foreign) r.m(row).class_id = 1355;
        const MobyArray before = r.t();
        const bool thrown = vuduza_boss_throw_mine(r.ctx(), kZideva2BossRow, kZideva2MineGroup,
                                                   launch_point(110, 100, 30), launch_point(100, 130, 20), 0.5f, 1100);
        EXPECT_EQ(thrown, c.thrown.has_value()) << c.what;
        for (uint64_t row = kZideva2FirstMine; row < kZideva2FirstMine + 6; ++row) {
            const bool this_one = c.thrown == row;
            // Compares each record with its copy, so a mine that was examined and passed over must
            // be left exactly as it was, and the chosen one must have changed.
            EXPECT_EQ(r.m(row) != before[row], this_one) << c.what << " row " << row;
        }
        if (c.thrown) {
            EXPECT_EQ(r.m(*c.thrown).state, 1) << c.what;
        }
        // A throw queues one event and a failed one queues none.
        EXPECT_EQ(r.game().moby_events.size(), c.thrown ? 1u : 0u) << c.what;
    }
}

TEST(VuduzaBossLaunches, MineGroupOutsideASignedByteOrWithoutMinesThrowsNothing) {
    const struct {
        int64_t group;
        size_t block;
        bool thrown;
    } cases[] = {{kZideva2MineGroup, 416, true}, {kZideva2MineGroup, 415, false}, {-1, 416, false},
                 {128, 416, false}, {kZideva2MineGroup + 256, 416, false}, {test::kZideva2SceneryGroup, 416, false},
                 {15, 416, false}};
    // The group number is checked as a number and not cut down to a byte: the mine group + 256 has
    // the same low byte as the real group and must still find nothing. The limits 0 and 127 are
    // covered by the groups test further down.
    for (const auto& c : cases) {
        VuduzaLaunchRig r;
        // Only the last mine's block is cut. At 415 bytes the throw fails although five idle mines
        // stand before it: the short block is noticed after the mine has been picked, and the
        // search doesn't go on. Orbs and drones with short blocks are passed over instead.
        r.m(kZideva2FirstMine + 5).pvars.resize(c.block);
        const MobyArray before = r.t();
        EXPECT_EQ(vuduza_boss_throw_mine(r.ctx(), kZideva2BossRow, c.group, launch_point(110, 100, 30),
                                         launch_point(100, 130, 20), 0.5f, 60),
                  c.thrown)
            << c.group << " " << c.block;
        if (!c.thrown) { EXPECT_EQ(r.t(), before) << c.group << " " << c.block << ": nothing changed"; }
    }
}

TEST(VuduzaBossLaunches, MineLandsShortOfItsTargetAlongAnArcThatReachesIt) {
    struct Case {
        std::array<float, 4> start, target;
        float speed;
    };
    const Case cases[] = {
        {{110, 100, 30, 1}, {100, 130, 20, 1}, 0.5f},
        {{100, 100, 20, 1}, {120, 100, 20, 3}, 0.25f},
        {{100, 100, 25, 2}, {100, 90, 40, 1}, 1.0f},
        {{100, 100, 25, 1}, {101, 100, 20, 1}, 0.1f},  // closer than 2.5: lands behind the start
    };
    // The second case in numbers: from x = 100 towards 120 the landing is at 117.5 and 0.75
    // higher. At speed 0.25 the 17.5 units take 70 ticks, in which gravity takes off 6.806. The
    // upward speed must therefore be (0.75 + 6.806) / 70, about 0.108.
    for (const Case& c : cases) {
        VuduzaLaunchRig r;
        // The mine's own record must take this value from its class template when it is thrown.
        r.arena.level.classes->templates[kVuduzaBossMineClass].kept_in_grid = 1;
        const uint64_t row = kZideva2FirstMine + 5;
        MobyRecord& mine = r.m(row);
        // Of these bits 0x1 and 0x40 must be gone after the throw, 0x1000 must be set, and 0x8000
        // stands for the other bits, which are kept.
        mine.flags = 0x1041 | 0x8000;
        mine.template_byte = 9;
        // The mine already holds sequence 0, so the throw starts no animation here. The next test
        // covers that part on its own.
        mine.anim.target_sequence = 0;
        const Ps2Vec s = launch_point(c.start[0], c.start[1], c.start[2], c.start[3]);
        const Ps2Vec tg = launch_point(c.target[0], c.target[1], c.target[2], c.target[3]);
        // Passes row 7 as the owner in place of the boss's row, so the 8 checked below proves that
        // the owner word follows the argument.
        ASSERT_TRUE(vuduza_boss_throw_mine(r.ctx(), 7, kZideva2MineGroup, s, tg, c.speed, 1234));
        EXPECT_EQ(mine.position, s);
        EXPECT_EQ(mine.flags, 0x1000 | 0x8000);
        EXPECT_EQ(mine.state, 1);
        EXPECT_EQ(mine.activation_distance, 255);
        EXPECT_EQ(mine.always_active, 1);
        EXPECT_EQ(mine.spawn_mark, 0xff);
        EXPECT_EQ(mine.template_byte, 0);
        EXPECT_EQ(mine.kept_in_grid, 1);
        EXPECT_EQ(mine.rotation.x.to_host(), 0.0f);
        EXPECT_EQ(mine.rotation.y.to_host(), -2.5f);
        EXPECT_EQ(r.u32(row, vml::kFuse), 1234u);
        EXPECT_EQ(r.u32(row, vml::kOwner), 8u);
        EXPECT_EQ(pvar_read_u16(r.t(), row, vml::kFuseWait), 0u);
        EXPECT_EQ(r.u32(row, vml::kHeavy), 0u);

        // The model: 2.5 short along the horizontal line, 0.75 above the target.
        const float dx = c.target[0] - c.start[0], dy = c.target[1] - c.start[1];
        // Every case has some horizontal distance, so this division is sound. Targets straight
        // below the start are left to the zero speed test.
        const float d = std::sqrt(dx * dx + dy * dy);
        const auto g = r.vec(row, vml::kLanding);
        EXPECT_NEAR(g[0], c.target[0] - 2.5f * dx / d, 1e-4f);
        EXPECT_NEAR(g[1], c.target[1] - 2.5f * dy / d, 1e-4f);
        // The height isn't shortened along the line like x and y: it is the target's height plus
        // 0.75, whatever the start height. It can be compared exactly because the model does the
        // same single addition.
        EXPECT_EQ(g[2], c.target[2] + 0.75f);
        EXPECT_EQ(g[3], c.target[3]);
        // The horizontal velocity has the speed given and reaches G in t ticks;
        // the height under the launch gravity is the landing's then.
        const float vx = r.f32(row, vml::kVelocity), vy = r.f32(row, vml::kVelocity + 4);
        const float vz = r.f32(row, vml::kVelocity + 8);
        EXPECT_NEAR(std::sqrt(vx * vx + vy * vy), c.speed, 1e-5f);
        const float gd = std::hypot(g[0] - c.start[0], g[1] - c.start[1]);
        // The flight time comes from the distance to the landing point, not to the target. In the
        // last case the landing is at x = 98.5, 1.5 behind the start, so at speed 0.1 the mine
        // takes 15 ticks and flies away from its target.
        const float t = gd / c.speed;
        EXPECT_NEAR(c.start[0] + vx * t, g[0], 1e-3f);
        EXPECT_NEAR(c.start[1] + vy * t, g[1], 1e-3f);
        EXPECT_NEAR(c.start[2] + vz * t - 0.5f * kLaunchGravity * t * t, g[2], 2e-3f);
        // This is the whole difference between the two fourth words, not a share per tick. In the
        // second case it is 3 - 1 = 2.
        EXPECT_EQ(r.f32(row, vml::kWDelta), c.target[3] - c.start[3]);
        EXPECT_NEAR(mine.rotation.z.to_host(), std::atan2(vy, vx), 1e-6f);
    }
}

TEST(VuduzaBossLaunches, ThrownMineStartsItsFirstSequenceUnlessItHoldsItAlready) {
    // The class gets three copies of the same shape, so the sequences differ by index alone and
    // each held value, 0 to 2, names one that exists.
    const test::SequenceShape seq{{0.0f, 0.0f, 0.0f, 1024.0f}, 255, {}, {0, 16, 32, 48}, 0.25f};
    for (const uint8_t held : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
        VuduzaLaunchRig r, model;
        const uint64_t row = kZideva2FirstMine + 5;
        // Both rigs are prepared alike. One then throws the mine, the other plays sequence 0
        // directly, and the two animation records must agree in full.
        for (VuduzaLaunchRig* x : {&r, &model}) {
            x->arena.level.classes->data[kVuduzaBossMineClass] = test::encoded_class({seq, seq, seq});
            x->m(row).anim.target_sequence = held;
            x->m(row).anim.current_sequence = held;
        }
        // If sequence 0 is already held the model does nothing, so the comparison below demands
        // that the throw leaves a running sequence alone and doesn't start it again from its first
        // frame.
        if (held != 0) { ASSERT_TRUE(moby_play_anim(model.ctx(), row, 0, 0, 1)); }
        ASSERT_TRUE(vuduza_boss_throw_mine(r.ctx(), kZideva2BossRow, kZideva2MineGroup, launch_point(110, 100, 30),
                                           launch_point(100, 130, 20), 0.5f, 60));
        EXPECT_EQ(r.m(row).anim, model.m(row).anim) << int(held);
        EXPECT_EQ(r.m(row).anim.target_sequence, 0) << int(held);
    }
}

// A zero speed would give the flight time 0 / 0 (NaN heights) or an
// infinite one: it is taken as 0, and the thrown or dropped moby gets no
// velocity at all.
TEST(VuduzaBossLaunches, ZeroLaunchSpeedGivesNoVelocityAndNoNaN) {
    const struct {
        const char* what;
        std::array<float, 3> start, target;
        float speed;
    } cases[] = {
        {"mine, target 2.5 away (landing on the start)", {100, 100, 30}, {102.5f, 100, 20}, 0.0f},
        {"mine, target 10 away", {100, 100, 30}, {110, 100, 20}, 0.0f},
        {"mine, target straight below", {100, 100, 30}, {100, 100, 20}, 0.0f},
        {"mine, target straight below, speed 1", {100, 100, 30}, {100, 100, 20}, 1.0f},
    };
    // The first case puts the landing exactly on the start, 102.5 - 2.5 = 100, so the time would
    // be 0 / 0. With the target straight below there is no horizontal direction, and even a speed
    // of 1 gives no flight time to divide the height by. The vertical part must then be 0 as well.
    for (const auto& c : cases) {
        VuduzaLaunchRig r;
        const Ps2Vec s = launch_point(c.start[0], c.start[1], c.start[2]);
        const Ps2Vec tg = launch_point(c.target[0], c.target[1], c.target[2]);
        ASSERT_TRUE(vuduza_boss_throw_mine(r.ctx(), kZideva2BossRow, kZideva2MineGroup, s, tg, c.speed, 60)) << c.what;
        const uint64_t row = kZideva2FirstMine + 5;
        for (uint64_t k = 0; k < 3; ++k) {
            const float v = r.f32(row, vml::kVelocity + 4 * k);
            EXPECT_FALSE(std::isnan(v)) << c.what << " lane " << k;
            EXPECT_EQ(v, 0.0f) << c.what << " lane " << k;
        }
        // With both horizontal parts 0 the heading has to be 0 too, not NaN.
        EXPECT_EQ(r.m(row).rotation.z.to_host(), 0.0f) << c.what;
    }
    const struct {
        const char* what;
        std::array<float, 3> start, target;
        float speed;
    } orbs[] = {
        {"orb, start = target", {100, 100, 40}, {100, 100, 40}, 0.0f},
        {"orb, start = target, speed 0.2", {100, 100, 40}, {100, 100, 40}, 0.2f},
        {"orb, straight below", {100, 100, 40}, {100, 100, 20}, 0.0f},
        {"orb, 10 away", {100, 100, 40}, {110, 100, 20}, 0.0f},
    };
    // An orb aims at the target itself, without the mine's 2.5 units of shortening, so start and
    // target in one place is its case of zero distance. That must also hold at speed 0.2, where
    // the flight time is 0 ticks.
    for (const auto& c : orbs) {
        VuduzaLaunchRig r;
        const Ps2Vec s = launch_point(c.start[0], c.start[1], c.start[2]);
        const Ps2Vec tg = launch_point(c.target[0], c.target[1], c.target[2]);
        ASSERT_TRUE(vuduza_boss_launch_1906(r.ctx(), kZideva2OrbGroup, s, tg, c.speed)) << c.what;
        for (uint64_t k = 0; k < 3; ++k) {
            EXPECT_EQ(r.f32(kZideva2FirstOrb, vol::kVelocity + 4 * k), 0.0f) << c.what << " lane " << k;
        }
    }
}

// ---- Drones and orbs -------------------------------------------------------------------------

TEST(VuduzaBossLaunches, DronesGoAllAtOnceAndASecondCallFindsNoneIdle) {
    VuduzaLaunchRig r;
    r.arena.level.classes->templates[kVuduzaBossDroneClass].kept_in_grid = 1;
    // Row 4 busy, row 5 of a short block, row 6 hidden and inactive.
    r.m(kZideva2FirstDrone).state = 3;
    r.m(kZideva2FirstDrone + 1).pvars.resize(367);
    // Bit 0x1 must be cleared by the launch and 0x40 kept, which is checked after the loop.
    r.m(kZideva2FirstDrone + 2).flags = 0x1 | 0x40;
    r.m(kZideva2FirstDrone + 2).always_active = 0;
    const Ps2Vec p = launch_point(108, 100, 33, 2);
    // False means that drones were sent and true that none was found to send, the opposite sense
    // to the mine and orb calls. The drone with the short block stays in state 1 throughout and
    // doesn't keep the second call from answering true.
    EXPECT_FALSE(vuduza_boss_launch_drones(r.ctx(), true, kZideva2BossRow, test::kZideva2DroneGroup, p));
    for (uint64_t i = 0; i < 6; ++i) {
        const uint64_t row = kZideva2FirstDrone + i;
        const bool sent = i >= 2;
        EXPECT_EQ(r.m(row).state, sent ? 2 : (i == 0 ? 3 : 1)) << row;
        if (!sent) {
            EXPECT_NE(r.m(row).position, p) << row;
            continue;
        }
        EXPECT_EQ(r.m(row).position, p) << row;
        // The four trail points all start at the launch position, so no point is left over from
        // where the drone waited. The fifth slot, 64 bytes on, must remain zero.
        for (uint64_t k = 0; k < 4; ++k) {
            EXPECT_EQ(pvar_read_vec4(r.t(), row, vdl::kTrail + 16 * k), p) << row << " trail " << k;
        }
        EXPECT_EQ(pvar_read_vec4(r.t(), row, vdl::kTrail + 64), Ps2Vec{}) << row << ": four points only";
        EXPECT_EQ(r.u32(row, vdl::kOwner), kZideva2BossRow + 1) << row;
        EXPECT_EQ(r.m(row).always_active, 1) << row;
        EXPECT_EQ(r.m(row).kept_in_grid, 1) << row;
        EXPECT_EQ(r.m(row).flags & 0x1, 0) << row;
    }
    EXPECT_EQ(r.m(kZideva2FirstDrone + 2).flags, 0x40);
    EXPECT_TRUE(vuduza_boss_launch_drones(r.ctx(), true, kZideva2BossRow, test::kZideva2DroneGroup, p))
        << "none idle the second time";

    const struct {
        bool owned;
        int64_t group;
        bool result;
        uint32_t owner;
    } cases[] = {{false, test::kZideva2DroneGroup, false, 0},
                 {true, test::kZideva2DroneGroup, false, kZideva2BossRow + 1},
                 {true, test::kZideva2SceneryGroup, true, 0},
                 {true, 15, true, 0},
                 {true, 129, true, 0},
                 {true, test::kZideva2DroneGroup + 256, true, 0}};
    for (const auto& c : cases) {
        VuduzaLaunchRig q;
        // The marker 99 separates an owner written as 0 from an owner never written. An unowned
        // launch must replace it with 0; a group that yields no drones must leave it. The table's
        // owner column is read only for launches that answer false.
        pvar_write_u32(q.t(), kZideva2FirstDrone, vdl::kOwner, 99);
        EXPECT_EQ(vuduza_boss_launch_drones(q.ctx(), c.owned, kZideva2BossRow, c.group, p), c.result) << c.group;
        EXPECT_EQ(q.u32(kZideva2FirstDrone, vdl::kOwner), c.result ? 99u : c.owner) << c.group;
    }
}

TEST(VuduzaBossLaunches, OrbDroppedIsTheFirstWaitingOneOnAnArcOntoItsTarget) {
    const struct {
        const char* what;
        std::vector<uint64_t> busy;
        std::vector<uint64_t> short_block;
        std::optional<uint64_t> launched;
    } cases[] = {
        {"all waiting: the first", {}, {}, kZideva2FirstOrb},
        {"the first busy", {kZideva2FirstOrb}, {}, kZideva2FirstOrb + 1},
        {"the first two short", {}, {kZideva2FirstOrb, kZideva2FirstOrb + 1}, kZideva2FirstOrb + 2},
        {"none waiting", {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}, {24}, std::nullopt},
    };
    // Orbs are searched from the front, mines from the end. An orb that is busy or has a short
    // block is passed over and the next one tried: with the first two short, the third goes. The
    // last case needs both reasons, with eleven orbs busy and the twelfth short.
    for (const auto& c : cases) {
        VuduzaLaunchRig r;
        r.arena.level.classes->templates[kVuduzaBossOrbClass].kept_in_grid = 1;
        for (uint64_t row : c.busy) r.m(row).state = 2;
        for (uint64_t row : c.short_block) r.m(row).pvars.resize(507);
        const MobyArray before = r.t();
        const uint32_t seed = r.seed();
        const Ps2Vec s = launch_point(110, 100, 35, 1), tg = launch_point(100, 120, 20, 4);
        EXPECT_EQ(vuduza_boss_launch_1906(r.ctx(), kZideva2OrbGroup, s, tg, 0.2f), c.launched.has_value()) << c.what;
        // The heading is drawn only once an orb has been found, so a failed launch leaves the seed
        // alone. This differs from the lob, which draws before it knows whether a slot is free.
        EXPECT_EQ(test::steps_between(seed, r.seed()), c.launched ? 1 : 0) << c.what;
        for (uint64_t row = kZideva2FirstOrb; row < kZideva2FirstOrb + 12; ++row) {
            EXPECT_EQ(r.m(row) != before[row], c.launched == row) << c.what << " row " << row;
        }
        if (!c.launched) continue;
        const uint64_t row = *c.launched;
        const MobyRecord& orb = r.m(row);
        EXPECT_EQ(orb.state, 1);
        EXPECT_EQ(orb.position, s);
        EXPECT_EQ(orb.kept_in_grid, 1);
        EXPECT_EQ(r.f32(row, vol::kStretch), 1.0f);
        EXPECT_EQ(r.f32(row, vol::kWDelta), 3.0f);
        const float vx = r.f32(row, vol::kVelocity), vy = r.f32(row, vol::kVelocity + 4);
        const float vz = r.f32(row, vol::kVelocity + 8);
        // The time is the full horizontal distance over the speed: 22.36 / 0.2 is about 112 ticks.
        // After it the orb must be at the target's own x, y and height, with nothing added.
        const float t = std::hypot(-10.0f, 20.0f) / 0.2f;
        EXPECT_NEAR(110.0f + vx * t, 100.0f, 1e-3f);
        EXPECT_NEAR(100.0f + vy * t, 120.0f, 1e-3f);
        EXPECT_NEAR(35.0f + vz * t - 0.5f * kLaunchGravity * t * t, 20.0f, 2e-3f);
        uint32_t model = seed;
        // The turn is drawn in degrees, 15 to 45 to either side, and stored in radians. The limits
        // checked below are therefore 0.2618 and 0.7854.
        const float turn = ps2_rand_signed(model, launch_word(15.0f), launch_word(45.0f)).to_host();
        EXPECT_EQ(r.f32(row, vol::kHeading), turn * 0.017453292f);
        const float a = std::fabs(r.f32(row, vol::kHeading));
        EXPECT_GE(a, 0.26179937f);
        EXPECT_LE(a, 0.7853982f);
    }

    // The flag word: 0x1041 cleared, 0x1000 set, the rest kept; a group outside a signed byte.
    VuduzaLaunchRig r;
    r.m(kZideva2FirstOrb).flags = 0x1041 | 0x0200;
    ASSERT_TRUE(vuduza_boss_launch_1906(r.ctx(), kZideva2OrbGroup, launch_point(1, 1, 1), launch_point(2, 2, 2), 0.2f));
    EXPECT_EQ(r.m(kZideva2FirstOrb).flags, 0x1000 | 0x0200);
    // 128 and -129 are the first numbers outside a signed byte, the orb group + 256 would hit the
    // real group if it were cut to a byte, and -1 fits a byte but is no group.
    for (const int64_t g : {int64_t{128}, int64_t{-129}, int64_t{kZideva2OrbGroup} + 256, int64_t{-1}}) {
        VuduzaLaunchRig q;
        const MobyArray before = q.t();
        EXPECT_FALSE(vuduza_boss_launch_1906(q.ctx(), g, launch_point(1, 1, 1), launch_point(2, 2, 2), 0.2f)) << g;
        EXPECT_EQ(q.t(), before) << g;
    }
}

// ---- Impact dust ----------------------------------------------------------------------------

TEST(VuduzaBossLaunches, ImpactDustIsFourPuffsAndASparkFromNineteenDraws) {
    const struct {
        bool particles;
        uint8_t flag_byte;
        uint8_t after;
    } cases[] = {{true, 3, 2}, {true, 0, 0}, {false, 1, 0}, {false, 255, 254}};
    // The nineteen draws and the particle counts must be the same with and without the providers,
    // so the random sequence doesn't depend on whether anything can be shown. The boss's flag byte
    // loses its lowest bit and keeps the others: 3 becomes 2 and 255 becomes 254.
    for (const auto& c : cases) {
        VuduzaLaunchRig r;
        // The rig built its context before this switch was set, so it takes effect only through
        // the renew() that follows.
        r.arena.level.with_providers = c.particles;
        r.renew();
        r.m(kZideva2BossRow).template_byte = c.flag_byte;
        const uint32_t seed = r.seed();
        vuduza_boss_impact_fx(r.ctx(), kZideva2BossRow, launch_point(100, 100, 25));
        EXPECT_EQ(test::steps_between(seed, r.seed()), 19) << c.particles << " " << int(c.flag_byte);
        EXPECT_EQ(r.m(kZideva2BossRow).template_byte, c.after) << int(c.flag_byte);
        EXPECT_EQ(r.game().particle_types.counts[44], 4u) << c.particles;
        EXPECT_EQ(r.game().particle_types.counts[21], 1u) << c.particles;
    }
}

// The model of the dust: per puff a length, a spin and a lifetime draw (then
// the spawn's angle byte), the spark's length and lifetime draws (then its
// angle byte); lifetimes
// S(20 + r mod 21), velocities along the boss's facing.
TEST(VuduzaBossLaunches, ImpactDustParticlesAsThePlainModelSays) {
    VuduzaLaunchRig r;
    r.game().frame_time_factor = launch_word(2.0f);
    MobyRecord& boss = r.m(kZideva2BossRow);
    boss.matrix = {};
    // The facing (0, 3, -4) has length 5 and normalises to (0, 0.6, -0.8), the factors used for
    // the velocities below. The fourth word, 0.5, turns up again in the spark.
    boss.matrix[0] = launch_word(0.0f);
    boss.matrix[1] = launch_word(3.0f);
    boss.matrix[2] = launch_word(-4.0f);
    boss.matrix[3] = launch_word(0.5f);
    // What is compared for each puff. Ordering by frames and then by length lets the test match
    // the two lists without knowing where the particle system stores each puff.
    struct Puff {
        int16_t frames;
        float len;
        uint8_t spin;
        bool operator<(const Puff& o) const { return frames < o.frames || (frames == o.frames && len < o.len); }
    };
    uint32_t model = r.seed();
    std::vector<Puff> want;
    for (int i = 0; i < 4; ++i) {
        const float len = ps2_rand_float(model, launch_word(0.06f), launch_word(0.12f)).to_host();
        const float spin = ps2_rand_signed(model, launch_word(0.0f), launch_word(6.0f)).to_host();
        // The remainder lies in 0 to 20, so a life is 20 to 40 frames, and 40 to 80 at this rig's
        // time factor of 2. The step after this one belongs to the angle byte: its value isn't
        // compared, but it must be taken to keep the model in line.
        const uint32_t k = rand_field15(rand_next(model));
        (void)rand_next(model);
        // Converting NaN to an integer is undefined in C++, so it is caught first. The spin can be
        // negative, which is why it goes through a signed integer before it becomes a byte: -2.7
        // is cut to -2 and stored as 254.
        const int32_t whole = spin != spin ? 0 : static_cast<int32_t>(spin);
        want.push_back({static_cast<int16_t>(2 * (20 + k % 21)), len, static_cast<uint8_t>(whole)});
    }
    const float spark_len = ps2_rand_float(model, launch_word(0.2f), launch_word(0.3f)).to_host();
    const int16_t spark_frames = static_cast<int16_t>(2 * (20 + rand_field15(rand_next(model)) % 21));

    const Ps2Vec at = launch_point(100, 101, 25, 1);
    vuduza_boss_impact_fx(r.ctx(), kZideva2BossRow, at);
    std::vector<Puff> got;
    int sparks = 0;
    for (const Particle& p : r.arena.level.particles->particles) {
        if (p.type() == 44) {
            const float vy = p.f32(36).to_host();
            // The y velocity is 0.6 times the drawn length, so dividing by 0.6 recovers the
            // length. The rounding this adds is why lengths are compared with a tolerance below.
            got.push_back({p.frames(), vy / 0.6f, p.u8(48)});
            EXPECT_EQ(p.f32(32).to_host(), 0.0f);
            EXPECT_NEAR(p.f32(40).to_host(), -vy * 4.0f / 3.0f, 1e-7f) << "along (0, 3, -4)";
            EXPECT_EQ(p.i16(60), p.frames());
            EXPECT_EQ(p.u32(4), 0x7fffffffu) << "white, alpha 0x7f";
            EXPECT_EQ(p.f32(12).to_host(), 100000.0f);
            EXPECT_EQ(p.f32(28).to_host(), 0.0f);
            EXPECT_EQ(p.f32(44).to_host(), 0.85f);
            EXPECT_EQ(p.f32(52).to_host(), 5000.0f) << "the growth at time scale 1";
            EXPECT_NEAR(p.f32(56).to_host(), 0.98f, 1e-6f) << "the drag at time scale 1";
            EXPECT_EQ(p.f32(16).to_host(), 100.0f);
            EXPECT_EQ(p.f32(20).to_host(), 101.0f);
            EXPECT_EQ(p.f32(24).to_host(), 25.0f);
        } else if (p.type() != 0) {
            ++sparks;
            EXPECT_EQ(p.frames(), spark_frames);
            EXPECT_EQ(p.f32(32).to_host(), 0.0f);
            EXPECT_EQ(p.f32(12).to_host(), 100000.0f);
            EXPECT_NEAR(p.f32(36).to_host(), 0.6f * spark_len, 1e-7f);
            EXPECT_NEAR(p.f32(40).to_host(), -0.8f * spark_len, 1e-7f);
            EXPECT_EQ(p.f32(44).to_host(), 1.5f) << "the facing's fourth word + 1";
            EXPECT_EQ(p.u32(48), 0x4f007fffu);
            EXPECT_EQ(p.u32(52), 0x1fffffffu);
            EXPECT_EQ(p.u16(58), 1u);
            EXPECT_EQ(p.f32(16).to_host(), 100.0f);
        }
    }
    EXPECT_EQ(sparks, 1);
    ASSERT_EQ(got.size(), 4u);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].frames, want[i].frames) << i;
        EXPECT_NEAR(got[i].len, want[i].len, 1e-6f) << i;
        EXPECT_EQ(got[i].spin, want[i].spin) << i;
    }
    (void)rand_next(model);  // the spark's angle byte
    // Equal seeds show more than a matching number of draws would: the model has taken the same
    // steps from the same start, the angle bytes included.
    EXPECT_EQ(r.seed(), model) << "nineteen draws in all";
}

TEST(VuduzaBossLaunches, GroupsFrom0To127ServeAndABeamPastTheTableIsLeftAlone) {
    VuduzaLaunchRig r;
    auto& groups = r.game().groups.groups;
    // Makes the list exactly long enough for group 127, so the highest allowed number is also the
    // last entry. The test then fills the entries at both ends itself.
    groups.resize(128);
    groups[0] = std::vector<uint16_t>{static_cast<uint16_t>(kZideva2FirstMine + 1)};
    EXPECT_TRUE(vuduza_boss_throw_mine(r.ctx(), kZideva2BossRow, 0, launch_point(110, 100, 30),
                                       launch_point(100, 130, 20), 0.5f, 60));
    EXPECT_EQ(r.m(kZideva2FirstMine + 1).state, 1);
    groups[127] = std::vector<uint16_t>{static_cast<uint16_t>(kZideva2FirstMine)};
    EXPECT_TRUE(vuduza_boss_throw_mine(r.ctx(), kZideva2BossRow, 127, launch_point(110, 100, 30),
                                       launch_point(100, 130, 20), 0.5f, 60));
    EXPECT_EQ(r.m(kZideva2FirstMine).state, 1);
    // Holds an orb and a drone in one group. Each launch must pick out the member of its own
    // class, and the drone call's false means that its drone was sent.
    groups[127] = std::vector<uint16_t>{static_cast<uint16_t>(kZideva2FirstOrb),
                                        static_cast<uint16_t>(kZideva2FirstDrone)};
    EXPECT_TRUE(vuduza_boss_launch_1906(r.ctx(), 127, launch_point(1, 1, 1), launch_point(2, 2, 2), 0.2f));
    EXPECT_FALSE(vuduza_boss_launch_drones(r.ctx(), true, kZideva2BossRow, 127, launch_point(1, 1, 1)));

    const MobyArray before = r.t();
    // The row equals the table's size, one past the last record. The call must return without
    // touching the table even though it is asked to fire.
    vuduza_boss_aim_beam(r.ctx(), r.t().size(), launch_point(1, 2, 3), 1.0f, launch_point(4, 5, 6), true);
    EXPECT_EQ(r.t(), before);
}

// ---- Headless -------------------------------------------------------------------------------

// The boss in state 12 fires a volley of every kind from its state step over
// 900 ticks: a lob every 90 ticks (flags 0, 2, 5, 3 in turn), a ring bomb
// with its muzzle dust at 30 and 480, the beam held from 60, fired at 150,
// an aura at 200 and 600, a mine every 30 ticks from 250 (seven throws for
// six mines), the drones at 450 and 460, an orb every 25 ticks from 500
// (thirteen for twelve), a pad lob at 700 and impact dust every 45 ticks.
// The shots it spawns run their own updates every tick; what their blasts
// spawn (units not run here) is removed at the end of its first tick. The
// hero walks.
struct VuduzaVolleyRun {
    test::Zideva2LaunchArena arena;
    // Every answer of the timed calls in the order given, a bool stored as 0 or 1. It goes into
    // the digest each time and is compared as a whole at the end, so moving a call within volley()
    // changes both.
    std::vector<uint32_t> answers;
    std::optional<uint64_t> beam;
    uint64_t tick_index = 0;

    // Hooks for the boss's frame. The other steps do nothing, so the volley, called from the state
    // step, is what the boss does in a tick. The run pointer has to be set before the frame is
    // called, as tick() does.
    struct Steps final : VuduzaBossSteps {
        VuduzaVolleyRun* run = nullptr;
        void fall_watch(ServicesContext&, uint64_t) override {}
        void hit_step(ServicesContext&, uint64_t) override {}
        bool state(ServicesContext& ctx, uint64_t row, uint8_t, bool, uint32_t) override {
            run->volley(ctx, row);
            return true;
        }
        void camera_step(ServicesContext&, uint64_t) override {}
    };

    void volley(ServicesContext& ctx, uint64_t row) {
        const uint64_t t = tick_index;
        MobyArray& table = ctx.table;
        const Ps2Vec boss = table[row].position;
        const Ps2Vec hero = ctx.hero.position;
        const auto j = [&](uint32_t joint) { return volley_joint(ctx, row, joint); };
        if (t % 90 == 10) {
            // Indexed by the number of whole periods passed: t = 10 gives 0, 100 gives 2, 190
            // gives 5, 280 gives 3, and 370 starts again with 0.
            static constexpr uint32_t kFlags[] = {0, 2, 5, 3};
            (void)vuduza_boss_fire_lob(ctx, row, 2, hero, kFlags[(t / 90) % 4]);
        }
        if (t == 30 || t == 480) {
            const Ps2Vec at = j(0);
            answers.push_back(vuduza_boss_spawn_ring(ctx, 64.0f, 0.3f, at, launch_point(-0.1f, 0.1f, 0.1f, 0), row));
            vuduza_boss_impact_fx(ctx, row, at);
        }
        if (t == 60) {
            beam = vuduza_boss_spawn_beam(ctx, row, j(1), 300);
            answers.push_back(beam.has_value());
        }
        // The beam runs its own updates and may be gone before tick 160, after which another shot
        // can be given its row. The class and state are therefore checked each time, so that a
        // different moby is never aimed.
        if (beam && t > 60 && t <= 160 && table[*beam].class_id == kVuduzaBeamClass &&
            table[*beam].state < moby_state::kDormant) {
            // The size grows from 1 / 90 at tick 61 to 1 at tick 150, the tick of the first fire
            // request, and is held at 1 after that. The second request, at 155, tests that a beam
            // already fired ignores it.
            const float size = static_cast<float>(t - 60) / 90.0f;
            vuduza_boss_aim_beam(ctx, *beam, j(1), size > 1.0f ? 1.0f : size, hero, t == 150 || t == 155);
        }
        if (t == 200 || t == 600) answers.push_back(vuduza_boss_spawn_aura(ctx, 5.8f, row, boss).has_value());
        if (t >= 250 && t <= 430 && (t - 250) % 30 == 0) {
            const float k = static_cast<float>((t - 250) / 30);
            const Ps2Vec to = launch_point(95.0f + 3.0f * k, 125.0f, test::kZideva2Ground);
            const float dx = to.x.to_host() - boss.x.to_host(), dy = to.y.to_host() - boss.y.to_host();
            // The fuse is 18 to 20 seconds at 60 ticks each, so 1080 to 1200 ticks. It is drawn
            // before the throw, so the seventh throw, which finds no mine, still uses up a step.
            const float fuse_draw = ps2_rand_float(ctx.seed, launch_word(18.0f), launch_word(20.0f)).to_host();
            const int32_t fuse = saturating_cast<int32_t>(fuse_draw * 60.0f);
            // Dividing the distance by 60 gives a speed that would cover it in 60 ticks. The mine
            // lands sooner, since its landing point is 2.5 units short.
            answers.push_back(vuduza_boss_throw_mine(ctx, row, kZideva2MineGroup, boss, to,
                                                     std::sqrt(dx * dx + dy * dy) / 60.0f, fuse));
        }
        if (t == 450 || t == 460)
            answers.push_back(vuduza_boss_launch_drones(ctx, t == 450, row, test::kZideva2DroneGroup, j(4)));
        if (t >= 500 && t <= 800 && (t - 500) % 25 == 0) {
            const float k = static_cast<float>((t - 500) / 25);
            answers.push_back(vuduza_boss_launch_1906(ctx, kZideva2OrbGroup, boss,
                                                      launch_point(90.0f + 2.0f * k, 120.0f, test::kZideva2Ground), 0.2f));
        }
        if (t == 700) {
            const float yaw = ps2_rand_signed(ctx.seed, launch_word(0.5235988f), launch_word(0.7853982f)).to_host();
            const float pitch = -ps2_rand_float(ctx.seed, launch_word(0.34906584f), launch_word(0.5235988f)).to_host();
            const Ps2Vec start = launch_point(boss.x.to_host() + 1.0f, boss.y.to_host(), boss.z.to_host() + 6.0f);
            answers.push_back(vuduza_boss_spawn_lob(ctx, yaw, pitch, start, launch_point(0.16666667f, 0, 0, 0),
                                                    launch_point(96, 110, 20), 60, 5));
        }
        if (t % 45 == 5) vuduza_boss_impact_fx(ctx, row, j(3));
    }

    // A point above the boss standing in for its joint (the class has no model here).
    static Ps2Vec volley_joint(ServicesContext& ctx, uint64_t row, uint32_t joint) {
        const Ps2Vec& p = ctx.table[row].position;
        return launch_point(p.x.to_host(), p.y.to_host(), p.z.to_host() + static_cast<float>(joint));
    }

    // The order matters: the hero is placed before the context is built, and the boss acts before
    // the shots are updated. A shot fired in this tick therefore gets its first update in the same
    // tick.
    void tick(uint64_t t) {
        tick_index = t;
        arena.level.game.deferred.calls.clear();
        // Walks diagonally for 300 ticks, 0.1 a tick on each axis, then jumps back to the start,
        // so the distance to the boss and the lob's flight frames vary through the run.
        const float walk = static_cast<float>(t % 300) / 10.0f;
        arena.hero_at(100.0f + walk, 130.0f - walk, 20.0f);
        ServicesContext ctx = arena.context();
        ++arena.frame;
        Steps steps;
        steps.run = this;
        vuduza_boss_frame(ctx, kZideva2BossRow, steps);
        MobyArray& table = ctx.table;
        // Runs over the dynamic rows. The thrown mines, drones and orbs aren't updated here, which
        // is why the checks at the end still find them in the state their launch gave them.
        for (uint64_t row = table.first_dynamic; row < table.size(); ++row) {
            if (table[row].state >= moby_state::kDormant) continue;
            switch (table[row].class_id) {
                case kVuduzaLobClass: vuduza_shots_lob_update(ctx, row); break;
                case kVuduzaRingClass: vuduza_shots_ring_update(ctx, row); break;
                case kVuduzaAuraClass: vuduza_shots_aura_update(ctx, row); break;
                case kVuduzaBeamClass: vuduza_shots_beam_update(ctx, row); break;
                case kVuduzaFlashClass: vuduza_shots_flash_update(ctx, row); break;
                default: despawn_moby(ctx, row); break;
            }
        }
    }
};

void vuduza_volley_digest(Digest& d, const std::unique_ptr<VuduzaVolleyRun>& r) {
    test::digest_fields(d, r->arena.level);
    d.add(r->answers);
}

// The name and the 900 ticks belong to the run below. A deliberate change to the volley's times,
// order or answers changes what is hashed, and these values must then be replaced with it.
const test::GoldenDigests kVuduzaVolleyGoldens[] = {
    {"VuduzaBossVolley", 900, 0x8dce886efdad8777,
     {0x1f7d09797e2aa227, 0xf274b3a1fed8220b, 0xb208510e96707878, 0xc0db52d65702606a, 0xf530f61896de462c,
      0xf4dfacc4a2493d26, 0x016e1f38228b52e2, 0x3fffa9a86eb4d8d3, 0x330a65a25e09f8e2, 0x92fcf54ce9c54acd,
      0x0aa25e6cd8872d61, 0x67b50abc8fef0f7a, 0xb98387a28f04e3a4, 0xacf146a982a8345f, 0x682c22d317b586f4,
      0xd2ee04a3f49c6cee}},
};

TEST(VuduzaBossLaunchesHeadless, VolleyOfEveryKindRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VuduzaVolleyRun>(); };
    const auto tick = [](std::unique_ptr<VuduzaVolleyRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vuduza_volley_digest, 900);
    // A second run from a fresh build must give the same digests. This is checked apart from the
    // pinned values, so a run that isn't repeatable can be told from one that merely changed.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vuduza_volley_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kVuduzaVolleyGoldens, "VuduzaBossVolley", digests));
    // Guards against a run that repeats well because it has stopped: at least 851 of the digests
    // must differ from one another.
    EXPECT_GT(test::distinct_digests(digests), 850u);

    // What the volley did: the ring bombs landed on the ground and spread
    // their rings, the beam flew and burst into its flash, the auras lived;
    // and what it left: every mine thrown, every drone sent, every orb dropped.
    auto run = build();
    // Collects each pair of class and state found at the end of a tick. A state entered and left
    // within one tick wouldn't be recorded.
    std::set<std::pair<uint16_t, uint8_t>> seen;
    for (uint64_t t = 0; t < 900; ++t) {
        run->tick(t);
        const MobyArray& table = run->arena.level.table;
        for (uint64_t row = table.first_dynamic; row < table.size(); ++row)
            if (table[row].state < moby_state::kDormant) seen.emplace(table[row].class_id, table[row].state);
    }
    for (const auto& kind : {std::pair<uint16_t, uint8_t>{kVuduzaLobClass, 0}, {kVuduzaRingClass, 1},
                             {kVuduzaRingClass, 2}, {kVuduzaBeamClass, 1}, {kVuduzaFlashClass, 1},
                             {kVuduzaAuraClass, 0}}) {
        EXPECT_TRUE(seen.contains(kind)) << kind.first << " in state " << int(kind.second);
    }
    const MobyArray& table = run->arena.level.table;
    for (uint64_t i = 0; i < 6; ++i) {
        EXPECT_EQ(table[kZideva2FirstMine + i].state, 1) << "mine " << i;
        EXPECT_EQ(table[kZideva2FirstDrone + i].state, 2) << "drone " << i;
    }
    // The state is still 1 for the twelve orbs, although the thirteenth launch at tick 800 looked
    // through the group again: a launched orb no longer counts as waiting.
    for (uint64_t i = 0; i < 12; ++i) EXPECT_EQ(table[kZideva2FirstOrb + i].state, 1) << "orb " << i;
    // ring, beam, aura; seven mines; the drones twice; ring; orbs from 500
    // with the aura at 600 and the pad lob at 700 among them, the thirteenth
    // finding none.
    const std::vector<uint32_t> want{1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1,
                                     1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    // Two entries read the other way round: the drones' 0 at tick 450 means they were sent, and
    // their 1 at 460 means none was left. The 0 just before them is the seventh mine throw, and
    // the last 0 the thirteenth orb.
    EXPECT_EQ(run->answers, want);
}

}  // namespace
}  // namespace qz::game
