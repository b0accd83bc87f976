// The level-11 valve wheel: the start (its heading kept, its light slot
// cleared), the link it waits for (a row outside the table, another class,
// another state), the snap on frames 0 to 10 against the turn from frame 11
// with its mark and event, the end heading folded past pi, the short block
// and the states that do nothing, the turn itself, and a headless run of
// two wheels, pinned.
#include "qz-game/src/moby_update/classes/units/dadurude/valve_wheel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace dvw = dadurude_valve_wheel_pvar;

// Steps one wheel's update a frame at a time in a small level and compares what it leaves behind
// (state, heading, stored speed, level byte 91, change log, events) with expected values. WheelRig
// owns the level and a frame counter, so the frame a tick sees depends on how many ticks ran
// before it. ready() spends one tick on the start, and the tick after it decides between snap and
// turn by its frame number. Expected end headings come from vw_model_end, and the headless test at
// the end hashes two rigs run side by side.
constexpr uint64_t kVwWheel = 1, kVwLink = 2;
constexpr float kVwPi = 3.14159274f;
// Acceleration in radians per tick per tick: the speed is this value after the first turning tick
// and twice this value after the second.
constexpr float kVwRate = 9.69627436e-05f;

// The wheel in row 1 heading 0.5, its 12-byte block linking row 2, a
// class-1179 moby in state 1; frame 20.
struct WheelRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 2);
    // Past frame 10, so a rig left at its default turns: the start runs on frame 20 and the ready
    // link is first seen on frame 21.
    uint64_t frame = 20;
    explicit WheelRig(float heading = 0.5f) {
        level.game.current_level = 11;
        // Byte 91 is the mark a turn sets; the array must reach past it because the tests read it
        // with at() and take 0 as unmarked.
        level.game.level_bytes.assign(128, 0);
        MobyRecord& w = m(kVwWheel);
        w.class_id = kDadurudeValveWheelClass;
        w.state = 0;
        w.rotation.z = f(heading);
        // The block needs its length before link() writes into it, and the zero fill makes the
        // wheel start from rest.
        w.pvars.assign(dvw::kBlock, 0);
        link(int32_t(kVwLink));
        m(kVwLink).class_id = kDadurudeValveWheelLinkClass;
        // Right class but wrong state, so the wheel keeps waiting until ready() or a test changes
        // this.
        m(kVwLink).state = 1;
    }
    MobyRecord& m(uint64_t row) { return level.table.records[row]; }
    MobyRecord& w() { return m(kVwWheel); }
    // A negative row is stored as its two's complement bits: -1 becomes 0xFFFFFFFF.
    void link(int32_t row) { pvar_write_u32(level.table, kVwWheel, dvw::kLink, uint32_t(row)); }
    float heading() { return w().rotation.z.to_host(); }
    float speed() { return pvar_read_word(level.table, kVwWheel, dvw::kSpeed).to_host(); }
    void tick() {
        // The update gets the value before the increment, so between ticks the counter holds the
        // frame the next tick will see.
        ServicesContext ctx = level.context(frame++);
        dadurude_valve_wheel_update(ctx, kVwWheel);
    }
    // Started and waiting, the link then ready.
    void ready() {
        // The start takes a tick of its own and the link changes after it, so the next tick() is
        // the first that can leave the waiting state.
        tick();
        m(kVwLink).state = kDadurudeValveWheelLinkState;
    }
};

// The end heading, written plainly: 60 degrees on, folded once.
float vw_model_end(float start) {
    // A start of 2.8 gives about 3.847, which folds to about -2.436. Snapped headings are compared
    // with this result exactly, so the order of the float operations matters, not just their sum.
    float e = start + 1.0471976f;
    // A sum of exactly pi becomes -pi, which keeps the range half open.
    if (e >= kVwPi) e = (e - kVwPi) - kVwPi;
    if (e < -kVwPi) e = (e + kVwPi) + kVwPi;
    return e;
}

