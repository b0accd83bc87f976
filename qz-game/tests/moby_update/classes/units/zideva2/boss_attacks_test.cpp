// The level-18 boss's attack draw, its hub and the mine throw and drone
// release, each state run directly on the arena's boss.
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

namespace vba = vuduza_boss_attack_pvar;
using test::kZideva2BossRow;

// The attacks the model allows at a stage: k 0..5 are states 13, 14, 15,
// 16, 17 and 19.
struct AttackStageCase {
    int32_t stage;
    std::set<uint8_t> drawn;
};

struct AttackRig {
    test::Zideva2Arena arena;
    AttackRig() : arena(12, 8) {
        arena.level.classes->data[1422] = test::creature_class_data(14, 8);
        set(vba::kStageCuboids + 12, 0);  // the intro arena: cuboid 0 at (100, 100, 30)
    }
    void set(uint64_t at, uint32_t v) { pvar_write_u32(arena.level.table, kZideva2BossRow, at, v); }
    uint32_t get(uint64_t at) { return pvar_read_u32(arena.level.table, kZideva2BossRow, at); }
    int32_t i32(uint64_t at) { return static_cast<int32_t>(get(at)); }
    uint8_t pick(uint32_t seed, uint32_t* after = nullptr) {
        ServicesContext ctx = arena.context();
        ctx.seed = seed;
        const uint8_t s = vuduza_boss_pick_attack(ctx, kZideva2BossRow);
        if (after) *after = ctx.seed;
        return s;
    }
};

TEST(VuduzaBossAttacks, EachStageDrawsOnlyItsAttacks) {
    const AttackStageCase cases[] = {
        {0, {13, 15}},
        {1, {13, 15, 16}},
        {2, {13, 15, 16, 17}},
        {3, {13, 15, 16, 17, 19}},
        {4, {13, 14, 15, 16, 17, 19}},
        {5, {13, 14, 15, 17, 19}},
    };
    for (const AttackStageCase& c : cases) {
        SCOPED_TRACE(c.stage);
        AttackRig rig;
        rig.set(vba::kStage, static_cast<uint32_t>(c.stage));
        std::set<uint8_t> seen;
        for (uint32_t seed = 1; seed < 400; ++seed) seen.insert(rig.pick(seed * 7919u));
        EXPECT_EQ(seen, c.drawn);
    }
}

TEST(VuduzaBossAttacks, AStageOutsideTheTableAllowsNothingAndTheHundredthDrawStands) {
    for (const uint32_t stage : {6u, 0xFFFFFFFFu}) {
        AttackRig rig;
        rig.set(vba::kStage, stage);
        uint32_t after = 0;
        const uint32_t seed = 12345u;
        const uint8_t s = rig.pick(seed, &after);
        const uint32_t hundredth = rand_steps(seed, 100);
        EXPECT_EQ(after, hundredth);
        const uint8_t states[] = {13, 14, 15, 16, 17, 19};
        EXPECT_EQ(s, states[rand_field15(hundredth) % 6u]);
    }
}

TEST(VuduzaBossAttacks, TheDrawStopsAtTheFirstAllowedAttack) {
    AttackRig rig;
    rig.set(vba::kStage, 0);
    for (uint32_t seed = 3; seed < 60; seed += 7) {
        uint32_t after = 0;
        const uint8_t s = rig.pick(seed, &after);
        // The first of the sequence whose k is 0 or 2.
        uint32_t model = seed;
        int steps = 0;
        uint32_t k = 1;
        while (k != 0 && k != 2) {
            model = rand_step(model);
            ++steps;
            k = rand_field15(model) % 6u;
        }
        EXPECT_EQ(after, rand_steps(seed, steps)) << seed;
        EXPECT_EQ(s, k == 0 ? 13 : 15) << seed;
    }
}

