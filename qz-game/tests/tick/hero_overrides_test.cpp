/*
 * Checks how the four override slots of a hero snapshot, and the closing fields after them, become
 * calls on a hero core and direct writes to the hero record in play.tick.hero. The table-driven
 * tests build a fresh rig for each case, prepare the record, apply the snapshot once, then compare
 * the shared call log and the record. Two tests treat a slot as a packed value and compare what is
 * unpacked from it. The last test swaps the recording core for the real one and steps the hero
 * until he stands, copying the record between the rig and Play because applying and stepping work
 * on different copies.
 */
#include "qz-game/src/tick/hero_overrides.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hero_core.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/tick/play.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;
using ::testing::ElementsAre;
using ::testing::IsEmpty;


// Fills just the three common arguments. Kinds that also use block, reference, word2_arg or
// short_arg have those set on the returned slot by the test.
HeroOverride slot(uint8_t kind, uint32_t word = 0, uint8_t byte = 0) {
    HeroOverride o;
    o.kind = kind;
    o.word_arg = word;
    o.byte_arg = byte;
    return o;
}

// Both recording fakes write to the one log, which is declared first so that it exists when they
// are built with it. The frame arguments hold the addresses of this rig's own members, so a rig is
// used in place and not copied.
struct OverrideRig {
    CallLog log;
    RecordingHeroCore hero{log};
    RecordingHeroAnim anim{log};
    Play play;
    HeroTickContext tick_env;
    uint32_t seed = 5;
    HeroFrameArgs env{&tick_env, &anim, &seed, nullptr};
    HeroSnapshot snapshot;
    // Replaces the slots and leaves the rest of the snapshot as the test set it, which
    // ClosingFields depends on.
    void run(std::array<HeroOverride, 4> slots) {
        snapshot.overrides = slots;
        hero_overrides_apply(hero, snapshot, play, env, nullptr);
    }
    HeroRecord& h() { return play.tick.hero; }
};

// A default slot is not kind 0: slot(0) sets state 0, while this one makes no call and leaves the
// record at its defaults.
const HeroOverride kFree{};

TEST(HeroOverrides, SlotsInOrder) {
    OverrideRig r;
    // The four states differ, so a skipped, repeated or reordered slot changes the log. The byte
    // argument arrives as the second argument of set_state, 0 where the slot gives none.
    r.run({slot(0, 10, 1), slot(0, 11), slot(0, 12, 2), slot(0, 13)});
    EXPECT_THAT(r.log.calls(), ElementsAre(call("hero.set_state", 10, 1, false), call("hero.set_state", 11, 0, false),
                                           call("hero.set_state", 12, 2, false), call("hero.set_state", 13, 0, false)));
}