TEST(DadurudeValveWheel, StartsKeepingItsHeading) {
    WheelRig r(-1.25f);
    // Cleared beforehand so that the 255 checked below has to come from the start.
    r.w().activation_distance = 0;
    r.tick();
    EXPECT_EQ(r.w().state, kDadurudeValveWheelWaiting);
    EXPECT_EQ(r.w().activation_distance, 255);
    EXPECT_EQ(pvar_read_word(r.level.table, kVwWheel, dvw::kStart), f(-1.25f));
    EXPECT_EQ(r.heading(), -1.25f);
    EXPECT_TRUE(r.level.game.change_log.empty());
}

TEST(DadurudeValveWheel, WaitsForItsLinkOfClass1179InState2) {
    struct Case {
        const char* what;
        std::function<void(WheelRig&)> set;
        bool turns;
    };
    // The change runs after ready(), on a wheel whose link would otherwise be accepted, so a
    // refusal comes from that change alone.
    const Case cases[] = {
        {"the link ready", [](WheelRig&) {}, true},
        {"the link in state 1", [](WheelRig& r) { r.m(kVwLink).state = 1; }, false},
        {"the link in state 3", [](WheelRig& r) { r.m(kVwLink).state = 3; }, false},
        {"the link of class 1178", [](WheelRig& r) { r.m(kVwLink).class_id = 1178; }, false},
        {"the link of class 1180", [](WheelRig& r) { r.m(kVwLink).class_id = 1180; }, false},
        {"a row past the table", [](WheelRig& r) { r.link(int32_t(r.level.table.size())); }, false},
        {"row -1", [](WheelRig& r) { r.link(-1); }, false},
        {"the last row",
         [](WheelRig& r) {
             // The highest valid index, the neighbour of the refused index one above it; together
             // they pin the bound.
             const uint64_t last = r.level.table.size() - 1;
             r.link(int32_t(last));
             r.m(last).class_id = kDadurudeValveWheelLinkClass;
             r.m(last).state = kDadurudeValveWheelLinkState;
         },
         true},
        {"row 0 of the right kind",
         [](WheelRig& r) {
             // Zero is a real row here and does not stand for a missing link.
             r.link(0);
             r.m(0).class_id = kDadurudeValveWheelLinkClass;
             r.m(0).state = kDadurudeValveWheelLinkState;
         },
         true},
    };
    for (const Case& c : cases) {
        WheelRig r;
        r.ready();
        c.set(r);
        // Fifty ticks leave an accepted wheel in the middle of a turn that takes over 200, with
        // its heading moved and one change logged. A refused wheel must still be waiting at 0.5.
        for (int k = 0; k < 50; ++k) r.tick();
        EXPECT_EQ(r.w().state != kDadurudeValveWheelWaiting, c.turns) << c.what;
        EXPECT_EQ(r.level.game.change_log.size(), c.turns ? 1u : 0u) << c.what;
        EXPECT_EQ(r.heading() != 0.5f, c.turns) << c.what;
    }
}

