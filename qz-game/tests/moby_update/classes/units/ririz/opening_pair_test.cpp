// Level 6's opening pair: its first tick (the companion, the base point and
// axis, the three ways out of start-up), the trigger cuboid (inclusive box,
// missing cuboid) and the group it opens, the straight opening to 2.0 and
// 2.75 along the axis, the zero axis that never arrives, the twisting
// opening's phases and their draws, and a headless run of a pair in each
// mode beside a waiting group member, pinned.
#include "qz-game/src/moby_update/classes/units/ririz/opening_pair.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace opp = opening_pair_pvar;
namespace ops = opening_pair_state;

// Level 6 with pairs in slots 1..3 at (10 s, 0, 0), their third matrix row
// (0, 0.6, 0.8) (the axis, length 1) or as given; cuboid 1 round (0, 50, 0)
// and cuboid 2 round (40, 50, 0), each of half-size 2; the hero far off.
struct PairLevel {
    test::MobyRunLevel level;
    // Goes up by one for each update call, not for each pass over the level, so PairRun, which
    // updates four slots per tick, moves it on by four.
    uint64_t frame = 1;
    // dynamic is the room left for spawned mobys. The tests that pass 0 get a pair whose companion
    // index reads -1 after its first tick.
    explicit PairLevel(uint64_t dynamic = 40) : level(test::MobyRunLevel::plain(4, dynamic)) {
        level.game.current_level = 6;
        hero({500.0f, 500.0f, 0.0f});
        auto record = std::make_shared<SharedLevelRecord>();
        auto shapes = std::make_shared<formats::LevelShapes>();
        // A pair's trigger is an index into this list, so 0 to 2 name a cuboid, a negative value
        // means no trigger, and the 7 used in the trigger test has no entry. Cuboid 0 sits at z =
        // -100, away from where the tests put the hero.
        shapes->cuboids = {test::cuboid_at(0, 0, -100), test::cuboid_at(0, 50, 0), test::cuboid_at(40, 50, 0)};
        record->shapes = shapes;
        level.game.shared_level_record = record;
        // Eight empty groups. A test that wants one fills it with slot numbers; group 255 lies
        // outside this list and serves as "no group".
        level.game.groups.groups.assign(8, std::nullopt);
    }
    // Writes the record by hand in state 0, so the next tick on this slot is its first. Nothing is
    // spawned here: the block is zeroed, so until that tick the companion index reads as slot 0,
    // not as none, and companion() should not be asked before it.
    void add(uint64_t s, int32_t trigger, int32_t mode, uint8_t group = 255, std::array<float, 3> axis = {0, 0.6f, 0.8f}) {
        MobyRecord& r = m(s);
        r.class_id = kOpeningPairClass;
        r.state = 0;
        r.group = group;
        r.flags = 0x0404;
        r.render_word = 0x5678;
        r.colour = {1, 2, 3, 4};
        r.position = {f(10.0f * static_cast<float>(s)), f(0.0f), f(0.0f), f(1.0f)};
        // Three different angles, so a copy that mixes up components shows. The 0.2 in y is also
        // the starting angle that the twisting test compares both parts with.
        r.rotation = {f(0.1f), f(0.2f), f(0.3f), f(0.0f)};
        r.matrix = {};
        r.matrix[8] = f(axis[0]);
        r.matrix[9] = f(axis[1]);
        r.matrix[10] = f(axis[2]);
        // The axis carries a w of its own, which ends up in the position: 1 + 0.25 = 1.25 once the
        // pair stands open.
        r.matrix[11] = f(0.25f);
        r.pvars.assign(opp::kBlock, 0);
        // Negative values are stored as their unsigned bit pattern and come back through i32 with
        // their sign, so -1 and -5 survive the round trip.
        pvar_write_u32(level.table, s, opp::kTrigger, static_cast<uint32_t>(trigger));
        pvar_write_u32(level.table, s, opp::kMode, static_cast<uint32_t>(mode));
    }
    void hero(std::array<float, 3> at) { level.hero.position = {f(at[0]), f(at[1]), f(at[2]), f(1.0f)}; }
    MobyRecord& m(uint64_t s) { return level.table.records[s]; }
    int32_t i32(uint64_t s, uint64_t at) { return static_cast<int32_t>(pvar_read_u32(level.table, s, at)); }
    // Gives nothing for a negative index or one past the table, so a caller that gets a value can
    // index the records with it.
    std::optional<uint64_t> companion(uint64_t s) {
        const int32_t c = i32(s, opp::kCompanion);
        if (c < 0 || static_cast<uint64_t>(c) >= level.table.size()) return std::nullopt;
        return static_cast<uint64_t>(c);
    }
    // Updates this slot alone. Another slot that changes during the call was therefore changed by
    // this slot's update, which the group case relies on.
    void tick(uint64_t s) {
        ServicesContext ctx = level.context(frame++);
        opening_pair_update(ctx, s);
    }
    // Reads the two distances without advancing the frame, so a test can measure between ticks.
    // With no companion the flag is false and slot 0 is only a filler argument; the second
    // distance is then expected to be 0.
    std::pair<float, float> distances(uint64_t s) {
        ServicesContext ctx = level.context(frame);
        const std::optional<uint64_t> c = companion(s);
        return opening_pair_distances(ctx, s, c.has_value(), c.value_or(0));
    }
};

