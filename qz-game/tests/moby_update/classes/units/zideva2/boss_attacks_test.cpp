// The level-18 boss's attack draw, its hub and its attacks (ring volley,
// dive and beam sweep, lob barrage, mine throw, orb launch, chase, drone
// release), each state run directly on the arena's boss; and a headless run
// of the hub choosing and running attacks, pinned.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/level/paths.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shots.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

namespace vba = vuduza_boss_attack_pvar;
using test::kZideva2BossRow;

// The attacks the model allows at a stage: k 0..5 are states 13, 14, 15,
// 16, 17 and 19.
struct AttackStageCase {
    int32_t stage;
    // State numbers, not the k of the draw: k 1 appears here as 14 and k 5 as 19. The test
    // compares whole sets, so a state drawn beyond these fails it just as one that no seed
    // produced does.
    std::set<uint8_t> drawn;
};

// The boss's fields and a bare call of the draw, shared by the draw tests and, through HubRig, by
// the hub tests. The tests build a new rig for each case or seed, so a last attack or timer
// written by one run can't bend the next.
struct AttackRig {
    test::Zideva2Arena arena;
    AttackRig() : arena(12, 8) {
        // Fourteen sequences of eight frames. The hub starts sequences as high as 11, so the class
        // data has to hold at least those for the attack animations to be set.
        arena.level.classes->data[1422] = test::creature_class_data(14, 8);
        set(vba::kStageCuboids + 12, 0);  // the intro arena: cuboid 0 at (100, 100, 30)
        set(vba::kStageCuboids - 12, 1);  // a rail row before the arenas, another cuboid's number
    }
    // Fields go in and out as raw 32-bit words, so a negative number is its two's complement
    // pattern: 0xFFFFFFFF written here reads back as -1 through i32. A float has to be converted
    // from its word by the caller, as the hub test does for the side offset.
    void set(uint64_t at, uint32_t v) { pvar_write_u32(arena.level.table, kZideva2BossRow, at, v); }
    uint32_t get(uint64_t at) { return pvar_read_u32(arena.level.table, kZideva2BossRow, at); }
    int32_t i32(uint64_t at) { return static_cast<int32_t>(get(at)); }
    // One draw from the given seed on a context of its own. The seed it ends on goes out through
    // `after`, which lets a test count the random steps taken or carry on from the exact point
    // where the draw stopped.
    uint8_t pick(uint32_t seed, uint32_t* after = nullptr) {
        ServicesContext ctx = arena.context();
        ctx.seed = seed;
        const uint8_t s = vuduza_boss_pick_attack(ctx, kZideva2BossRow);
        if (after) *after = ctx.seed;
        return s;
    }
};

// Checks the stage table in both directions with 399 seeds per stage, spread by a multiplier so
// that neighbouring runs don't start from neighbouring seeds. Stage 4 is the one that allows all
// six attacks; stage 5 drops 16 again, so the sets do not simply grow with the stage.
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

// With no attack allowed the draw can't end by success, so its limit shows: a hundred random steps
// are used and the last result is returned although the stage forbids it. 0xFFFFFFFF is stage -1,
// so the table is probed past both of its ends.
TEST(VuduzaBossAttacks, AStageOutsideTheTableAllowsNothingAndTheHundredthDrawStands) {
    for (const uint32_t stage : {6u, 0xFFFFFFFFu}) {
        AttackRig rig;
        rig.set(vba::kStage, stage);
        uint32_t after = 0;
        const uint32_t seed = 12345u;
        const uint8_t s = rig.pick(seed, &after);
        // The hundredth value serves twice: it must be the seed left behind, which proves the
        // number of steps, and its 15-bit field modulo 6 must pick the returned state from the
        // list below.
        const uint32_t hundredth = rand_steps(seed, 100);
        EXPECT_EQ(after, hundredth);
        const uint8_t states[] = {13, 14, 15, 16, 17, 19};
        EXPECT_EQ(s, states[rand_field15(hundredth) % 6u]);
    }
}

// Replays the draw beside the real one. At stage 0 only k 0 (state 13) and k 2 (state 15) are
// allowed, so a sequence such as 4, 1, 2 must cost three steps and give 15. A draw that went on
// after a hit would leave another seed.
TEST(VuduzaBossAttacks, TheDrawStopsAtTheFirstAllowedAttack) {
    AttackRig rig;
    rig.set(vba::kStage, 0);
    for (uint32_t seed = 3; seed < 60; seed += 7) {
        uint32_t after = 0;
        const uint8_t s = rig.pick(seed, &after);
        // The first of the sequence whose k is 0 or 2.
        uint32_t model = seed;
        int steps = 0;
        // Starts on a k that stage 0 forbids, so the loop takes at least one step, as the real
        // draw must.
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

// The conditions laid over the stage table: the last attack is barred, the beam sweep (14) bars
// the orb launch (17) as well, and the chase (19) needs the close view not yet done and the hero
// within 32 of the arena's centre. The limit itself counts as within: y 132 keeps the chase,
// 132.01 loses it.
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
        // Stage 4 allows all six attacks, so a state that never turns up is held back by the
        // condition under test and not by the stage.
        rig.set(vba::kStage, 4);
        rig.set(vba::kLastAttack, c.last);
        rig.set(vba::kCloseViewDone, c.close_view_done);
        rig.arena.hero_at(100, c.hero_y, 20);
        std::set<uint8_t> seen;
        for (uint32_t seed = 1; seed < 400; ++seed) seen.insert(rig.pick(seed * 104729u));
        // A 0 in `never` stands for no barred state, as in the case at exactly 32, where only the
        // chase's presence is checked.
        if (c.never != 0) {
            EXPECT_EQ(seen.count(c.never), 0u);
        }
        // The beam sweep's row names 17 as its barred state, so the bar on repeating 14 itself
        // needs a check of its own.
        if (c.last == 14) {
            EXPECT_EQ(seen.count(14), 0u);
        }
        EXPECT_EQ(seen.count(19) == 1, c.chase);
    }
}

// ---- The hub ----------------------------------------------------------------------

struct HubRig : AttackRig {
    // The seed the hub left after its last tick, kept so that a test can count the steps the hub
    // took beyond the draw itself.
    uint32_t seed = 0;
    HubRig() {
        set(vba::kStage, 4);
        // The hub acts only when this bit is up; with 0x1 alone, as the next test shows, it takes
        // no random step and stays in state 12.
        arena.m().anim.advance_flags = 0x2;
    }
    // The hub's tick from `seed`; the attack the draw chose from it.
    uint8_t tick(uint32_t from) {
        // The draw is run on its own first, then the hub from the same seed. Both must choose the
        // same attack, which holds only while the bare draw leaves the boss's fields as it found
        // them. The returned state therefore tells what the hub should have started.
        const uint8_t drawn = pick(from);
        ServicesContext ctx = arena.context();
        ctx.seed = from;
        EXPECT_TRUE(vuduza_boss_state_12(ctx, kZideva2BossRow));
        seed = ctx.seed;
        return drawn;
    }
};

// The seed is checked as well as the state: a hub that drew and then threw the result away would
// still stand in 12, but would have moved the random sequence for everything that follows.
TEST(VuduzaBossHub, WaitsForACompletedCycle) {
    HubRig rig;
    rig.arena.m().anim.advance_flags = 0x1;
    ServicesContext ctx = rig.arena.context();
    ctx.seed = 77;
    EXPECT_TRUE(vuduza_boss_state_12(ctx, kZideva2BossRow));
    EXPECT_EQ(ctx.seed, 77u);
    EXPECT_EQ(rig.arena.m().state, 12);
}

// Runs the hub from successive seeds until each of the six attacks has been met, and checks the
// state, the animation and the timers it was started with. The ring volley is checked apart
// because its second timer and its side offset are random.
TEST(VuduzaBossHub, EachAttackStartsWithItsStateAnimationAndTimers) {
    struct Case {
        uint8_t drawn, state, sequence;
        int32_t timer_a, timer_b, timer_c;  // -1: not set by the attack
    };
    // A drawn 14 starts in state 18: the boss first flies to its dive cuboid, and state 18 hands
    // over to 14 on arrival. The other rows start in the state that was drawn. The chase's first
    // timer is 0 here; with the hero close it is 90, as the chase's own test shows.
    const Case cases[] = {
        {14, 18, 0, 180, 900, -1}, {15, 15, 10, 0, 600, 360}, {16, 16, 6, 15, 360, -1},
        {17, 17, 11, 10, 600, -1}, {19, 19, 1, 0, 600, 600},
    };
    std::set<uint8_t> met;
    for (uint32_t from = 1; from < 300 && met.size() < 6; ++from) {
        HubRig rig;
        // The timers are filled with a mark first, so an attack that leaves the third one alone
        // can be told from one that sets it to 0.
        for (uint64_t at : {vba::kTimerA, vba::kTimerB, vba::kTimerC}) rig.set(at, 0xFFFFFFFFu);
        const uint8_t drawn = rig.tick(from);
        met.insert(drawn);
        const MobyRecord& m = rig.arena.m();
        if (drawn == 13) {
            EXPECT_EQ(m.state, 13);
            EXPECT_EQ(m.anim.target_sequence, 2);
            EXPECT_EQ(rig.i32(vba::kTimerA), 0);
            EXPECT_EQ(rig.i32(vba::kTimerC), 60) << "two stages short of 6, 30 frames each";
            // The second timer is 330 plus 0, 1 or 2 times 90, so just these three values can
            // occur.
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
    // Without this the loop could run out of seeds with an attack never met, and its row would
    // pass unchecked.
    EXPECT_EQ(met.size(), 6u);
}

// The volley's random values come from the steps right after the draw: the first gives the second
// timer, the next the side offset. The third timer depends on the stage alone, 30 for each stage
// short of 6: 180 at stage 0, 60 at stage 4, 30 at stage 5.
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
            // Seeds that draw another attack are passed over. For the others `after_pick` is the
            // seed at the end of the draw, from which the two further steps are modelled.
            if (rig.pick(from, &after_pick) != 13) continue;
            rig.tick(from);
            // One step past the draw, its 15-bit field modulo 3: a remainder of 2 gives 330 + 180
            // = 510.
            const uint32_t r = rand_field15(rand_step(after_pick));
            EXPECT_EQ(rig.i32(vba::kTimerB), 330 + 90 * static_cast<int32_t>(r % 3u));
            EXPECT_EQ(rig.i32(vba::kTimerC), c.timer_c) << c.stage;
            EXPECT_EQ(rig.seed, rand_steps(after_pick, 2)) << "the timer's step, then the side offset's";
            seen_b.insert(rig.i32(vba::kTimerB));
        }
        EXPECT_EQ(seen_b, (std::set<int32_t>{330, 420, 510})) << c.stage;
    }
}

