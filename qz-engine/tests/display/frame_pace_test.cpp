/*
 * Checks how many fixed steps a frame runs and how long a frame is held back, with the time
 * supplied by hand so that no result depends on the machine's speed. In the step tests, pace_frame
 * adds each frame's length to an accumulator counted in steps, takes out the steps to run and
 * carries the remainder on in FramePaceState. In the cap tests, cap_frame picks a period from the
 * monitor's rate and waits for a deadline kept in the same state. The last tests add the plug-in
 * to an App and check what the environment switches install.
 */
#include "qz-engine/src/display/frame_pace.hpp"

#include <gtest/gtest.h>

#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using std::chrono::microseconds;
using std::chrono::nanoseconds;

// Steps per frame for frames of a given length (the first frame counts too).
std::vector<uint32_t> steps_for(bool cap, std::vector<Duration> frames, FramePaceState* out = nullptr) {
    FramePaceState s;
    s.frame_cap = cap;
    // Only differences between instants count, so any starting point will do.
    Instant t{};
    std::vector<uint32_t> got;
    // The first call has no earlier frame to measure from, so the result holds one entry more than
    // frames.
    got.push_back(pace_frame(s, t));
    for (Duration d : frames) {
        t += d;
        got.push_back(pace_frame(s, t));
    }
    if (out) *out = s;
    return got;
}

std::vector<Duration> repeat(Duration d, int n) { return std::vector<Duration>(size_t(n), d); }