float pair_x(const Ps2Vec& v) { return v.x.to_host(); }
float pair_y(const Ps2Vec& v) { return v.y.to_host(); }
float pair_z(const Ps2Vec& v) { return v.z.to_host(); }

TEST(OpeningPair, TheRowRunsThePair) {
    EXPECT_EQ(test::only_row_routine("U222 1054"), &opening_pair_update);
}

TEST(OpeningPair, TheFirstTickSpawnsTheCompanionAndLeavesStartUp) {
    struct Case {
        const char* what;
        int32_t trigger, mode;
        uint8_t state;
        bool placed_open;
    };
    // The trigger is looked at before the mode: any index from 0 up arms the pair, whatever the
    // mode. Only with a negative trigger does the mode decide, where 2 waits and 0 or 1 stand open
    // straight away.
    const Case cases[] = {
        {"a trigger arms it", 1, 0, ops::kArmed, false},
        {"cuboid 0 is a trigger", 0, 0, ops::kArmed, false},
        {"a trigger arms the twisting one too", 1, 1, ops::kArmed, false},
        {"no trigger, mode 2: waits for the group", -1, 2, ops::kWaiting, false},
        {"no trigger, mode 0: open at once", -1, 0, ops::kOpen, true},
        {"no trigger, mode 1: open at once", -5, 1, ops::kOpen, true},
    };
    for (const Case& c : cases) {
        PairLevel r;
        r.add(1, c.trigger, c.mode);
        r.tick(1);
        EXPECT_EQ(r.m(1).state, c.state) << c.what;
        const std::optional<uint64_t> k = r.companion(1);
        ASSERT_TRUE(k.has_value()) << c.what;
        const MobyRecord& comp = r.m(*k);
        EXPECT_EQ(comp.class_id, kOpeningPairCompanionClass) << c.what;
        EXPECT_EQ(comp.spawn_mark, 64) << c.what;
        EXPECT_EQ(comp.always_active, 1) << c.what;
        EXPECT_EQ(comp.render_word, 0x5678u) << c.what;
        EXPECT_EQ(comp.colour, (std::array<uint8_t, 4>{1, 2, 3, 4})) << c.what;
        // Flags and rotation are compared with the pair's record as the tick left it, whereas the
        // render word and colour above are compared with the values add wrote.
        EXPECT_EQ(comp.flags, r.m(1).flags) << c.what;
        EXPECT_EQ(comp.rotation, r.m(1).rotation) << c.what;
        EXPECT_EQ(pvar_read_vec4(r.level.table, 1, opp::kRotation), r.m(1).rotation) << c.what;
        const Ps2Vec base = pvar_read_vec4(r.level.table, 1, opp::kBase);
        EXPECT_EQ(pair_x(base), 10.0f) << c.what;
        EXPECT_EQ(pair_y(pvar_read_vec4(r.level.table, 1, opp::kAxis)), 0.6f) << c.what;
        if (c.placed_open) {
            // Position is base + axis * distance / length. The pair stands at 2.0, so y = 1.2 and
            // z = 1.6; the companion stands at 2.75 on the other side, so y = -1.65 and z = -2.2.
            // The comparisons are exact, so the multiplication has to come before the division
            // here too.
            EXPECT_EQ(pair_y(r.m(1).position), 0.6f * 2.0f / 1.0f) << c.what;
            EXPECT_EQ(pair_z(r.m(1).position), 0.8f * 2.0f / 1.0f) << c.what;
            EXPECT_EQ(pair_y(comp.position), -(0.6f * 2.75f / 1.0f)) << c.what;
            EXPECT_EQ(pair_z(comp.position), -(0.8f * 2.75f / 1.0f)) << c.what;
            // The axis w is added as it is for both parts, neither scaled by the distance nor
            // negated for the companion; scaling by 2.0 would give 1.5.
            EXPECT_EQ(r.m(1).position.w.to_host(), 1.25f) << c.what << ": base w plus axis w";
            EXPECT_EQ(comp.position.w.to_host(), 1.25f) << c.what;
            const Ps2Vec before = r.m(1).position;
            for (int i = 0; i < 20; ++i) r.tick(1);
            EXPECT_EQ(r.m(1).position, before) << c.what << ": open, it never moves again";
        } else {
            EXPECT_EQ(r.m(1).position, comp.position) << c.what << ": both at the base";
        }
    }
}

