// The escape controller: its set-up, the wait for the group and the trigger,
// the start of the escape (groups, shape, camera cut, the hero held), the
// camera flight, the countdown with its shakes, marks and frame calls, the
// fade at its end, the start messages taken in turn, and a whole escape
// pinned.
#include "qz-game/src/moby_update/classes/units/ririz/escape.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/tests/support/bot_room.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

namespace esc_pv = escape_pvar;
namespace esc_st = escape_state;

// The controller in row 1. Groups: A = 1 (rows 2, 3), B = 2 (row 4), C = 3
// (row 5), D = 4 (row 6), E = 5 (row 7), F = 6 (row 8), the holding group
// 7 (row 9), the flight's flyers 8 (rows 10, 11; row 11 not of class 1512).
// Row 12 is the linked moby, row 13 the moby woken at the start, row 14 the
// countdown's target. The flight path 0 has `points` points along x at
// height 20; cuboid 0 is raised, the hero is held at cuboid 1.
constexpr uint64_t kEscRow = 1, kEscLinked = 12, kEscWoken = 13, kEscTarget = 14;

// Each test drives a controller built here through ririz_escape_update, changing the group and the
// linked moby between ticks. Only pvars, groups, shapes and the path are set, so whatever a test
// then sees on rows 2 to 14 comes from the controller or from the test itself.
struct EscapeRig : test::BotRoom {
    LevelGroupRecords group_records;
    explicit EscapeRig(int points = 6) : BotRoom(16) {
        group_records.level = game().current_level;
        ctx.level_groups = &group_records;
        moby(kEscRow).class_id = kRirizEscapeClass;
        moby(kEscRow).state = esc_st::kSetUp;
        moby(kEscRow).respawn_group = 9;
        moby(kEscRow).pvars.assign(esc_pv::kBlock, 0);
        // Fourteen words fill offsets 0 to 52 of the block in order. Their values name groups,
        // rows, the path and the cuboids, so renumbering a row or group in the rig means changing
        // this list too.
        const int32_t words[] = {1, 2, 3, 0, 4, 5, 6, 7, int32_t(kEscWoken), 0, 1, int32_t(kEscLinked),
                                 int32_t(kEscTarget), 8};
        for (uint64_t k = 0; k < 14; ++k) set_i32(4 * k, words[k]);
        // Six language slots per message list, each id distinct so that a posted number tells
        // which list and slot it came from: 100 to 105 done, 200 to 205 warning, 300 to 325 for
        // the three start messages. Slot 1 of start message 2 is 300 + 20 + 1 = 321.
        for (uint64_t k = 0; k < 6; ++k) {
            set_i32(esc_pv::kDoneMessages + 4 * k, 100 + int32_t(k));
            set_i32(esc_pv::kWarnMessages + 4 * k, 200 + int32_t(k));
            for (uint64_t m = 0; m < 3; ++m) set_i32(esc_pv::kStartMessages + 24 * m + 4 * k, 300 + 10 * int32_t(m) + int32_t(k));
        }
        // Indices 0 to 8, with group 0 left empty. The controller's own respawn group, 9, has no
        // member list here.
        game().groups.groups.resize(9);
        const std::vector<std::vector<uint16_t>> members = {{}, {2, 3}, {4}, {5}, {6}, {7}, {8}, {9}, {10, 11}};
        for (size_t g = 1; g < members.size(); ++g) game().groups.groups[g] = members[g];
        // Every row starts visibly idle in state 1 with a class the flight does not release; the
        // rows that need something else are changed below, so those lines must stay after this
        // loop.
        for (uint64_t m = 2; m <= 14; ++m) {
            moby(m).class_id = 1500;
            moby(m).state = 1;
            moby(m).position = test::vec(100.0f + float(m), 100, 8);
        }
        moby(10).class_id = 1512;
        // The flyer's wait is a float at 0x28, bytes 40 to 43, so the block must reach at least
        // that far.
        moby(10).pvars.assign(48, 0);
        moby(11).class_id = 1513;
        // The loop above left this row in state 1, which the wait answers by waking it; 0 keeps
        // the trigger quiet until a test sets it.
        moby(kEscLinked).state = 0;
        formats::LevelShapes shapes;
        shapes.cuboids.push_back(test::cuboid_at(50, 50, 5));
        shapes.cuboids.push_back(test::cuboid_at(60, 70, 9));
        test::put_shape_float(shapes.cuboids[1], 120, 0.75f);
        SharedLevelRecord rec;
        // The level record is shared as const, so the shapes are finished first and then copied
        // into it.
        rec.shapes = std::make_shared<const formats::LevelShapes>(shapes);
        game().shared_level_record = std::make_shared<const SharedLevelRecord>(rec);
        game().path_table.resize(1);
        // Point k is (10k, 0, 20 + k): each point is also one unit higher than the last, which
        // gives the camera a pitch to check as well as a heading.
        for (int k = 0; k < points; ++k) game().path_table[0].push_back(test::vec(10.0f * float(k), 0, 20.0f + float(k)));
        // Language 2 reads slot 1 of each list, which is why the expected ids end in 1.
        game().language_word = 2;
    }
    void set_i32(uint64_t at, int32_t v) { set_u32(kEscRow, at, uint32_t(v)); }
    int32_t i32(uint64_t at) { return int32_t(u32(kEscRow, at)); }
    uint8_t state() { return moby(kEscRow).state; }
    // The frame number moves on before the update, so no two ticks of a rig see the same frame.
    void tick() {
        ctx.frame += 1;
        ririz_escape_update(ctx, kEscRow);
    }
    // Through set-up, the wait and the start into the flight.
    void to_flight() {
        // Three ticks, one state each: set-up to waiting, waiting to triggered, triggered to
        // flight. The linked moby has to pass through 4 before 7, since a trigger already at 7
        // during the wait leaves the controller waiting.
        tick();
        moby(9).state = moby_state::kDormant;  // the holding group wiped out
        moby(kEscLinked).state = 4;
        tick();
        moby(kEscLinked).state = 7;
        tick();
    }
    // Deferred calls pile up over ticks unless a test clears them, so this counts the calls since
    // the last clear, and only frame hooks queued for the controller's row.
    size_t frame_calls() {
        size_t n = 0;
        for (const DeferredCall& c : game().deferred.calls) n += c.kind == deferred_kind::kFrameHook && c.argument == kEscRow;
        return n;
    }
};

