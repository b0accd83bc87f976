/*
 * Checks which environment switches turn on frame-exact stepping, how their text is parsed, and
 * what the plug-in then does to an App. The switches travel through the process environment, so
 * tests that depend on them hold a ScopedEnv while they run. The App tests create it before
 * add_plugin, which already prints the chosen mode, and then compare counted fixed steps with the
 * tick and frame resources.
 */
#include "qz-engine/src/display/determinism.hpp"

#include <gtest/gtest.h>

#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using test_support::ScopedEnv;
using Opt = std::optional<std::string>;

// Passes on all five switches, an omitted one as an empty optional. Keep the result in a named
// variable, since a temporary would be destroyed at the end of its statement.
ScopedEnv clean_env(Opt det = {}, Opt shot = {}, Opt dump = {}, Opt realtime = {}, Opt ticks = {}) {
    return ScopedEnv({{"QZ_DETERMINISTIC", det},
                      {"QZ_SCREENSHOT_FRAME", shot},
                      {"QZ_DUMP_FRAMES", dump},
                      {"QZ_DUMP_REALTIME", realtime},
                      {"QZ_DUMP_TICKS", ticks}});
}

TEST(Determinism, WhichSwitchesMakeARunFrameExact) {
    struct Case {
        Opt det, shot, dump, realtime;
        bool want;
    };
    // Blanks around 1 are accepted, and a frame number may carry a plus sign. A range that starts
    // at 0 or runs backwards leaves the mode off, while 3..3 is one frame because both ends belong
    // to the range.
    const std::vector<Case> cases = {
        {{}, {}, {}, {}, false},
        {" 1 ", {}, {}, {}, true},
        {"true", {}, {}, {}, false},
        {{}, "+12", {}, {}, true},
        {{}, "-3", {}, {}, false},
        {{}, "12a", {}, {}, false},
        {{}, "+", {}, {}, false},
        {{}, {}, "0..5", {}, false},
        {{}, {}, "7..3", {}, false},
        {{}, {}, "3..=3", {}, true},
        {{}, {}, " 3 .. 3 ", {}, true},
        {{}, {}, "1..10", "1", false},  // real-time dumps are paced normally
        {{}, "5", {}, "1", true},       // the real-time switch only concerns dumps
    };
    for (const auto& c : cases) {
        auto env = clean_env(c.det, c.shot, c.dump, c.realtime);
        EXPECT_EQ(deterministic_mode(), c.want)
            << c.det.value_or("-") << " " << c.shot.value_or("-") << " " << c.dump.value_or("-");
    }
    auto env = clean_env({}, "4", "1..3");
    EXPECT_EQ(screenshot_frame_env(), 4u);
    EXPECT_FALSE(dump_frames_range()) << "a valid frame capture overrides the dump range";
}

TEST(Determinism, DumpRangesAndTickPatterns) {
    using Range = std::optional<std::pair<uint64_t, uint64_t>>;
    EXPECT_EQ(parse_dump_frames("2..=9"), (Range{{2, 9}}));
    EXPECT_EQ(parse_dump_frames("2..==9"), (Range{{2, 9}}));
    EXPECT_EQ(parse_dump_frames("2..= 9"), Range{}) << "no trimming after the '='";
    EXPECT_EQ(parse_dump_frames("2-9"), Range{});
    // 60 * 60 * 60 * 24 = 5184000 is the largest bound accepted; the next two lines go past it.
    EXPECT_EQ(parse_dump_frames("5184000..5184000"), (Range{{5184000, 5184000}})) << "a day of frames at 60 a second";
    EXPECT_EQ(parse_dump_frames("1..5184001"), Range{});
    EXPECT_EQ(parse_dump_frames("5184001..5184002"), Range{});
    using Ticks = std::optional<std::vector<uint32_t>>;
    // A zero is fine beside a non-zero count, but 0,0 is refused below because such a pattern
    // would never advance the game.
    EXPECT_EQ(parse_dump_ticks("0,2"), (Ticks{{0, 2}}));
    EXPECT_EQ(parse_dump_ticks(" 1 , +3 "), (Ticks{{1, 3}}));
    EXPECT_EQ(parse_dump_ticks("1000,0"), (Ticks{{1000, 0}}));
    // A frame of billions of steps would never end.
    for (const char* bad : {"0,0", "1,,2", "1,2,", "", "x", "4294967296", "-1", "1001", "1,4294967295"})
        EXPECT_EQ(parse_dump_ticks(bad), Ticks{}) << bad;
}