TEST(OpeningPair, WithoutACompanionThePairStillOpens) {
    PairLevel r(0);
    r.add(1, -1, 0);
    r.tick(1);
    EXPECT_EQ(r.i32(1, opp::kCompanion), -1);
    EXPECT_EQ(r.m(1).state, ops::kOpen);
    EXPECT_EQ(pair_y(r.m(1).position), 1.2f);
    PairLevel unit(0);
    unit.add(1, -1, 0, 255, {0.0f, 0.0f, 1.0f});
    unit.tick(1);
    EXPECT_EQ(pair_z(unit.m(1).position), 2.0f) << "an axis of length 1";
    PairLevel s(0);
    s.add(1, 1, 0);
    s.tick(1);
    s.hero({0.0f, 50.0f, 0.0f});
    s.tick(1);
    ASSERT_EQ(s.m(1).state, ops::kStraight);
    // 400 ticks are ample, as the test of the full straight opening allows fewer than 200. The
    // state ends only when both distances have arrived, so the pair reaching 2.0 alone does not
    // open it.
    for (int i = 0; i < 400 && s.m(1).state == ops::kStraight; ++i) s.tick(1);
    EXPECT_EQ(s.m(1).state, ops::kStraight) << "b stays 0 and never reaches 2.75";
    EXPECT_EQ(s.distances(1).second, 0.0f);
    EXPECT_NEAR(s.distances(1).first, 2.0f, 1e-5f);
}

// A companion row past the table counts as none, as -1 does.
TEST(OpeningPair, ACompanionRowPastTheTableIsNone) {
    for (const int32_t row : {-1, 100000}) {
        PairLevel r;
        r.add(1, 1, 0);
        r.tick(1);
        // The index is replaced after the first tick has spawned a companion and before the hero
        // steps in, so the opening itself has to cope with an unusable row.
        pvar_write_u32(r.level.table, 1, opp::kCompanion, static_cast<uint32_t>(row));
        r.hero({0.0f, 50.0f, 0.0f});
        const size_t events = r.level.game.moby_events.size();
        r.tick(1);
        EXPECT_EQ(r.m(1).state, ops::kStraight) << row;
        EXPECT_EQ(r.level.game.moby_events.size(), events) << row << ": no companion sound";
        // One more tick with the straight state already set, which gives the pair's own distance
        // time to grow while the companion's stays 0.
        r.tick(1);
        EXPECT_EQ(r.distances(1).second, 0.0f) << row;
        EXPECT_GT(r.distances(1).first, 0.0f) << row;
    }
}