// Set-up puts group A in state 4, and groups B and C in state 18 with flag 0x1 set and 0x1000
// clear. TheEscapeStarts checks that both bits are turned round again.
TEST(EscapeController, SetUpParksAndHidesItsGroupsUnlessItsGroupIsDone) {
    EscapeRig r;
    r.tick();
    EXPECT_EQ(r.state(), esc_st::kWaiting);
    EXPECT_EQ(r.moby(kEscRow).pvars.size(), esc_pv::kBlock);
    EXPECT_EQ(r.moby(2).state, 4);
    EXPECT_EQ(r.moby(3).state, 4);
    for (const uint64_t m : {4, 5}) {
        EXPECT_EQ(r.moby(m).state, 18);
        EXPECT_EQ(r.moby(m).flags & 0x1001, 0x0001);
    }
    EXPECT_EQ(r.moby(kEscRow).activation_distance, 255);

    EscapeRig done;
    // The request names group 9, the controller's respawn_group. With it present, set-up leaves
    // the waiting path and does not touch group A: row 2 keeps the state 1 given by the rig.
    done.game().flow_requests.push_back({2, 9, 0});
    done.tick();
    EXPECT_NE(done.moby(kEscRow).state, esc_st::kWaiting) << "despawned";
    EXPECT_EQ(done.moby(2).state, 1);
}