TEST(DadurudeValveWheel, SnapsOnTheFirstElevenFramesAndTurnsAfter) {
    struct Case {
        uint64_t frame;
        bool snaps;
    };
    // The large frames follow from reading the low 32 bits as a signed number and comparing it
    // with 10: 2^31 reads as negative and snaps, 2^31 - 1 is large and turns, 2^32 + 10 reads as
    // 10 and 2^32 + 11 as 11.
    const Case cases[] = {{0, true},  {1, true},          {10, true},          {11, false},
                          {12, false}, {uint64_t{1} << 31, true}, {(uint64_t{1} << 32) + 10, true},
                          {(uint64_t{1} << 32) + 11, false}, {(uint64_t{1} << 31) - 1, false}};
    for (const Case& c : cases) {
        WheelRig r;
        // ready() uses up one frame, so the counter starts one early. For frame 0 this wraps to
        // the largest uint64_t, and the increment in tick() wraps it back to 0.
        r.frame = c.frame - 1;
        r.ready();
        ASSERT_EQ(r.frame, c.frame);
        r.tick();
        if (c.snaps) {
            EXPECT_EQ(r.w().state, kDadurudeValveWheelDone) << c.frame;
            EXPECT_EQ(r.heading(), vw_model_end(0.5f)) << c.frame;
            // A snap changes the wheel but leaves no change logged, no mark in the level byte and
            // no event.
            EXPECT_TRUE(r.level.game.change_log.empty()) << c.frame;
            EXPECT_EQ(r.level.game.level_bytes.at(91), 0) << c.frame;
            EXPECT_TRUE(r.level.game.moby_events.empty()) << c.frame;
        } else {
            EXPECT_EQ(r.w().state, kDadurudeValveWheelTurning) << c.frame;
            EXPECT_EQ(r.heading(), 0.5f) << c.frame << ": the turn starts on the next tick";
            EXPECT_EQ(r.level.game.level_bytes.at(91), 1) << c.frame;
            // This stops the test when the log is empty, since the next line indexes it. The 91 in
            // the entry is the index of the level byte checked above.
            ASSERT_EQ(r.level.game.change_log.size(), 1u) << c.frame;
            EXPECT_EQ(r.level.game.change_log[0], (ProgressChange{ProgressKind::Flag, 1, 0, 91, 0}));
            ASSERT_EQ(r.level.game.moby_events.size(), 1u) << c.frame;
            const MobyEvent& e = r.level.game.moby_events[0];
            EXPECT_EQ(e.slot, kVwWheel);
            EXPECT_EQ(e.sound, 0);
            EXPECT_EQ(e.kind, 0u);
            EXPECT_EQ(e.class_id, kDadurudeValveWheelClass);
        }
        // Either way it is done with its link.
        const size_t logged = r.level.game.change_log.size();
        // 400 ticks outlast a whole turn, so both kinds end in the done state. The link stays
        // ready throughout, and the unchanged log size shows that it is not acted on twice.
        for (int k = 0; k < 400; ++k) r.tick();
        EXPECT_EQ(r.w().state, kDadurudeValveWheelDone) << c.frame;
        EXPECT_EQ(r.level.game.change_log.size(), logged) << c.frame;
    }
}

TEST(DadurudeValveWheel, TheEndHeadingFoldsIntoMinusPiToPi) {
    struct Case {
        float start;
    };
    // 2.09 ends at about 3.137, just short of the fold, while 2.8, 3.1 and the last start cross or
    // touch it. -1.0471976 ends on 0, and -3.1 ends at about -2.053 without folding.
    const Case cases[] = {{0.0f}, {0.5f}, {2.0f}, {2.09f}, {2.8f}, {3.1f}, {-3.1f}, {-1.0471976f}, {kVwPi - 1.0471976f}};
    for (const Case& c : cases) {
        WheelRig r(c.start);
        // The start then runs on frame 0 and the decision falls on frame 1, a snap, so the end
        // heading can be read after a single tick.
        r.frame = 0;
        r.ready();
        r.tick();
        const float want = vw_model_end(c.start);
        EXPECT_EQ(r.heading(), want) << c.start;
        EXPECT_GE(r.heading(), -kVwPi) << c.start;
        EXPECT_LT(r.heading(), kVwPi) << c.start;
    }
    // Checks the model itself against a plain subtraction of two pi, because the loop above trusts
    // it for its expected values.
    EXPECT_FLOAT_EQ(vw_model_end(2.8f), 2.8f + 1.0471976f - 2.0f * kVwPi);
}