TEST(Determinism, FrameExactAppRunsOneStepPerFrameAndSilencesInput) {
    auto env = clean_env("1");
    App app;
    ManualClock clock;
    app.set_clock(clock.clock());
    testing::internal::CaptureStdout();
    app.add_plugin<DeterminismPlugin>();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "determinism: frame-exact mode (1 tick of 1/60 s per update)\n");
    int steps = 0;
    bool key_seen = false;
    app.add_system(schedule::FixedUpdate, make_system("count", [&](World&) { ++steps; }));
    // key_seen latches, so input that leaks through in one of the three frames still fails the
    // check after the loop.
    app.add_system(schedule::Update, make_system("look", [&](World& w) {
        key_seen = key_seen || w.resource<Keyboard>()->keys.is_pressed(4) || w.resource<Mouse>()->motion_x != 0 ||
                   w.resource<Gamepads>()->pads.at(1).axes.at(0) != 0;
    }));
    using K = InputEvent::Kind;
    // Paced by the clock, with steps of about 16.7 ms, these advances would give no step, then
    // several, then none.
    for (auto d : {std::chrono::milliseconds(0), std::chrono::milliseconds(100), std::chrono::milliseconds(1)}) {
        clock.advance(d);
        app.world().resource_bypass_change<InputEvents>()->pending = {
            {K::KeyDown, 4}, {K::MouseMotion, 0, 0, 3, 3}, {K::PadAdded, 0, 1}, {K::PadAxis, 0, 1, 0.7f}};
        steps = 0;
        app.update();
        EXPECT_EQ(steps, 1);
    }
    EXPECT_FALSE(key_seen);
    EXPECT_EQ(app.world().resource<FrameNumber>()->value, 3u);
    EXPECT_EQ(app.world().resource<GameTicks>()->value, 3u);
    EXPECT_TRUE(app.world().resource<Deterministic>()->on);
}

TEST(Determinism, TickPatternCyclesAndCountsTicks) {
    auto env = clean_env("1", {}, {}, {}, "0,2");
    App app;
    testing::internal::CaptureStdout();
    app.add_plugin<DeterminismPlugin>();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "determinism: frame-exact mode, QZ_DUMP_TICKS [0, 2] ticks of 1/60 s per update (cycled)\n");
    int steps = 0;
    app.add_system(schedule::FixedUpdate, make_system("count", [&](World&) { ++steps; }));
    std::vector<int> per_frame;
    for (int i = 0; i < 4; ++i) {
        steps = 0;
        app.update();
        per_frame.push_back(steps);
    }
    // The pattern starts over at the third update, and 0 + 2 + 0 + 2 gives the 4 ticks.
    EXPECT_EQ(per_frame, (std::vector<int>{0, 2, 0, 2}));
    EXPECT_EQ(app.world().resource<GameTicks>()->value, 4u);
}

TEST(Determinism, NormalModeCountsTicksFromVirtualTime) {
    auto env = clean_env();
    App app;
    app.add_plugin<DeterminismPlugin>();
    EXPECT_FALSE(app.world().resource<Deterministic>()->on);
    EXPECT_FALSE(app.world().schedules().find(schedule::PreUpdate)->contains("input_silence_system"));
    // Fixing three steps per update keeps the wall clock out: 5 updates make 15 steps, or 0.25 s.
    // Rounding down when time is turned into ticks could lose one.
    app.insert_resource(TimeUpdateStrategy{TimeUpdateStrategy::Mode::FixedSteps, 3});
    for (int i = 0; i < 5; ++i) app.update();
    EXPECT_EQ(app.world().resource<GameTicks>()->value, 15u) << "15 steps of 1/60 s are 15 ticks, not 14";
    EXPECT_EQ(app.world().resource<FrameNumber>()->value, 5u);
}

}  // namespace
}  // namespace qz::engine