// Leaving the wait needs both a wiped-out holding group and a linked moby at work. A linked moby
// in state 1 is first woken to 2, which costs a tick, and one already in 7 does not count as a
// trigger.
TEST(EscapeController, TheWaitForTheGroupAndTheTrigger) {
    struct Case {
        const char* name;
        bool group_alive;
        uint8_t linked, linked_after, state_after;
        int32_t posted;
    };
    const Case cases[] = {
        {"group alive", true, 1, 1, esc_st::kWaiting, -1},
        {"trigger woken the same tick", false, 1, 2, esc_st::kWaiting, -1},
        {"trigger already done", false, 7, 7, esc_st::kWaiting, -1},
        {"trigger at work", false, 4, 4, esc_st::kTriggered, 20101},
        {"trigger in state 6", false, 6, 6, esc_st::kTriggered, 20101},
    };
    for (const Case& c : cases) {
        EscapeRig r;
        // Spends the set-up tick, so that the tick under test runs in the waiting state.
        r.tick();
        if (!c.group_alive) r.moby(9).state = moby_state::kDormant;
        r.moby(kEscLinked).state = c.linked;
        const size_t events = r.game().moby_events.size();
        r.tick();
        EXPECT_EQ(r.moby(kEscLinked).state, c.linked_after) << c.name;
        EXPECT_EQ(r.state(), c.state_after) << c.name;
        // The posted number is the slot's id plus 20000: done message slot 1 holds 101, so 20101
        // is expected.
        EXPECT_EQ(r.game().help_state.second_word, c.posted) << c.name << ": language 2 reads slot 1";
        // Waking the trigger adds exactly one moby event. The other cases add none, including the
        // one where the linked moby is in state 1 but the group is still alive.
        EXPECT_EQ(r.game().moby_events.size() - events, c.linked == 1 && !c.group_alive ? 1u : 0u) << c.name;
    }
}

TEST(EscapeController, AHoldGroupOutsideAByteHoldsNothing) {
    EscapeRig r;
    // Row 9 is never wiped out in this test. Reading the group number 200 as group 0 would find it
    // alive and hold the controller in the wait, so reaching kTriggered shows that no group was
    // looked up in its place.
    r.game().groups.groups[0] = std::vector<uint16_t>{9};  // alive
    r.set_i32(esc_pv::kHoldGroup, 200);
    r.tick();
    r.moby(kEscLinked).state = 4;
    r.tick();
    EXPECT_EQ(r.state(), esc_st::kTriggered);
}

TEST(EscapeController, TheEscapeStarts) {
    EscapeRig r;
    // Row 7 is the only member of group E, so this one state covers the whole group.
    r.moby(7).state = 200;  // past 127: left alone
    r.to_flight();
    ASSERT_EQ(r.state(), esc_st::kFlight);
    EXPECT_EQ(r.i32(esc_pv::kFlightPoint), 1);
    EXPECT_EQ(r.moby(2).state, 0) << "group A released";
    EXPECT_EQ(r.moby(4).state, 0) << "group B shown";
    EXPECT_EQ(r.moby(4).flags & 0x1001, 0x1000);
    EXPECT_EQ(r.moby(5).state, 0) << "group C shown";
    // Groups D and F differ in flag 0x40 as well as in state: clear on row 6, set on row 8. The
    // mask 0x41 checks it together with 0x1.
    EXPECT_EQ(r.moby(6).state, 17);
    EXPECT_EQ(r.moby(6).flags & 0x41, 0x01);
    EXPECT_EQ(r.moby(7).state, 200);
    EXPECT_EQ(r.moby(8).state, 15);
    EXPECT_EQ(r.moby(8).flags & 0x41, 0x41);
    EXPECT_EQ(r.moby(kEscWoken).state, 3);
    // Cuboid 0 was built at height 5, so 15 means that the start raised it by 10.
    EXPECT_EQ(formats::shape_float(r.game().shared_level_record->shapes->cuboids[0], 56), 15.0f);
    const std::vector<SceneRequest>& s = r.game().scene_requests;
    // The order of the requests matters to the checks below: the camera cut is first, the vector
    // pair second and the record pair with the camera's move third.
    ASSERT_EQ(s.size(), 3u);
    const ScenePoints& cut = std::get<ScenePoints>(s[0].body);
    EXPECT_EQ(cut.point[0].to_host(), 10.0f) << "at the second point";
    // From point 1 at (10, 0, 21) back to point 0 at (0, 0, 20) the step is (-10, 0, -1): the
    // heading is pi, and the pitch is atan2(-1, 10), about -0.0997, stored with its sign turned.
    EXPECT_FLOAT_EQ(cut.second[2].to_host(), 3.1415927f) << "looking back along the path";
    EXPECT_FLOAT_EQ(cut.second[1].to_host(), -std::atan2(-1.0f, 10.0f)) << "minus the pitch, down to the first point";
    const auto& move = std::get<SceneRecordPair>(s[2].body).records;
    float words[4];
    // The record is raw bytes with an integer in its first word and floats after it, so it is
    // copied out and word 0 is compared by its bits. The other three are point 1, (10, 0, 21).
    std::memcpy(words, move[0].data(), 16);
    EXPECT_EQ(std::bit_cast<uint32_t>(words[0]), 1u);
    EXPECT_EQ(words[1], 10.0f);
    EXPECT_EQ(words[2], 0.0f);
    EXPECT_EQ(words[3], 21.0f);
    EXPECT_EQ(cut.word, 300u);
    EXPECT_EQ(s[1].code, scene_kind::kVectorPair);
    // Cuboid 1 was built at (60, 70, 9); y is enough to tell it from cuboid 0 at (50, 50, 5).
    EXPECT_EQ(r.game().hero_snapshot_cache->second.pose_position[1].to_host(), 70.0f);

    // With a single point there is no second point to cut to. The state must still advance, or a
    // level with such a path would never reach its countdown.
    EscapeRig one(1);
    one.to_flight();
    EXPECT_EQ(one.state(), esc_st::kFlight);
    EXPECT_TRUE(one.game().scene_requests.empty()) << "a one-point path: no camera";
}

