// Level 14's machinery: the cued prop's states on camera class 20 and its
// grid membership by the hero's body; the group lift (its refusals, the
// reload in state 3, the 64-member cap, the eased rise against a plain
// model, a span of no ticks); the watcher's one announcement; the folding
// tower's six flips, its swing to 3.1764991 and its loop; the trigger read in
// update order; and a headless run of a pad raising a lift and folding the
// tower, pinned.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/machinery.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/small.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace mt_prop = voruziz_cued_prop_pvar;
namespace mt_lift = voruziz_lift_pvar;
namespace mt_watch = voruziz_watcher_pvar;
namespace mt_tower = voruziz_tower_pvar;
using test::f32_of;
using test::i32_of;

// Rows are fixed by hand so that tests can name them. Row 0 is left unplaced, so a link or trigger
// word of zero points at none of the actors below.
constexpr uint64_t kProp = 1, kLift = 2, kWatcher = 3, kTower = 4, kTrigger = 5;
constexpr uint64_t kFirstSegment = 6;  // rows 6..11
constexpr uint64_t kFirstMember = 12;  // the lift's group: rows 12..
// The watcher's group names the first two rows of the lift's group, so killing those members for
// the watcher also changes rows that the lift moves.
constexpr uint32_t kLiftGroup = 4, kWatchGroup = 5;
constexpr float kMachineryTestPi = 3.1415927f;

Ps2Vec mach_point(float x, float y, float z) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(1.0f)};
}

// One level holding all four machines, built so that each is still in state 0 and has not run yet.
// Tests change words or states first, then call update() for single rows, so nothing moves unless
// a test ticks it. A new rig per case keeps cases from sharing state.
struct MachineRig {
    test::VoruzizLevel v;
    uint32_t camera = 0;

    // At least two members are needed, because the watcher's group lists the first two member
    // rows. Passing 0 for dynamic leaves no slot to spawn into, which the tower's retry test
    // relies on.
    explicit MachineRig(uint64_t members = 3, uint64_t dynamic = 8) : v(kFirstMember + members + 2, dynamic) {
        place(kProp, kVoruzizCuedPropClass, {5, 5, 0}, 31, mt_prop::kBlock);
        test::put_i32(moby(kProp), mt_prop::kSwitch, 1);
        test::put_i32(moby(kProp), mt_prop::kDelay, 10);
        // Four sequences are encoded because the prop's states select targets 0 to 3; their shapes
        // are identical, since the tests look at the chosen index and not at the frames.
        test::SequenceShape s;
        s.frame_times = {0, 16, 32, 48};
        v.level.classes->data[kVoruzizCuedPropClass] = test::encoded_class({s, s, s, s});
        // The prop copies its grid membership back from this template, so the 1 here is the value
        // that the membership test expects.
        MobySpawnTemplate tpl{};
        tpl.kept_in_grid = 1;
        v.level.classes->templates[kVoruzizCuedPropClass] = tpl;

        place(kLift, kVoruzizLiftClass, {10, 0, 0}, 32, mt_lift::kBlock);
        test::put_i32(moby(kLift), mt_lift::kGroup, kLiftGroup);
        test::put_i32(moby(kLift), mt_lift::kTrigger, kTrigger);
        test::put_i32(moby(kLift), mt_lift::kEvent, 7);
        std::vector<uint16_t> group;
        // Heights repeat every five members: 2.5, 3, 3.5, 4, 4.5, then 2.5 again. Unequal homes
        // show that the lift keeps a height per member; tests that compute a home must use the
        // same k % 5.
        for (uint64_t k = 0; k < members; ++k) {
            const uint64_t r = kFirstMember + k;
            place(r, 700, {10.0f + float(k), 4, 2.5f + 0.5f * float(k % 5)}, int16_t(100 + k), 16);
            moby(r).state = 1;
            group.push_back(uint16_t(r));
        }
        v.put_group(kLiftGroup, group);

        place(kWatcher, kVoruzizWatcherClass, {0, 10, 0}, 33, mt_watch::kBlock);
        test::put_i32(moby(kWatcher), mt_watch::kGroup, kWatchGroup);
        v.put_group(kWatchGroup, {uint16_t(kFirstMember), uint16_t(kFirstMember + 1)});

        place(kTower, kVoruzizTowerClass, {30, 30, 0}, 34, mt_tower::kBlock);
        // Elements 0, 5, 10 and 15 are the diagonal, giving the tower an identity matrix; place()
        // does not set one.
        for (size_t k : {0, 5, 10, 15}) moby(kTower).matrix[k] = Ps2Float::from_host(1.0f);
        test::put_i32(moby(kTower), mt_tower::kTrigger, kTrigger);
        // These level words hold plain row numbers and are counted from 1. At its first tick the
        // tower writes its own link words, which hold the row plus one.
        for (uint64_t k = 1; k <= 6; ++k) {
            const uint64_t r = kFirstSegment + k - 1;
            place(r, kVoruzizTowerSegmentClass, {0, 0, 0}, int16_t(40 + k), 128);
            moby(r).state = 1;
            test::put_i32(moby(kTower), mt_tower::kLevelSegments + 4 * k, int32_t(r));
        }
        place(kTrigger, 701, {50, 50, 0}, 35, 16);
        // State 1 is a trigger that is not yet done. Tests set it to 2 to start the lift and the
        // tower.
        moby(kTrigger).state = 1;
    }
    // Zeroes the whole variable block, so any word a caller does not fill afterwards reads 0. For
    // the lift's words 0 is a valid value and not a missing one, hence the explicit fills in the
    // constructor.
    void place(uint64_t row, uint16_t class_id, const std::array<float, 3>& at, int16_t spawn_id, size_t block) {
        MobyRecord& m = moby(row);
        m.class_id = class_id;
        m.state = 0;
        m.spawn_id = spawn_id;
        m.pvars.assign(block, 0);
        m.position = mach_point(at[0], at[1], at[2]);
    }
    MobyRecord& moby(uint64_t row) { return v.moby(row); }
    GameState& game() { return v.level.game; }
    // Builds a new context on each call and copies the camera class into it, so a change to the
    // rig's camera counts from the next update. Classes 700 and 701, the plain members and the
    // plain trigger, fall to the default and do nothing.
    void update(uint64_t row) {
        ServicesContext ctx = v.context();
        ctx.camera_mode = camera;
        switch (moby(row).class_id) {
            case kVoruzizCuedPropClass: voruziz_cued_prop_update(ctx, row); break;
            case kVoruzizLiftClass: voruziz_group_lift_update(ctx, row); break;
            case kVoruzizWatcherClass: voruziz_group_watch_update(ctx, row); break;
            case kVoruzizTowerClass: voruziz_tower_update(ctx, row); break;
            case kVoruzizPadClass: voruziz_small_pad_update(ctx, row); break;
            default: break;
        }
    }
    // Dormant and every state numbered above it count as gone.
    bool gone(uint64_t row) { return moby(row).state >= moby_state::kDormant; }
    float z(uint64_t row) { return moby(row).position.z.to_host(); }
};

