// The play mode as a new user meets it: the controls help, QZ_PLAY=0, a
// malformed QZ_PLAY_SCRIPT and the hero the level places, on the synthetic
// folder.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "core/src/text_format.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/tests/support/hero_fall_run.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine::gameplay {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

// The last line of the play controls, and of the QZ_PLAY=0 notice: the run
// is ended once it is out.
constexpr const char* kHelpEnd = "N = noclip (dev builds)\n";
constexpr const char* kOffEnd = "fly camera only, no game tick\n";

ProgramRun quelm(const fs::path& root, std::map<std::string, std::string> env, const char* marker = kHelpEnd) {
    env.emplace("QZ_SETTINGS_FILE", "0");
    env.emplace("QZ_LEVEL", "1");
    return run_program_until(quelm_binary(), {"--data-dir", root.string()}, env, marker);
}

// Each test its own folder: the tests may run at once.
struct QuelmPlay : ::testing::Test {
    fs::path folder = fs::path(QZ_TEST_TMP) / "synthetic" /
                      (std::string("quelm-play-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override {
        SyntheticLevelSpec spec;
        spec.placed_mobys = placed_mobys_with_hero();
        spec.pvar_blocks = placed_moby_blocks();
        write_first_game_folder(folder, {{1, spec}});
    }
    const fs::path& root() const { return folder; }
};

TEST_F(QuelmPlay, ThePlayControlsArePrintedAtTheStart) {
    const ProgramRun run = quelm(root(), {});
    EXPECT_NE(run.out.find(std::string(kPlayControlsHelp) + "\n"), std::string::npos) << run.out << run.err;
    EXPECT_EQ(run.out.find("QZ_PLAY=0"), std::string::npos);
    const ProgramRun scripted = quelm(root(), {{"QZ_PLAY_SCRIPT", "0-59:stick 0 -1, 60:press x+square"}});
    EXPECT_NE(scripted.out.find("gameplay: QZ_PLAY_SCRIPT drives the pad for ticks 0..=60  (keyboard and gamepad "
                                "ignored)\n"),
              std::string::npos)
        << scripted.out << scripted.err;
}

// Level start runs to its end in the program: the hero's instance passes the
// loader's spawn test (QZ_HERO_AT puts him 1 over the floor, and he is put
// down on it), and the summary and load-pass lines close the start.
TEST_F(QuelmPlay, TheLevelStartsWithTheHeroPlacedAndTheLoadPassRun) {
    const ProgramRun run = quelm(root(), {{"QZ_HERO_AT", "1,2,3"}}, "palette matrices each)\n");
    EXPECT_NE(run.out.find("gameplay: QZ_HERO_AT: Brannik placed at [1.0, 2.0, 3.0], yaw 0.0\n"), std::string::npos)
        << run.out << run.err;
    const size_t summary =
        run.out.find("gameplay: Brannik = instance 0 = moby 0 (class slot 0), ground-snapped to [1.000, 2.000, 2.000] ");
    ASSERT_NE(summary, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\ngameplay: moby load pass: ", summary), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("no game tick"), std::string::npos) << run.err;
}

// Once the level has started, every tick runs the game logic once and the
// tick counter rises by one: the trace lines count 0, 1, 2 ... without gaps
// or repeats.
TEST_F(QuelmPlay, TheTickCounterRisesByOneEachTick) {
    constexpr int kTicks = 6;
    const std::string last = fmt::format("tick {:5}: ", kTicks);
    const ProgramRun run = quelm(root(), {{"QZ_PLAY_TRACE", "1"}}, last.c_str());
    std::vector<uint64_t> ticks;
    size_t at = 0;
    while ((at = run.out.find("\ntick ", at)) != std::string::npos) {
        at += 6;
        ticks.push_back(std::stoull(run.out.substr(at, run.out.find(':', at) - at)));
    }
    ASSERT_GE(ticks.size(), size_t{kTicks}) << run.out << run.err;
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], i) << run.out;
    EXPECT_NE(run.out.find("\ntick     0: state 0x"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("no game tick"), std::string::npos) << run.err;
}

// QZ_MOBY_DUMP_AT: one dump, in the first frame whose tick counter reaches
// the tick (a frame may run more than one tick).
TEST_F(QuelmPlay, AScheduledMobyDumpRunsOnceTheTickCounterReachesIt) {
    const ProgramRun run =
        quelm(root(), {{"QZ_MOBY_DUMP_AT", "100"}}, "dump: ship classes' joint lists (class, lists): ");
    const size_t at = run.out.find("dump: tick ");
    ASSERT_NE(at, std::string::npos) << run.out << run.err;
    EXPECT_EQ(run.out.find("dump: tick ", at + 1), std::string::npos) << run.out;
    const uint64_t tick = std::stoull(run.out.substr(at + 11));
    EXPECT_GE(tick, 100u) << run.out;
    EXPECT_LE(tick, 110u) << run.out;
    EXPECT_NE(run.out.find("dump: engine Brannik draw: cached hidden ", at), std::string::npos) << run.out;
}

// The trace lines of a run, in order: (state, x, y, z, air) of each.
struct TraceTick {
    uint32_t state = 0;
    float x = 0, y = 0, z = 0;
    int air = 0;
};
std::vector<TraceTick> trace_ticks(const std::string& out) {
    std::vector<TraceTick> ticks;
    size_t at = 0;
    while ((at = out.find("\ntick ", at)) != std::string::npos) {
        ++at;
        TraceTick t;
        if (std::sscanf(out.c_str() + at, "tick %*d: state %x pos [%f, %f, %f] yaw %*f air %d", &t.state, &t.x, &t.y,
                        &t.z, &t.air) == 5)
            ticks.push_back(t);
    }
    return ticks;
}

size_t count_of(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(piece, at)) != std::string::npos; at += piece.size()) ++n;
    return n;
}