// The flight ends when the point counter reaches the count - 2; paths of
// under three points end it at once.
TEST(EscapeController, TheFlightAndTheCountdownsStart) {
    for (const int points : {0, 1, 2, 3, 6, 40}) {
        EscapeRig r(points);
        r.to_flight();
        int ticks = 0;
        // The bound of 100 turns a flight that never ends into a failed check instead of a hang;
        // the longest path here, 40 points, needs 38 ticks.
        while (r.state() == esc_st::kFlight && ticks < 100) {
            r.tick();
            ++ticks;
        }
        // Six points take 6 - 2 = 4 ticks. For 0, 1 and 2 points the difference is zero or less,
        // and the one tick that notices it is still spent.
        EXPECT_EQ(ticks, std::max(points - 2, 1)) << points;
        EXPECT_EQ(r.state(), esc_st::kCountdown) << points;
        EXPECT_EQ(r.i32(esc_pv::kFramesLeft), 10800) << points;
        EXPECT_EQ(r.game().scene_requests.back().code, scene_kind::kLevel) << points;
        EXPECT_EQ(r.game().hero_snapshot_cache->second.overrides[0].kind, 0) << points;
        const int32_t start = r.game().help_state.second_word;
        // Which of the three start messages comes first is random, so each of 20301, 20311 and
        // 20321 is accepted; the remainder of 1 pins the language slot.
        EXPECT_TRUE(start >= 20301 && start <= 20321 && start % 10 == 1) << start;
    }
    EscapeRig r(6);
    r.to_flight();
    r.tick();
    // Rows 10 and 11 are both in the flyers' group, but only class 1512 is released, so row 11
    // keeps state 1. The released flyer also gets a random wait, from 30 up to but not including
    // 60.
    EXPECT_EQ(r.moby(10).state, 2) << "the flyer released (no view: taken as in view)";
    EXPECT_EQ(r.moby(11).state, 1);
    const float wait = r.f(10, 0x28);
    EXPECT_TRUE(wait >= 30.0f && wait < 60.0f) << wait;
}