TEST(VoruzizMachinery, AreTheBuiltRoutinesOfTheirRows) {
    const std::pair<std::string_view, UnitRoutine> rows[] = {{"U494 250", &voruziz_cued_prop_update},
                                                             {"U515 1352", &voruziz_group_lift_update},
                                                             {"U523 1559", &voruziz_group_watch_update},
                                                             {"U517 1395", &voruziz_tower_update}};
    for (const auto& [name, routine] : rows) {
        // The routine table has no names of its own: the index of the named row in kUnitRows is
        // used to read it, so both tables must keep the same order.
        const auto it = std::find_if(kUnitRows.begin(), kUnitRows.end(), [&](const auto& r) { return r.name == name; });
        // Must stop the test here, since the end iterator would give an index past the routine
        // table.
        ASSERT_NE(it, kUnitRows.end());
        EXPECT_EQ(unit_routines()[static_cast<size_t>(it - kUnitRows.begin())], routine) << name;
    }
}

// ---- The cued prop ---------------------------------------------------------------------

TEST(VoruzizCuedProp, OpensAfterItsDelayOnCameraClassTwentyAndRestsWhenItLeaves) {
    MachineRig rig;
    rig.update(kProp);
    EXPECT_EQ(rig.moby(kProp).state, 0) << "not before the camera class";
    rig.camera = 20;
    rig.update(kProp);
    ASSERT_EQ(rig.moby(kProp).state, 1);
    // The tick that enters state 1 loads the countdown without spending any of it, so the loop
    // below needs ten further updates to reach state 2.
    EXPECT_EQ(i32_of(rig.moby(kProp), mt_prop::kCountdown), 10);
    int ticks = 0;
    // The bound of 50 ends the loop if the prop never leaves state 1.
    while (rig.moby(kProp).state == 1 && ticks < 50) {
        rig.update(kProp);
        ++ticks;
    }
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(rig.moby(kProp).state, 2);
    EXPECT_EQ(rig.moby(kProp).anim.target_sequence, 1);
    rig.update(kProp);
    EXPECT_EQ(rig.moby(kProp).state, 2) << "until its sequence ends";
    // The rig runs no animation, so the end of a sequence is signalled by hand through this bit.
    // Without it the prop would stay in state 2.
    rig.moby(kProp).anim.advance_flags |= 2;
    rig.update(kProp);
    EXPECT_EQ(rig.moby(kProp).state, 3);
    EXPECT_EQ(rig.moby(kProp).anim.target_sequence, 2);
    rig.update(kProp);
    EXPECT_EQ(rig.moby(kProp).state, 3) << "while the camera stays";
    rig.camera = 7;
    rig.update(kProp);
    EXPECT_EQ(rig.moby(kProp).state, 4);
    EXPECT_EQ(rig.moby(kProp).anim.target_sequence, 0);
    // Bringing the camera class back must not reopen the prop: state 4 has no way out here, unlike
    // the closing run from state 5, which ends in state 0.
    rig.camera = 20;
    for (int k = 0; k < 5; ++k) rig.update(kProp);
    EXPECT_EQ(rig.moby(kProp).state, 4) << "final";
}