// The wait before the chase depends on how near the hero stands: 10 or 15.5 from the boss along x
// gives 90, 16 gives none. The aura is spawned at the start in either case, wait or no wait.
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
            // References to mobys are kept as row + 1, so that 0 can mean none. That is why the
            // row is read back with 1 taken off, and why 0 has to be ruled out first.
            const uint32_t aura = rig.get(vba::kAuraRef);
            ASSERT_NE(aura, 0u);
            EXPECT_EQ(rig.arena.level.table.records[aura - 1].class_id, 628);
            met = true;
        }
        EXPECT_TRUE(met) << c.hero_x;
    }
}

// Of three candidate cuboids the hub takes the one whose bearing from the boss's base differs most
// from the hero's bearing, so the dive leads away from him. Differences are folded to at most half
// a turn before they are compared, and a difference of 0 takes nothing.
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
        {110, 130, 1, 3, 3, 3},   // 1 three quarters round, folded to a quarter; 3 wider
    };
    // The first case traced: from (110, 100) the hero lies at about -108 degrees. Cuboid 3 at -153
    // is 45 away and is taken first, cuboid 2 at 0 is 108 away and replaces it, and the origin at
    // -138 is only 29 away, so 2 stays chosen.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        bool met = false;
        for (uint32_t from = 1; from < 400 && !met; ++from) {
            HubRig rig;
            rig.arena.hero_at(c.hero_x, c.hero_y, 20);
            rig.set(vba::kDiveCuboids, c.first);
            rig.set(vba::kDiveCuboids + 4, c.second);
            rig.set(vba::kDiveCuboids + 8, c.third);
            // A number that none of the candidates has. In the case where they all lie on the
            // hero's bearing it must still be there afterwards, which shows that the hub writes
            // nothing when none is wider than 0.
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
    // The boss with its mine and drone groups filled in, 2 above the ground at z 20 unless a test
    // moves it. Mines and drones are taken from rows already in the level, so a throw or a release
    // shows as a changed state in those rows.
    test::Zideva2LaunchArena arena;
    LooseRig() {
        pvar_write_u32(arena.level.table, kZideva2BossRow, vba::kMineGroup, test::kZideva2MineGroup);
        pvar_write_u32(arena.level.table, kZideva2BossRow, vba::kDroneGroup, test::kZideva2DroneGroup);
        base_z(22);
    }
    // Moves the stored base point and the moby's own position together. If only one were moved,
    // the throw's start and the height it is judged by could disagree.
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
    // State 5 is a mine lying idle in its group, so a mine in another state counts as thrown.
    int thrown() {
        int n = 0;
        for (uint64_t i = 0; i < test::kZideva2MineCount; ++i)
            n += arena.level.table.records[test::kZideva2FirstMine + i].state != 5 ? 1 : 0;
        return n;
    }
};

// One tick of state 16 at a time. The first timer reaching 0 triggers a try and is set back to 15
// whether or not a mine leaves; a timer already at 0 triggers one too. When the second timer runs
// out, the boss returns to the hub with 16 noted as the last attack.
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
        // Counts the random steps by walking from the starting seed to the one left behind; the
        // limit of ten ends the walk if the two never meet. A try costs two steps, angle and
        // distance, and a third for the fuse only when there is ground to throw at.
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
    // The heights are chosen around a reach of 5 between the boss and the ground. At 22 and 24.9
    // the ground at 20 is near enough, at 0.5 only the height 0 found off that ground is, and at
    // 25.5 neither, so nothing may be thrown there.
    struct Case {
        float base_z;
        bool on_ground;  // thrown only onto the ground at z 20, or only off it (height 0)
    };
    // How far above the ground a mine lands, learned from the first throw and then required of the
    // later ones. The first case has to be one over the ground at 20, since that height is taken
    // off when the value is learned; below 0 means not learned yet.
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
            // A copy of the seed that the two draws below move on, in the order the boss uses:
            // angle first, then distance. Swapping them would put the modelled point somewhere
            // else.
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
                // The mine comes down 2.5 short of the drawn point on the line from its start.
                // With angle 0 and distance 3 the point is (123, 100), 10 ahead of the start at x
                // 113, and the landing is 7.5 ahead, at x 120.5.
                const Ps2Vec land = pvar_read_vec4(rig.arena.level.table, row, vuduza_mine_launch::kLanding);
                const float dx = tx - 113.0f, dy = ty - 100.0f, far = std::sqrt(dx * dx + dy * dy);
                EXPECT_NEAR(land.x.to_host(), 113.0f + dx * (far - 2.5f) / far, 1e-3f);
                EXPECT_NEAR(land.y.to_host(), 100.0f + dy * (far - 2.5f) / far, 1e-3f);
                // The ground runs from 80 to 144 in x and y, while the drawn points reach from 91
                // to 149 in x and from 71 to 129 in y. So some fall off its far x side or its low
                // y side, and both kinds of throw get tested.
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
    // Both timers are far from running out, so nothing is thrown and the attack doesn't end in
    // these twelve ticks. The heading after them is 78 times the growth, about 0.136, still well
    // short of the quarter turn to the hero.
    LooseRig rig;
    rig.arena.hero_at(110, 130, 20);
    rig.arena.m().state = 16;
    rig.set(vba::kTimerA, 1000);
    rig.set(vba::kTimerB, 1000);
    float speed = 0.0f, heading = 0.0f;
    for (int tick = 0; tick < 12; ++tick) {
        ServicesContext ctx = rig.arena.context();
        vuduza_boss_state_16(ctx, kZideva2BossRow);
        // The speed grows before it is added, so the first tick already turns. The model makes the
        // same float additions in the same order, which is what allows the exact comparison below.
        speed += 0.0017453292f;
        heading += speed;
        EXPECT_EQ(rig.arena.m().rotation.z.to_host(), heading) << tick;
    }
}

// The start lies 3 along the facing however long the matrix row is.
TEST(VuduzaBossMineThrow, TheStartIsThreeAlongTheFacingRow) {
    // The facing row is brought to length 3 before use and the 3 upward is added apart: a row of
    // (0, 0, 4) therefore gives 6 up. A row of zeros has no direction and leaves only the 3
    // upward, with no division by its length.
    struct Case {
        float rx, ry, rz;
        float sx, sy, sz;  // the start less the boss's position
    };
    const Case cases[] = {{0, 2, 0, 0, 3, 3}, {-0.6f, 0.8f, 0, -1.8f, 2.4f, 3}, {0, 0, 4, 0, 0, 6},
                          {0, 0, 0, 0, 0, 3}};
    for (const Case& c : cases) {
        int thrown = 0;
        // Whether a seed throws depends on the point it draws, so seeds are tried until one does.
        // The count checked afterwards must be exactly 1: one try never lets two mines go.
        for (uint32_t seed = 1; seed < 40 && thrown == 0; ++seed) {
            LooseRig rig;
            MobyRecord& boss = rig.arena.m();
            boss.matrix[0] = Ps2Float::from_host(c.rx);
            boss.matrix[1] = Ps2Float::from_host(c.ry);
            boss.matrix[2] = Ps2Float::from_host(c.rz);
            boss.state = 16;
            rig.set(vba::kTimerA, 1);
            rig.set(vba::kTimerB, 100);
            ServicesContext ctx = rig.arena.context();
            ctx.seed = seed * 40503u;
            vuduza_boss_state_16(ctx, kZideva2BossRow);
            for (uint64_t i = 0; i < test::kZideva2MineCount; ++i) {
                const MobyRecord& mine = rig.arena.level.table.records[test::kZideva2FirstMine + i];
                if (mine.state == 5) continue;
                ++thrown;
                const MobyRecord& b = rig.arena.m();
                EXPECT_NEAR(mine.position.x.to_host() - b.position.x.to_host(), c.sx, 1e-4f) << c.rx << c.ry;
                EXPECT_NEAR(mine.position.y.to_host() - b.position.y.to_host(), c.sy, 1e-4f) << c.rx << c.ry;
                EXPECT_NEAR(mine.position.z.to_host() - b.position.z.to_host(), c.sz, 1e-4f) << c.rx << c.ry;
            }
        }
        EXPECT_EQ(thrown, 1) << c.rx << " " << c.ry << " " << c.rz;
    }
}

// The fuse is counted in frames at 60 a second: 18 to 20 seconds are 1080 to 1200, with the upper
// end left out. The frame time factor scales it, so at 0.5 it is 540 to 600.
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
        // Tries without ground throw nothing, so the bounds above mean something only if enough of
        // the 199 seeds did throw.
        EXPECT_GT(throws, 20) << c.scale;
    }
}

// The release waits for its timer, sends the six idle drones in a single tick and sets the timer
// to 20. The state ends at the next release that finds no idle drone, not at the one that emptied
// the group.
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
    // Skips the twenty ticks of waiting. The six drones are still in the state they were sent to,
    // so this release finds none idle and the boss goes back to the hub.
    rig.set(vba::kTimerA, 1);
    tick();
    EXPECT_EQ(rig.arena.m().state, 12) << "none was idle";
}

// ---- The attacks' own states -----------------------------------------------------------