TEST(HeroOverrides, Kinds) {
    // Setup runs on the fresh rig before the slots are applied and check runs after; calls must
    // match the whole log, so an empty list means that no call is allowed.
    struct Case {
        const char* name;
        HeroOverride o;
        std::function<void(OverrideRig&)> setup;
        std::vector<std::string> calls;
        std::function<void(OverrideRig&)> check;
    };
    HeroOverride anim = slot(2, 33, 4);
    // The first four block bytes read low byte first as 0xfffffffe, which is the -2 expected as
    // the third argument of start_anim.
    anim.block = {0xfe, 0xff, 0xff, 0xff};
    HeroOverride launch = slot(4, 0x11223344);
    // Each byte holds its own index, so the expected launch shows where it came from: bytes 4 to
    // 7, low byte first, make 0x07060504.
    for (uint8_t i = 0; i < 16; ++i) launch.block[i] = i;
    HeroOverride reset = slot(5, 9, 3);
    reset.reference = 77;
    // With the other block bytes left alone, the first word is 6 and reaches hero.reset as a float
    // with that bit pattern, not as the number 6.0.
    reset.block[0] = 6;
    reset.word2_arg = 0x00020108;  // advance flags 8, trigger count 1, hold 2
    reset.short_arg = 12;
    auto none = [](OverrideRig&) {};
    // Some expectations follow from arithmetic. Kind 9 adds its word to the counter as a signed
    // number: 0xfffffffd is -3, so 1 becomes -2, and the largest int32 plus 2 wraps to the
    // smallest plus 1. Kind 7 picks a state by active body, 0 to 3 giving 0, 67, 90 and 83, and
    // makes no call for body 4. Kind 4 skips set_state in states 101 and 102 but still stores the
    // launch, as the state 102 case shows.
    const std::vector<Case> cases = {
        {"re-place where the hero stands", slot(1, 4),
         [](OverrideRig& r) {
             // Words whose exponent bits are all ones must reach set_transform as the largest
             // finite value of the same sign: 0x7f800000 becomes 0x7f7fffff, and 0xffffffff below
             // becomes 0xff7fffff.
             r.h().position = {f(1), Ps2Float::from_bits(0x7f800000), f(3), f(1)};
             r.h().rotation = {f(0), f(0), Ps2Float::from_bits(0xffffffff), f(0)};
         },
         {call("hero.set_transform", Ps2Vec{f(1), Ps2Float::from_bits(0x7f7fffff), f(3), f(1)},
               Ps2Vec{f(0), f(0), Ps2Float::from_bits(0xff7fffff), f(0)}, 4, 0)},
         none},
        {"animation", anim, none, {call("hero.start_anim", 33, 4, -2)}, none},
        {"checkpoint event", slot(3),
         [](OverrideRig& r) { r.h().checkpoint = {1, 5, 7, {}}; }, {},
         [](OverrideRig& r) {
             // The checkpoint {1, 5, 7} packs into a word with 5 in the upper half and 1 in the
             // lower, 327681, and a half with 7 in the upper byte and 1 in the lower, 1793. With
             // byte 255 the low 1 is absent, so the half is 65280.
             EXPECT_EQ(r.h().checkpoint.events, (std::vector<HeroCheckpointEvent>{{5 * 65536 + 1, 7 * 256 + 1}}));
             EXPECT_EQ(r.h().position_invalid, 1);
         }},
        {"checkpoint byte 255", slot(3), [](OverrideRig& r) { r.h().checkpoint = {1, 5, 255, {}}; }, {},
         [](OverrideRig& r) { EXPECT_EQ(r.h().checkpoint.events[0].half, 255 * 256); }},
        {"no checkpoint", slot(3), [](OverrideRig& r) { r.h().checkpoint = {2, 5, 7, {{1, 1}}}; }, {},
         [](OverrideRig& r) {
             // A first field of 2 instead of 1 still appends an event, but a zero one, after the
             // event already queued; the position is marked invalid all the same.
             EXPECT_EQ(r.h().checkpoint.events, (std::vector<HeroCheckpointEvent>{{1, 1}, {0, 0}}));
             EXPECT_EQ(r.h().position_invalid, 1);
         }},
        {"launch", launch, [](OverrideRig& r) { r.h().state = 50; }, {call("hero.set_state", 101, 1, false)},
         [](OverrideRig& r) {
             EXPECT_EQ(r.h().launch, (HeroLaunch{0x11223344, {0, 1, 2, 3}, 0x07060504, {8, 9, 10, 11, 12, 13, 14, 15}}));
         }},
        {"launch in state 102", launch, [](OverrideRig& r) { r.h().state = 102; }, {},
         [](OverrideRig& r) { EXPECT_EQ(r.h().launch.second, 0x07060504u); }},
        {"launch in state 101", launch, [](OverrideRig& r) { r.h().state = 101; }, {}, none},
        {"launch in state 104", launch, [](OverrideRig& r) { r.h().state = 104; },
         {call("hero.set_state", 101, 1, false)}, none},
        {"body switch", reset, none, {call("hero.reset", 3, 9, 77, Ps2Float::from_bits(6), 2, 12)}, none},
        {"body end keeping the body moby", slot(6, 2, 0), [](OverrideRig& r) { r.h().body_moby = 4; },
         {call("hero.end_body", 2)}, [](OverrideRig& r) { EXPECT_EQ(r.h().body_moby, std::optional<uint64_t>(4)); }},
        {"body end clearing the body moby", slot(6, 2, 1), [](OverrideRig& r) { r.h().body_moby = 4; },
         {call("hero.end_body", 2)}, [](OverrideRig& r) { EXPECT_FALSE(r.h().body_moby.has_value()); }},
        {"body state of the hero", slot(7), none, {call("hero.set_state", 0, 1, false)}, none},
        {"body state of body 1", slot(7), [](OverrideRig& r) { r.h().active_body = 1; }, {call("hero.set_state", 67, 1, false)},
         none},
        {"body state of body 2", slot(7), [](OverrideRig& r) { r.h().active_body = 2; }, {call("hero.set_state", 90, 1, false)},
         none},
        {"body state of body 3", slot(7), [](OverrideRig& r) { r.h().active_body = 3; }, {call("hero.set_state", 83, 1, false)},
         none},
        {"body 4 has none", slot(7), [](OverrideRig& r) { r.h().active_body = 4; }, {}, none},
        {"position invalid", slot(8), none, {}, [](OverrideRig& r) { EXPECT_EQ(r.h().position_invalid, 1); }},
        {"slot counter wraps", slot(9, 2), [](OverrideRig& r) { r.h().slot_counter = std::numeric_limits<int32_t>::max(); }, {},
         [](OverrideRig& r) { EXPECT_EQ(r.h().slot_counter, std::numeric_limits<int32_t>::min() + 1); }},
        {"slot counter down", slot(9, 0xfffffffd), [](OverrideRig& r) { r.h().slot_counter = 1; }, {},
         [](OverrideRig& r) { EXPECT_EQ(r.h().slot_counter, -2); }},
        {"kind 10", slot(10, 5), none, {}, [](OverrideRig& r) { EXPECT_EQ(r.h(), HeroRecord{}); }},
        {"free slot", kFree, none, {}, [](OverrideRig& r) { EXPECT_EQ(r.h(), HeroRecord{}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverrideRig r;
        c.setup(r);
        // The case sits in the second slot between free ones, so it also shows that a free slot
        // does not end the walk over the slots.
        r.run({kFree, c.o, kFree, kFree});
        EXPECT_EQ(r.log.calls(), c.calls);
        c.check(r);
    }
}

// A kind-5 slot's body switch, field by field from its block and words: the
// block's 16 bytes and the second word's four are the animation state's 20.
TEST(HeroOverrides, TheBodySwitchOfASlot) {
    HeroOverride o = slot(5, 0x0badcafe, 2);
    // The bytes count up from 0x10 and word2_arg carries on from 0x20, so each expected value
    // tells its source: block[12] is 0x1c, the current sequence.
    for (uint8_t i = 0; i < 16; ++i) o.block[i] = static_cast<uint8_t>(0x10 + i);
    o.word2_arg = 0x23222120;
    o.reference = 41;
    o.short_arg = 0x1234;
    BodySwitchRequest want;
    want.body_switch_state = 0x0badcafe;
    want.body_switch_body = 2;
    want.body_switch_moby = 41;
    want.body_switch_class = 0x1234;
    // A reference into want, so the assignments below fill the expected request itself.
    formats::MobyAnimState& a = want.body_switch_anim;
    a.phase = Ps2Float::from_bits(0x13121110);
    a.speed = Ps2Float::from_bits(0x17161514);
    a.step = Ps2Float::from_bits(0x1b1a1918);
    a.current_sequence = 0x1c;
    a.current_frame = 0x1d;
    a.target_sequence = 0x1e;
    a.next_frame = 0x1f;
    a.advance_flags = 0x20;
    a.trigger_count = 0x21;
    a.hold = 0x22;
    EXPECT_EQ(body_switch_of(o), want);
}

TEST(HeroOverrides, ClosingFields) {
    OverrideRig r;
    // With both flags up, camera_hold becomes 1 and the hero's camera_flag takes the 6 from
    // camera_flag_value.
    r.snapshot.camera_flag = 1;
    r.snapshot.closing_short = 0x1234;
    r.snapshot.closing_flag = 1;
    r.snapshot.camera_flag_value = 6;
    r.run({kFree, kFree, kFree, kFree});
    EXPECT_EQ(r.h().camera_hold, 1);
    EXPECT_EQ(r.h().snapshot_short, 0x1234);
    EXPECT_EQ(r.h().camera_flag, 6);
    // Without the flags only the short is copied.
    OverrideRig s;
    // Starts at 2, unlike the 6 on offer, so a copy made without the flag would show.
    s.h().camera_flag = 2;
    s.snapshot.camera_flag_value = 6;
    s.snapshot.closing_short = 9;
    s.run({kFree, kFree, kFree, kFree});
    EXPECT_EQ(s.h().camera_hold, 0);
    EXPECT_EQ(s.h().camera_flag, 2);
    EXPECT_EQ(s.h().snapshot_short, 9);
    EXPECT_THAT(s.log.calls(), IsEmpty());
}

// A walk-to-point slot gives the hero's walk its goal, heading and done word
// before the walk is entered, and a walk under way takes the new goal.
TEST(HeroOverrides, AWalkToPointSlotGivesTheWalkItsGoal) {
    const WalkToPoint goal{{f(12.5f), f(-3.0f), f(20.0f)}, f(1.25f), 1};
    const struct {
        const char* what;
        uint32_t state;
        bool entered;
    } cases[] = {{"standing", 0, true}, {"hurt", 22, true},          {"walking to a point", 101, false},
                 {"stopping", 102, false}, {"turning", 103, false}, {"state 104", 104, true}};
    // States 101 to 103 count as a walk under way: the goal is replaced but set_state is not
    // called. State 104 lies just outside that range and enters 101 again, as states 0 and 22 do.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OverrideRig r;
        r.h().state = c.state;
        // These start values all differ from the goal, so each comparison below proves a write,
        // and the 7 in w proves that the fourth word is left alone.
        r.h().walk_target = {f(1), f(2), f(3), f(7)};
        r.h().walk_target_done = 0;
        r.run({kFree, walk_to_point_override(goal), kFree, kFree});
        if (c.entered) {
            EXPECT_EQ(r.log.calls(), (std::vector<std::string>{call("hero.set_state", 101, 1, false)}));
        } else {
            EXPECT_THAT(r.log.calls(), IsEmpty());
        }
        EXPECT_EQ(r.h().walk_target, (Ps2Vec{f(12.5f), f(-3.0f), f(20.0f), f(7)})) << "the w word is the hero's own";
        EXPECT_EQ(r.h().walk_target_heading, f(1.25f));
        EXPECT_EQ(r.h().walk_target_done, 1u);
        // Packing a goal into a slot and unpacking it must give back the same point, heading and
        // done word.
        EXPECT_EQ(walk_to_point_of(walk_to_point_override(goal)), goal);
    }
}

// The goal is set before the state is entered: the state's enter action sees it.
TEST(HeroOverrides, TheGoalIsInPlaceWhenTheWalkIsEntered) {
    OverrideRig r;
    RecordingHeroCore core(r.log);
    Ps2Vec goal{};
    // The hook copies the target at the moment set_state is called. Had the goal been written
    // after the call, the copy would still hold the record's default target.
    core.before_set_state = [&goal](Play& p, uint32_t) { goal = p.tick.hero.walk_target; };
    HeroSnapshot s;
    s.overrides[2] = walk_to_point_override({{f(4), f(5), f(6)}, f(0), 0});
    // Called directly because run() would pass the rig's own core, which has no hook.
    hero_overrides_apply(core, s, r.play, r.env, nullptr);
    EXPECT_EQ(goal, (Ps2Vec{f(4), f(5), f(6), {}}));
}

// Through the slot and the hero's own walk in the room: he walks to the goal
// (state 101), turns to its heading (103) and stands (0); with the done word
// set the turn ends at once. The model: the x/y distance under 0.2 and the
// yaw within two degrees of the heading (folded) when he stops walking.
TEST(HeroWalkToPoint, TheSlotsGoalIsWalkedToAndFaced) {
    const float kHalfPi = 1.5707964f;
    const struct {
        const char* what;
        float dx, dy, heading;
        uint32_t done;
    } cases[] = {
        {"three east, then face north", 3.0f, 0.0f, kHalfPi, 0},
        {"one and a half north, then face east", 0.0f, 1.5f, 0.0f, 0},
        {"diagonally, then face back", 1.5f, -1.0f, -2.5f, 0},
        {"east with the done word", 3.0f, 0.0f, kHalfPi, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroCore core;
        Play play;
        const Ps2Vec start = rig.hero.position;
        // The goal is an offset from where the rig puts the hero, at his own height, so the cases
        // don't depend on the room's coordinates.
        const WalkToPoint goal{{f(start.x.to_host() + c.dx), f(start.y.to_host() + c.dy), start.z}, f(c.heading), c.done};
        HeroSnapshot s;
        s.overrides[0] = walk_to_point_override(goal);
        // Applying writes to play.tick.hero while rig.step advances rig.hero, so the record goes
        // in before the call and comes back after it. Without the copy back the hero would never
        // start walking.
        play.tick.hero = rig.hero;
        hero_overrides_apply(core, s, play, rig.args(), nullptr);
        rig.hero = play.tick.hero;
        ASSERT_EQ(rig.hero.state, 101u);
        std::vector<uint32_t> states{101};
        float yaw_when_turning = 0;
        // Starts far above the 0.2 limit, so a run that never reaches state 103 can't pass the
        // distance check.
        float distance_when_turning = 99;
        int turning = 0;
        // The cap of 600 ticks ends a walk that never arrives; the list of states then lacks its
        // closing 0 and the test fails.
        for (int t = 0; t < 600 && rig.hero.state != 0; ++t) {
            rig.step(PadFrame{});
            turning += rig.hero.state == 103 ? 1 : 0;
            // Only changes are stored, so the list is the path through the states however long
            // each one lasts, while turning counts the ticks that end in 103.
            if (rig.hero.state != states.back()) {
                states.push_back(rig.hero.state);
                if (rig.hero.state == 103) {
                    yaw_when_turning = rig.hero.rotation.z.to_host();
                    distance_when_turning = std::hypot(rig.hero.position.x.to_host() - goal.point[0].to_host(),
                                                       rig.hero.position.y.to_host() - goal.point[1].to_host());
                }
            }
        }
        EXPECT_EQ(states, (std::vector<uint32_t>{101, 103, 0}));
        EXPECT_LT(distance_when_turning, 0.2f);
        // The remainder brings the difference into the range from minus pi to pi. A yaw of 3.78
        // against the heading -2.5 differs by 6.28, which folds to about -0.003 and passes.
        const float d = std::remainder(yaw_when_turning - c.heading, 2.0f * 3.14159265f);
        EXPECT_LE(std::abs(d), 0.0349066f);
        EXPECT_EQ(rig.hero.walk_target_done, c.done);
        // The turn plays out its sequence, or ends at once with the done word.
        if (c.done != 0) {
            EXPECT_EQ(turning, 1);
        } else {
            EXPECT_GT(turning, 1);
        }
    }
}

}  // namespace
}  // namespace qz::game::test