TEST(EscapeController, TheCountdownRunsShakesAndIsShown) {
    EscapeRig r(3);
    r.to_flight();
    r.tick();
    ASSERT_EQ(r.state(), esc_st::kCountdown);
    // Drops the calls queued so far, so that the count below is that of a single tick.
    r.game().deferred.calls.clear();
    r.tick();
    EXPECT_EQ(r.i32(esc_pv::kFramesLeft), 10799);
    EXPECT_EQ(r.game().shake_requests.size(), 1u) << "shakes at once";
    const int32_t next = r.i32(esc_pv::kShakeTimer);
    EXPECT_TRUE(next >= 480 && next < 600) << next;
    EXPECT_EQ(r.frame_calls(), 1u);
    EXPECT_EQ(r.game().deferred.calls.back().value, 561) << "the countdown's frame-hook record";
    r.game().flow_mode = 1;
    // One frame left on the shake timer makes a shake due in the next tick, which shows that the
    // timer runs even while the countdown is frozen.
    r.set_i32(esc_pv::kShakeTimer, 1);
    r.tick();
    EXPECT_EQ(r.i32(esc_pv::kFramesLeft), 10799) << "frozen while the flow is busy";
    // The list was not cleared since the last check, so the 1 is the earlier call and this tick
    // added none.
    EXPECT_EQ(r.frame_calls(), 1u) << "and not shown";
    EXPECT_EQ(r.game().shake_requests.size(), 2u) << "the shakes go on";
    r.game().flow_mode = 0;

    struct Mark {
        int32_t left;
        bool cut;
        int32_t posted;
    };
    // The marks compare the count a tick begins with. Starting from 301, the tick ends at 300 and
    // yet nothing happens; starting from 300, the talk is cut. 1800 and 300 only cut the talk, and
    // 900 only posts the warning, 20000 + 201.
    for (const Mark& m : {Mark{1800, true, -1}, Mark{900, false, 20201}, Mark{300, true, -1}, Mark{301, false, -1}}) {
        r.set_i32(esc_pv::kFramesLeft, m.left);
        // All three words are put back before every mark, since the tick may change them and the
        // next mark would otherwise inherit the result.
        r.game().help_state.second_word = -1;
        r.game().help_state.talk_state = 4;
        r.game().help_state.busy = 1;
        r.tick();
        EXPECT_EQ(r.game().help_state.talk_state, m.cut ? 5u : 4u) << m.left;
        EXPECT_EQ(r.game().help_state.second_word, m.posted) << m.left;
    }
    // The hero entering state 114 ends the countdown with frames still left, so this is a
    // different exit from running out, with its own state.
    r.ctx.hero.state = 114;
    r.tick();
    EXPECT_EQ(r.state(), esc_st::kStopped);
    r.game().deferred.calls.clear();
    r.tick();
    EXPECT_EQ(r.frame_calls(), 0u) << "stopped for good";
}

TEST(EscapeController, TheCountdownRunsOutAndTheScreenFades) {
    EscapeRig r(3);
    r.to_flight();
    r.tick();
    // One frame left makes the next tick the last of the countdown, without running the other
    // 10799.
    r.set_i32(esc_pv::kFramesLeft, 1);
    r.tick();
    ASSERT_EQ(r.state(), esc_st::kRunOut);
    EXPECT_EQ(r.moby(kEscTarget).state, 5);
    int ticks = 0;
    // The exact comparison with 1.0f also checks that the fade lands on 1 and does not step past
    // it; if it did, the loop would stop at 100 ticks and the count below would fail.
    while (r.f(kEscRow, esc_pv::kFade) != 1.0f && ticks < 100) {
        r.tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 14 + 10) << "the delay, then ten steps";
    EXPECT_EQ(r.game().fade_level.to_host(), 1.0f);
    // A few ticks at full fade let the attempt end: the hero gets the no-health override and the
    // screen's fade level returns to 0.
    for (int k = 0; k < 3; ++k) r.tick();
    const auto& o = r.game().hero_snapshot_cache->second.overrides;
    EXPECT_EQ(o[0].kind, flow_override::kNoHealth);
    EXPECT_EQ(r.game().fade_level.to_host(), 0.0f);
}