TEST(DadurudeValveWheel, TurnsSixtyDegreesAndStops) {
    // 2.8 carries the turn across pi; the other two stay inside the range, ending near 1.547 and
    // -1.953.
    for (const float start : {0.5f, 2.8f, -3.0f}) {
        WheelRig r(start);
        r.ready();
        r.tick();
        ASSERT_EQ(r.w().state, kDadurudeValveWheelTurning);
        r.tick();
        // The speed is raised before it is added to the heading, so the first turning tick already
        // moves the wheel by one rate.
        EXPECT_EQ(r.heading(), start + kVwRate) << start << ": one step of acceleration";
        EXPECT_EQ(r.speed(), kVwRate) << start;
        r.tick();
        EXPECT_EQ(r.speed(), kVwRate + kVwRate) << start;
        // Two turning ticks have already run above, and the estimate below counts them.
        int ticks = 2;
        float fastest = 0.0f;
        // The limit of 1000 makes a wheel that does not stop fail the test instead of hanging it.
        while (r.w().state == kDadurudeValveWheelTurning && ticks < 1000) {
            r.tick();
            fastest = std::fmax(fastest, std::fabs(r.speed()));
            ++ticks;
        }
        EXPECT_EQ(r.w().state, kDadurudeValveWheelDone) << start;
        // Speeding up and braking at the same rate: about 2 sqrt(turn / rate) ticks.
        EXPECT_GT(ticks, 200) << start;
        EXPECT_LT(ticks, 220) << start;
        // The speed peaks halfway at about sqrt(1.0472 * 9.696e-5) = 0.01008, below the top speed
        // of 0.01309. With the same numbers the tick estimate comes to about 208.
        EXPECT_LT(fastest, 0.0130899707f) << start;
        EXPECT_GT(fastest, 0.0095f) << start;
        // The turn ends near its target, not exactly on it. Folding the difference makes headings
        // on either side of pi count as close, not a whole turn apart.
        float off = r.heading() - vw_model_end(start);
        if (off > kVwPi) off -= 2.0f * kVwPi;
        if (off < -kVwPi) off += 2.0f * kVwPi;
        EXPECT_LT(std::fabs(off), 1e-3f) << start;
        const float done = r.heading();
        for (int k = 0; k < 20; ++k) r.tick();
        EXPECT_EQ(r.heading(), done) << "done: it no longer moves";
    }
}

TEST(DadurudeValveWheel, AStoredSpeedIsHeldToTheTopSpeed) {
    // A 60-degree turn from rest never comes near the top speed; a speed
    // the level's block starts with does.
    WheelRig r;
    r.ready();
    r.tick();
    ASSERT_EQ(r.w().state, kDadurudeValveWheelTurning);
    // Adding one rate gives about 0.013097, just over the top speed of 0.01309, so the limit takes
    // effect on the very next tick.
    pvar_write_f32(r.level.table, kVwWheel, dvw::kSpeed, f(0.013f));
    r.tick();
    EXPECT_EQ(r.speed(), 0.0130899707f);
    // The heading moves by the limited speed, so the limit is applied before the step.
    EXPECT_EQ(r.heading(), 0.5f + 0.0130899707f);
    r.tick();
    EXPECT_EQ(r.speed(), 0.0130899707f) << "held there";
}

TEST(DadurudeValveWheel, AShortBlockAndOtherStatesDoNothing) {
    WheelRig shortw;
    // One byte short of the 12 the wheel needs. The link is made ready as well, so the length
    // alone holds the wheel back.
    shortw.w().pvars.resize(11);
    shortw.m(kVwLink).state = kDadurudeValveWheelLinkState;
    // Comparing the whole record also shows that the start did not run: state, block and
    // activation distance stay as they were.
    const MobyRecord before = shortw.w();
    for (int k = 0; k < 5; ++k) shortw.tick();
    EXPECT_EQ(shortw.w(), before);
    // These values lie outside the states the wheel runs in; the ready link rules out waiting as
    // the reason for standing still.
    for (const uint8_t s : {uint8_t{4}, uint8_t{100}, uint8_t{200}}) {
        WheelRig r;
        r.w().state = s;
        r.m(kVwLink).state = kDadurudeValveWheelLinkState;
        const MobyRecord was = r.w();
        r.tick();
        EXPECT_EQ(r.w(), was) << int(s);
        EXPECT_TRUE(r.level.game.change_log.empty()) << int(s);
    }
    // A longer block runs.
    WheelRig longer;
    // The required length is a minimum, not an exact size; growing the block keeps its first 12
    // bytes and adds zeros.
    longer.w().pvars.resize(40);
    longer.tick();
    EXPECT_EQ(longer.w().state, kDadurudeValveWheelWaiting);
}