// The boss of the loose crowd (orbs waiting, mines and drones idle, ground
// at z 20 over x, y 80..144) facing +x with its base at (110, 100, 22),
// class 1422 of fourteen 24-frame sequences; a sound fake when asked.
struct VbaFight {
    // Joins the arena, the boss's fields, its animation and a recording sound provider, so that
    // one attack state can be set up by hand, run for a tick and read back.
    test::Zideva2LaunchArena arena;
    test::RecordingSound sound;
    // Off by default: the states then run with a null sound provider, a situation they have to
    // handle, since the chase tests run both with and without one.
    bool with_sound = false;
    VbaFight() {
        // Twenty-four frames a sequence, since the lob barrage fires at frame 16 and eight frames
        // would not reach it.
        arena.level.classes->data[1422] = test::creature_class_data(14, 24);
        pvar_write_u32(t(), kZideva2BossRow, vba::kOrbGroup, test::kZideva2OrbGroup);
        pvar_write_u32(t(), kZideva2BossRow, vba::kMineGroup, test::kZideva2MineGroup);
        pvar_write_u32(t(), kZideva2BossRow, vba::kDroneGroup, test::kZideva2DroneGroup);
        base(110, 100, 22);
    }
    MobyArray& t() { return arena.level.table; }
    MobyRecord& m(uint64_t row = kZideva2BossRow) { return arena.m(row); }
    // The boss's arena moved to a new cuboid at (x, y, z), so that its hover
    // holds the height z.
    void arena_at(float x, float y, float z) {
        // The level record and its shapes are shared, so both are copied before the change and the
        // copy is put in place; whoever else holds the old record sees no new cuboid. Adding at
        // the end keeps the numbers of the existing cuboids as they are.
        auto record = std::make_shared<SharedLevelRecord>(*arena.level.game.shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
        shapes->cuboids.push_back(test::cuboid_at(x, y, z));
        set(vba::kArenaCuboid, static_cast<int32_t>(shapes->cuboids.size() - 1));
        record->shapes = shapes;
        arena.level.game.shared_level_record = record;
    }
    // Sets the base point and the position to the same place, as the states' distances to ground,
    // cuboids and hero are expected to start from one point.
    void base(float x, float y, float z) {
        const Ps2Vec b{Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z),
                       Ps2Float::from_host(1.0f)};
        pvar_write_vec4(t(), kZideva2BossRow, vba::kBasePos, b);
        m().position = b;
    }
    void set(uint64_t at, int32_t v) { pvar_write_u32(t(), kZideva2BossRow, at, static_cast<uint32_t>(v)); }
    void set_f(uint64_t at, float v) { pvar_write_f32(t(), kZideva2BossRow, at, Ps2Float::from_host(v)); }
    int32_t get(uint64_t at) { return static_cast<int32_t>(pvar_read_u32(t(), kZideva2BossRow, at)); }
    float get_f(uint64_t at) { return pvar_read_word(t(), kZideva2BossRow, at).to_host(); }
    Ps2Vec vec(uint64_t at) { return pvar_read_vec4(t(), kZideva2BossRow, at); }
    // The boss's animation standing on frame k of sequence s, stepping.
    void at_frame(uint8_t s, uint8_t k, uint8_t flags = 0) {
        // Current and target sequence are made equal, so a later change of the target shows that
        // the state asked for a new animation. The next frame is k + 1 without wrapping, so k has
        // to stay below the sequence's last frame.
        formats::MobyAnimState& a = m().anim;
        a.current_sequence = s;
        a.target_sequence = s;
        a.current_frame = k;
        a.next_frame = static_cast<uint8_t>(k + 1);
        a.phase = Ps2Float::from_host(0.0f);
        a.speed = Ps2Float::from_host(1.0f);
        a.step = Ps2Float::from_host(0.25f);
        a.advance_flags = flags;
    }
    ServicesContext context() {
        ServicesContext ctx = arena.context();
        ctx.sound = with_sound ? &sound : nullptr;
        return ctx;
    }
    // One tick of a state on a context made just for it, with the requirement that the state
    // answers true. Tests that need to choose the seed or look at it afterwards build their own
    // context instead.
    template <typename F>
    void run(F&& state) {
        ServicesContext ctx = context();
        EXPECT_TRUE(state(ctx, kZideva2BossRow));
    }
    // Where a joint stands now. Tests read it before they run the state, because they compare with
    // the place a shot or beam was spawned from.
    HostVec4 joint(uint32_t j) {
        ServicesContext ctx = context();
        return moby_joint_world(ctx, kZideva2BossRow, j);
    }
    // The rows of a class past the level's mobys.
    std::vector<uint64_t> spawned(uint16_t cls) {
        // Looks only at rows from the first one free when the level was built, so mobys placed
        // with the level are not taken for new ones. Rows whose state is 253 or more are not
        // counted.
        std::vector<uint64_t> rows;
        for (uint64_t r = test::kZideva2LaunchFirstFree; r < t().size(); ++r)
            if (t().records[r].class_id == cls && t().records[r].state < 253) rows.push_back(r);
        return rows;
    }
    // State 8 is an orb waiting in its group; an orb in another state is loose. The orb launch
    // makes its own decisions on such a count.
    int loose_orbs() {
        int n = 0;
        for (uint64_t i = 0; i < test::kZideva2OrbCount; ++i) n += m(test::kZideva2FirstOrb + i).state != 8 ? 1 : 0;
        return n;
    }
};

// Distance in x and y only. Heights are left out, as the ranges tested with it are measured along
// the ground.
float vba_flat(float ax, float ay, float bx, float by) {
    return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by));
}

// Between shots the head turns to the side offset only in the last ticks of the wait: a first
// timer of 9 turns it, 10 does not. The angle is that of 1 forward and the offset sideways, so
// 0.25 gives about 0.245. The 7 written beforehand shows when the yaw was left untouched.
TEST(VuduzaBossRingVolley, TheHeadTurnsByTheSideOffsetOnlyWhileTheTimersRun) {
    struct Case {
        int32_t a, b, c;
        bool turned;
    };
    for (const Case& k : {Case{0, 5, 5, true}, Case{9, 5, 5, true}, Case{10, 5, 5, false}, Case{40, 5, 5, false}}) {
        VbaFight r;
        r.m().state = 13;
        r.at_frame(3, 0);
        r.set(vba::kTimerA, k.a);
        r.set(vba::kTimerB, k.b);
        r.set(vba::kTimerC, k.c);
        r.set_f(vba::kShotSide, 0.25f);
        r.set_f(vba::kHeadYaw, 7.0f);
        r.run(vuduza_boss_state_13);
        EXPECT_FLOAT_EQ(r.get_f(vba::kHeadYaw), k.turned ? std::atan2(0.25f, 1.0f) : 7.0f) << k.a;
    }
}

// Animation 2 opens the volley, 3 plays between shots and 4 is the shot. The first timer runs only
// in 3: the opening leaves it at 5 even on the tick that leads into 4. Once the volley's own time
// is out, the end of a wait starts no further shot.
TEST(VuduzaBossRingVolley, TheOpeningLeadsIntoTheShotAnimation) {
    struct Case {
        const char* what;
        uint8_t sequence, flags;
        int32_t a, b;
        uint8_t after;
        int32_t a_after;
    };
    const Case cases[] = {
        {"the opening still playing", 2, 0, 0, 50, 2, 0},
        {"the opening's cycle done", 2, 0x2, 5, 50, 4, 5},
        {"between shots, waiting", 3, 0, 5, 50, 3, 4},
        {"between shots, the wait over", 3, 0, 1, 50, 4, 0},
        {"the wait over with the volley's time out", 3, 0, 1, 0, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VbaFight r;
        r.m().state = 13;
        // Frame 6 is not the frame that fires, so these cases can change the animation but must
        // not spawn a ring.
        r.at_frame(c.sequence, 6, c.flags);
        r.set(vba::kTimerA, c.a);
        r.set(vba::kTimerB, c.b);
        r.set(vba::kTimerC, 30);
        r.run(vuduza_boss_state_13);
        EXPECT_EQ(r.m().anim.target_sequence, c.after);
        EXPECT_EQ(r.get(vba::kTimerA), c.a_after);
        EXPECT_TRUE(r.spawned(kVuduzaRingClass).empty());
    }
}

// Frame 1 of animation 4 fires a ring bomb from joint 0 along the facing
// (the first matrix row) bent by the side offset along the second row: at
// most 30 units over 60 frames, half the horizontal distance to the target.
TEST(VuduzaBossRingVolley, TheShotFliesAlongTheBentFacingAtHalfTheTargetsDistance) {
    struct Case {
        float hero_x, side;
        std::array<float, 4> r0, r1;
    };
    const Case cases[] = {
        {130, 0.25f, {1, 0, 0, 0}, {0, 1, 0, 0}},
        {300, -0.3f, {1, 0, 0, 0}, {0, 1, 0, 0}},
        {111, 0.0f, {1, 0, 0, 0}, {0, 1, 0, 0}},
        {130, 0.25f, {0.6f, 0.8f, 0, 0.5f}, {-0.8f, 0.6f, 0, 0.25f}},
        {130, 0.3f, {1, 0, 0, 0}, {0, 0.6f, 0.8f, 0}},
        {130, 0.3f, {0, 2, 0, 0}, {0, 0, 0, 0}},
    };
    // With the hero at x 300, half the distance is well past 30 and the speed is held at 30 / 60 =
    // 0.5 a frame. The last cases bend a tilted facing, bend by a second row that points partly
    // upward, and use a second row of zeros.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hero_x << " " << c.r0[0] << " " << c.r1[2]);
        VbaFight r;
        for (size_t i = 0; i < 4; ++i) {
            r.m().matrix[i] = Ps2Float::from_host(c.r0[i]);
            r.m().matrix[4 + i] = Ps2Float::from_host(c.r1[i]);
        }
        r.arena.hero_at(c.hero_x, 100, 20);
        r.m().state = 13;
        r.at_frame(4, 1);
        r.set(vba::kTimerA, 0);
        r.set(vba::kTimerB, 200);
        r.set(vba::kTimerC, 30);
        r.set_f(vba::kShotSide, c.side);
        // Read before the run: the ring has to start where the joint was when the state began, and
        // the speed is reckoned from the same point.
        const HostVec4 j = r.joint(0);
        r.run(vuduza_boss_state_13);
        const std::vector<uint64_t> rings = r.spawned(kVuduzaRingClass);
        ASSERT_EQ(rings.size(), 1u);
        const MobyRecord& ring = r.m(rings[0]);
        EXPECT_FLOAT_EQ(ring.position.x.to_host(), j[0]);
        EXPECT_FLOAT_EQ(ring.position.z.to_host(), j[2]);
        // The model: D = R0 + R1 scaled to the side offset, scaled to the speed.
        const float n1 = std::sqrt(c.r1[0] * c.r1[0] + c.r1[1] * c.r1[1] + c.r1[2] * c.r1[2]);
        float d[3];
        for (int i = 0; i < 3; ++i) d[i] = c.r0[i] + (n1 == 0.0f ? 0.0f : c.r1[i] / n1 * c.side);
        const float nd = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const float speed = std::min(30.0f, 0.5f * vba_flat(j[0], j[1], c.hero_x, 100)) / 60.0f;
        const Ps2Vec v = pvar_read_vec4(r.t(), rings[0], vuduza_ring_pvar::kVelocity);
        EXPECT_NEAR(v.x.to_host(), d[0] / nd * speed, 1e-6f);
        EXPECT_NEAR(v.y.to_host(), d[1] / nd * speed, 1e-6f);
        EXPECT_NEAR(v.z.to_host(), d[2] / nd * speed, 1e-6f);
        // The fourth parts of the two rows are simply added, without the bend or the speed: 0.5 +
        // 0.25 = 0.75 in the fourth case.
        EXPECT_FLOAT_EQ(v.w.to_host(), c.r0[3] + c.r1[3]);
        EXPECT_FLOAT_EQ(pvar_read_word(r.t(), rings[0], vuduza_ring_pvar::kMaxRadius).to_host(), 64.0f);
        EXPECT_FLOAT_EQ(pvar_read_word(r.t(), rings[0], vuduza_ring_pvar::kGrowth).to_host(), 0.3f);
        EXPECT_EQ(pvar_read_u32(r.t(), rings[0], vuduza_ring_pvar::kOwner), kZideva2BossRow + 1);
        EXPECT_EQ(r.get(vba::kTimerA), 90);
        EXPECT_EQ(r.get(vba::kCloseViewTimer), 300);
        // The offset for the next shot is at least 0.133 to one side or the other, so later shots
        // of a volley always bend. The offset the hub gives the first shot may lie close to 0.
        const float next = std::fabs(r.get_f(vba::kShotSide));
        EXPECT_GE(next, 0.133f);
        EXPECT_LE(next, 0.333f);
    }
}