TEST(VoruzizCuedProp, WaitsWithItsSwitchOffAndScalesItsDelay) {
    struct Case {
        int32_t on, delay;
        float scale;
        uint8_t state;
        int32_t countdown;
    };
    // The loaded countdown is the delay times the frame scale: 10 at 0.5 gives 5, and 33 at 2
    // gives 66. A delay of 0 still passes through state 1 on the first tick, and a switch of 0
    // leaves both state and countdown untouched.
    const Case cases[] = {{0, 10, 1.0f, 0, 0}, {1, 10, 0.5f, 1, 5}, {1, 0, 1.0f, 1, 0}, {1, 33, 2.0f, 1, 66}};
    for (const Case& c : cases) {
        MachineRig rig;
        rig.camera = 20;
        rig.game().frame_time_factor = Ps2Float::from_host(c.scale);
        test::put_i32(rig.moby(kProp), mt_prop::kSwitch, c.on);
        test::put_i32(rig.moby(kProp), mt_prop::kDelay, c.delay);
        rig.update(kProp);
        EXPECT_EQ(rig.moby(kProp).state, c.state) << c.delay;
        EXPECT_EQ(i32_of(rig.moby(kProp), mt_prop::kCountdown), c.countdown) << c.delay;
    }
}

TEST(VoruzizCuedProp, SetToFiveFromOutsideItPlaysItsClosingRun) {
    MachineRig rig;
    rig.moby(kProp).state = 5;
    // The countdown is set before state 5 runs, and neither state 5 nor the step into state 6
    // reloads it. State 6 then lasts exactly these three updates: two that stay and a third that
    // moves on to state 7.
    test::put_i32(rig.moby(kProp), mt_prop::kCountdown, 3);
    rig.update(kProp);
    EXPECT_EQ(rig.moby(kProp).state, 5);
    rig.moby(kProp).anim.advance_flags |= 2;
    rig.update(kProp);
    EXPECT_EQ(rig.moby(kProp).state, 6);
    EXPECT_EQ(rig.moby(kProp).anim.target_sequence, 2);
    rig.update(kProp);
    rig.update(kProp);
    EXPECT_EQ(rig.moby(kProp).state, 6);
    rig.update(kProp);
    EXPECT_EQ(rig.moby(kProp).state, 7);
    EXPECT_EQ(rig.moby(kProp).anim.target_sequence, 3);
    rig.moby(kProp).anim.advance_flags |= 2;
    rig.update(kProp);
    EXPECT_EQ(rig.moby(kProp).state, 0);
    EXPECT_EQ(rig.moby(kProp).anim.target_sequence, 0);
}

TEST(VoruzizCuedProp, ItsGridMembershipFollowsTheHerosBodyInEveryState) {
    // State 8 is one past the last state reached by the other prop tests, so the membership rule
    // is checked there as well.
    for (uint8_t state = 0; state <= 8; ++state) {
        for (const uint8_t body : {0, 1, 2}) {
            for (const bool with_template : {true, false}) {
                MachineRig rig;
                if (!with_template) rig.v.level.classes->templates.erase(kVoruzizCuedPropClass);
                rig.moby(kProp).state = state;
                // 7 is neither possible result, so a state that failed to write the field would be
                // caught in both the 0 and the 1 cases.
                rig.moby(kProp).kept_in_grid = 7;
                rig.v.level.hero.active_body = body;
                rig.update(kProp);
                // The condition groups as (body != 2 && with_template) ? 1 : 0. Body 2 takes the
                // prop out of the grid, and a class without a template also gives 0.
                EXPECT_EQ(rig.moby(kProp).kept_in_grid, body != 2 && with_template ? 1 : 0)
                    << int(state) << " " << int(body) << " " << with_template;
            }
        }
    }
}

// ---- The group lift --------------------------------------------------------------------

TEST(VoruzizGroupLift, RemovesItselfWithoutAGroupTriggerOrEvent) {
    for (const uint64_t at : {mt_lift::kGroup, mt_lift::kTrigger, mt_lift::kEvent}) {
        MachineRig rig;
        test::put_i32(rig.moby(kLift), at, -1);
        rig.update(kLift);
        EXPECT_TRUE(rig.gone(kLift)) << at;
        // The refusal has to come before the sinking: a lift that removed itself afterwards would
        // leave its members 20 units down with nothing to raise them.
        EXPECT_FLOAT_EQ(rig.z(kFirstMember), 2.5f) << at;
    }
}

TEST(VoruzizGroupLift, GroupTriggerAndEventWordsOfZeroAreValid) {
    for (const uint64_t at : {mt_lift::kGroup, mt_lift::kTrigger, mt_lift::kEvent}) {
        MachineRig rig;
        // The rig fills groups 4 and 5 only, so group 0 needs a member before its sinking can be
        // seen.
        if (at == mt_lift::kGroup) rig.v.put_group(0, {uint16_t(kFirstMember)});
        test::put_i32(rig.moby(kLift), at, 0);
        rig.update(kLift);
        EXPECT_EQ(rig.moby(kLift).state, 1) << at;
        // The home of 2.5 less the 20 units of sinking gives -17.5, which shows that the lift
        // accepted the word and went on to its normal start.
        EXPECT_FLOAT_EQ(rig.z(kFirstMember), -17.5f) << at;
    }
}