TEST(OpeningPair, TheHeroInTheTriggerCuboidOpensIt) {
    struct Case {
        const char* what;
        int32_t trigger, mode;
        uint8_t group;
        std::array<float, 3> hero;
        uint8_t state;
        bool sound;
    };
    // Cuboid 1 spans x -2 to 2, y 48 to 52 and z -2 to 2. The first hero misses it by 0.01 in x;
    // the second stands on a corner, touching three faces at once, and counts as inside. Trigger 7
    // finds no cuboid, so the pair stays armed even with the hero where cuboid 1 is.
    const Case cases[] = {
        {"outside", 1, 0, 255, {2.01f, 50.0f, 0.0f}, ops::kArmed, false},
        {"on the box's edge (inclusive)", 1, 0, 255, {2.0f, 48.0f, -2.0f}, ops::kStraight, true},
        {"inside, twisting", 1, 1, 255, {0.0f, 50.0f, 0.0f}, ops::kTwisting, true},
        {"inside, grouped: the group opens", 1, 0, 3, {0.0f, 50.0f, 0.0f}, ops::kStraight, true},
        {"a missing cuboid", 7, 0, 255, {0.0f, 50.0f, 0.0f}, ops::kArmed, false},
    };
    for (const Case& c : cases) {
        PairLevel r;
        r.add(1, c.trigger, c.mode, c.group);
        r.add(2, -1, 2, c.group);
        // The check is needed because group 255 has no entry to write to. The member list names
        // both slots, the triggering one included.
        if (c.group != 255) r.level.game.groups.groups[c.group] = std::vector<uint16_t>{1, 2};
        r.tick(1);
        // Slot 2 has to be waiting before the hero arrives. It is not updated again afterwards, so
        // its move to the straight state can only come from slot 1's update.
        r.tick(2);
        ASSERT_EQ(r.m(2).state, ops::kWaiting);
        r.hero(c.hero);
        const size_t events = r.level.game.moby_events.size();
        r.tick(1);
        EXPECT_EQ(r.m(1).state, c.state) << c.what;
        EXPECT_EQ(r.m(2).state, c.group != 255 ? ops::kStraight : ops::kWaiting) << c.what;
        EXPECT_EQ(r.level.game.moby_events.size() > events, c.sound) << c.what;
        if (c.sound) {
            EXPECT_EQ(r.level.game.moby_events.back().slot, *r.companion(1)) << c.what << ": the companion's sound";
        }
        if (c.state == ops::kTwisting) {
            // The timer is loaded on entry with the 20 ticks that the phase test counts for phase
            // 0.
            EXPECT_EQ(r.i32(1, opp::kPhaseTimer), 20) << c.what;
        }
    }
}

// The approach rule of the distances, written out plainly: brake while the
// speed points away or the stopping distance overshoots (harder when it
// overshoots by the speed and more), else speed up toward the braking curve
// capped at the top speed; land on the target when the step reaches it.
float pair_model_toward(float v, float goal, float step) {
    if (v < goal) return std::min(v + step, goal);
    return std::max(v - step, goal);
}
// value and speed are read and overwritten, so one call is one tick of one part.
void pair_model_seek(float target, float accel, float braking, float top, float& value, float& speed) {
    const float d = target - value;
    float v = speed;
    // A distance of exactly 0 brakes as well, so a part that is on its target but still has speed
    // moves past it by whatever braking leaves; at rest nothing changes.
    if (d == 0.0f || (v > 0.0f && d < 0.0f) || (v < 0.0f && d > 0.0f)) {
        v = pair_model_toward(v, 0.0f, braking);
        value = value + v;
        speed = v;
        return;
    }
    // Distance needed to stop from v at full braking, v * v / (2 * braking). From the top speed of
    // 0.0833 with braking 0.00556 that is 0.625.
    const float stop = v * v / braking * 0.5f;
    if (stop > std::fabs(d)) {
        // At top speed with 0.6 to go, the 0.625 needed is too long but below 0.0833 + 0.6, so
        // braking is normal. With 0.5 to go it exceeds 0.583, and braking is 1.1 times as strong.
        v = pair_model_toward(v, 0.0f, stop >= std::fabs(v) + std::fabs(d) ? 1.1f * braking : braking);
    } else {
        // The highest speed that can still stop within d. At d = 0.25 it is about 0.0527; beyond d
        // = 0.625 the top speed caps it. The goal takes the sign of d, so the approach works from
        // either side.
        const float goal = std::min(std::sqrt(std::fabs(2.0f * braking * d)), top);
        v = pair_model_toward(v, d > 0.0f ? goal : -goal, accel);
    }
    // Landing sets the place exactly but keeps the speed, so the next call enters the braking
    // branch above with d = 0.
    value = std::fabs(d) <= std::fabs(v) ? target : value + v;
    speed = v;
}