// The volley's timer runs out first and the rest's timer only then, but the change happens within
// a tick: 1 and 5 become 0 and 4, and 1 and 1 end the attack at once. Timers already at 0 end it
// too and don't go negative.
TEST(VuduzaBossRingVolley, EndsOnceTheVolleyAndTheRestAreOver) {
    struct Case {
        int32_t b, c;
        uint8_t state;
        int32_t b_after, c_after;
    };
    for (const Case& k : {Case{2, 5, 13, 1, 5}, Case{1, 5, 13, 0, 4}, Case{0, 1, 12, 0, 0}, Case{1, 1, 12, 0, 0},
                          Case{0, 0, 12, 0, 0}}) {
        VbaFight r;
        r.m().state = 13;
        r.at_frame(3, 6);
        // A long wait, so that no new shot starts and only the two other timers decide the
        // outcome.
        r.set(vba::kTimerA, 50);
        r.set(vba::kTimerB, k.b);
        r.set(vba::kTimerC, k.c);
        r.run(vuduza_boss_state_13);
        EXPECT_EQ(r.m().state, k.state) << k.b << " " << k.c;
        EXPECT_EQ(r.get(vba::kTimerB), k.b_after);
        EXPECT_EQ(r.get(vba::kTimerC), k.c_after);
        if (k.state == 12) {
            EXPECT_EQ(r.get(vba::kLastAttack), 13);
            EXPECT_EQ(r.m().anim.target_sequence, 5);
        }
    }
}

// On reaching its cuboid the boss takes the hero's position as its first aim point and blends into
// animation 7. Until then the aim stays as it was and only the base point moves. The base starts
// at the cuboid's height, so the distance in x alone separates the two cases.
TEST(VuduzaBossDive, FliesToTheDiveCuboidThenSweepsAtTheTarget) {
    struct Case {
        float base_x;
        uint8_t state;
    };
    // Cuboid 2, the dive box, at (120, 100, 25).
    for (const Case& c : {Case{120, 14}, Case{110, 18}}) {
        VbaFight r;
        r.base(c.base_x, 100, 25);
        r.arena.hero_at(90, 120, 20);
        r.m().state = 18;
        r.at_frame(0, 3);
        r.set(vba::kDiveCuboid, 2);
        r.run(vuduza_boss_state_18);
        EXPECT_EQ(r.m().state, c.state) << c.base_x;
        const Ps2Vec aim = r.vec(vba::kAimPoint);
        if (c.state == 14) {
            EXPECT_EQ(r.m().anim.target_sequence, 7);
            EXPECT_NEAR(r.m().anim.step.to_host(), 1.0f / 20.0f, 1e-6f) << "blended over 20 frames";
            EXPECT_EQ(aim.x.to_host(), 90.0f);
            EXPECT_EQ(aim.y.to_host(), 120.0f);
        } else {
            EXPECT_GT(r.vec(vba::kBasePos).x.to_host(), 110.0f) << "on its way";
            EXPECT_EQ(aim.x.to_host(), 0.0f);
        }
    }
}

// One tick of the sweep. The first timer is the beam's charge and the second the time left for the
// sweep; a value of 120 afterwards marks the tick on which a beam was fired, and the checks below
// branch on it.
struct VbaBeamCase {
    const char* what;
    int32_t a, b;
    bool beam;  // a held beam already
    int32_t a_after, b_after;
    uint8_t state;
};

// With no beam held a new one is spawned and the charge doesn't run that tick. A held beam follows
// joint 1 and grows, and at the end of its charge it is let go. The sweep ends at a firing with
// its time at exactly 0; a time below zero is brought to 0 and allows another beam.
TEST(VuduzaBossBeamSweep, SpawnsHoldsAndFiresItsBeams) {
    const VbaBeamCase cases[] = {
        {"a new beam", 50, 300, false, 50, 299, 14},
        {"held and following", 50, 300, true, 49, 299, 14},
        {"held, the aim kept", 10, 300, true, 9, 299, 14},
        {"fired", 1, 300, true, 120, 299, 14},
        {"fired after the sweep's time", 1, 0, true, 120, 0, 12},
        {"a timer below zero: one more beam", 1, -4, true, 120, 0, 14},
    };
    for (const VbaBeamCase& c : cases) {
        SCOPED_TRACE(c.what);
        VbaFight r;
        r.arena.hero_at(140, 130, 20);
        r.m().state = 14;
        r.at_frame(8, 2);
        r.set(vba::kTimerA, c.a);
        r.set(vba::kTimerB, c.b);
        // Well away from the hero at (140, 130), so the aim read afterwards tells whether it was
        // moved to him or kept. Its fourth part, 3, has to arrive in the fired beam's target.
        const Ps2Vec old_aim{Ps2Float::from_host(130), Ps2Float::from_host(60), Ps2Float::from_host(20),
                             Ps2Float::from_host(3)};
        pvar_write_vec4(r.t(), kZideva2BossRow, vba::kAimPoint, old_aim);
        std::optional<uint64_t> beam;
        // A held beam is made by the boss's own spawn function and noted as row + 1, just as the
        // state would have left it one tick earlier.
        if (c.beam) {
            ServicesContext ctx = r.context();
            beam = vuduza_boss_spawn_beam(ctx, kZideva2BossRow, {}, 85);
            ASSERT_TRUE(beam);
            r.set(vba::kBeamRef, static_cast<int32_t>(*beam + 1));
        }
        const HostVec4 j1 = r.joint(1);
        r.run(vuduza_boss_state_14);
        EXPECT_EQ(r.get(vba::kTimerA), c.a_after);
        EXPECT_EQ(r.get(vba::kTimerB), c.b_after);
        EXPECT_EQ(r.m().state, c.state);
        EXPECT_FLOAT_EQ(r.get_f(vba::kBobBias), -3.0f);
        if (c.state == 12) {
            EXPECT_EQ(r.get(vba::kLastAttack), 14);
        }
        const std::vector<uint64_t> beams = r.spawned(kVuduzaBeamClass);
        // Still one beam in every case: a held beam is used again, and firing it doesn't spawn the
        // next one in the same tick.
        ASSERT_EQ(beams.size(), 1u);
        const uint64_t b = beams[0];
        const MobyRecord& bm = r.m(b);
        EXPECT_FLOAT_EQ(bm.position.x.to_host(), j1[0]);
        const Ps2Vec aim = r.vec(vba::kAimPoint);
        if (!c.beam) {
            EXPECT_EQ(r.get(vba::kBeamRef), static_cast<int32_t>(b + 1));
            EXPECT_EQ(static_cast<int32_t>(pvar_read_u32(r.t(), b, vuduza_beam_pvar::kFlight)), 85);
            EXPECT_EQ(aim.x.to_host(), 130.0f) << "no aim before the beam is held";
        } else if (c.a_after != 120) {
            EXPECT_EQ(r.get(vba::kBeamRef), static_cast<int32_t>(b + 1));
            EXPECT_EQ(bm.state, 0);
            EXPECT_EQ(static_cast<int32_t>(pvar_read_u32(r.t(), b, vuduza_beam_pvar::kHold)), 5);
            // The size grows with the charge: 49 left gives 1 - 49/90, about 0.46, and 9 left
            // gives 0.9. The aim follows the hero while more than 15 is left and is then fixed,
            // which gives him time to get out of its way.
            EXPECT_NEAR(pvar_read_word(r.t(), b, vuduza_beam_pvar::kSize).to_host(),
                        1.0f - static_cast<float>(c.a_after) / 90.0f, 1e-6f);
            const bool follows = c.a_after > 15;
            EXPECT_EQ(aim.x.to_host(), follows ? 140.0f : 130.0f);
            EXPECT_EQ(aim.y.to_host(), follows ? 130.0f : 60.0f);
        } else {
            EXPECT_EQ(r.get(vba::kBeamRef), 0);
            EXPECT_EQ(bm.state, 1);
            EXPECT_EQ(r.m().anim.target_sequence, 9);
            // A blend of no frames asks for 1 divided by 0. The expected value is made with the
            // same console arithmetic, since a host division would give infinity and not compare
            // equal.
            EXPECT_EQ(r.m().anim.step, formats::ps2_div(formats::ps2::kOne, formats::ps2_int_to_float(0)))
                << "no blend";
            EXPECT_EQ(r.m().anim.next_frame, 0) << "from its first frame";
            EXPECT_EQ(pvar_read_word(r.t(), b, vuduza_beam_pvar::kSize).to_host(), 1.0f);
            // 180 along the aim's bearing from joint 1, 2 above it.
            const Ps2Vec to = pvar_read_vec4(r.t(), b, vuduza_beam_pvar::kTarget);
            // Only the aim's bearing from the joint counts. The target lies 180 out along it at
            // the joint's height plus 2, however near the aim is, and the aim's own height of 20
            // plays no part.
            const float dx = 130.0f - j1[0], dy = 60.0f - j1[1], n = std::sqrt(dx * dx + dy * dy);
            EXPECT_NEAR(to.x.to_host(), j1[0] + dx / n * 180.0f, 1e-3f);
            EXPECT_NEAR(to.y.to_host(), j1[1] + dy / n * 180.0f, 1e-3f);
            EXPECT_FLOAT_EQ(to.z.to_host(), j1[2] + 2.0f);
            EXPECT_EQ(to.w.to_host(), 3.0f);
        }
    }
}