TEST(VoruzizGroupLift, SinksItsGroupUnlessItIsAlreadyFinished) {
    struct Case {
        const char* name;
        int pending;
        bool level_set;
        uint8_t state;
    };
    // A pending of -1 means that no entry is made. An entry of 0 behaves like no entry; a nonzero
    // entry, or the id in the set for level 14, sends the lift straight to state 3 with its
    // members left at home.
    const Case cases[] = {{"fresh", -1, false, 1},
                          {"pending nonzero", 2, false, 3},
                          {"pending zero", 0, false, 1},
                          {"in the level set", -1, true, 3}};
    for (const Case& c : cases) {
        MachineRig rig;
        const int16_t id = rig.moby(kLift).spawn_id;
        if (c.pending >= 0) rig.game().pending_respawn_ids[id] = uint8_t(c.pending);
        if (c.level_set) rig.game().destroyed_ids.insert({14, id});
        rig.update(kLift);
        EXPECT_EQ(rig.moby(kLift).state, c.state) << c.name;
        const bool sunk = c.state == 1;
        for (uint64_t k = 0; k < 3; ++k) {
            const float home = 2.5f + 0.5f * float(k);
            EXPECT_FLOAT_EQ(rig.z(kFirstMember + k), sunk ? home - 20.0f : home) << c.name << k;
            // Both bits of 0x41 are set on a sunk member; the rise test checks that they are clear
            // again from its first moving tick.
            EXPECT_EQ(rig.moby(kFirstMember + k).flags & 0x41, sunk ? 0x41 : 0) << c.name << k;
            if (sunk) {
                // The home height is saved per member before the sinking, at four bytes a member,
                // and is what the rise returns to.
                EXPECT_FLOAT_EQ(f32_of(rig.moby(kLift), mt_lift::kHomes + 4 * k), home);
            }
        }
        // After a reload the finished lift never sinks its group.
        for (int t = 0; t < 10; ++t) rig.update(kLift);
        if (!sunk) {
            EXPECT_FLOAT_EQ(rig.z(kFirstMember), 2.5f) << c.name;
        }
    }
}

// Members 64 to 69 must be neither sunk nor raised, so they stand at home throughout. They share
// the group with moved members, so the cap is by position in the list.
TEST(VoruzizGroupLift, MovesOnlyTheFirstSixtyFourMembers) {
    MachineRig rig(70);
    rig.update(kLift);
    for (uint64_t k = 0; k < 70; ++k) {
        const float home = 2.5f + 0.5f * float(k % 5);
        EXPECT_FLOAT_EQ(rig.z(kFirstMember + k), k < 64 ? home - 20.0f : home) << k;
    }
    rig.moby(kTrigger).state = 2;
    // One update starts the lift and 120 carry the rise, so 125 leaves four spare ticks, which
    // also show that a finished lift holds its members at home.
    for (int t = 0; t < 125; ++t) rig.update(kLift);
    EXPECT_EQ(rig.moby(kLift).state, 3);
    for (uint64_t k = 0; k < 70; ++k) EXPECT_NEAR(rig.z(kFirstMember + k), 2.5f + 0.5f * float(k % 5), 1e-5f) << k;
}

// The rise: 120 scaled ticks, heights (h - 20) + 20 (2m - m^2) with m the
// share of the ticks gone; the flag event and the finished mark at its start.
TEST(VoruzizGroupLift, RisesEasedOverOneHundredTwentyTicksOnceItsTriggerIsDone) {
    MachineRig rig;
    rig.update(kLift);
    rig.update(kLift);
    EXPECT_EQ(rig.moby(kLift).state, 1) << "the trigger is not done";
    rig.moby(kTrigger).state = 2;
    rig.update(kLift);
    ASSERT_EQ(rig.moby(kLift).state, 2);
    const int16_t id = rig.moby(kLift).spawn_id;
    // The finished mark is made as the rise starts. A level reloaded halfway through therefore
    // finds the lift finished and its group at home, instead of sunk again behind a trigger
    // already used.
    EXPECT_EQ(rig.game().destroyed_ids.count({14, id}), 1u);
    EXPECT_EQ(rig.game().active_ids.count(id), 1u);
    ASSERT_EQ(rig.game().scene_requests.size(), 1u);
    EXPECT_EQ(rig.game().scene_requests[0].code, 24);
    // The starting tick moves nothing; the first of the 120 steps comes with the next update.
    EXPECT_EQ(i32_of(rig.moby(kLift), mt_lift::kCountdown), 120);
    int ticks = 0;
    while (rig.moby(kLift).state == 2 && ticks < 200) {
        rig.update(kLift);
        ++ticks;
        // The model is computed in double, apart from the routine's own float steps, hence the
        // tolerance below. At tick 1 a member has risen 20 * (2/120 - 1/14400), about 0.332; at
        // tick 60 it has risen 15, so the first one stands at -2.5.
        const double m = double(ticks) / 120.0;
        for (uint64_t k = 0; k < 3; ++k) {
            const double home = 2.5 + 0.5 * double(k);
            ASSERT_NEAR(rig.z(kFirstMember + k), home - 20.0 + 20.0 * (2 * m - m * m), 2e-5) << ticks;
            ASSERT_EQ(rig.moby(kFirstMember + k).flags & 0x41, 0);
        }
    }
    EXPECT_EQ(ticks, 120);
    EXPECT_EQ(rig.moby(kLift).state, 3);
    // The event is pushed at the start and not again on arrival.
    EXPECT_EQ(rig.game().scene_requests.size(), 1u);
}