TEST(VuduzaBossAttacks, NeverTheSameTwiceNorTheOrbsAfterTheBeamNorAFarOrDoneChase) {
    struct Case {
        const char* what;
        uint32_t last, close_view_done;
        float hero_y;  // the hero at (100, y, 20); the intro arena's centre (100, 100)
        uint8_t never;
        bool chase;
    };
    const Case cases[] = {
        {"after the ring volley", 13, 0, 130, 13, true},
        {"after the lob barrage", 15, 0, 130, 15, true},
        {"after the mine throw", 16, 0, 130, 16, true},
        {"after the chase", 19, 0, 130, 19, false},
        {"after the beam sweep", 14, 0, 130, 17, true},
        {"the hero at 32 from the centre", 0, 0, 132, 0, true},
        {"the hero just past 32", 0, 0, 132.01f, 19, false},
        {"the close view done", 0, 1, 130, 19, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AttackRig rig;
        rig.set(vba::kStage, 4);
        rig.set(vba::kLastAttack, c.last);
        rig.set(vba::kCloseViewDone, c.close_view_done);
        rig.arena.hero_at(100, c.hero_y, 20);
        std::set<uint8_t> seen;
        for (uint32_t seed = 1; seed < 400; ++seed) seen.insert(rig.pick(seed * 104729u));
        if (c.never != 0) {
            EXPECT_EQ(seen.count(c.never), 0u);
        }
        if (c.last == 14) {
            EXPECT_EQ(seen.count(14), 0u);
        }
        EXPECT_EQ(seen.count(19) == 1, c.chase);
    }
}

// ---- The hub ----------------------------------------------------------------------

struct HubRig : AttackRig {
    uint32_t seed = 0;
    HubRig() {
        set(vba::kStage, 4);
        arena.m().anim.advance_flags = 0x2;
    }
    // The hub's tick from `seed`; the attack the draw chose from it.
    uint8_t tick(uint32_t from) {
        const uint8_t drawn = pick(from);
        ServicesContext ctx = arena.context();
        ctx.seed = from;
        EXPECT_TRUE(vuduza_boss_state_12(ctx, kZideva2BossRow));
        seed = ctx.seed;
        return drawn;
    }
};

TEST(VuduzaBossHub, WaitsForACompletedCycle) {
    HubRig rig;
    rig.arena.m().anim.advance_flags = 0x1;
    ServicesContext ctx = rig.arena.context();
    ctx.seed = 77;
    EXPECT_TRUE(vuduza_boss_state_12(ctx, kZideva2BossRow));
    EXPECT_EQ(ctx.seed, 77u);
    EXPECT_EQ(rig.arena.m().state, 12);
}

TEST(VuduzaBossHub, EachAttackStartsWithItsStateAnimationAndTimers) {
    struct Case {
        uint8_t drawn, state, sequence;
        int32_t timer_a, timer_b, timer_c;  // -1: not set by the attack
    };
    const Case cases[] = {
        {14, 18, 0, 180, 900, -1}, {15, 15, 10, 0, 600, 360}, {16, 16, 6, 15, 360, -1},
        {17, 17, 11, 10, 600, -1}, {19, 19, 1, 0, 600, 600},
    };
    std::set<uint8_t> met;
    for (uint32_t from = 1; from < 300 && met.size() < 6; ++from) {
        HubRig rig;
        for (uint64_t at : {vba::kTimerA, vba::kTimerB, vba::kTimerC}) rig.set(at, 0xFFFFFFFFu);
        const uint8_t drawn = rig.tick(from);
        met.insert(drawn);
        const MobyRecord& m = rig.arena.m();
        if (drawn == 13) {
            EXPECT_EQ(m.state, 13);
            EXPECT_EQ(m.anim.target_sequence, 2);
            EXPECT_EQ(rig.i32(vba::kTimerA), 0);
            EXPECT_EQ(rig.i32(vba::kTimerC), 60) << "two stages short of 6, 30 frames each";
            const int32_t b = rig.i32(vba::kTimerB);
            EXPECT_TRUE(b == 330 || b == 420 || b == 510) << b;
            const float side = Ps2Float{rig.get(vba::kShotSide)}.to_host();
            EXPECT_GE(side, -0.333f);
            EXPECT_LT(side, 0.333f);
            continue;
        }
        for (const Case& c : cases) {
            if (c.drawn != drawn) continue;
            SCOPED_TRACE(static_cast<int>(drawn));
            EXPECT_EQ(m.state, c.state);
            EXPECT_EQ(m.anim.target_sequence, c.sequence);
            EXPECT_EQ(rig.i32(vba::kTimerA), c.timer_a);
            EXPECT_EQ(rig.i32(vba::kTimerB), c.timer_b);
            if (c.timer_c >= 0) {
                EXPECT_EQ(rig.i32(vba::kTimerC), c.timer_c);
            } else {
                EXPECT_EQ(rig.get(vba::kTimerC), 0xFFFFFFFFu);
            }
        }
    }
    EXPECT_EQ(met.size(), 6u);
}

TEST(VuduzaBossHub, RingVolleyTimersFollowTheStepAfterTheDraw) {
    struct Case {
        int32_t stage;
        int32_t timer_c;
    };
    const Case cases[] = {{0, 180}, {4, 60}, {5, 30}};
    for (const Case& c : cases) {
        std::set<int32_t> seen_b;
        for (uint32_t from = 1; from < 400; ++from) {
            HubRig rig;
            rig.set(vba::kStage, static_cast<uint32_t>(c.stage));
            uint32_t after_pick = 0;
            if (rig.pick(from, &after_pick) != 13) continue;
            rig.tick(from);
            const uint32_t r = rand_field15(rand_step(after_pick));
            EXPECT_EQ(rig.i32(vba::kTimerB), 330 + 90 * static_cast<int32_t>(r % 3u));
            EXPECT_EQ(rig.i32(vba::kTimerC), c.timer_c) << c.stage;
            EXPECT_EQ(rig.seed, rand_steps(after_pick, 2)) << "the timer's step, then the side offset's";
            seen_b.insert(rig.i32(vba::kTimerB));
        }
        EXPECT_EQ(seen_b, (std::set<int32_t>{330, 420, 510})) << c.stage;
    }
}

TEST(VuduzaBossHub, TheChaseSpawnsItsAuraAndWaitsWhenTheHeroIsClose) {
    struct Case {
        float hero_x;  // the hero at (x, 100, 20), the boss at (110, 100, 30)
        int32_t timer_a;
    };
    for (const Case& c : {Case{100, 90}, Case{94.5f, 90}, Case{94.0f, 0}}) {
        bool met = false;
        for (uint32_t from = 1; from < 400 && !met; ++from) {
            HubRig rig;
            rig.arena.hero_at(c.hero_x, 100, 20);
            // The hero at x 94 is 6 from the intro arena's centre: the chase may be drawn.
            if (rig.pick(from) != 19) continue;
            rig.tick(from);
            EXPECT_EQ(rig.i32(vba::kTimerA), c.timer_a) << c.hero_x;
            const uint32_t aura = rig.get(vba::kAuraRef);
            ASSERT_NE(aura, 0u);
            EXPECT_EQ(rig.arena.level.table.records[aura - 1].class_id, 628);
            met = true;
        }
        EXPECT_TRUE(met) << c.hero_x;
    }
}

TEST(VuduzaBossHub, TheDiveGoesToTheCuboidFarthestRoundFromTheHero) {
    struct Case {
        float hero_x, hero_y;
        uint32_t first, second, third;
        uint32_t chosen;
    };
    // The boss's base at (110, 100); cuboid 1 at (200, 100), 2 at (120, 100),
    // 3 at (90, 90); a cuboid past the list stands at the origin.
    const Case cases[] = {
        {100, 70, 3, 2, 9, 2},    // 3 first, 2 wider, the origin narrower
        {130, 100, 2, 3, 1, 3},   // the hero behind 2 and 1: nothing between them
        {120, 100, 1, 2, 3, 3},
        {0, 0, 9, 9, 9, 77},      // all at the hero's bearing: none taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        bool met = false;
        for (uint32_t from = 1; from < 400 && !met; ++from) {
            HubRig rig;
            rig.arena.hero_at(c.hero_x, c.hero_y, 20);
            rig.set(vba::kDiveCuboids, c.first);
            rig.set(vba::kDiveCuboids + 4, c.second);
            rig.set(vba::kDiveCuboids + 8, c.third);
            rig.set(vba::kDiveCuboid, 77);
            if (rig.pick(from) != 14) continue;
            rig.tick(from);
            EXPECT_EQ(rig.arena.m().state, 18);
            EXPECT_EQ(rig.get(vba::kDiveCuboid), c.chosen);
            met = true;
        }
        EXPECT_TRUE(met);
    }
}

// ---- Mine throw and drone release ---------------------------------------------------

struct LooseRig {
    test::Zideva2LaunchArena arena;
    LooseRig() {
        pvar_write_u32(arena.level.table, kZideva2BossRow, vba::kMineGroup, test::kZideva2MineGroup);
        pvar_write_u32(arena.level.table, kZideva2BossRow, vba::kDroneGroup, test::kZideva2DroneGroup);
        base_z(22);
    }
    void base_z(float z) {
        Ps2Vec b = pvar_read_vec4(arena.level.table, kZideva2BossRow, vba::kBasePos);
        b.z = Ps2Float::from_host(z);
        pvar_write_vec4(arena.level.table, kZideva2BossRow, vba::kBasePos, b);
        arena.m().position = b;
    }
    void set(uint64_t at, int32_t v) {
        pvar_write_u32(arena.level.table, kZideva2BossRow, at, static_cast<uint32_t>(v));
    }
    int32_t get(uint64_t at) {
        return static_cast<int32_t>(pvar_read_u32(arena.level.table, kZideva2BossRow, at));
    }
    int thrown() {
        int n = 0;
        for (uint64_t i = 0; i < test::kZideva2MineCount; ++i)
            n += arena.level.table.records[test::kZideva2FirstMine + i].state != 5 ? 1 : 0;
        return n;
    }
};

TEST(VuduzaBossMineThrow, ThrowsEveryFifteenFramesOntoGroundNearItsHeight) {
    struct Case {
        const char* what;
        float base_z, scale;
        int32_t timer_a, timer_b;
        int draws_min, draws_max, thrown_min, thrown_max;
        int32_t next_a;
        uint8_t state;
    };
    const Case cases[] = {
        {"waiting", 22, 1.0f, 2, 100, 0, 0, 0, 0, 1, 16},
        {"a throw near the ground", 22, 1.0f, 1, 100, 2, 3, 0, 1, 15, 16},
        {"a timer already at 0", 22, 1.0f, 0, 100, 2, 3, 0, 1, 15, 16},
        {"too high above any ground", 60, 1.0f, 1, 100, 2, 2, 0, 0, 15, 16},
        {"the last tick", 22, 1.0f, 5, 1, 0, 0, 0, 0, 4, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LooseRig rig;
        rig.base_z(c.base_z);
        rig.arena.m().state = 16;
        rig.set(vba::kTimerA, c.timer_a);
        rig.set(vba::kTimerB, c.timer_b);
        ServicesContext ctx = rig.arena.context();
        ctx.seed = 4242;
        EXPECT_TRUE(vuduza_boss_state_16(ctx, kZideva2BossRow));
        int draws = 0;
        for (uint32_t s = 4242; s != ctx.seed && draws < 10; s = rand_step(s)) ++draws;
        EXPECT_GE(draws, c.draws_min);
        EXPECT_LE(draws, c.draws_max);
        EXPECT_GE(rig.thrown(), c.thrown_min);
        EXPECT_LE(rig.thrown(), c.thrown_max);
        EXPECT_EQ(draws == 3, rig.thrown() == 1) << "the fuse's draw only for a throw";
        EXPECT_EQ(rig.get(vba::kTimerA), c.next_a);
        EXPECT_EQ(rig.arena.m().state, c.state);
        if (c.state == 12) {
            EXPECT_EQ(rig.get(vba::kLastAttack), 16);
        }
    }
}

// A mine thrown from 3 ahead of the boss and 3 up toward a point drawn
// round the centre (120, 100) of its arena, cuboid 2: the angle, then the
// distance 3..29.
TEST(VuduzaBossMineThrow, TheMineLeavesAheadOfTheBossForItsDrawnPoint) {
    struct Case {
        float base_z;
        bool on_ground;  // thrown only onto the ground at z 20, or only off it (height 0)
    };
    float lift = -1.0f;
    for (const Case& c : {Case{22.0f, true}, Case{0.5f, false}, Case{24.9f, true}, Case{25.5f, true}}) {
        int throws = 0;
        for (uint32_t seed = 1; seed < 120; ++seed) {
            LooseRig rig;
            rig.base_z(c.base_z);
            rig.set(vba::kArenaCuboid, 2);
            rig.arena.m().state = 16;
            rig.set(vba::kTimerA, 1);
            rig.set(vba::kTimerB, 100);
            ServicesContext ctx = rig.arena.context();
            ctx.seed = seed * 40503u;
            uint32_t model = ctx.seed;
            const float a = ps2_rand_angle(model).to_host();
            const float d = ps2_rand_float(model, Ps2Float::from_host(3.0f), Ps2Float::from_host(29.0f)).to_host();
            const float tx = 120.0f + d * std::cos(a), ty = 100.0f + d * std::sin(a);
            vuduza_boss_state_16(ctx, kZideva2BossRow);
            for (uint64_t i = 0; i < test::kZideva2MineCount; ++i) {
                const uint64_t row = test::kZideva2FirstMine + i;
                const MobyRecord& mine = rig.arena.level.table.records[row];
                if (mine.state == 5) continue;
                ++throws;
                EXPECT_FLOAT_EQ(mine.position.x.to_host(), 113.0f);
                EXPECT_FLOAT_EQ(mine.position.y.to_host(), 100.0f);
                EXPECT_FLOAT_EQ(mine.position.z.to_host(), c.base_z + 3.0f);
                const Ps2Vec land = pvar_read_vec4(rig.arena.level.table, row, vuduza_mine_launch::kLanding);
                const float dx = tx - 113.0f, dy = ty - 100.0f, far = std::sqrt(dx * dx + dy * dy);
                EXPECT_NEAR(land.x.to_host(), 113.0f + dx * (far - 2.5f) / far, 1e-3f);
                EXPECT_NEAR(land.y.to_host(), 100.0f + dy * (far - 2.5f) / far, 1e-3f);
                const bool over_ground = tx >= 80.0f && tx <= 144.0f && ty >= 80.0f && ty <= 144.0f;
                EXPECT_EQ(over_ground, c.on_ground) << tx << ", " << ty;
                if (lift < 0.0f) lift = land.z.to_host() - 20.0f;
                EXPECT_FLOAT_EQ(land.z.to_host(), (c.on_ground ? 20.0f : 0.0f) + lift);
            }
        }
        EXPECT_EQ(throws > 0, c.base_z < 25.0f) << c.base_z;
    }
}

// Turning toward the hero a quarter turn away, far from braking: the turn
// speed grows by 0.0017453292 a tick and the heading by the speed.
TEST(VuduzaBossMineThrow, TheBossTurnsTowardTheHeroAtItsTurnRate) {
    LooseRig rig;
    rig.arena.hero_at(110, 130, 20);
    rig.arena.m().state = 16;
    rig.set(vba::kTimerA, 1000);
    rig.set(vba::kTimerB, 1000);
    float speed = 0.0f, heading = 0.0f;
    for (int tick = 0; tick < 12; ++tick) {
        ServicesContext ctx = rig.arena.context();
        vuduza_boss_state_16(ctx, kZideva2BossRow);
        speed += 0.0017453292f;
        heading += speed;
        EXPECT_EQ(rig.arena.m().rotation.z.to_host(), heading) << tick;
    }
}

TEST(VuduzaBossMineThrow, TheFuseRunsEighteenToTwentySecondsScaled) {
    struct Case {
        float scale;
        int32_t low, high;
    };
    for (const Case& c : {Case{1.0f, 1080, 1200}, Case{0.5f, 540, 600}}) {
        int throws = 0;
        for (uint32_t seed = 1; seed < 200; ++seed) {
            LooseRig rig;
            rig.arena.level.game.frame_time_factor = Ps2Float::from_host(c.scale);
            rig.arena.m().state = 16;
            rig.set(vba::kTimerA, 1);
            rig.set(vba::kTimerB, 100);
            ServicesContext ctx = rig.arena.context();
            ctx.seed = seed * 2654435761u;
            vuduza_boss_state_16(ctx, kZideva2BossRow);
            for (uint64_t i = 0; i < test::kZideva2MineCount; ++i) {
                const uint64_t row = test::kZideva2FirstMine + i;
                if (rig.arena.level.table.records[row].state == 5) continue;
                const int32_t fuse = static_cast<int32_t>(pvar_read_u32(rig.arena.level.table, row,
                                                                        vuduza_mine_launch::kFuse));
                EXPECT_GE(fuse, c.low);
                EXPECT_LT(fuse, c.high);
                ++throws;
            }
        }
        EXPECT_GT(throws, 20) << c.scale;
    }
}

TEST(VuduzaBossDrones, ReleasesTheIdleDronesThenReturnsToTheHub) {
    LooseRig rig;
    rig.arena.m().state = 20;
    rig.set(vba::kTimerA, 2);
    auto tick = [&] {
        ServicesContext ctx = rig.arena.context();
        EXPECT_TRUE(vuduza_boss_state_20(ctx, kZideva2BossRow));
    };
    auto sent = [&] {
        int n = 0;
        for (uint64_t i = 0; i < 6; ++i) n += rig.arena.level.table.records[test::kZideva2FirstDrone + i].state == 2;
        return n;
    };
    tick();
    EXPECT_EQ(sent(), 0);
    EXPECT_EQ(rig.get(vba::kTimerA), 1);
    tick();
    EXPECT_EQ(sent(), 6);
    EXPECT_EQ(rig.get(vba::kTimerA), 20);
    EXPECT_EQ(rig.arena.m().state, 20);
    rig.set(vba::kTimerA, 1);
    tick();
    EXPECT_EQ(rig.arena.m().state, 12) << "none was idle";
}

}  // namespace
}  // namespace qz::game