// Aimed straight down at joint 1 the beam has no bearing: fired at the
// joint itself, 2 above it.
TEST(VuduzaBossBeamSweep, ABeamAimedAtItsJointFiresStraightUp) {
    // The aim lies exactly over joint 1 in x and y, so its bearing has length 0 and can't be
    // divided by. The target falls back to the joint's own x and y. The aim's height of 5 must not
    // show in the result, its fourth part of 2 must.
    VbaFight r;
    r.m().state = 14;
    r.at_frame(9, 2);
    r.set(vba::kTimerA, 1);
    r.set(vba::kTimerB, 300);
    const HostVec4 j1 = r.joint(1);
    pvar_write_vec4(r.t(), kZideva2BossRow, vba::kAimPoint,
                    {Ps2Float::from_host(j1[0]), Ps2Float::from_host(j1[1]), Ps2Float::from_host(5),
                     Ps2Float::from_host(2)});
    ServicesContext ctx = r.context();
    const uint64_t beam = *vuduza_boss_spawn_beam(ctx, kZideva2BossRow, {}, 85);
    r.set(vba::kBeamRef, static_cast<int32_t>(beam + 1));
    r.run(vuduza_boss_state_14);
    const Ps2Vec to = pvar_read_vec4(r.t(), beam, vuduza_beam_pvar::kTarget);
    EXPECT_EQ(r.m(beam).state, 1);
    EXPECT_EQ(to.x.to_host(), j1[0]);
    EXPECT_EQ(to.y.to_host(), j1[1]);
    EXPECT_FLOAT_EQ(to.z.to_host(), j1[2] + 2.0f);
    EXPECT_EQ(to.w.to_host(), 2.0f);
}

// The body's yaw is the bearing from joint 19 to the aim, less the boss's heading, brought into
// the range from minus half a turn up to but not including half a turn. The last two cases put the
// aim behind the boss, on either side of the jump in atan2.
TEST(VuduzaBossBeamSweep, TheBodyTurnsAtTheAimPointFromItsJoint) {
    struct Case {
        float aim_x, aim_y, heading;
    };
    for (const Case& c : {Case{150, 100, 0.0f}, Case{110, 140, 0.5f}, Case{60, 99, -3.0f}, Case{60, 101, 3.0f}}) {
        VbaFight r;
        r.m().state = 14;
        r.m().rotation.z = Ps2Float::from_host(c.heading);
        r.at_frame(8, 2);
        r.set(vba::kTimerA, 0);
        r.set(vba::kTimerB, 100);
        pvar_write_vec4(r.t(), kZideva2BossRow, vba::kAimPoint,
                        {Ps2Float::from_host(c.aim_x), Ps2Float::from_host(c.aim_y), Ps2Float::from_host(20),
                         Ps2Float::from_host(1)});
        const HostVec4 j = r.joint(19);
        r.run(vuduza_boss_state_14);
        // Uses the heading as it stands after the state has run, so the yaw and the heading
        // together point at the aim.
        float e = std::atan2(c.aim_y - j[1], c.aim_x - j[0]) - r.m().rotation.z.to_host();
        if (e >= 3.1415927f) e -= 6.2831855f;
        if (e < -3.1415927f) e += 6.2831855f;
        EXPECT_NEAR(r.get_f(vba::kBodyYaw), e, 1e-5f) << c.aim_x << " " << c.aim_y;
        EXPECT_GE(r.get_f(vba::kBodyYaw), -3.1415927f);
        EXPECT_LT(r.get_f(vba::kBodyYaw), 3.1415927f);
        EXPECT_TRUE(r.spawned(kVuduzaBeamClass).empty()) << "no beam while the first timer is 0";
    }
}