TEST(VoruzizGroupLift, AnEventWordOfZeroIsPushedAtTheStart) {
    MachineRig rig;
    // Of the values tried, only -1 makes the lift refuse; 0 must give the same request as the
    // rig's usual 7.
    test::put_i32(rig.moby(kLift), mt_lift::kEvent, 0);
    rig.update(kLift);
    rig.moby(kTrigger).state = 2;
    rig.update(kLift);
    ASSERT_EQ(rig.game().scene_requests.size(), 1u);
    EXPECT_EQ(rig.game().scene_requests[0].code, 24);
}

TEST(VoruzizGroupLift, ANegativeTriggerRowOrOnePastTheTableWaits) {
    // Row 1000 lies past the table, so the lift stays in state 1 without reading it. The real
    // trigger row is the control: under the same steps it starts the lift.
    for (const int32_t trigger : {1000, int32_t(kTrigger)}) {
        MachineRig rig;
        test::put_i32(rig.moby(kLift), mt_lift::kTrigger, trigger);
        rig.update(kLift);
        rig.moby(kTrigger).state = 2;
        rig.update(kLift);
        EXPECT_EQ(rig.moby(kLift).state, trigger == 1000 ? 1 : 2) << trigger;
    }
}

// A frame scale of 0 makes the rise a span of no ticks: 1/0 would give NaN
// heights; the group is home at once instead.
TEST(VoruzizGroupLift, ARiseOfNoTicksEndsAtHomeAtOnce) {
    MachineRig rig;
    rig.update(kLift);
    // The scale is changed after the group has sunk, so the members really are 20 down when the
    // empty rise begins. The countdown becomes 120 * 0 = 0; one update enters state 2 and the next
    // finishes.
    rig.game().frame_time_factor = Ps2Float::from_host(0.0f);
    rig.moby(kTrigger).state = 2;
    rig.update(kLift);
    rig.update(kLift);
    EXPECT_EQ(rig.moby(kLift).state, 3);
    for (uint64_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(rig.z(kFirstMember + k), 2.5f + 0.5f * float(k)) << k;
}

// ---- The group watcher -----------------------------------------------------------------

TEST(VoruzizGroupWatch, AnnouncesOnceWhenItsGroupIsWipedOut) {
    MachineRig rig;
    rig.update(kWatcher);
    EXPECT_EQ(rig.moby(kWatcher).state, 1);
    EXPECT_EQ(rig.moby(kWatcher).activation_distance, 255);
    // The first member stays dormant, not removed, until the announcement, so dormant has to count
    // as dead for the watcher to speak at all.
    rig.moby(kFirstMember).state = moby_state::kDormant;
    rig.update(kWatcher);
    EXPECT_EQ(rig.game().message_seq, 0u) << "one member still alive";
    rig.moby(kFirstMember + 1).state = moby_state::kRemoved;
    rig.update(kWatcher);
    GameState& g = rig.game();
    // Guards the read of index 23 below, which needs at least 24 flags.
    ASSERT_GE(g.story_flags.size(), 24u);
    EXPECT_EQ(g.story_flags[23], 1);
    EXPECT_EQ(g.message_seq, 1u);
    EXPECT_EQ(g.message_id, 21462);
    EXPECT_EQ(g.message_frames, 0xFFFFFFFFu);
    // Held by reference, so the size check after the extra ticks sees any sound added in the
    // meantime.
    const auto& played = rig.v.level.rig->sound.sounds_played;
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], (std::pair<uint32_t, uint32_t>{1, 0}));
    for (int t = 0; t < 5; ++t) rig.update(kWatcher);
    EXPECT_EQ(g.message_seq, 1u) << "never a second time";
    EXPECT_EQ(played.size(), 1u);
}

TEST(VoruzizGroupWatch, WithoutAGroupOrWithTheFlagSetItStaysQuiet) {
    for (const bool flag_set : {false, true}) {
        MachineRig rig;
        // With the whole group dead the watcher would normally announce; silence then comes from
        // the missing group or the flag already set, not from living members.
        for (uint64_t k = 0; k < 3; ++k) rig.moby(kFirstMember + k).state = moby_state::kRemoved;
        if (flag_set) {
            rig.game().story_flags.assign(32, 0);
            rig.game().story_flags[23] = 1;
        } else {
            test::put_i32(rig.moby(kWatcher), mt_watch::kGroup, -1);
        }
        rig.update(kWatcher);
        // The first update only readies the watcher, so a second is needed for silence to mean
        // anything.
        rig.update(kWatcher);
        EXPECT_EQ(rig.game().message_seq, 0u) << flag_set;
        EXPECT_TRUE(rig.v.level.rig->sound.sounds_played.empty()) << flag_set;
    }
}

