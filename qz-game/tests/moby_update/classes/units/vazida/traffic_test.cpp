// The sky traffic: the group's set-up (order draws, heights, speeds, the
// spacing and the ring of leaders), short blocks, a group of one, a car with
// no group; driving along the lane, the speed handed to a slower leader, the
// close catch-up, the jumps of a hidden car (the budget of re-spacings
// behind a leader in view, the hop ahead, the view test of the spot), the
// engine loop, the exhaust, and a headless run.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/particle_requests.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/traffic.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/path/path_sample.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_rows.hpp"
#include "qz-game/tests/support/vazida_level.hpp"

namespace qz::game {
namespace {

namespace vsk_p = vazida_traffic_pvar;
namespace vsk_h = creature_host;

constexpr uint8_t kVskGroup = 9;
// The class number's parity picks the effect: the odd class puffs exhaust and the even one keeps
// an engine loop, as the sound and exhaust tests below check.
constexpr uint16_t kVskOdd = 1667, kVskEven = 1668;

// Rig for driving single cars by hand. The distant viewer keeps exhaust from drawing random
// numbers, so a count of seed steps in the jump tests holds the jump's own draws and nothing else.
struct SkyTrafficRig : test::VazidaLevel {
    int32_t lane = -1;
    ParticleSystem particles;  // the puffs reach the recording neighbours
    SkyTrafficRig() {
        ctx.particles = &particles;
        lane = traffic_lane();
        ctx.seed = 0x1357u;
        ctx.view_position = vsk_h::point(1000, 1000, 1000, 1);  // too far for exhaust
    }
    float f32(uint64_t row, uint64_t at) { return vsk_h::pvar_f32(ctx.table, row, at); }
    void put(uint64_t row, uint64_t at, float v) { vsk_h::set_pvar_f32(ctx.table, row, at, v); }
    int32_t i32(uint64_t row, uint64_t at) { return static_cast<int32_t>(pvar_read_u32(ctx.table, row, at)); }
    // The frame goes up once per car ticked, not once per round of cars. A test that ticks cars 1
    // and 2 in turn therefore shows car 1 frames of one parity, which matters to anything that
    // works on alternate frames.
    void tick(uint64_t row) {
        ++ctx.frame;
        vazida_traffic_update(ctx, row);
    }
    // A driving car (state 1) at position u with speed e, target F, leader,
    // height 0 and the lane's end 40.
    void driving(uint64_t row, uint16_t class_id, float u, float e, float target, uint64_t leader, bool in_view) {
        traffic_car(row, class_id, lane);
        // State 1 is what set-up leaves behind, so a car placed this way skips the group spacing
        // and drives on its first tick, with no group needed.
        moby(row).state = 1;
        moby(row).always_active = in_view ? 1 : 0;
        put(row, vsk_p::kPosition, u);
        put(row, vsk_p::kSpeed, e);
        put(row, vsk_p::kTarget, target);
        put(row, vsk_p::kEnd, 40.0f);
        pvar_write_u32(ctx.table, row, vsk_p::kLeader, static_cast<uint32_t>(leader));
    }
};

// ---- Rows ------------------------------------------------------------------------------

TEST(VazidaTraffic, TheRowRunsTheTrafficEntry) {
    // Comparing the function's address ties the registry row to the same routine that the tests
    // below call directly.
    EXPECT_EQ(test::only_row_routine("U523"), &vazida_traffic_update);
}

// ---- Set-up ----------------------------------------------------------------------------

// The order as plainly written: for each of the first c - 1 turns a draw's
// 15-bit field mod (c - 1) picks a slot, taken ones passed over to the next;
// the last member last. Heights and speeds: two draws after each turn's.
struct VskPlan {
    // The lists are indexed by processing turn, not by row: heights[i] and speeds[i] belong to the
    // car order[i]. The seed is the one left after the last draw.
    std::vector<uint64_t> order;
    std::vector<float> heights, speeds;
    uint32_t seed = 0;
};

// Works out the expected set-up apart from the code under test. A group of c cars takes c - 1
// order draws and 2c value draws, 3c - 1 in all: 11 for four cars, 2 for one.
VskPlan vsk_plan(uint32_t seed, const std::vector<uint64_t>& members) {
    VskPlan p;
    const size_t c = members.size();
    std::vector<bool> used(c, false);
    for (size_t turn = 0; turn < c; ++turn) {
        size_t k = c - 1;
        // The last turn draws nothing and keeps slot c - 1. This also keeps a group of one away
        // from a modulo by zero.
        if (turn + 1 < c) {
            seed = rand_step(seed);
            // With four members a field of 10 gives 10 % 3 = slot 1; if that is taken, the search
            // goes on to slot 2, then back to 0. It ends because at most c - 2 of the c - 1 slots
            // are taken by then.
            k = rand_field15(seed) % (c - 1);
            while (used[k]) k = (k + 1) % (c - 1);
            used[k] = true;
        }
        p.order.push_back(members[k]);
        // The height must be drawn before the speed. Both calls advance the same seed, so swapping
        // them would change both values and the order picks of later turns.
        p.heights.push_back(ps2_rand_float(seed, vsk_h::w(4.25f), vsk_h::w(-4.25f)).to_host());
        p.speeds.push_back(ps2_rand_float(seed, vsk_h::w(5.0f), vsk_h::w(15.0f)).to_host());
    }
    p.seed = seed;
    return p;
}

// Ticking one member sets up the whole group. The list is deliberately out of row order, and the
// ticked car 1 is neither first nor last in it.
TEST(VazidaTraffic, AGroupOfFourIsSpacedAlongTheLaneInARing) {
    for (const uint32_t seed : {0x1357u, 0xBEEFu, 0x2u, 0x7FFF0000u}) {
        SkyTrafficRig rig;
        rig.ctx.seed = seed;
        const std::vector<uint64_t> members = {3, 1, 4, 2};
        for (const uint64_t r : members) rig.traffic_car(r, kVskOdd, rig.lane);
        rig.group(kVskGroup, {3, 1, 4, 2});
        const VskPlan plan = vsk_plan(seed, members);
        rig.tick(1);
        EXPECT_EQ(rig.ctx.seed, plan.seed) << "three order draws and eight more";
        EXPECT_EQ(test::lcg_steps(seed, rig.ctx.seed), 11);
        // Row 2 stands last in the list, so it is processed last whatever the seed; the first
        // three change places with the draws.
        EXPECT_EQ(plan.order.back(), 2u);
        // The lane's end 40 over four cars gives steps of 10, handed out from the far end down in
        // processing order.
        const float positions[] = {40, 30, 20, 10};
        for (size_t i = 0; i < 4; ++i) {
            const uint64_t r = plan.order[i];
            const MobyRecord& m = rig.moby(r);
            EXPECT_EQ(m.state, 1) << r;
            EXPECT_EQ(rig.f32(r, vsk_p::kEnd), 40.0f);
            EXPECT_EQ(rig.f32(r, vsk_p::kPosition), positions[i]) << "processing turn " << i;
            EXPECT_EQ(rig.f32(r, vsk_p::kHeight), plan.heights[i]);
            // The drawn speed is scaled by a sixtieth to get the move per tick: a draw of 12
            // becomes 0.2 of a lane segment. Speed and target start equal, so a fresh car has
            // nothing to ease toward.
            EXPECT_EQ(rig.f32(r, vsk_p::kTarget), plan.speeds[i] * 0.016666668f);
            EXPECT_EQ(rig.f32(r, vsk_p::kSpeed), plan.speeds[i] * 0.016666668f);
            // Each car follows the one processed just before it, which sits 10 further along. The
            // first, at 40, follows the last, at 10, which is also 10 ahead once the lane loops.
            EXPECT_EQ(rig.i32(r, vsk_p::kLeader), static_cast<int32_t>(i == 0 ? 2 : plan.order[i - 1])) << r;
            EXPECT_EQ(m.activation_distance, 255);
            EXPECT_EQ(m.kept_in_grid, 0);
            EXPECT_EQ(m.spawn_mark, 250);
            EXPECT_EQ(m.scale.to_host(), 1.5f);
        }
    }
}

// Groups that cannot be set up in the plain way: a ring of one, a member whose block is too small,
// and a lane index with no path behind it.
TEST(VazidaTraffic, SetUpEdgeCases) {
    struct Case {
        const char* what;
        std::vector<uint64_t> members;
        uint64_t short_row;  // a member with a 16-byte block (0: none)
        bool lane;
        int steps;
    };
    const Case cases[] = {
        {"one car", {1}, 0, true, 2},
        {"a short member", {1, 2, 3}, 2, true, 8},
        {"no lane", {1, 2}, 0, false, 5},
    };
    for (const Case& c : cases) {
        SkyTrafficRig rig;
        const uint32_t seed = rig.ctx.seed;
        for (const uint64_t r : c.members)
            rig.traffic_car(r, kVskOdd, c.lane ? rig.lane : 99, r == c.short_row ? 16 : 32);
        if (c.members.size() == 1) rig.group(kVskGroup, {1});
        if (c.members.size() == 2) rig.group(kVskGroup, {1, 2});
        if (c.members.size() == 3) rig.group(kVskGroup, {1, 2, 3});
        const VskPlan plan = vsk_plan(seed, c.members);
        rig.tick(1);
        EXPECT_EQ(test::lcg_steps(seed, rig.ctx.seed), c.steps) << c.what << ": the draws are made for a short member too";
        // The end is one less than the number of points: 40 for the 41-point lane, and -1 when
        // there is no lane. With two cars and no lane the positions come out as -1 and -0.5.
        const float end = c.lane ? 40.0f : -1.0f;
        // Counts down the shares of the lane still to be given out. The divisor stays the full
        // member count even when a short member is passed over.
        float m = static_cast<float>(c.members.size());
        // The first car processed follows the last one in the list, which closes the ring.
        uint64_t before = c.members.back();
        for (const uint64_t r : plan.order) {
            if (r == c.short_row) {
                EXPECT_EQ(rig.moby(r).state, 0) << c.what;
                EXPECT_EQ(rig.moby(r).scale.to_host(), 1.0f) << c.what;
                // A short member uses up neither a share nor a place in the ring. With three
                // members the other two land at 40 and 26.67, the share at 13.33 stays empty, and
                // the next car's leader is the one before the short member.
                continue;
            }
            EXPECT_EQ(rig.f32(r, vsk_p::kEnd), end) << c.what;
            EXPECT_EQ(rig.f32(r, vsk_p::kPosition), end / static_cast<float>(c.members.size()) * m) << c.what;
            EXPECT_EQ(rig.i32(r, vsk_p::kLeader), static_cast<int32_t>(before)) << c.what;
            before = r;
            m -= 1.0f;
        }
    }
}

TEST(VazidaTraffic, ACarOfOneFollowsItselfRoundTheLoop) {
    SkyTrafficRig rig;
    rig.traffic_car(1, kVskOdd, rig.lane);
    rig.group(kVskGroup, {1});
    rig.tick(1);
    ASSERT_EQ(rig.i32(1, vsk_p::kLeader), 1);
    rig.moby(1).always_active = 1;  // in view: no jumps
    // The move per tick lies between 0.083 and 0.25, so five ticks from the end at 40 leave the
    // car somewhere between 0.4 and 1.25.
    const float e = rig.f32(1, vsk_p::kSpeed);
    // The gap is -E plus the lane's end: never close, so the speed only eases.
    for (int i = 0; i < 5; ++i) rig.tick(1);
    // The tolerance covers the rounding of five additions and the wrap, which the single sum here
    // does not repeat.
    EXPECT_NEAR(rig.f32(1, vsk_p::kPosition), 40.0f + 5.0f * e - 40.0f, 1e-4f) << "past the end it wraps";
    EXPECT_EQ(rig.f32(1, vsk_p::kTarget), e);
}

// Two different refusals: a car outside a group is deleted, while one whose block is a byte short
// of the full 32 stays in the table untouched.
TEST(VazidaTraffic, ACarWithoutAGroupIsRemovedAndAShortBlockDoesNothing) {
    SkyTrafficRig rig;
    rig.traffic_car(1, kVskOdd, rig.lane);
    rig.tick(1);
    EXPECT_TRUE(rig.gone(1));
    // An even class is used on purpose. It would normally ask for its engine loop, so an unchanged
    // event count shows that the block's size is checked before the sound.
    rig.traffic_car(2, kVskEven, rig.lane, 31);
    const uint32_t seed = rig.ctx.seed;
    const size_t events = rig.game().moby_events.size();
    rig.tick(2);
    EXPECT_FALSE(rig.gone(2));
    EXPECT_EQ(rig.ctx.seed, seed);
    EXPECT_EQ(rig.game().moby_events.size(), events) << "not even the engine";
}

// ---- Driving ---------------------------------------------------------------------------

TEST(VazidaTraffic, ACarDrivesItsLaneAtItsHeight) {
    SkyTrafficRig rig;
    rig.driving(1, kVskOdd, 12.5f, 0.1f, 0.1f, 2, true);
    rig.driving(2, kVskOdd, 30.0f, 0.1f, 0.1f, 1, true);
    rig.put(1, vsk_p::kHeight, 2.5f);
    rig.tick(1);
    const PathPoints& lane = rig.game().path_table.at(rig.lane);
    // The pose is sampled at 12.5, the position at the start of the tick, and the position moves
    // to 12.6 afterwards. The drawn car thus trails its stored position by one move.
    const PathSample s = path_sample(lane, lane.size(), false, 12.5f, true);
    const MobyRecord& m = rig.moby(1);
    EXPECT_EQ(m.position.x.to_host(), s.position[0]);
    EXPECT_EQ(m.position.y.to_host(), s.position[1]);
    // The height is added to z after sampling, so x, y and the heading stay those of the lane
    // itself.
    EXPECT_EQ(m.position.z.to_host(), s.position[2] + 2.5f);
    EXPECT_EQ(m.rotation.z.to_host(), s.orientation[2]);
    EXPECT_FLOAT_EQ(rig.f32(1, vsk_p::kPosition), 12.6f);
    EXPECT_EQ(rig.f32(1, vsk_p::kHeight), 2.5f);
}

// Each case ticks the follower alone, yet checks the leader's speed and target too, because the
// follower's tick writes into its leader's block.
TEST(VazidaTraffic, SpeedsAndGaps) {
    struct Case {
        const char* what;
        float u, e, target;           // the follower
        float lu, le, ltarget;        // the leader
        float speed, new_target;      // the follower's after the tick
        float leader_speed, leader_target;
    };
    const Case cases[] = {
        // Far apart: the speed eases toward the target by 0.002777778.
        {"far, easing up", 10, 0.1f, 0.2f, 30, 0.1f, 0.1f, 0.1f + 0.002777778f, 0.2f, 0.1f, 0.1f},
        {"far, easing down", 10, 0.2f, 0.1f, 30, 0.1f, 0.1f, 0.2f - 0.002777778f, 0.1f, 0.1f, 0.1f},
        {"far, onto the target", 10, 0.1f, 0.101f, 30, 0.1f, 0.1f, 0.101f, 0.101f, 0.1f, 0.1f},
        // 2 segments apart, the faster follower swaps targets with its leader.
        {"swap", 10, 0.0f, 0.2f, 12, 0.1f, 0.1f, 0.002777778f, 0.1f, 0.1f, 0.2f},
        {"no swap when slower", 10, 0.0f, 0.05f, 12, 0.1f, 0.1f, 0.002777778f, 0.05f, 0.1f, 0.1f},
        // 3 apart: no swap.
        {"no swap from 3 on", 10, 0.0f, 0.2f, 13.0f, 0.1f, 0.1f, 0.002777778f, 0.2f, 0.1f, 0.1f},
        // Closer than 1.5: both ease a further 0.013888891 each.
        {"close", 10, 0.1f, 0.0f, 11.0f, 0.1f, 0.3f, 0.1f - 0.002777778f - 0.013888891f, 0.0f, 0.1f + 0.013888891f,
         0.3f},
        // The lane loops: the leader just past the end's start counts ahead.
        {"across the loop", 39.5f, 0.0f, 0.2f, 1.0f, 0.1f, 0.1f, 0.002777778f, 0.1f, 0.1f, 0.2f},
    };
    for (const Case& c : cases) {
        SkyTrafficRig rig;
        // Both cars are in view, so no jump disturbs the numbers. In the last case 1.0 - 39.5 =
        // -38.5, plus the end 40, gives a gap of 1.5: below 3, so the targets swap, but not below
        // 1.5, so no catch-up is added.
        rig.driving(1, kVskOdd, c.u, c.e, c.target, 2, true);
        rig.driving(2, kVskOdd, c.lu, c.le, c.ltarget, 1, true);
        rig.tick(1);
        // In the close case the follower goes from 0.1 down by 0.0028 and 0.0139 to 0.0833, while
        // the leader rises by 0.0139 to 0.1139. Its higher target of 0.3 rules out a swap.
        EXPECT_FLOAT_EQ(rig.f32(1, vsk_p::kSpeed), c.speed) << c.what;
        EXPECT_FLOAT_EQ(rig.f32(1, vsk_p::kTarget), c.new_target) << c.what;
        EXPECT_FLOAT_EQ(rig.f32(2, vsk_p::kSpeed), c.leader_speed) << c.what << ": stored at once";
        EXPECT_FLOAT_EQ(rig.f32(2, vsk_p::kTarget), c.leader_target) << c.what << ": stored at once";
        EXPECT_EQ(rig.f32(2, vsk_p::kPosition), c.lu) << c.what << ": the leader did not move";
    }
}

// The leader's block is read and written during the drive, so a row outside the table, or a block
// of 28 bytes, has to end the tick before the car moves.
TEST(VazidaTraffic, ALeaderTooShortOrMissingStopsTheDrive) {
    for (const uint64_t leader : {uint64_t{2}, uint64_t{999}}) {
        SkyTrafficRig rig;
        // The car is hidden, so it would otherwise try a jump and draw a height; the unchanged
        // seed shows that it stops before that too.
        rig.driving(1, kVskOdd, 10, 0.1f, 0.1f, leader, false);
        rig.traffic_car(2, kVskOdd, rig.lane, 28);
        const uint32_t seed = rig.ctx.seed;
        rig.tick(1);
        EXPECT_EQ(rig.f32(1, vsk_p::kPosition), 10.0f) << leader;
        EXPECT_EQ(rig.ctx.seed, seed) << leader;
    }
}

// ---- Jumps -----------------------------------------------------------------------------

TEST(VazidaTraffic, ACarInViewOrHeardNeverJumps) {
    struct Case {
        const char* what;
        uint16_t class_id;
        bool in_view;
        bool sound;
    };
    const Case cases[] = {
        {"in view", kVskOdd, true, false},
        {"heard", kVskEven, false, true},
    };
    for (const Case& c : cases) {
        SkyTrafficRig rig;
        test::RecordingSound sound;
        if (c.sound) rig.ctx.sound = &sound;
        rig.driving(1, c.class_id, 10, 0.1f, 0.1f, 2, c.in_view);
        rig.driving(2, kVskOdd, 30, 0.1f, 0.1f, 1, true);
        // A budget of 3 differs from the full 30, so the check in the loop proves that a car seen
        // or heard gets its budget refilled rather than merely left alone.
        pvar_write_u16(rig.ctx.table, 1, vsk_p::kBudget, 3);
        rig.tick(1);  // the engine starts: not heard yet, so this tick may jump
        rig.put(1, vsk_p::kPosition, 10.0f);
        for (int i = 0; i < 10; ++i) {
            // The speed is read before the tick because the car moves by the speed it had then;
            // easing changes the stored value for the next tick.
            const float u = rig.f32(1, vsk_p::kPosition), e = rig.f32(1, vsk_p::kSpeed);
            const uint32_t seed = rig.ctx.seed;
            rig.tick(1);
            EXPECT_FLOAT_EQ(rig.f32(1, vsk_p::kPosition), u + e) << c.what;
            EXPECT_EQ(pvar_read_u16(rig.ctx.table, 1, vsk_p::kBudget), 30) << c.what;
            EXPECT_EQ(rig.ctx.seed, seed) << c.what;
        }
    }
}

// The budget stops a hidden car from hanging behind a visible leader for good: after thirty
// re-spacings it starts hopping ahead instead.
TEST(VazidaTraffic, AHiddenCarReSpacesBehindALeaderInViewThirtyTimes) {
    SkyTrafficRig rig;
    rig.driving(1, kVskOdd, 10, 0.1f, 0.1f, 2, false);
    rig.driving(2, kVskOdd, 30, 0.1f, 0.1f, 1, true);
    pvar_write_u16(rig.ctx.table, 1, vsk_p::kBudget, 30);
    for (int i = 0; i < 32; ++i) {
        // Both positions are put back each time, so each pass starts from the same gap of 20 and
        // passes differ through the budget, the speed and the seed.
        rig.put(1, vsk_p::kPosition, 10.0f);
        rig.put(2, vsk_p::kPosition, 30.0f);
        const uint32_t seed = rig.ctx.seed;
        const float e = rig.f32(1, vsk_p::kSpeed);
        rig.tick(1);
        const float u = rig.f32(1, vsk_p::kPosition);
        // A re-spacing puts the car 3 to 6 behind the leader at 30, that is above 24 and up to 27,
        // wherever the car was before.
        if (i < 30) {
            EXPECT_GT(u, 30.0f - 6.0f) << i;
            EXPECT_LE(u, 30.0f - 3.0f) << i;
            // The first pass leaves 29 and the thirtieth leaves 0. Nothing refills it here, since
            // the car is neither in view nor heard.
            EXPECT_EQ(pvar_read_u16(rig.ctx.table, 1, vsk_p::kBudget), 29 - i);
            EXPECT_EQ(test::lcg_steps(seed, rig.ctx.seed), 3) << "height, back-off, speed";
        } else {
            // With the budget spent, the car makes its normal move and then hops 1.6666667
            // further. No back-off is drawn, hence two seed steps instead of three.
            EXPECT_FLOAT_EQ(u, 10.0f + e + 1.6666667f) << i;
            EXPECT_EQ(test::lcg_steps(seed, rig.ctx.seed), 2) << "height, speed";
        }
        EXPECT_GE(rig.f32(1, vsk_p::kHeight), -4.25f);
        EXPECT_LE(rig.f32(1, vsk_p::kHeight), 4.25f);
        const float v = rig.f32(1, vsk_p::kTarget);
        // A jump draws a new target from the same 5 to 15 range as set-up, scaled to 0.083 to 0.25
        // per tick.
        EXPECT_GE(v, 5.0f * 0.016666668f);
        EXPECT_LT(v, 15.0f * 0.016666668f);
    }
}

TEST(VazidaTraffic, TheJumpsSpotWrapsAndIsTakenOnlyOutOfView) {
    struct Case {
        const char* what;
        float u, leader_u;
        bool leader_in_view;
        int view;  // 0 none, 1 looking at the spot, 2 looking away
        // A negative value marks the re-spacing case, whose spot depends on a draw and is checked
        // as a range.
        float spot;
        // One step is a height drawn for a spot then refused, two a completed hop, three a
        // completed re-spacing with its back-off.
        int steps;
    };
    // The lane's point 11.7 lies near (120 + 50 cos 105.3 deg, ...) = (107, 168).
    const Case cases[] = {
        {"hop ahead, no view data", 10, 30, false, 0, 10.1f + 1.6666667f, 2},
        {"hop past the end", 39.0f, 10, false, 0, 39.0f + 0.1f + 1.6666667f - 40.0f, 2},
        {"back-off below 0 wraps", 30.0f, 1.0f, true, 0, -1.0f, 3},
        {"spot in view: not taken", 10, 30, false, 1, 10.1f, 1},
        {"spot out of view: taken", 10, 30, false, 2, 10.1f + 1.6666667f, 2},
    };
    // The viewer stands 68 units from the spot at (107, 168) and looks along +y straight at it;
    // the second record keeps the place and turns the other way, so direction alone separates the
    // two cases.
    const ViewRecord toward =
        view_frustum_record({107, 100, 40}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, 1.0f, 0.75f);
    const ViewRecord away = view_frustum_record({107, 100, 40}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, 1.0f, 0.75f);
    for (const Case& c : cases) {
        SkyTrafficRig rig;
        if (c.view == 1) rig.ctx.view = &toward;
        if (c.view == 2) rig.ctx.view = &away;
        rig.driving(1, kVskOdd, c.u, 0.1f, 0.1f, 2, false);
        rig.driving(2, kVskOdd, c.leader_u, 0.1f, 0.1f, 1, c.leader_in_view);
        pvar_write_u16(rig.ctx.table, 1, vsk_p::kBudget, 30);
        // A height of 1.0 that no draw produced lets the refused case show that the newly drawn
        // height was thrown away, not stored.
        rig.put(1, vsk_p::kHeight, 1.0f);
        const uint32_t seed = rig.ctx.seed;
        rig.tick(1);
        EXPECT_EQ(test::lcg_steps(seed, rig.ctx.seed), c.steps) << c.what;
        const float u = rig.f32(1, vsk_p::kPosition);
        if (c.spot < 0.0f) {
            // 1.0 - (3..6) is negative: plus the end, 35..38.
            EXPECT_GT(u, 35.0f) << c.what;
            EXPECT_LE(u, 38.0f) << c.what;
            continue;
        }
        // Hopping from 39.0 gives 39.0 + 0.1 + 1.6667 = 40.7667, which wraps to 0.7667. A refused
        // hop still leaves the normal move, 10.1.
        EXPECT_NEAR(u, c.spot, 1e-5f) << c.what;
        if (c.steps == 1) {
            EXPECT_EQ(rig.f32(1, vsk_p::kHeight), 1.0f) << c.what << ": the height kept";
            EXPECT_EQ(rig.f32(1, vsk_p::kTarget), 0.1f) << c.what << ": the speed kept";
        }
    }
}

// The new height must be drawn before the spot is tested. Testing with the car's old height of 0
// would give both cases the same answer.
TEST(VazidaTraffic, TheSpotsViewTestTakesTheNewHeight) {
    // A view from the lane's point 11.77 (the hop's spot) looking straight
    // up: a spot raised by the new height lies ahead in view, one lowered by
    // more than its radius of 2 lies behind the viewer.
    for (const bool raised : {true, false}) {
        // Looks for a seed whose first draw, the height, is beyond 2.5 on the wanted side. The
        // draw reaches 4.25 either way, so the search soon finds one.
        uint32_t seed = 1;
        for (;; ++seed) {
            // The draw advances the seed it is given, so it works on a copy and leaves the
            // candidate itself for the rig.
            uint32_t s = seed;
            const float l = ps2_rand_float(s, vsk_h::w(4.25f), vsk_h::w(-4.25f)).to_host();
            if (raised ? l > 2.5f : l < -2.5f) break;
        }
        SkyTrafficRig rig;
        const PathPoints& lane = rig.game().path_table.at(rig.lane);
        const PathSample spot = path_sample(lane, lane.size(), false, 10.1f + 1.6666667f, false);
        const ViewRecord up = view_frustum_record({spot.position[0], spot.position[1], 40}, {0, 0, 1}, {1, 0, 0},
                                                  {0, 1, 0}, 1.0f, 0.75f);
        rig.ctx.view = &up;
        rig.ctx.seed = seed;
        rig.driving(1, kVskOdd, 10, 0.1f, 0.1f, 2, false);
        rig.driving(2, kVskOdd, 30, 0.1f, 0.1f, 1, false);
        rig.tick(1);
        // The raised spot is in view and refused after the height draw, one step. The lowered one
        // is accepted and draws a speed as well, two steps.
        EXPECT_EQ(test::lcg_steps(seed, rig.ctx.seed), raised ? 1u : 2u) << raised;
        EXPECT_NEAR(rig.f32(1, vsk_p::kPosition), raised ? 10.1f : 10.1f + 1.6666667f, 1e-5f) << raised;
    }
}

// The view test has a far limit. A spot straight ahead of the viewer still counts as hidden once
// it lies more than 250 units away, so cars may jump in the distance.
TEST(VazidaTraffic, ASpotBeyond250UnitsCountsAsOutOfView) {
    struct Case {
        float back;  // the viewer's distance behind the spot, looking at it
        bool taken;
    };
    const Case cases[] = {{200.0f, false}, {300.0f, true}};
    for (const Case& c : cases) {
        SkyTrafficRig rig;
        const PathPoints& lane = rig.game().path_table.at(rig.lane);
        const PathSample spot = path_sample(lane, lane.size(), false, 10.1f + 1.6666667f, false);
        // The viewer looks right at the spot in both cases, so distance is what decides. The new
        // height shifts the spot by at most 4.25, little against 200 units.
        const ViewRecord view = view_frustum_record({spot.position[0], spot.position[1] - c.back, 40}, {0, 1, 0},
                                                    {-1, 0, 0}, {0, 0, 1}, 1.0f, 0.75f);
        rig.ctx.view = &view;
        rig.driving(1, kVskOdd, 10, 0.1f, 0.1f, 2, false);
        rig.driving(2, kVskOdd, 30, 0.1f, 0.1f, 1, false);
        const uint32_t seed = rig.ctx.seed;
        rig.tick(1);
        EXPECT_EQ(test::lcg_steps(seed, rig.ctx.seed), c.taken ? 2u : 1u) << c.back;
        EXPECT_NEAR(rig.f32(1, vsk_p::kPosition), c.taken ? 10.1f + 1.6666667f : 10.1f, 1e-5f) << c.back;
    }
}

// ---- Sound and exhaust -----------------------------------------------------------------

TEST(VazidaTraffic, EvenClassesKeepAnEngineLoop) {
    SkyTrafficRig rig;
    test::RecordingSound sound;
    rig.ctx.sound = &sound;
    rig.driving(1, kVskEven, 10, 0.1f, 0.1f, 2, true);
    rig.driving(2, kVskOdd, 30, 0.1f, 0.1f, 1, true);
    // 0xFFFF is -1 in the signed 16-bit handle and means that no loop is playing. Both cars start
    // from it, so the odd car's silence comes from its class and not from a leftover handle.
    pvar_write_u16(rig.ctx.table, 1, vsk_p::kVoice, 0xFFFF);
    pvar_write_u16(rig.ctx.table, 2, vsk_p::kVoice, 0xFFFF);
    for (int i = 0; i < 5; ++i) {
        rig.tick(1);
        rig.tick(2);
    }
    size_t mine = 0, odd = 0;
    for (const MobyEvent& e : rig.game().moby_events) {
        if (e.slot == 1 && e.kind == 4 && e.sound == 0 && e.class_id == kVskEven) ++mine;
        // Counts events of whatever kind from the odd car, which makes the check for zero stricter
        // than the one for the even car.
        if (e.slot == 2) ++odd;
    }
    EXPECT_EQ(mine, 1u) << "once, then it plays on";
    EXPECT_EQ(odd, 0u);
    EXPECT_GE(static_cast<int16_t>(pvar_read_u16(rig.ctx.table, 1, vsk_p::kVoice)), 0);
    // Without a provider the handle stays -1 and the loop is asked every tick.
    SkyTrafficRig bare;
    bare.ctx.sound = nullptr;
    bare.driving(1, kVskEven, 10, 0.1f, 0.1f, 2, true);
    bare.driving(2, kVskOdd, 30, 0.1f, 0.1f, 1, true);
    pvar_write_u16(bare.ctx.table, 1, vsk_p::kVoice, 0xFFFF);
    for (int i = 0; i < 3; ++i) bare.tick(1);
    EXPECT_EQ(bare.game().moby_events.size(), 3u);
}

// A puff needs an odd class, a car in view, a viewer closer than 75 and the right frame. Each
// failing case breaks one of the first three; the alternate frames show in 3 puffs from 6 ticks.
TEST(VazidaTraffic, OddClassesPuffExhaustNearTheViewerEveryOtherTick) {
    struct Case {
        const char* what;
        uint16_t class_id;
        bool in_view;
        float view_distance;  // from the car, along y
        size_t puffs;         // of 6 ticks
    };
    const Case cases[] = {
        {"near", kVskOdd, true, 20.0f, 3},
        {"at 75", kVskOdd, true, 75.0f, 0},
        {"just within 75", kVskOdd, true, 74.9f, 3},
        {"unseen", kVskOdd, false, 20.0f, 0},
        {"even class", kVskEven, true, 20.0f, 0},
    };
    for (const Case& c : cases) {
        SkyTrafficRig rig;
        // Standing still at the lane's point 10, (120, 170, 40).
        rig.driving(1, c.class_id, 10, 0.0f, 0.0f, 2, c.in_view);
        rig.driving(2, kVskOdd, 30, 0.0f, 0.0f, 1, true);
        // The car's record gets its place on the lane during a tick, so one tick has to pass
        // before the viewer can be set at a distance from it. The puffs of that tick are then
        // cleared.
        rig.tick(1);
        rig.creature.type22.clear();
        size_t steps_with_puff = 0;
        for (int i = 0; i < 6; ++i) {
            const MobyRecord& m = rig.moby(1);
            // Set again on each pass because the unseen car jumps along the lane. The limit itself
            // is outside: 75.0 gives no puff and 74.9 does.
            rig.ctx.view_position = vsk_h::point(m.position.x.to_host(), m.position.y.to_host() + c.view_distance,
                                                 m.position.z.to_host(), 1);
            const uint32_t seed = rig.ctx.seed;
            const size_t before = rig.creature.type22.size();
            rig.tick(1);
            if (rig.creature.type22.size() > before) {
                // Row and frame must differ in their lowest bit, so row 1 puffs on even frames and
                // a neighbouring row on odd ones, which spreads the work over two ticks.
                EXPECT_EQ(((1u ^ rig.ctx.frame) & 1u), 1u) << c.what;
                EXPECT_EQ(test::lcg_steps(seed, rig.ctx.seed), 2) << "two angles";
                ++steps_with_puff;
            }
        }
        EXPECT_EQ(rig.creature.type22.size(), c.puffs) << c.what;
        EXPECT_EQ(steps_with_puff, c.puffs) << c.what;
    }
}

TEST(VazidaTraffic, ThePuffStartsHalfAUnitBehindWithTheCarsDrift) {
    SkyTrafficRig rig;
    rig.driving(1, kVskOdd, 10, 0.5f, 0.5f, 2, true);
    rig.driving(2, kVskOdd, 30, 0.1f, 0.1f, 1, true);
    rig.tick(1);
    rig.ctx.frame = 1;  // row 1 xor the frame 2 of the next tick: odd
    rig.ctx.view_position = rig.moby(1).position;
    rig.creature.type22.clear();
    // The drift comes from the car's move within the tick, so the place before it is kept. Half a
    // segment of this circle is about 3.9 units, which gives a drift near 0.4 * 3.9 = 1.6.
    const Ps2Vec before = rig.moby(1).position;
    const uint32_t seed = rig.ctx.seed;
    rig.tick(1);
    ASSERT_EQ(rig.creature.type22.size(), 1u);
    const Type22Request& p = rig.creature.type22[0];
    const MobyRecord& m = rig.moby(1);
    // The forward axis: the heading's (cos z, sin z) with no pitch on a flat lane.
    const float z = m.rotation.z.to_host();
    const float ax = std::cos(z), ay = std::sin(z);
    const auto word = [&p](size_t k) { return Ps2Float::from_bits(p.words[k]).to_host(); };
    EXPECT_NEAR(word(0), m.position.x.to_host() - 0.5f * ax, 1e-4f);
    EXPECT_NEAR(word(1), m.position.y.to_host() - 0.5f * ay, 1e-4f);
    EXPECT_NEAR(word(2), m.position.z.to_host(), 1e-4f);
    uint32_t s = seed;
    // The first draw is the angle round the z axis and the second the tilt. The declarators run
    // left to right, so alpha gets the first draw; swapping them would swap the angles.
    const float alpha = ps2_rand_angle(s).to_host(), beta = ps2_rand_angle(s).to_host();
    const float dx = m.position.x.to_host() - before.x.to_host(), dy = m.position.y.to_host() - before.y.to_host();
    const float drift = 0.4f * std::sqrt(dx * dx + dy * dy);
    // The velocity is the car's drift along its forward axis plus a kick of a sixtieth of a unit
    // in the random direction (cos a cos b, sin a cos b, sin b).
    EXPECT_NEAR(word(4), ax * drift + std::cos(alpha) * 0.016666668f * std::cos(beta), 1e-5f);
    EXPECT_NEAR(word(5), ay * drift + std::sin(alpha) * 0.016666668f * std::cos(beta), 1e-5f);
    EXPECT_NEAR(word(6), std::sin(beta) * 0.016666668f, 1e-5f);
    EXPECT_EQ(p.words[8], 0x4899CF00u);
    EXPECT_EQ(p.words[9], 0x60D0D080u);
    EXPECT_EQ(p.words[10], 0x00801000u);
    EXPECT_EQ(p.words[11], 35u);
}

// On the flat lane the forward axis has no z part, so an error in pitch would go unnoticed there.
// This lane climbs to bring it out.
TEST(VazidaTraffic, OnAClimbingLaneThePuffStartsBelowAndBehind) {
    SkyTrafficRig rig;
    std::vector<Ps2Vec> climb;
    // Each step goes 4 along x and 3 up, a segment of length 5, so the z part of the unit forward
    // axis is 3 / 5 = 0.6.
    for (int i = 0; i < 6; ++i) climb.push_back(vsk_h::point(100.0f + 4.0f * i, 100, 40.0f + 3.0f * i, 1));
    const int32_t lane = rig.add_path(climb);
    rig.driving(1, kVskOdd, 1.5f, 0.25f, 0.25f, 2, true);
    rig.driving(2, kVskOdd, 4.5f, 0.0f, 0.0f, 1, true);
    // The rig's helper has put the car on the circle with the end 40. Both values must be replaced
    // together: this lane has 6 points and so the end 5.
    pvar_write_u32(rig.ctx.table, 1, vsk_p::kLane, static_cast<uint32_t>(lane));
    rig.put(1, vsk_p::kEnd, 5.0f);
    rig.tick(1);
    rig.ctx.frame = 1;
    rig.ctx.view_position = rig.moby(1).position;
    rig.creature.type22.clear();
    const Ps2Vec before = rig.moby(1).position;
    const uint32_t seed = rig.ctx.seed;
    rig.tick(1);
    ASSERT_EQ(rig.creature.type22.size(), 1u);
    const Type22Request& p = rig.creature.type22[0];
    const MobyRecord& m = rig.moby(1);
    // The forward axis of the car's angles, pitched up the 3-in-5 slope.
    const Ps2Mat4 r = matrix_from_euler_ps2({m.rotation.x, m.rotation.y, m.rotation.z});
    const float ax = r[0].x.to_host(), ay = r[0].y.to_host(), az = r[0].z.to_host();
    EXPECT_NEAR(std::fabs(az), 0.6f, 1e-3f);
    // The start offset uses the axis scaled to unit length, so the puff begins exactly half a unit
    // away, while the velocity below uses the axis as the matrix gives it.
    const float len = std::sqrt(ax * ax + ay * ay + az * az);
    const auto word = [&p](size_t k) { return Ps2Float::from_bits(p.words[k]).to_host(); };
    EXPECT_NEAR(word(0), m.position.x.to_host() - 0.5f * ax / len, 1e-4f);
    EXPECT_NEAR(word(2), m.position.z.to_host() - 0.5f * az / len, 1e-4f);
    EXPECT_EQ(p.words[3], m.position.w.bits) << "the car's own fourth lane";
    EXPECT_EQ(m.position.w.to_host(), 1.0f);
    uint32_t s = seed;
    (void)ps2_rand_angle(s);
    // The tilt is the second draw, so the first one has to be taken and dropped to keep in step
    // with the seed.
    const float beta = ps2_rand_angle(s).to_host();
    // The lane keeps y at 100, so x and z alone make up the move. Measuring it from positions
    // keeps the expected value right even if the speed has eased meanwhile.
    const float dx = m.position.x.to_host() - before.x.to_host(), dz = m.position.z.to_host() - before.z.to_host();
    const float drift = 0.4f * std::sqrt(dx * dx + dz * dz);
    EXPECT_NEAR(word(6), az * drift + std::sin(beta) * 0.016666668f, 1e-5f);
    EXPECT_NEAR(word(7), r[0].w.to_host() * drift, 1e-6f);
}

// ---- Headless --------------------------------------------------------------------------

// A group of four on the lane (two odd, two even classes), 1,200 ticks, a
// sound provider and a view from the circle's middle looking along +x:
// cars pass in and out of view (the in-view byte follows the view test of
// each car), the hidden ones jump and re-space.
struct VskRun {
    // The context points at the sound and the view that live beside the rig, so a run has to stay
    // at one address; the tests hold it by unique_ptr or as a local.
    SkyTrafficRig rig;
    test::RecordingSound sound;
    ViewRecord view = view_frustum_record({120, 120, 40}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f, 0.75f);
    VskRun() {
        rig.ctx.sound = &sound;
        rig.ctx.view = &view;
        rig.ctx.view_position = vsk_h::point(120, 120, 40, 1);
        const uint16_t classes[] = {1667, 1668, 1669, 1670};
        for (uint64_t r = 1; r <= 4; ++r) rig.traffic_car(r, classes[r - 1], rig.lane);
        rig.group(kVskGroup, {1, 2, 3, 4});
    }
    void tick(uint64_t) {
        for (uint64_t r = 1; r <= 4; ++r) {
            MobyRecord& m = rig.moby(r);
            // The in-view bytes of all four cars are settled before one of them is updated, from
            // the positions of the previous tick. The far limit of 250 and the radius of 2 match
            // those of the jump's own view test.
            m.always_active =
                sphere_outside_view(view, vsk_h::w(250.0f), {m.position.x, m.position.y, m.position.z, vsk_h::w(2.0f)})
                    ? 0
                    : 1;
        }
        // One frame for the whole round, unlike the rig's own tick, so the four rows see the same
        // frame and puff by row parity.
        ++rig.ctx.frame;
        for (uint64_t r = 1; r <= 4; ++r) vazida_traffic_update(rig.ctx, r);
    }
};

// Hashes what a tick can change in the cars, with the seed, which catches an extra or lost draw
// even when no car shows it yet. Events and puffs go in as counts, not by content.
void vsk_digest(Digest& d, const std::unique_ptr<VskRun>& r) {
    for (uint64_t s = 1; s <= 4; ++s) {
        const MobyRecord& m = r->rig.ctx.table[s];
        d.add(m.state, m.position, m.rotation, m.scale, m.always_active, m.pvars);
    }
    d.add(r->rig.ctx.seed, static_cast<uint64_t>(r->rig.game().moby_events.size()),
          static_cast<uint64_t>(r->rig.creature.type22.size()));
}

// Pinned values for the 1,200-tick run. A change to draw order, float arithmetic or the digested
// fields moves them, so a mismatch means that the traffic's behaviour or the digest has changed.
const test::GoldenDigests kVskGoldens[] = {
    {"VazidaTraffic", 1200, 0x113a1df11f7cebb6,
     {0x6386a05babbf51d9, 0x33b98d7bb0f2cfa8, 0xcf19202329a96ebe, 0x5c1414ab2147b8d3, 0xa42360ea4898421f,
      0xb3ea6c4fff16faf7, 0x601ecb8f82ddc6e9, 0x2537622dfd9ea068, 0x7b418a3ff7fa64d7, 0xc48883b4a43de8fc,
      0xabe66be3947771fa, 0x51e5d708e3a9b279, 0x9b32de9cf4da8854, 0x4e0bea40e3c62953, 0x4997c1eb7797739d,
      0x00bc25a5bec4c681, 0xf8e30d8f850dceee, 0xdc2f60cb6587be40, 0xc6a834b1b0f35777, 0x2b7045665a73e5d0,
      0xcd7f3cec95d0d3a1}},
};

TEST(VazidaTrafficHeadless, FourCarsRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VskRun>(); };
    const auto tick = [](std::unique_ptr<VskRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vsk_digest, 1200);
    // A second run built afresh must agree with the first, which rules out state carried over
    // between runs before the pinned values are compared.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vsk_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kVskGoldens, "VazidaTraffic", digests));
    // Guards against a run that repeats perfectly because the cars stand still: over 1,100 of the
    // digests must differ from one another.
    EXPECT_GT(test::distinct_digests(digests), 1100u);
    VskRun run;
    size_t jumps = 0;
    // Indexed by row, 1 to 4; entry 0 is unused.
    std::array<float, 5> last{};
    for (uint64_t t = 0; t < 1200; ++t) {
        run.tick(t);
        for (uint64_t s = 1; s <= 4; ++s) {
            const float u = run.rig.f32(s, vsk_p::kPosition);
            // A drawn speed moves a car by at most 0.25 per tick, and a plain wrap shows as a
            // change of nearly 40, so a change between 0.5 and 39 is a jump. Hopping from 39 to
            // 0.77 is 38.23 and still counts. The first two ticks are left out while the group
            // settles.
            if (t > 1 && std::fabs(u - last[s]) > 0.5f && std::fabs(u - last[s]) < 39.0f) ++jumps;
            last[s] = u;
            EXPECT_GE(u, 0.0f);
            // 40 itself is allowed, since set-up puts the first car processed exactly on the
            // lane's end.
            EXPECT_LE(u, 40.0f);
        }
    }
    EXPECT_GT(jumps, 0u) << "hidden cars jumped";
    EXPECT_GT(run.rig.creature.type22.size(), 0u) << "the odd cars puffed";
}

}  // namespace
}  // namespace qz::game