// The lob barrage's shots: frames 1 and 16 of the animation each draw once;
// one draw in five aims at the target point itself unless the target is
// the hero, the others 1 to 10 about the aim.
TEST(VuduzaBossLobBarrage, FiresAtFramesOneAndSixteenAtPointsAboutTheTarget) {
    struct Case {
        const char* what;
        uint8_t frame;
        uint32_t kind;
        bool grinding;
    };
    // Kind 2 aims at the hero at (140, 130); kind 0 uses the stored target point at (100, 90). The
    // two lie far apart, so a lob aimed at the wrong one can't pass the distance checks.
    const Case cases[] = {
        {"frame 1 at the target point", 1, 0, false},
        {"frame 16 at the hero", 16, 2, false},
        {"frame 1 while the hero grinds", 1, 2, true},
        {"frame 5: nothing", 5, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int exact = 0, about = 0;
        for (uint32_t seed = 1; seed < 80; ++seed) {
            VbaFight r;
            r.m().state = 15;
            r.at_frame(10, c.frame);
            r.set(vba::kTimerB, 100);
            r.set(vba::kTargetKind, static_cast<int32_t>(c.kind));
            r.arena.hero_at(140, 130, 20);
            r.arena.level.hero.state_kind = c.grinding ? 15 : 0;
            pvar_write_vec4(r.t(), kZideva2BossRow, vba::kTargetPoint,
                            {Ps2Float::from_host(100), Ps2Float::from_host(90), Ps2Float::from_host(20),
                             Ps2Float::from_host(1)});
            ServicesContext ctx = r.context();
            ctx.seed = seed * 48271u;
            uint32_t model = ctx.seed;
            EXPECT_TRUE(vuduza_boss_state_15(ctx, kZideva2BossRow));
            const std::vector<uint64_t> lobs = r.spawned(kVuduzaLobClass);
            if (c.frame == 5) {
                EXPECT_EQ(ctx.seed, model) << "no draw off the shot frames";
                EXPECT_TRUE(lobs.empty());
                continue;
            }
            // The first step decides whether this shot is one of the one in five: a field
            // divisible by 5 goes to the target point itself. For the hero the step is still
            // taken, but the result doesn't matter.
            const uint32_t draw = rand_field15(rand_step(model));
            ASSERT_LE(lobs.size(), 1u);
            // A point drawn where no ground is near gives no lob. The hero stands 4 from the
            // ground's edge in x, so some of the points up to 10 about him fall off it.
            if (lobs.empty()) continue;
            const Ps2Vec q = pvar_read_vec4(r.t(), lobs[0], vuduza_lob_pvar::kTarget);
            EXPECT_EQ(pvar_read_u32(r.t(), lobs[0], vuduza_lob_pvar::kFlags), 2u);
            const float ax = c.kind == 2 ? 140.0f : 100.0f, ay = c.kind == 2 ? 130.0f : 90.0f;
            const float d = vba_flat(q.x.to_host(), q.y.to_host(), ax, ay);
            if (draw % 5u == 0 && c.kind != 2) {
                EXPECT_EQ(q.x.to_host(), 100.0f);
                EXPECT_EQ(q.y.to_host(), 90.0f);
                ++exact;
            } else if (c.grinding) {
                // Pulled to 29 from the arena's centre (100, 100) when drawn past it.
                EXPECT_LE(vba_flat(q.x.to_host(), q.y.to_host(), 100, 100), 29.0f + 1e-3f);
                ++about;
            } else {
                // The model goes on after the deciding step: angle first, then a distance from 1
                // to 10. If the state skipped the deciding step for the hero, these values would
                // no longer match.
                uint32_t m2 = rand_step(model);
                const float angle = ps2_rand_angle(m2).to_host();
                const float dd = ps2_rand_float(m2, Ps2Float::from_host(1.0f), Ps2Float::from_host(10.0f)).to_host();
                EXPECT_NEAR(q.x.to_host(), ax + dd * std::cos(angle), 1e-4f);
                EXPECT_NEAR(q.y.to_host(), ay + dd * std::sin(angle), 1e-4f);
                EXPECT_GE(d, 1.0f - 1e-4f);
                EXPECT_LE(d, 10.0f + 1e-4f);
                ++about;
            }
        }
        if (c.frame != 5) {
            // Guards the loop itself: enough seeds must have given a lob, and direct hits must
            // occur for the stored point and never for the hero.
            EXPECT_GT(about, 10);
            EXPECT_EQ(exact > 0, c.kind != 2);
        }
    }
}

TEST(VuduzaBossLobBarrage, TheHeroGrindingFarOffIsShotFromTheArenaEdge) {
    // The hero 50 past the arena's centre: every point 1..10 about him is
    // more than 29 out and is pulled back onto the ring at 29.
    int lobs_seen = 0;
    // Each lob must land on the ring and not merely inside it, since the hero's nearest possible
    // point is still 40 from the centre. The earlier case allows the inside as well.
    for (uint32_t seed = 1; seed < 40; ++seed) {
        VbaFight r;
        r.m().state = 15;
        r.at_frame(10, 1);
        r.set(vba::kTimerB, 100);
        r.set(vba::kTargetKind, 2);
        r.arena.hero_at(100, 150, 20);
        r.arena.level.hero.state_kind = 15;
        ServicesContext ctx = r.context();
        ctx.seed = seed * 69621u;
        vuduza_boss_state_15(ctx, kZideva2BossRow);
        for (const uint64_t lob : r.spawned(kVuduzaLobClass)) {
            const Ps2Vec q = pvar_read_vec4(r.t(), lob, vuduza_lob_pvar::kTarget);
            EXPECT_NEAR(vba_flat(q.x.to_host(), q.y.to_host(), 100, 100), 29.0f, 1e-3f);
            ++lobs_seen;
        }
    }
    EXPECT_GT(lobs_seen, 20);
}

// A lob needs ground less than 5 from the boss's height, above or below: with the ground at 20,
// the heights 24.9 and 15.5 shoot, 25.1 and 14.9 don't. The hero at (110, 110) keeps the points up
// to 10 about him over the ground, so height alone decides.
TEST(VuduzaBossLobBarrage, NoShotWhereTheGroundIsFarFromTheBoss) {
    struct Case {
        float base_z;
        bool shots;
    };
    for (const Case& c : {Case{24.9f, true}, Case{25.1f, false}, Case{15.5f, true}, Case{14.9f, false}}) {
        int n = 0;
        for (uint32_t seed = 1; seed < 30; ++seed) {
            VbaFight r;
            r.base(110, 100, c.base_z);
            r.m().state = 15;
            r.at_frame(10, 1);
            r.set(vba::kTimerB, 100);
            r.set(vba::kTargetKind, 2);
            r.arena.hero_at(110, 110, 20);
            ServicesContext ctx = r.context();
            ctx.seed = seed * 7u;
            vuduza_boss_state_15(ctx, kZideva2BossRow);
            n += static_cast<int>(r.spawned(kVuduzaLobClass).size());
        }
        EXPECT_EQ(n > 0, c.shots) << c.base_z;
    }
}

// Damage taken while grinding cuts the barrage short below stage 4, and only when it is more than
// 25: 25.5 ends it, 25 doesn't, and at stage 4 even 100 doesn't. A timer of 1 ends it in the same
// tick, and one already at 0 as well.
TEST(VuduzaBossLobBarrage, EndsWithItsTimerOrEarlyOnDamageWhileGrinding) {
    struct Case {
        int32_t b, stage;
        float damage;
        uint8_t state;
    };
    const Case cases[] = {
        {50, 3, 25.5f, 12}, {50, 0, 26.0f, 12}, {50, 3, 25.0f, 15}, {50, 4, 100.0f, 15},
        {1, 4, 0.0f, 12},   {0, 5, 0.0f, 12},   {2, 5, 0.0f, 15},
    };
    for (const Case& c : cases) {
        VbaFight r;
        r.m().state = 15;
        r.at_frame(10, 5);
        r.set(vba::kTimerB, c.b);
        r.set(vba::kStage, c.stage);
        r.set_f(vba::kDamageGrinding, c.damage);
        r.run(vuduza_boss_state_15);
        EXPECT_EQ(r.m().state, c.state) << c.b << " " << c.stage << " " << c.damage;
        EXPECT_EQ(r.get(vba::kLastAttack), c.state == 12 ? 15 : 0);
    }
}

// The orbs set down 4.3 to either side of the base point (its second row
// is +y): +4.3 when the first timer reaches 30, -4.3 at 0.
TEST(VuduzaBossOrbLaunch, SetsOrbsDownBesideItAtThirtyAndZero) {
    // In y, 0 stands for no orb and a negative value for the boss turned to face +y, where the
    // same +4.3 along its second row comes out as -4.3 in x. The timer goes to 60 only when the
    // orb at 0 was set down; without one it stays at 0.
    struct Case {
        const char* what;
        uint8_t sequence;
        int32_t a;
        float base_z;
        float y;  // 0: no orb
        int32_t a_after;
    };
    const Case cases[] = {
        {"the right side at 30", 12, 31, 20.5f, 104.3f, 30},
        {"the right side, the boss turned", 12, 31, 20.5f, -4.3f, 30},
        {"the left side at 0", 12, 1, 20.5f, 95.7f, 60},
        {"between", 12, 20, 20.5f, 0, 19},
        {"the ground too far below", 12, 1, 21.6f, 0, 0},
        {"the ground 1 below", 12, 1, 21.0f, 0, 0},
        {"the ground just under 1 below", 12, 1, 20.999f, 95.7f, 60},
        {"not yet in its animation", 11, 1, 20.5f, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VbaFight r;
        r.base(110, 100, c.base_z);
        // The arena is moved to the tested height too. The limit of 1 above the ground is tested
        // to a thousandth, so a hover pulling the boss toward another height would spoil the
        // result.
        r.arena_at(100, 100, c.base_z);
        const bool turned = c.y < 0;  // facing +y: its second row -x
        if (turned) {
            r.m().matrix[0] = Ps2Float::from_host(0.0f);
            r.m().matrix[1] = Ps2Float::from_host(1.0f);
            r.m().matrix[4] = Ps2Float::from_host(-1.0f);
            r.m().matrix[5] = Ps2Float::from_host(0.0f);
        }
        r.m().state = 17;
        r.at_frame(c.sequence, 4);
        r.set(vba::kTimerA, c.a);
        r.set(vba::kTimerB, 500);
        r.run(vuduza_boss_state_17);
        EXPECT_EQ(r.get(vba::kTimerA), c.a_after);
        EXPECT_EQ(r.loose_orbs(), c.y != 0 ? 1 : 0);
        if (c.y == 0) continue;
        const uint64_t orb = test::kZideva2FirstOrb;
        const MobyRecord& o = r.m(orb);
        const Ps2Vec b = r.vec(vba::kBasePos);  // where the hover left it
        EXPECT_NEAR(o.position.x.to_host() - b.x.to_host(), turned ? c.y : 0.0f, 1e-4f);
        // For the unturned boss the expected y is 100 plus or minus 4.3, so 104.3 becomes an
        // offset of 4.3 from the base point.
        EXPECT_NEAR(o.position.y.to_host() - b.y.to_host(), turned ? 0.0f : c.y - 100.0f, 1e-4f);
        EXPECT_FLOAT_EQ(o.position.z.to_host(), 20.0f) << "on the ground below";
        // Start and target are one point: no velocity from the launch.
        for (uint64_t k = 0; k < 3; ++k)
            EXPECT_EQ(pvar_read_word(r.t(), orb, vuduza_orb_launch::kVelocity + 4 * k).to_host(), 0.0f);
    }
}

// Eleven loose orbs send the first timer to 1000, a pause in which nothing is set down. While it
// is above 60 after its count, fewer than three loose orbs end the attack and clear the second
// timer. Exactly 60 does neither: 61 counts to 60 and the attack goes on with eleven or with two.
TEST(VuduzaBossOrbLaunch, ElevenLooseOrbsPauseItAndFewerThanThreeThenEndIt) {
    struct Case {
        const char* what;
        int loose;
        int32_t a, b;
        int32_t a_after, b_after;
        uint8_t state;
    };
    const Case cases[] = {
        {"eleven loose: paused", 11, 45, 500, 1000, 499, 17},
        {"ten loose: on", 10, 45, 500, 44, 499, 17},
        {"eleven loose, already paused", 11, 70, 500, 69, 499, 17},
        {"two loose in the pause: over", 2, 900, 500, 899, 0, 12},
        {"two loose outside the pause", 2, 50, 500, 49, 499, 17},
        {"three loose in the pause", 3, 900, 500, 899, 499, 17},
        {"two loose at the pause's edge", 2, 61, 500, 60, 499, 17},
        {"two loose just inside the pause", 2, 62, 500, 61, 0, 12},
        {"eleven loose at the pause's edge", 11, 61, 500, 60, 499, 17},
        {"the attack's time out", 5, 40, 1, 39, 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VbaFight r;
        r.base(110, 100, 40);  // no throw: the ground is far below
        for (int i = 0; i < c.loose; ++i) r.m(test::kZideva2FirstOrb + static_cast<uint64_t>(i)).state = 2;
        r.m().state = 17;
        r.at_frame(12, 4);
        r.set(vba::kTimerA, c.a);
        r.set(vba::kTimerB, c.b);
        r.run(vuduza_boss_state_17);
        EXPECT_EQ(r.get(vba::kTimerA), c.a_after);
        EXPECT_EQ(r.get(vba::kTimerB), c.b_after);
        EXPECT_EQ(r.m().state, c.state);
        if (c.state == 12) {
            EXPECT_EQ(r.get(vba::kLastAttack), 17);
            EXPECT_EQ(r.m().anim.target_sequence, 13);
            EXPECT_NEAR(r.m().anim.step.to_host(), 1.0f / 20.0f, 1e-6f) << "blended over 20 frames";
            EXPECT_EQ(r.m().anim.next_frame, 0) << "from its first frame";
        }
    }
}

// A group number past a signed byte names no group, even where its low
// byte would name the orbs' (3 + 256): in the pause, with eleven orbs
// loose, it counts none and the attack ends.
TEST(VuduzaBossOrbLaunch, AGroupPastASignedByteCountsNoOrbs) {
    // The whole number must be in range, not only its low byte. 3 + 256 has the low byte 3, and
    // -129 has 127, both of which name a filled group here, yet neither may count. A group that
    // counts leaves the attack running, since eleven loose orbs are not fewer than three.
    struct Case {
        int32_t group;
        uint8_t state;
    };
    for (const Case& c : {Case{test::kZideva2OrbGroup, 17}, Case{test::kZideva2OrbGroup + 256, 12}, Case{127, 17},
                          Case{128, 12}, Case{-1, 12}, Case{-129, 12}}) {
        VbaFight r;
        // Groups 127 and 128 hold the orbs as well.
        auto& groups = r.arena.level.game.groups.groups;
        // Makes groups 127 and 128 exist and hold the orbs, so that 127 passing and 128 failing
        // comes from the limit of the number and not from an empty group.
        if (groups.size() < 129) groups.resize(129);
        groups[127] = groups[static_cast<size_t>(test::kZideva2OrbGroup)];
        groups[128] = groups[static_cast<size_t>(test::kZideva2OrbGroup)];
        for (uint64_t i = 0; i + 1 < test::kZideva2OrbCount; ++i) r.m(test::kZideva2FirstOrb + i).state = 2;
        r.set(vba::kOrbGroup, c.group);
        r.m().state = 17;
        r.at_frame(12, 4);
        r.set(vba::kTimerA, 900);
        r.set(vba::kTimerB, 500);
        r.run(vuduza_boss_state_17);
        EXPECT_EQ(r.m().state, c.state) << c.group;
    }
}

// The first timer counts only in animation 12, and already on the tick that switches to it: 11
// with its cycle done gives 12 and 49. While the opening plays it stays at 50.
TEST(VuduzaBossOrbLaunch, ItsAnimationStartsAfterTheOpeningCycle) {
    struct Case {
        uint8_t sequence, flags, after;
    };
    for (const Case& c : {Case{11, 0, 11}, Case{11, 0x2, 12}, Case{12, 0x2, 12}, Case{13, 0x2, 12}}) {
        VbaFight r;
        r.m().state = 17;
        r.at_frame(c.sequence, 3, c.flags);
        r.set(vba::kTimerA, 50);
        r.set(vba::kTimerB, 500);
        r.run(vuduza_boss_state_17);
        EXPECT_EQ(r.m().anim.target_sequence, c.after) << int(c.sequence) << " " << int(c.flags);
        EXPECT_EQ(r.get(vba::kTimerA), c.after == 12 ? 49 : 50);
    }
}

// A chase already under way: the aura spawned and noted as row + 1, no wait left, both other
// timers long. The hero is about 22 from the arena's centre, so none of the ways out applies until
// a test sets one up.
struct VbaChaseRig : VbaFight {
    uint64_t aura = 0;
    VbaChaseRig() {
        m().state = 19;
        at_frame(1, 2);
        // The third stage's arena is cuboid 0 at (100, 100, 30); the intro
        // arena beside it another.
        set(vba::kStageCuboids + 8, 0);
        set(vba::kStageCuboids + 12, 3);
        ServicesContext ctx = context();
        aura = *vuduza_boss_spawn_aura(ctx, 5.8f, kZideva2BossRow, {});
        set(vba::kAuraRef, static_cast<int32_t>(aura + 1));
        set(vba::kTimerA, 0);
        set(vba::kTimerB, 300);
        set(vba::kTimerC, 300);
        arena.hero_at(120, 110, 20);
    }
};

// The wait counts down before the move, so a timer of 1 moves in this tick and 2 doesn't. The aura
// is kept alive by the boss even while it waits: its frames left grow by 2 and are held at 20, so
// 3 becomes 5, and both 19 and 30 become 20.
TEST(VuduzaBossChase, FollowsTheHeroOnceItsWaitEndsWithItsAuraAlong) {
    struct Case {
        int32_t a, aura_frames;
        bool moves;
        int32_t aura_after;
    };
    for (const Case& c : {Case{0, 3, true, 5}, Case{1, 19, true, 20}, Case{2, 30, false, 20}}) {
        VbaChaseRig r;
        r.set(vba::kTimerA, c.a);
        pvar_write_u32(r.t(), r.aura, vuduza_aura_pvar::kFramesLeft, static_cast<uint32_t>(c.aura_frames));
        // A wrong radius on purpose; the chase has to put back 5.8 on its tick.
        pvar_write_f32(r.t(), r.aura, vuduza_aura_pvar::kRadius, Ps2Float::from_host(1.0f));
        r.run(vuduza_boss_state_19);
        const Ps2Vec b = r.vec(vba::kBasePos);
        EXPECT_EQ(b.x.to_host() != 110.0f, c.moves) << c.a;
        EXPECT_EQ(r.m(r.aura).position, b);
        EXPECT_FLOAT_EQ(pvar_read_word(r.t(), r.aura, vuduza_aura_pvar::kRadius).to_host(), 5.8f);
        EXPECT_EQ(static_cast<int32_t>(pvar_read_u32(r.t(), r.aura, vuduza_aura_pvar::kFramesLeft)), c.aura_after);
        EXPECT_EQ(r.m().state, 19);
    }
}

// The sound is started again when the kept voice is no longer the boss's. Without a provider there
// is no way to ask, so a kept voice number counts as playing and only -1 starts one. Then the
// number stays -1, as no provider gives a voice.
TEST(VuduzaBossChase, KeepsItsLoopingSoundPlaying) {
    struct Case {
        const char* what;
        bool provider;
        int32_t voice;
        bool owned;
        size_t events;
    };
    const Case cases[] = {
        {"no provider, no voice", false, -1, false, 1},
        {"no provider, a voice kept", false, 7, false, 0},
        {"a voice of the boss playing", true, 4, true, 0},
        {"a voice of another moby", true, 4, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VbaChaseRig r;
        r.with_sound = c.provider;
        // Voice 4 belongs either to the boss or to the moby in row 9, playing the same sound. Only
        // the owner differs, so the chase has to compare that and not just whether the sound
        // plays.
        if (c.owned) r.sound.voices[4] = {true, static_cast<uint32_t>(kZideva2BossRow), 14};
        if (c.provider && !c.owned) r.sound.voices[4] = {true, 9, 14};
        r.set(vba::kLoopSound, c.voice);
        const size_t before = r.arena.level.game.moby_events.size();
        r.run(vuduza_boss_state_19);
        const auto& events = r.arena.level.game.moby_events;
        ASSERT_EQ(events.size() - before, c.events);
        if (c.events == 0) {
            EXPECT_EQ(r.get(vba::kLoopSound), c.voice);
            continue;
        }
        EXPECT_EQ(events.back().sound, 14);
        EXPECT_EQ(events.back().slot, kZideva2BossRow);
        EXPECT_EQ(r.get(vba::kLoopSound), c.provider ? 0 : -1) << "the provider's first free voice";
    }
}

// The second timer ends the chase, but while the hero grinds the third has to run out as well, and
// it counts only then. Being within 3 of the rail's end, limit included, ends it at once. Hero
// state 22 ends it closer than 12, with 12 itself outside.
TEST(VuduzaBossChase, LeavesOnItsTimersTheRailsEndACloseHeroOrAFarOne) {
    struct Case {
        const char* what;
        int32_t b, c;
        bool grinding, on_rail_end;
        uint32_t hero_state;
        float hero_x, hero_y;
        bool leaves;
        int32_t c_after;
    };
    // The boss at (110, 100); the third arena's centre (100, 100); the rail's
    // last point at (125, 110).
    const Case cases[] = {
        {"chasing", 300, 300, false, false, 0, 120, 110, false, 300},
        {"the chase's time out", 1, 300, false, false, 0, 120, 110, true, 300},
        {"time out while grinding: the rest runs", 1, 5, true, false, 0, 120, 110, false, 4},
        {"time out while grinding, the rest over", 1, 1, true, false, 0, 120, 110, true, 0},
        {"grinding near the rail's end", 300, 300, true, true, 0, 122.1f, 110, true, 300},
        {"grinding 3 from the rail's end", 300, 300, true, true, 0, 122, 110, true, 300},
        {"grinding 3.1 from the rail's end", 300, 300, true, true, 0, 121.9f, 110, false, 300},
        {"state 22 close", 300, 300, false, false, 22, 121.9f, 100, true, 300},
        {"state 22 at 12", 300, 300, false, false, 22, 122, 100, false, 300},
        {"the hero 35.7 from the arena", 300, 300, false, false, 0, 135.7f, 100, false, 300},
        {"the hero past 35.8", 300, 300, false, false, 0, 135.9f, 100, true, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VbaChaseRig r;
        r.set(vba::kTimerA, 50);  // no chase move this tick
        r.set(vba::kTimerB, c.b);
        r.set(vba::kTimerC, c.c);
        r.arena.hero_at(c.hero_x, c.hero_y, 20);
        HeroRecord& hero = r.arena.level.hero;
        hero.state = c.hero_state;
        hero.state_kind = c.grinding ? 15 : 0;
        if (c.on_rail_end) {
            // The level record is copied before the rails are replaced, as it is shared. The hero
            // rides path 1 and path 0 is empty, so the rail's end is found only by using the
            // hero's own path number.
            auto record = std::make_shared<SharedLevelRecord>(*r.arena.level.game.shared_level_record);
            auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
            formats::GrindPath rail;
            rail.points = {{Ps2Float::from_host(60), Ps2Float::from_host(60), Ps2Float::from_host(20), {}},
                           {Ps2Float::from_host(125), Ps2Float::from_host(110), Ps2Float::from_host(20), {}}};
            shapes->grind_paths = {formats::GrindPath{}, rail};
            record->shapes = shapes;
            r.arena.level.game.shared_level_record = record;
            hero.grind_path = 1;
        }
        r.with_sound = true;
        // The boss owns a playing voice at the start. On leaving it must be released exactly once,
        // with voice and owner, and the field set to -1 so that a later chase starts its sound
        // anew; staying must touch neither.
        r.sound.voices[6] = {true, static_cast<uint32_t>(kZideva2BossRow), 14};
        r.set(vba::kLoopSound, 6);
        r.run(vuduza_boss_state_19);
        EXPECT_EQ(r.m().state, c.leaves ? 12 : 19);
        EXPECT_EQ(r.get(vba::kTimerC), c.c_after);
        if (c.leaves) {
            EXPECT_EQ(r.get(vba::kLastAttack), 19);
            EXPECT_EQ(r.get(vba::kLoopSound), -1);
            EXPECT_EQ(r.sound.releases, (std::vector<std::pair<uint32_t, uint32_t>>{{6, kZideva2BossRow}}));
            EXPECT_EQ(r.m().anim.target_sequence, 0);
        } else {
            EXPECT_EQ(r.get(vba::kLoopSound), 6);
            EXPECT_TRUE(r.sound.releases.empty());
        }
    }
}

// The third arena at the origin: the hero exactly 35.8 from it is still near.
TEST(VuduzaBossChase, TheHeroExactlyAtTheArenasReachKeepsTheChase) {
    // With the arena at the origin the hero's distance is his y itself, without the rounding of a
    // subtraction, so the limit can be tested on the very value 35.8. It counts as near; 35.81
    // ends the chase.
    struct Case {
        float hero_y;
        uint8_t state;
    };
    for (const Case& c : {Case{35.8f, 19}, Case{35.81f, 12}}) {
        VbaChaseRig r;
        auto record = std::make_shared<SharedLevelRecord>(*r.arena.level.game.shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
        shapes->cuboids.push_back(test::cuboid_at(0, 0, 0));
        r.set(vba::kStageCuboids + 8, static_cast<int32_t>(shapes->cuboids.size() - 1));
        record->shapes = shapes;
        r.arena.level.game.shared_level_record = record;
        r.set(vba::kTimerA, 50);
        r.arena.hero_at(0, c.hero_y, 20);
        r.run(vuduza_boss_state_19);
        EXPECT_EQ(r.m().state, c.state) << c.hero_y;
    }
}

// With no provider there is nothing to release, yet the voice number still has to go back to -1,
// or the next chase would take the old one for a sound still playing.
TEST(VuduzaBossChase, LeavingWithoutAProviderOnlyForgetsTheVoice) {
    VbaChaseRig r;
    r.set(vba::kTimerB, 1);
    r.set(vba::kLoopSound, 3);
    r.run(vuduza_boss_state_19);
    EXPECT_EQ(r.m().state, 12);
    EXPECT_EQ(r.get(vba::kLoopSound), -1);
}

// The built steps run the hub and every attack state through the boss's
// own routine; states outside them answer true and change nothing.
TEST(VuduzaBossAttacks, TheBuiltStepsRunTheHubAndItsAttacks) {
    // Goes through the boss's full routine and not the state functions, so it tests that each
    // state number reaches its own step. The change of the first timer is the sign: 9 becomes 8
    // where the state counts it. State 21 has no step here and must leave it.
    struct Case {
        uint8_t state;
        int32_t timer_a, timer_a_after;
    };
    // Each with its first timer counting: 13 (sequence 3), 16, 17, 19 and 20;
    // 12 and 15 leave it alone, 14 with no beam spawns one, 18 has none.
    const Case cases[] = {{12, 9, 9}, {13, 9, 8}, {14, 9, 9}, {15, 9, 9}, {16, 9, 8},
                          {17, 9, 8}, {18, 9, 9}, {19, 9, 8}, {20, 9, 8}, {21, 9, 9}};
    for (const Case& c : cases) {
        VbaFight r;
        r.m().state = c.state;
        // The orb launch counts only in animation 12 and the ring volley's wait only in 3. Frame 5
        // fires neither a ring nor a lob, and with no flags up the hub stays waiting.
        r.at_frame(c.state == 17 ? 12 : 3, 5);
        r.set(vba::kTimerA, c.timer_a);
        r.set(vba::kTimerB, 100);
        r.set(vba::kTimerC, 100);
        ServicesContext ctx = r.context();
        ++r.arena.frame;
        vuduza_boss_update(ctx, kZideva2BossRow);
        EXPECT_EQ(r.get(vba::kTimerA), c.timer_a_after) << int(c.state);
        EXPECT_EQ(r.spawned(kVuduzaBeamClass).size(), c.state == 14 ? 1u : 0u) << int(c.state);
    }
}

// ---- Headless -----------------------------------------------------------------------

// The hub at stage 4 (seed 5) choosing and running attacks for 900 ticks through the
// boss's routine at half the frames (frame scale 0.5), the animation
// advanced after each tick; the hero circles the arena 12 to 40 from its
// centre and grinds from tick 500 to 560; the orbs and mines the boss sets
// loose stay where they land.
struct VbaHubRun {
    // A whole fight in one object: the rig, and the states passed through in order, a state noted
    // only when it differs from the last. The list is thus short enough to compare in full however
    // long each attack lasted.
    VbaFight fight;
    std::vector<uint8_t> states;
    VbaHubRun() {
        fight.set(vba::kStage, 4);
        fight.arena.level.game.frame_time_factor = Ps2Float::from_host(0.5f);
        fight.arena.level.seed = 5;
        fight.set(vba::kStageCuboids + 8, 0);
        fight.set(vba::kStageCuboids + 12, 0);
        fight.set(vba::kDiveCuboids, 2);
        fight.set(vba::kDiveCuboids + 4, 3);
        fight.set(vba::kDiveCuboids + 8, 1);
        // No voice yet. A 0 would be a valid voice number, and without a provider the chase would
        // take it as playing and never start its sound.
        fight.set(vba::kLoopSound, -1);
        fight.m().state = 12;
        fight.at_frame(0, 0);
        fight.arena.level.hero.state_kind = 0;
    }
    // Everything the tick depends on comes from t and the rig, so two runs give the same digests.
    // Over 900 ticks the hero goes round by 9 radians, nearly one and a half turns, and his
    // distance passes the limits of 32 and 35.8 on which the chase depends.
    void tick(uint64_t t) {
        const float a = 0.01f * static_cast<float>(t);
        const float reach = 26.0f + 14.0f * std::sin(0.02f * static_cast<float>(t));
        fight.arena.hero_at(100.0f + reach * std::cos(a), 100.0f + reach * std::sin(a), 20);
        fight.arena.level.hero.state_kind = t >= 500 && t < 560 ? 15 : 0;
        ServicesContext ctx = fight.context();
        ++fight.arena.frame;
        vuduza_boss_update(ctx, kZideva2BossRow);
        // The hub leaves state 12 only on a completed cycle and the animation starts with no flags
        // up, so it has to be stepped for the fight to go on. Stepping after the routine means the
        // boss sees a finished cycle on the following tick.
        if (const formats::MobyBindPose* cls = fight.arena.level.classes->class_data(1422))
            formats::anim_advance(fight.m().anim, *cls);
        if (states.empty() || states.back() != fight.m().state) states.push_back(fight.m().state);
    }
};

// Takes in the rows of every moby, not only the boss's, so a change in a mine, orb or beam shows
// too. Of the events and the log only the number is added, not the content. Adding a field or
// changing the order gives other digests, and the pinned values then have to be made anew.
void vba_hub_digest(Digest& d, const std::unique_ptr<VbaHubRun>& r) {
    const test::MobyRunLevel& l = r->fight.arena.level;
    for (const MobyRecord& m : l.table.records)
        d.add(m.class_id, m.state, m.position, m.rotation, m.flags, m.anim.current_sequence, m.anim.target_sequence,
              m.pvars);
    d.add(static_cast<uint64_t>(l.game.moby_events.size()), static_cast<uint64_t>(l.game.event_log.entries.size()));
    for (const auto& [k, v] : l.game.console_globals) d.add(k, v);
    d.add(l.seed);
}

const test::GoldenDigests kVbaHubGoldens[] = {
    {"VuduzaBossHub", 900, 0x13d15e8920056741,
     {0xe19655285c1dd109, 0x1456f39aac76a17a, 0x7509c72b26465698, 0x974b79edd8225d31, 0x77304c9c6bb7898d,
      0x15d745165857ee0d, 0xe6b335a35bd0dbea, 0x874afd5a4109bab2, 0xd8549114f8ba62d5, 0x2281a7d19ccc75ba,
      0x6091977f0cc133a6, 0x7bb787c459482fed, 0xc2d4b4a24f56f8e2, 0x321be7508635b315, 0x8b7f89c259046c82,
      0x4a893ac3176e0f13}},
};

// Two runs are compared with each other before the pinned values, which separates a run that
// doesn't repeat from one that repeats but has changed. More than 850 different digests show that
// the fight kept moving and the boss did not stand still through most of it.
TEST(VuduzaBossHubHeadless, TheHubRunsItsAttacksRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VbaHubRun>(); };
    const auto tick = [](std::unique_ptr<VbaHubRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vba_hub_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vba_hub_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kVbaHubGoldens, "VuduzaBossHub", digests));
    EXPECT_GT(test::distinct_digests(digests), 850u);
    // The run went from the hub to the mine throw, the chase, the ring volley
    // and the dive into the beam sweep, each back to the hub.
    auto r = build();
    for (uint64_t t = 0; t < 900; ++t) r->tick(t);
    // The dive appears as 18 and then 14, since state 18 hands over to the sweep without passing
    // the hub. The list ends in 14 because the sweep is still going on at the last tick.
    EXPECT_EQ(r->states, (std::vector<uint8_t>{12, 16, 12, 19, 12, 13, 12, 18, 14}));
}

}  // namespace
}  // namespace qz::game