TEST(FramePace, StepsPerFrameFromThePacingFigures) {
    // 16666667 ns is just over 1/60 s. Rounded down, each frame would fall short of a whole step
    // and the floor row would not run one step per frame.
    const Duration at60 = nanoseconds(16'666'667), at120 = nanoseconds(8'333'333), at30 = nanoseconds(33'333'333);
    struct Case {
        const char* what;
        bool cap;
        std::vector<Duration> frames;
        std::vector<uint32_t> want;
    };
    // With the cap on, a 120 fps frame is worth half a step: one frame runs a step and owes half,
    // the next pays it back and runs none. The stall is worth 60 steps, runs 4 and keeps 0.5, so
    // the next frame has 1.5 and runs 2. With floor, 6 ms are 0.36 of a step: 0.36, 0.72, then
    // 1.08 runs one.
    const std::vector<Case> cases = {
        {"60 fps, rounding", true, repeat(at60, 4), {1, 1, 1, 1, 1}},
        {"60 fps, floor", false, repeat(at60, 4), {1, 1, 1, 1, 1}},
        {"120 fps alternates", true, repeat(at120, 6), {1, 1, 0, 1, 0, 1, 0}},
        {"30 fps runs two", true, repeat(at30, 3), {1, 2, 2, 2}},
        {"a stall runs four and keeps half a step", true, {std::chrono::seconds(1), at60}, {1, 4, 2}},
        {"floor: short frames wait for a whole step", false, repeat(microseconds(6'000), 6), {1, 0, 0, 1, 0, 0, 1}},
        {"the first frame runs one, however long", false, {}, {1}},
    };
    for (const auto& c : cases) EXPECT_EQ(steps_for(c.cap, c.frames), c.want) << c.what;
}

TEST(FramePace, RemainderLimitsAndRescue) {
    FramePaceState s;
    // One second is 60 steps. Four are run, and the 56 left over are dropped down to the limit, so
    // a stall is not made up later.
    steps_for(true, {std::chrono::seconds(1)}, &s);
    EXPECT_EQ(s.step_accumulator, 0.5) << "rounding keeps at most half a step";
    steps_for(false, {std::chrono::seconds(1)}, &s);
    EXPECT_EQ(s.step_accumulator, 1.0) << "floor keeps at most one step";

    // An accumulator of 0.3 after a short frame runs one step and keeps -0.5.
    FramePaceState r;
    r.frame_cap = true;
    Instant t{};
    pace_frame(r, t);
    EXPECT_EQ(pace_frame(r, t + microseconds(5'000)), 1u);  // 0.3 of a step
    // 0.3 - 1 would leave -0.7, which is held at -0.5, the lower end of the remainder.
    EXPECT_EQ(r.step_accumulator, -0.5);
    // The smoothed frame time sees the frame clamped to 1/15 s, the accumulator does not.
    FramePaceState c;
    steps_for(false, {std::chrono::seconds(2)}, &c);
    // The average moves 5 percent of the way to the clamped frame: 1/60 + 0.05 x 0.05 = about
    // 0.01917 s.
    EXPECT_DOUBLE_EQ(c.smoothed_frame_time, 1.0 / 60 + (1.0 / 15 - 1.0 / 60) * 0.05);
}

TEST(FramePace, CapPeriodFromTheMonitor) {
    struct Case {
        std::optional<uint32_t> mhz;
        std::optional<Duration> want;
    };
    // Rates are in millihertz. A rate that divides down to 60 Hz, such as 180 Hz over three
    // intervals, gets a period of whole refresh intervals; an empty result means no cap at all.
    const std::vector<Case> cases = {
        {60'000, std::nullopt},             // the vertical sync paces
        {59'940, std::nullopt},             //
        {144'000, kDefaultCapPeriod},       // k = 2 but 72 Hz is too far from 60
        {120'000, nanoseconds(16'666'667)}, // two refresh intervals
        {180'000, nanoseconds(16'666'667)}, // three
        {240'000, nanoseconds(16'666'667)}, // four
        {75'000, kDefaultCapPeriod},
        {std::nullopt, kDefaultCapPeriod},  // no monitor or no rate
        {1'000, kDefaultCapPeriod},         // 1 Hz is not a usable rate
        {0, kDefaultCapPeriod},
    };
    for (const auto& c : cases) EXPECT_EQ(wanted_cap_period(c.mhz), c.want) << c.mhz.value_or(0);
}

TEST(FramePace, CapHoldsFramesToTheirDeadlines) {
    ManualClock manual(microseconds(20));
    const platform::Clock clock = manual.clock();
    FramePaceState s;
    s.frame_cap = true;
    const Instant start = manual.now();
    cap_frame(s, std::nullopt, clock);  // first frame: no deadline yet, no wait
    EXPECT_EQ(manual.now(), start);
    ASSERT_EQ(s.next_deadline, start + kDefaultCapPeriod);

    manual.advance(std::chrono::milliseconds(4));  // a fast frame
    cap_frame(s, std::nullopt, clock);
    EXPECT_GE(manual.now(), start + kDefaultCapPeriod);
    EXPECT_LT(manual.now(), start + kDefaultCapPeriod + microseconds(20));
    // Of the period, 4 ms have passed and the last 0.3 ms are left for yielding, so only the rest
    // is slept.
    EXPECT_EQ(manual.slept(), kDefaultCapPeriod - std::chrono::milliseconds(4) - microseconds(300));
    EXPECT_GT(manual.yields(), 0u) << "the last 0.3 ms are yielded, not slept";
    // The new deadline counts from the old one and not from the moment of waking, so small
    // overshoots do not add up.
    EXPECT_EQ(s.next_deadline, start + 2 * kDefaultCapPeriod);

    // More than one period late: no catching up, the new deadline counts from now.
    manual.advance(std::chrono::milliseconds(50));
    const Instant late = manual.now();
    cap_frame(s, std::nullopt, clock);
    EXPECT_EQ(manual.now(), late);
    EXPECT_EQ(s.next_deadline, late + kDefaultCapPeriod);
}

TEST(FramePace, VsyncIsTrustedUntilFramesComeTooFast) {
    ManualClock manual;
    FramePaceState s;
    s.frame_cap = true;
    s.cap_period = kDefaultCapPeriod;
    // Starts with a cap in force, so the checks show that a 60 Hz monitor clears both the period
    // and the deadline.
    s.next_deadline = manual.now();
    cap_frame(s, 60'000, manual.clock());
    EXPECT_FALSE(s.cap_period);
    EXPECT_FALSE(s.next_deadline);
    // Frames averaging faster than 1/60 s - 0.5 ms: the latch sets and stays.
    s.smoothed_frame_time = 0.0161;
    // The limit is 16.667 - 0.5 = 16.167 ms, and 16.1 ms lies just below it.
    cap_frame(s, 59'940, manual.clock());
    EXPECT_TRUE(s.vsync_unreliable);
    EXPECT_EQ(s.cap_period, kDefaultCapPeriod);
    s.smoothed_frame_time = 1.0 / 60;
    // The average is normal again and the monitor is at 60 Hz, yet the cap must stay.
    cap_frame(s, 60'000, manual.clock());
    EXPECT_EQ(s.cap_period, kDefaultCapPeriod);
}

// A headless app with the plug-in: each frame runs the paced number of fixed steps.
TEST(FramePace, HeadlessAppRunsThePacedFixedSteps) {
    test_support::ScopedEnv env({{"QZ_FRAME_CAP", "0"}, {"QZ_DETERMINISTIC", std::nullopt},
                            {"QZ_SCREENSHOT_FRAME", std::nullopt}, {"QZ_DUMP_FRAMES", std::nullopt}});
    App app;
    ManualClock manual;
    app.set_clock(manual.clock());
    app.add_plugin<FramePacePlugin>();
    ASSERT_FALSE(app.world().resource<FramePaceState>()->frame_cap);
    uint32_t steps = 0;
    app.add_system(schedule::FixedUpdate, make_system("count", [&](World&) { ++steps; }));
    std::vector<uint32_t> per_frame;
    // The second frame leaves 0.00002 of a step over, which keeps the fourth frame's sum of 0.4 +
    // 0.6 just above a whole step.
    for (auto d : {microseconds(0), microseconds(16'667), microseconds(40'000), microseconds(10'000),
                   microseconds(100'000)}) {
        manual.advance(d);
        steps = 0;
        app.update();
        per_frame.push_back(steps);
    }
    // 1 (first), 1.0002, 2.4 (keeps 0.4), 0.6+0.4 = 1.0, 6 capped at 4.
    EXPECT_EQ(per_frame, (std::vector<uint32_t>{1, 1, 2, 1, 4}));
}

TEST(FramePace, SwitchesChooseTheCap) {
    struct Case {
        std::optional<std::string> frame_cap, novsync, deterministic;
        bool resource, cap;
    };
    // Only a trimmed 0 turns the cap off; 00 does not. QZ_NOVSYNC=1 wins even over an explicit
    // QZ_FRAME_CAP=1.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, std::nullopt, true, true},
        {" 0 ", std::nullopt, std::nullopt, true, false},
        {std::nullopt, "1", std::nullopt, true, false},
        {"1", "1", std::nullopt, true, false},
        {"00", std::nullopt, std::nullopt, true, true},
        {std::nullopt, std::nullopt, "1", false, false},  // frame-exact: nothing
        {"1", std::nullopt, "1", true, true},             // unless the cap is asked for
    };
    for (const auto& c : cases) {
        test_support::ScopedEnv env({{"QZ_FRAME_CAP", c.frame_cap}, {"QZ_NOVSYNC", c.novsync},
                                {"QZ_DETERMINISTIC", c.deterministic}, {"QZ_SCREENSHOT_FRAME", std::nullopt},
                                {"QZ_DUMP_FRAMES", std::nullopt}});
        App app;
        app.add_plugin<FramePacePlugin>();
        const auto* s = app.world().resource<FramePaceState>();
        ASSERT_EQ(s != nullptr, c.resource) << c.frame_cap.value_or("-") << c.novsync.value_or("-");
        if (s) {
            EXPECT_EQ(s->frame_cap, c.cap) << c.frame_cap.value_or("-") << c.novsync.value_or("-");
        }
        // The system is looked up by name, so renaming it breaks this check. The Last schedule
        // must exist even in the row where the plug-in adds no state.
        EXPECT_EQ(app.world().schedules().find(schedule::Last)->contains("frame_cap_system"), c.cap);
    }
}

}  // namespace
}  // namespace qz::engine