// The straight opening against the model: every tick both speeds and both
// places follow from the distances the tick began with; a reaches 2.0, b
// 2.75, and then the pair is open.
TEST(OpeningPair, TheStraightOpeningFollowsTheModelOntoTheAxis) {
    PairLevel r;
    r.add(1, 1, 0, 255, {0.0f, 3.0f, 4.0f});  // length 5
    r.tick(1);
    r.hero({0.0f, 50.0f, 0.0f});
    r.tick(1);
    ASSERT_EQ(r.m(1).state, ops::kStraight);
    const uint64_t c = *r.companion(1);
    int ticks = 0;
    while (r.m(1).state == ops::kStraight && ticks < 1000) {
        // The model starts afresh from the measured distances and stored speeds on every tick, so
        // rounding differences do not build up and a failure names the tick where it arose. They
        // must be read before the tick, which overwrites them.
        auto [a, b] = r.distances(1);
        float va = pvar_read_word(r.level.table, 1, opp::kSpeedA).to_host();
        float vb = pvar_read_word(r.level.table, 1, opp::kSpeedB).to_host();
        pair_model_seek(2.0f, 0.0027777781f, 0.0055555562f, 0.083333336f, a, va);
        pair_model_seek(2.75f, 0.0027777781f, 0.0055555562f, 0.083333336f, b, vb);
        r.tick(1);
        ++ticks;
        ASSERT_EQ(pvar_read_word(r.level.table, 1, opp::kSpeedA).to_host(), va) << ticks;
        ASSERT_EQ(pvar_read_word(r.level.table, 1, opp::kSpeedB).to_host(), vb) << ticks;
        // The axis is not of unit length, so this shows the division by 5: at a = 2.0 the pair is
        // at y = 1.2, z = 1.6, as far along as a unit axis would take it.
        ASSERT_EQ(pair_y(r.m(1).position), 0.0f + 3.0f * a / 5.0f) << ticks;
        ASSERT_EQ(pair_z(r.m(1).position), 0.0f + 4.0f * a / 5.0f) << ticks;
        ASSERT_EQ(pair_y(r.m(c).position), 0.0f + 3.0f * -b / 5.0f) << ticks;
        ASSERT_EQ(pair_z(r.m(c).position), 0.0f + 4.0f * -b / 5.0f) << ticks;
        ASSERT_EQ(pair_x(r.m(c).position), 10.0f);
        // Uses the distances after the model's step, so the pair must open on the very tick in
        // which both are within 0.01, not one later.
        const bool arrived = std::fabs(a - 2.0f) < 0.01f && std::fabs(b - 2.75f) < 0.01f;
        EXPECT_EQ(r.m(1).state, arrived ? ops::kOpen : ops::kStraight) << ticks;
    }
    EXPECT_EQ(r.m(1).state, ops::kOpen);
    // Even at top speed, 2.75 takes 33 ticks, and speeding up and braking add to that.
    EXPECT_GT(ticks, 20) << "it takes its time";
    EXPECT_LT(ticks, 200);
}