// The row table and the routine table share an index, so moving this unit in one of them without
// the other breaks the pairing checked here.
TEST(DadurudeValveWheel, IsTheRowOfItsRecord) {
    EXPECT_EQ(kUnitRows[142].name, "U390 1180");
    EXPECT_EQ(unit_routines()[142], &dadurude_valve_wheel_update);
    EXPECT_TRUE(kUnitRows[142].classes.contains(kDadurudeValveWheelClass));
}

// ---- Headless ----------------------------------------------------------------------

// Two wheels: the first's link (class 1179) steps to state 2 at tick 40
// and the wheel turns; the second's link is ready from the first tick and
// it snaps.
struct WheelRun {
    // Ends at about 3.547 before folding, so the pinned run also covers a turn across pi.
    WheelRig turning{2.5f};
    WheelRig snapping{-0.75f};
    WheelRun() {
        // Both counters start at 0 and advance once per run tick, so t equals the frame the wheels
        // see. The snapping wheel starts on frame 0 and snaps on frame 1.
        turning.frame = 0;
        snapping.frame = 0;
        snapping.m(kVwLink).state = kDadurudeValveWheelLinkState;
    }
    void tick(uint64_t t) {
        // Set before the wheel's tick, so the link is seen on frame 40, well past the snapping
        // frames. The turn of about 208 ticks then ends before tick 300.
        if (t == 40) turning.m(kVwLink).state = kDadurudeValveWheelLinkState;
        turning.tick();
        snapping.tick();
    }
};

// The order and choice of the values added here are part of the pinned digests; changing either
// changes them even when the wheels behave the same.
void wheel_digest(Digest& d, const std::unique_ptr<WheelRun>& r) {
    for (const WheelRig* g : {&r->turning, &r->snapping}) {
        for (const MobyRecord& m : g->level.table.records) d.add(m.state, m.rotation, m.activation_distance, m.pvars);
        const GameState& s = g->level.game;
        for (const ProgressChange& c : s.change_log) d.add(c.kind, c.small, c.value, c.index, c.extra);
        for (const MobyEvent& e : s.moby_events) d.add(e.slot, e.frame, e.sound, e.kind, e.class_id);
        d.add(s.level_bytes, g->level.seed);
    }
}

// The name and the 300 ticks match the run below. A deliberate change in the wheel's behaviour or
// in wheel_digest means pinning new values.
const test::GoldenDigests kWheelGoldens[] = {
    {"DadurudeValveWheel", 300, 0xe6f54a86b5c5f825,
     {0x9492c9fbf75879f2, 0xb365ec463a20ccc7, 0x89081ac73b6fce1d, 0x87323e0bcd361eb4, 0x4159cf215d804263,
      0xa3526ccd7f9168e3}},
};

// Two runs from fresh builds must agree before the pinned values are compared, which separates a
// run that does not repeat from a changed result.
TEST(DadurudeValveWheelHeadless, TurnsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<WheelRun>(); };
    const auto tick = [](std::unique_ptr<WheelRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, wheel_digest, 300);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, wheel_digest, 300)));
    EXPECT_TRUE(test::matches_golden(kWheelGoldens, "DadurudeValveWheel", digests));
    // A plain replay checks the end states by name, so the digests cannot pin a run in which a
    // wheel stood still.
    WheelRun run;
    for (uint64_t t = 0; t < 300; ++t) run.tick(t);
    EXPECT_EQ(run.turning.w().state, kDadurudeValveWheelDone);
    EXPECT_EQ(run.turning.level.game.level_bytes.at(91), 1);
    EXPECT_EQ(run.snapping.w().state, kDadurudeValveWheelDone);
    EXPECT_EQ(run.snapping.level.game.level_bytes.at(91), 0);
    EXPECT_EQ(run.snapping.heading(), vw_model_end(-0.75f));
}

}  // namespace
}  // namespace qz::game