// Compares two rigs: one where the watcher sees the scene, and one where the test calls the effect
// itself for actor 1, or leaves it out. Equal seeds and particle counts mean that the watcher did
// the same work.
TEST(VoruzizGroupWatch, GivesTheSecondActorOfScenesThreeToFiveItsMotionEffect) {
    struct Case {
        int64_t scene;
        size_t actors;
        uint32_t scene_state;
        bool effect;
    };
    // Scenes 2 and 6 sit just outside the range, one actor leaves no second to use, and scene
    // state 0 shows that the scene number alone is not enough.
    const Case cases[] = {{3, 2, 2, true},  {4, 3, 2, true}, {5, 2, 2, true}, {2, 2, 2, false},
                          {6, 2, 2, false}, {4, 1, 2, false}, {4, 2, 0, false}};
    for (const Case& c : cases) {
        std::vector<SceneActor> actors;
        for (size_t k = 0; k < c.actors; ++k)
            actors.push_back(test::scene_test_actor(100, std::nullopt, {10.0f * float(k), 5.0f, 2.0f}, 2, 1));
        MachineRig rig;
        rig.update(kWatcher);
        rig.v.level.play_scene(c.scene, 40, actors);
        rig.game().scene_state = c.scene_state;
        rig.update(kWatcher);
        MachineRig direct;
        // Both rigs get the same first update, so what that does cannot show up as a difference.
        direct.update(kWatcher);
        if (c.effect) {
            ServicesContext ctx = direct.v.context();
            creature_motion_fx(ctx, actors[1]);
        }
        EXPECT_EQ(rig.v.level.seed, direct.v.level.seed) << c.scene << "/" << c.actors;
        EXPECT_EQ(rig.game().particle_types.counts, direct.game().particle_types.counts) << c.scene << "/" << c.actors;
        EXPECT_EQ(rig.game().pending_scene->actors.size(), c.actors);
    }
}

// ---- The folding tower -----------------------------------------------------------------

std::optional<uint64_t> tower_base(MachineRig& rig) {
    const int32_t b = i32_of(rig.moby(kTower), mt_tower::kBase);
    if (b <= 0) return std::nullopt;
    return uint64_t(b - 1);
}

// Keeps the order in which the events were queued, which the flip test uses to read the order of
// the flips.
std::vector<uint64_t> segment_sounds(MachineRig& rig) {
    std::vector<uint64_t> out;
    for (const MobyEvent& e : rig.game().moby_events)
        if (e.class_id_again == kVoruzizTowerSegmentClass) out.push_back(e.slot);
    return out;
}

TEST(VoruzizTower, SpawnsItsBaseAndStacksItsSegmentsAtTheFirstTick) {
    MachineRig rig;
    rig.moby(kTower).rotation = {Ps2Float{}, Ps2Float{}, Ps2Float::from_host(0.0f), Ps2Float{}};
    rig.update(kTower);
    EXPECT_EQ(rig.moby(kTower).state, 1);
    const std::optional<uint64_t> base = tower_base(rig);
    ASSERT_TRUE(base.has_value());
    const MobyRecord& b = rig.moby(*base);
    EXPECT_EQ(b.class_id, kVoruzizTowerBaseClass);
    // The base is a spawned row, so it must come from the dynamic part of the table and not
    // overwrite a placed one.
    EXPECT_GE(*base, rig.v.level.table.first_dynamic);
    EXPECT_FLOAT_EQ(b.position.x.to_host(), 30.48f);
    EXPECT_FLOAT_EQ(b.position.y.to_host(), 30.0f);
    EXPECT_EQ(b.activation_distance, 64);
    EXPECT_EQ(b.always_active, 1);
    EXPECT_EQ(b.spawn_mark, 64);
    for (uint64_t k = 1; k <= 6; ++k) {
        const uint64_t r = kFirstSegment + k - 1;
        // Links are stored as the row plus one: segment 1 on row 6 is stored as 7.
        EXPECT_EQ(i32_of(rig.moby(kTower), 4 * k), int32_t(r + 1));
        EXPECT_FLOAT_EQ(rig.moby(r).position.x.to_host(), 30.48f) << k;
        // The stack rises by 1.05 a segment, from 0 for the first to 5.25 for the sixth.
        EXPECT_FLOAT_EQ(rig.z(r), 1.05f * float(k - 1)) << k;
    }
    // place() left this word at 0, so the tower itself has to write the -1 that stands for no
    // voice.
    EXPECT_EQ(i32_of(rig.moby(kTower), mt_tower::kVoice), -1);
}

// Only the six link words are segments: the trigger word after them and the
// voice word after the level rows are not.
TEST(VoruzizTower, ItsTriggerAndVoiceWordsAreNotSegments) {
    MachineRig rig;
    // A loop that ran one link too far would write over the trigger word, and one that read one
    // level row too many would take the watcher's row for a segment and move it.
    test::put_i32(rig.moby(kTower), mt_tower::kTrigger, 0);
    test::put_i32(rig.moby(kTower), mt_tower::kVoice, int32_t(kWatcher));
    const Ps2Vec watcher = rig.moby(kWatcher).position;
    rig.update(kTower);
    EXPECT_EQ(i32_of(rig.moby(kTower), mt_tower::kTrigger), 0);
    EXPECT_EQ(rig.moby(kWatcher).position, watcher);
}