TEST(OpeningPair, AZeroAxisNeverEndsTheStraightOpening) {
    PairLevel r;
    r.add(1, 1, 0, 255, {0.0f, 0.0f, 0.0f});
    // The axis w is cleared too, because it is added to the position and the whole vector is
    // compared with the base below.
    r.m(1).matrix[11] = f(0.0f);
    r.tick(1);
    // Taken while the pair is armed, when both parts still stand at the base.
    const Ps2Vec base = r.m(1).position;
    r.hero({0.0f, 50.0f, 0.0f});
    for (int i = 0; i < 1000; ++i) r.tick(1);
    EXPECT_EQ(r.m(1).state, ops::kStraight);
    EXPECT_EQ(r.m(1).position, base);
    EXPECT_EQ(r.m(*r.companion(1)).position, base);
}

// The twisting opening: the slow first phase of 30 frames (signal byte 0,
// no draws), then phases 2 and 1 in turn with one draw on every tick; the
// parts turn in opposite directions in phase 2 and the pair opens at a phase
// change with both distances within 0.01 of 1.5.
TEST(OpeningPair, TheTwistingOpeningRunsItsPhases) {
    PairLevel r;
    r.add(1, 1, 1);
    r.tick(1);
    r.hero({0.0f, 50.0f, 0.0f});
    r.tick(1);
    ASSERT_EQ(r.m(1).state, ops::kTwisting);
    const uint64_t c = *r.companion(1);
    std::vector<uint8_t> phases;
    int slow_ticks = 0;
    bool turned_apart = false;
    for (int i = 0; i < 3000 && r.m(1).state == ops::kTwisting; ++i) {
        // Read before the tick, which may change it: the draw belongs to the phase the tick began
        // in.
        const uint8_t phase = r.m(1).scene_state;
        const uint32_t before = r.level.seed;
        r.tick(1);
        const int draws = test::steps_between(before, r.level.seed);
        EXPECT_EQ(draws, phase == 1 || phase == 2 ? 1 : 0) << "tick " << i << " phase " << int{phase};
        if (phase == 0) ++slow_ticks;
        if ((phase == 1 || phase == 2) && r.m(1).scene_state != phase && r.m(1).state == ops::kTwisting) {
            // The length of the next phase is this tick's draw.
            uint32_t s = before;
            // Replays the draw from the seed as it was before the tick. Leaving phase 2 uses 10
            // and 30 for the coming phase 1; leaving phase 1 uses 5 and 15 for the coming phase 2.
            const float drawn = phase == 2 ? ps2_rand_float(s, f(10.0f), f(30.0f)).to_host()
                                           : ps2_rand_float(s, f(5.0f), f(15.0f)).to_host();
            // The timer holds whole ticks, so the fraction is cut off: a draw of 17.9 gives 17.
            EXPECT_EQ(r.i32(1, opp::kPhaseTimer), static_cast<int32_t>(drawn)) << "tick " << i;
        }
        // Keeps only changes of phase, as seen after each tick, so neighbouring entries always
        // differ.
        if (phases.empty() || phases.back() != r.m(1).scene_state) phases.push_back(r.m(1).scene_state);
        // Both parts start at y = 0.2, so one above and the other below means they turned opposite
        // ways. One such tick is enough to set the flag for good.
        if (phase == 2 && r.m(1).rotation.y.to_host() > 0.2f && r.m(c).rotation.y.to_host() < 0.2f)
            turned_apart = true;
        if (r.m(1).state == ops::kTwisting) {
            const int32_t timer = r.i32(1, opp::kPhaseTimer);
            EXPECT_GE(timer, 0);
            EXPECT_LE(timer, 30);
        }
    }
    EXPECT_EQ(slow_ticks, 20) << "the first phase lasts the start timer";
    ASSERT_GE(phases.size(), 2u);
    EXPECT_EQ(phases[0], 0);
    EXPECT_EQ(phases[1], 1);
    for (size_t k = 2; k < phases.size(); ++k) EXPECT_EQ(phases[k], phases[k - 1] == 1 ? 2 : 1) << k;
    EXPECT_EQ(r.m(1).state, ops::kOpen);
    const auto [a, b] = r.distances(1);
    // Here both parts share the target 1.5, unlike the straight opening's 2.0 and 2.75.
    EXPECT_NEAR(a, 1.5f, 0.01f);
    EXPECT_NEAR(b, 1.5f, 0.01f);
    EXPECT_TRUE(turned_apart) << "phase 2 turns the moby toward +20 and the companion toward -20";
}