TEST(EscapeController, TheStartMessagesAreTakenInTurn) {
    EscapeRig r;
    r.tick();
    std::vector<int32_t> picks;
    // The return value is the plain id, without the 20000 added when posting, so 301, 311 and 321
    // map to picks 0, 1 and 2. Six are taken, but only the first three are checked for repeats.
    for (int k = 0; k < 6; ++k) picks.push_back((escape_help_message(r.ctx, kEscRow, 1) - 301) / 10);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(std::count(picks.begin(), picks.begin() + 3, k), 1) << "each of the three once before a repeat";
    EXPECT_EQ(escape_help_message(r.ctx, kEscRow, 7), 201) << "any other kind: the warning";
    // Offset 4 is slot 1, the one language 2 reads. An id of -1 stands for no message: it is
    // returned as it is, and the help state must stay untouched.
    r.set_i32(esc_pv::kWarnMessages + 4, -1);
    r.game().help_state.second_word = -1;
    EXPECT_EQ(escape_help_message(r.ctx, kEscRow, 2), -1);
    EXPECT_EQ(r.game().help_state.second_word, -1) << "nothing posted";
}

// A whole escape at a twentieth of the frame counts, run twice and pinned.
struct EscapeWhole {
    EscapeRig r{40};
    // At 0.05 the 10800 frames of the countdown pass in about 540 ticks, which lets the wait, the
    // flight, the countdown and the fade all fit into 720.
    EscapeWhole() { r.game().frame_time_factor = test::f32(0.05f); }
    void tick(uint64_t k) {
        // The script keeps the order the controller needs: holding group gone, then trigger at
        // work, then trigger done. The gaps leave ticks in each waiting state, so these are
        // digested too.
        if (k == 20) r.moby(9).state = moby_state::kDormant;
        if (k == 30) r.moby(kEscLinked).state = 4;
        if (k == 60) r.moby(kEscLinked).state = 7;
        // Cleared before the update, so the frame calls in the digest are those of this tick
        // alone.
        r.game().deferred.calls.clear();
        r.tick();
    }
};

void escape_whole_digest(Digest& d, const std::unique_ptr<EscapeWhole>& run) {
    EscapeRig& r = run->r;
    // The seed is included because one random draw more or less changes it, even when no other
    // field shows the difference yet.
    d.add(r.moby(kEscRow).state, r.moby(kEscRow).pvars, r.ctx.seed, r.game().scene_requests.size(),
          r.game().shake_requests.size(), r.game().fade_level, r.game().help_state.second_word, r.frame_calls());
}

// These values depend on the rig, the tick script and the list and order of the digested fields;
// changing any of them moves the digests even if the controller behaves the same.
const test::GoldenDigests kEscapeWholeGoldens[] = {
    {"EscapeWhole", 720, 0xab8feeae77802d4a,
     {0x9619e15be16491e6, 0xc6b59747226ae4ab, 0xd4c049ea9195234f, 0x8625a87b4ef4461a, 0x888674821a3fb74d,
      0xa9eaa7ff915d8a92, 0xf27c8042150c0939, 0xd8495c5f440411fc, 0xccb9e972d94c4649, 0x299ac58f57aec491,
      0x81788013f9973f79, 0x8065bc89a3ec6ab9, 0x8065bc89a3ec6ab9}},
};

TEST(EscapeController, AWholeEscapeIsPinned) {
    const auto build = [] { return std::make_unique<EscapeWhole>(); };
    const auto tick = [](std::unique_ptr<EscapeWhole>& r, uint64_t k) { r->tick(k); };
    const auto digests = test::run_headless(build, tick, escape_whole_digest, 720);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, escape_whole_digest, 720)));
    EXPECT_TRUE(test::matches_golden(kEscapeWholeGoldens, "EscapeWhole", digests));
    // Digests show only that a run is the same as before, not where it ended, so a third run
    // checks the final state and fade in plain values.
    EscapeWhole whole;
    for (uint64_t k = 0; k < 720; ++k) whole.tick(k);
    EXPECT_EQ(whole.r.state(), esc_st::kRunOut);
    EXPECT_EQ(whole.r.game().fade_level.to_host(), 0.0f) << "faded out and the attempt ended";
}

}  // namespace
}  // namespace qz::game