// The hero the level places on its floor stands there and, under the stick,
// walks off its edge; the fall below the death height ends in one death
// and one reload, which puts him back where the level placed him.
TEST(QuelmHero, PlacedByTheLevelHeStandsWalksAndTheFallReloadsOnce) {
    const ProgramRun run = run_hero_fall(fs::path(QZ_TEST_TMP) / "synthetic" / "quelm-hero-fall", 90);
    ASSERT_NE(run.out.find(kFallReloadDone), std::string::npos) << run.out << run.err;
    const std::vector<TraceTick> ticks = trace_ticks(run.out);
    ASSERT_GT(ticks.size(), 60u) << run.out;
    const auto [hx, hy, hz] = kSyntheticHeroStart;
    // Not frozen where he was placed: standing on the floor, then walking on it.
    EXPECT_EQ(ticks[0].state, 0u);
    for (size_t t = 0; t <= 40; ++t) {
        EXPECT_EQ(ticks[t].air, 0) << "tick " << t;
        EXPECT_EQ(ticks[t].z, hz) << "tick " << t;
    }
    EXPECT_EQ(ticks[0].x, hx);
    EXPECT_EQ(ticks[0].y, hy);
    EXPECT_GE(std::hypot(ticks[40].x - hx, ticks[40].y - hy), 1.5f) << "he walks under the stick";
    // Off the edge he falls, then falls to his death below the death height.
    const auto falling = std::find_if(ticks.begin(), ticks.end(), [](const TraceTick& t) { return t.state == 0x06; });
    const auto dying = std::find_if(ticks.begin(), ticks.end(), [](const TraceTick& t) { return t.state == 0x77; });
    ASSERT_NE(falling, ticks.end());
    ASSERT_NE(dying, ticks.end());
    EXPECT_LT(falling, dying);
    EXPECT_LT(dying->z, -4.0f);
    // One death, one reload: the death line is not printed again every tick.
    EXPECT_EQ(count_of(run.out, "Brannik died in state 0x77"), 1u) << run.out;
    EXPECT_EQ(count_of(run.out, "death flag 0x141401 (state 0x77"), 1u) << run.out;
    EXPECT_EQ(count_of(run.out, "gameplay: death reload: 5 static mobys"), 1u) << run.out;
}

// The level map in the program: its picture's class pixels are fogged at
// level start, and every trace line shows the fog the map keeps (the
// synthetic colour rules open no class of the picture to the hero).
TEST(QuelmMap, TheLevelMapIsLoadedFoggedAndTracedEachTick) {
    const fs::path folder = fs::path(QZ_TEST_TMP) / "synthetic" / "quelm-level-map";
    SyntheticLevelSpec spec;
    spec.placed_mobys = placed_mobys_with_hero();
    spec.pvar_blocks = placed_moby_blocks();
    spec.map_tables = true;
    spec.map_pictures = true;
    write_first_game_folder(folder, {{1, spec}});
    const std::string last = fmt::format("tick {:5}: ", 5);
    const ProgramRun run = quelm(folder, {{"QZ_PLAY_TRACE", "1"}}, last.c_str());
    EXPECT_NE(run.out.find(fmt::format("gameplay: map loaded (file 1), {} of 262144 pixels fogged\n",
                                       kSyntheticMapClassPixels)),
              std::string::npos)
        << run.out << run.err;
    EXPECT_GE(count_of(run.out, fmt::format("| map fog {} |", kSyntheticMapClassPixels)), 5u) << run.out;
}

TEST_F(QuelmPlay, ZeroLeavesOnlyTheFlyCamera) {
    for (const char* zero : {"0", " 0 "}) {
        const ProgramRun run = quelm(root(), {{"QZ_PLAY", zero}}, kOffEnd);
        EXPECT_NE(run.out.find("gameplay: QZ_PLAY=0: fly camera only, no game tick\n"), std::string::npos)
            << zero << run.out << run.err;
        EXPECT_EQ(run.out.find("play controls"), std::string::npos) << zero;
    }
}

TEST_F(QuelmPlay, AMalformedScriptEndsTheStartBeforeAnyWindow) {
    const std::vector<std::pair<std::string, std::string>> scripts = {
        {"10-5:press x", "QZ_PLAY_SCRIPT: 10-5:press x: empty range\n"},
        {"0-9:press \xff", "QZ_PLAY_SCRIPT: \"0-9:press \\xff\" is not UTF-8 text\n"},
        {"", "QZ_PLAY_SCRIPT: \"\" holds no steps (expected range:action pieces, e.g. 0-59:stick 0 -127)\n"},
    };
    for (const auto& [script, message] : scripts) {
        const ProgramRun run = quelm(root(), {{"QZ_PLAY_SCRIPT", script}});
        EXPECT_EQ(run.status, 2) << debug_str(script);
        EXPECT_EQ(run.err, message);
        EXPECT_EQ(run.out.find("level 01 from"), std::string::npos) << "the start ends before the level is loaded";
    }
    // With play mode off the script is not read.
    const ProgramRun off = quelm(root(), {{"QZ_PLAY_SCRIPT", "10-5:press x"}, {"QZ_PLAY", "0"}}, kOffEnd);
    EXPECT_NE(off.out.find(kOffEnd), std::string::npos) << off.err;
    EXPECT_EQ(off.err.find("QZ_PLAY_SCRIPT"), std::string::npos) << off.err;
}

}  // namespace
}  // namespace qz::engine::gameplay