TEST(OpeningPair, AShortBlockDoesNothing) {
    PairLevel r;
    r.add(1, -1, 0);
    // One byte short of the full block. With trigger -1 and mode 0 a full block would spawn a
    // companion and open at once, so an unchanged table shows that the update stops before doing
    // any of it.
    r.m(1).pvars.resize(opp::kBlock - 1);
    const MobyArray before = r.level.table;
    r.tick(1);
    EXPECT_EQ(r.level.table, before);
}

// ---- Headless ------------------------------------------------------------------------------

// Level 6: a straight pair (cuboid 1) grouped with a waiting one, a twisting
// pair (cuboid 2) and one open from the start; the hero walks from far off
// through cuboid 1 at tick 120 and cuboid 2 at tick 300; 600 ticks.
struct PairRun {
    PairLevel rig;
    PairRun() {
        rig.add(1, 1, 0, 2, {0.0f, 0.6f, 0.8f});
        rig.add(2, -1, 2, 2, {0.8f, 0.0f, 0.6f});
        rig.add(3, 2, 1, 255, {0.0f, 1.0f, 0.0f});
        rig.add(4, -1, 0, 255, {1.0f, 0.0f, 0.0f});
        rig.level.game.groups.groups[2] = std::vector<uint16_t>{1, 2};
    }
    void tick(uint64_t t) {
        // The hero is in cuboid 1 for ten ticks only, then waits at x = 20, between the boxes that
        // end at 2 and begin at 38. Slots 1 and 2 still have to finish opening after the hero has
        // left.
        if (t == 120) rig.hero({0.0f, 50.0f, 1.0f});
        if (t == 130) rig.hero({20.0f, 50.0f, 1.0f});
        if (t == 300) rig.hero({40.5f, 49.0f, 0.0f});
        if (t == 310) rig.hero({80.0f, 50.0f, 0.0f});
        // The hero moves before the updates and slots run in rising order, so at tick 120 slot 1
        // opens the group first and slot 2 is updated as an opening pair in the same tick. The
        // order also matters because the pairs share one seed.
        for (uint64_t s = 1; s <= 4; ++s) rig.tick(s);
    }
};

void pair_digest(Digest& d, const std::unique_ptr<PairRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    d.add(l.seed);
    // Goes over the whole table, so the spawned companions count too. Sound events enter below by
    // number only, not by content.
    for (const MobyRecord& m : l.table.records) d.add(m.class_id, m.state, m.scene_state, m.position, m.rotation, m.pvars);
    d.add(static_cast<uint64_t>(l.game.moby_events.size()));
}

// Tied to the script in PairRun and to the fields and their order in pair_digest: changing either
// changes these values even when the pairs behave as before.
const test::GoldenDigests kPairGoldens[] = {
    {"OpeningPairs", 600, 0xe6e7255b89b5ecc3,
     {0x58bdf5ebd64ff94e, 0x58bdf5ebd64ff94e, 0xa13ece19be590b6a, 0x1ba790d54402b350, 0x1ba790d54402b350,
      0xfe9f4b0c570e1d86, 0xe4633655a61346bb, 0x6923d85873cd7b5b, 0xa3ef6251774c86ca, 0xdd17d4c23304d236,
      0xdd17d4c23304d236}},
};

TEST(OpeningPairHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<PairRun>(); };
    const auto tick = [](std::unique_ptr<PairRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, pair_digest, 600);
    // A second run from a fresh build separates two kinds of failure: unequal runs mean hidden
    // state or chance, while equal runs that miss the pinned values mean changed behaviour.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, pair_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kPairGoldens, "OpeningPairs", digests));
    // Digests do not say what state the run ended in, so a further run checks directly that all
    // four pairs are open, the waiting one through its group.
    PairRun run;
    for (uint64_t t = 0; t < 600; ++t) run.tick(t);
    for (uint64_t s = 1; s <= 4; ++s) EXPECT_EQ(run.rig.m(s).state, ops::kOpen) << s;
}

}  // namespace
}  // namespace qz::game