TEST(VoruzizTower, WithoutAFreeSlotItRetriesEachTickInStateZero) {
    MachineRig rig(3, 0);
    for (int t = 0; t < 3; ++t) rig.update(kTower);
    EXPECT_EQ(rig.moby(kTower).state, 0);
    EXPECT_EQ(i32_of(rig.moby(kTower), mt_tower::kBase), 0);
    // Linking does not wait for the base, so row 6 is already stored as 7 while the base word is
    // still 0.
    EXPECT_EQ(i32_of(rig.moby(kTower), 4), int32_t(kFirstSegment + 1)) << "the segments are linked all the same";
}

TEST(VoruzizTower, FlipsSixSegmentsInFifteenTicksEachThenSwingsTheBase) {
    MachineRig rig;
    rig.update(kTower);
    rig.update(kTower);
    EXPECT_EQ(rig.moby(kTower).state, 1);
    rig.moby(kTrigger).state = 2;
    rig.update(kTower);
    ASSERT_EQ(rig.moby(kTower).state, 2);
    // The tick that reads the trigger starts the top segment, with its sound, but turns nothing
    // yet.
    EXPECT_EQ(segment_sounds(rig), std::vector<uint64_t>{kFirstSegment + 5});
    std::array<int, 6> flipped{};  // the tick each segment first stood at pi/2
    for (int t = 1; t <= 90; ++t) {
        rig.update(kTower);
        for (uint64_t k = 0; k < 6; ++k) {
            const float y = rig.moby(kFirstSegment + k).rotation.y.to_host();
            // A segment's angle is kept within -pi up to, but not including, pi.
            ASSERT_TRUE(y >= -kMachineryTestPi && y < kMachineryTestPi);
            // The comparison is exact because a flip must land on this very float; testing for
            // zero keeps the first tick on which it did.
            if (y == 1.5707964f && flipped[k] == 0) flipped[k] = t;
        }
    }
    // Segments fold from the top down, one after another: row 11 is done at tick 15 and row 6 at
    // tick 90.
    EXPECT_EQ(flipped, (std::array<int, 6>{90, 75, 60, 45, 30, 15}));
    EXPECT_EQ(segment_sounds(rig), (std::vector<uint64_t>{kFirstSegment + 5, kFirstSegment + 4, kFirstSegment + 3,
                                                           kFirstSegment + 2, kFirstSegment + 1, kFirstSegment}));
    ASSERT_EQ(rig.moby(kTower).state, 3);
    const uint64_t base = *tower_base(rig);
    // Starts below the base's resting angle, so the first comparison passes; after that the base
    // may never turn back.
    float last = -1;
    int swing = 0;
    while (rig.moby(kTower).state == 3 && swing < 300) {
        rig.update(kTower);
        ++swing;
        const float y = rig.moby(base).rotation.y.to_host();
        ASSERT_GE(y, last);
        last = y;
        // The segments ride the base 1.05 apart along its up axis.
        for (uint64_t k = 1; k < 6; ++k) {
            const MobyRecord& a = rig.moby(kFirstSegment + k - 1);
            const MobyRecord& b = rig.moby(kFirstSegment + k);
            const float d = std::hypot(b.position.x.to_host() - a.position.x.to_host(),
                                       b.position.y.to_host() - a.position.y.to_host(),
                                       b.position.z.to_host() - a.position.z.to_host());
            ASSERT_NEAR(d, 1.05f, 1e-4f) << swing;
        }
        ASSERT_EQ(rig.moby(kFirstSegment).position, rig.moby(base).position);
    }
    EXPECT_EQ(swing, 120);
    // The end angle is a little more than pi, so the base's angle must not be wrapped as the
    // segments' are.
    EXPECT_EQ(last, kVoruzizTowerSwing);
    EXPECT_EQ(rig.moby(kTower).state, 4);
    for (uint64_t k = 0; k < 6; ++k) EXPECT_EQ(rig.moby(kFirstSegment + k).state, 2) << k;
    // The loop was started once at the tower and stopped at the end.
    size_t loops = 0;
    // Kind 4 at the tower's own slot picks out the loop, leaving the segments' sounds out of the
    // count.
    for (const MobyEvent& e : rig.game().moby_events) loops += e.slot == kTower && e.kind == 4 ? 1 : 0;
    EXPECT_EQ(loops, 1u);
    EXPECT_EQ(i32_of(rig.moby(kTower), mt_tower::kVoice), -1);
    EXPECT_FALSE(rig.v.level.rig->sound.releases.empty());
}

TEST(VoruzizTower, WithoutASoundProviderTheLoopIsAskedForEachTick) {
    MachineRig rig;
    rig.v.level.with_providers = false;
    rig.update(kTower);
    rig.moby(kTrigger).state = 2;
    // One starting tick, 90 of flips and 120 of swing make 211, so 250 reaches state 4 with ticks
    // to spare.
    for (int t = 0; t < 250; ++t) rig.update(kTower);
    EXPECT_EQ(rig.moby(kTower).state, 4);
    size_t loops = 0;
    for (const MobyEvent& e : rig.game().moby_events) loops += e.slot == kTower && e.kind == 4 ? 1 : 0;
    // Without a provider the voice is -1, which asks again each tick.
    EXPECT_EQ(loops, 120u);
}

// ---- Update order ------------------------------------------------------------------------

// A pad updated before the lift and the tower is read as pressed on the same
// tick; after them, on the next.
TEST(VoruzizMachineryOrder, TheTriggerIsReadInTheUpdateOrder) {
    for (const bool pad_first : {true, false}) {
        MachineRig rig;
        MobyRecord& pad = rig.moby(kTrigger);
        // Turns the plain trigger row into a working pad, so its state 2 comes from the pad's own
        // update and the order of calls matters.
        pad.class_id = kVoruzizPadClass;
        pad.state = 0;
        pad.pvars.assign(16, 0);
        test::put_i32(pad, 0, -1);
        const auto tick = [&] {
            if (pad_first) rig.update(kTrigger);
            rig.update(kLift);
            rig.update(kTower);
            if (!pad_first) rig.update(kTrigger);
        };
        // Two ticks bring the lift and the tower to state 1 before the press; otherwise their
        // set-up tick would hide the order being tested.
        tick();
        tick();
        rig.v.stand_on(kTrigger);
        tick();
        EXPECT_EQ(rig.moby(kTrigger).state, 2);
        EXPECT_EQ(rig.moby(kLift).state, pad_first ? 2 : 1) << pad_first;
        EXPECT_EQ(rig.moby(kTower).state, pad_first ? 2 : 1) << pad_first;
        tick();
        EXPECT_EQ(rig.moby(kLift).state, 2) << pad_first;
        EXPECT_EQ(rig.moby(kTower).state, 2) << pad_first;
    }
}

// ---- Headless ----------------------------------------------------------------------------

// The hero presses the pad at tick 40: the lift raises its group and the
// tower folds; the watcher's group dies at tick 300; the prop opens on the
// camera class from tick 20 to 200.
struct MachineryRun {
    MachineRig rig;
    MachineryRun() {
        MobyRecord& pad = rig.moby(kTrigger);
        pad.class_id = kVoruzizPadClass;
        pad.state = 0;
        pad.pvars.assign(16, 0);
        test::put_i32(pad, 0, -1);
        rig.v.put_hero(50, 50, 0);
    }
    // Changes to the world are made before any row updates, so each takes effect on its own tick.
    void tick(uint64_t t) {
        if (t == 20) rig.camera = 20;
        // The prop enters state 1 at tick 20 and state 2 at tick 30, so by tick 60 it is waiting
        // for the end of its sequence and this bit moves it to state 3.
        if (t == 60) rig.moby(kProp).anim.advance_flags |= 2;
        if (t == 200) rig.camera = 3;
        if (t == 40) rig.v.stand_on(kTrigger);
        // The lift is home by tick 160 and the tower has finished by tick 250, so removing two of
        // the lift's members here cannot disturb either movement.
        if (t == 300)
            for (uint64_t k = 0; k < 2; ++k) rig.moby(kFirstMember + k).state = moby_state::kRemoved;
        // The trigger goes first, so the lift and the tower read the press on tick 40 itself.
        // Another order would shift their whole course and with it the pinned digests.
        for (uint64_t row : {kTrigger, kProp, kLift, kWatcher, kTower})
            if (!rig.gone(row)) rig.update(row);
    }
};

void machinery_digest(Digest& d, const std::unique_ptr<MachineryRun>& r) { test::digest_fields(d, r->rig.v.level); }

// The name and the 360 ticks must match those used in the test below. The digests follow the
// level's state, so changing what the rig places or what the tick script does can change them too.
const test::GoldenDigests kMachineryGoldens[] = {
    {"VoruzizMachinery", 360, 0xa2ffd4b34574e513,
     {0x9e3512185cffb2e0, 0x708e707da7df7282, 0xd5b81eb6832d9cb7, 0x50f5cd7eeb74862a, 0xcd54cbaf77159de7,
      0x8285416f746b208d, 0x8285416f746b208d}},
};

TEST(VoruzizMachineryHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<MachineryRun>(); };
    const auto tick = [](std::unique_ptr<MachineryRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, machinery_digest, 360);
    // A second run from a new build has to agree with the first, which catches state carried over
    // between runs even when no pinned value is involved.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, machinery_digest, 360)));
    EXPECT_TRUE(test::matches_golden(kMachineryGoldens, "VoruzizMachinery", digests));
    // A digest cannot say what went wrong, so a third run checks the end state of the machines and
    // the message by name.
    auto run = build();
    for (uint64_t t = 0; t < 360; ++t) tick(run, t);
    EXPECT_EQ(run->rig.moby(kLift).state, 3);
    EXPECT_EQ(run->rig.moby(kTower).state, 4);
    EXPECT_EQ(run->rig.moby(kProp).state, 4);
    EXPECT_EQ(run->rig.game().message_id, 21462);
}

}  // namespace
}  // namespace qz::game
