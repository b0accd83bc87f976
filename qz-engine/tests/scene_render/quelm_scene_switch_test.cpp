// QZ_SCENE in the program: quelm on the demo folder whose level 1 holds
// scene 1 starts it after gameplay tick 1, parks the hero in the cut-scene
// state while it plays and hands him back at its end; a value that is not a
// scene number only keeps the arrival scene out.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/scene_steps.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// Two frames of the ship's scene, both while it plays.
constexpr uint64_t kShipEarlyFrame = 16, kShipLateFrame = 22;

struct QuelmSceneSwitch : ::testing::Test {
    fs::path dir =
        fresh_dir(std::string("scene-switch-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    ProgramRun run;

    void SetUp() override { write_demo_folder(data, {.switch_scene = true}); }

    std::vector<PlayTraceTick> play(uint64_t frames, const std::string& scene,
                                    const std::map<std::string, std::string>& extra = {}) {
        std::map<std::string, std::string> env = sky_trace_env(frames, dir);
        env["QZ_LEVEL"] = "1";
        env["QZ_SCENE"] = scene;
        for (const auto& [k, v] : extra) env[k] = v;
        run = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 60 + int(frames / 4));
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<PlayTraceTick> ticks = play_trace_ticks(run.out);
        EXPECT_GE(ticks.size(), frames - 1) << run.out << run.err;
        return ticks;
    }
};

TEST_F(QuelmSceneSwitch, TheNamedScenePlaysOnceAndHandsTheHeroBack) {
    const std::vector<PlayTraceTick> ticks = play(140, " 1 ");
    const std::string& out = run.out;
    EXPECT_NE(out.find("scene: QZ_SCENE=1: scene 1 of this level starts after gameplay tick 1\n"), std::string::npos)
        << out;
    const size_t start = out.find("DialogStreamStart(1) after gameplay tick 2 (QZ_SCENE): 24 ticks, 1 chunks, "
                                  "actors [], cuts []; subtitles ");
    ASSERT_NE(start, std::string::npos) << out;
    EXPECT_EQ(out.rfind("scene: app frame ", start), out.rfind('\n', start) + 1) << out;
    const size_t steps = scene_player_steps(D::kSwitchSceneTicks);
    EXPECT_NE(out.find(fmt::format("scene: control returns to gameplay at frame {} (hero SetState(0, 1) on the next "
                                   "tick)\n",
                                   steps)),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("DialogStreamStart(1)", start + 1), std::string::npos) << "played once: " << out;
    // Parked in state 0x64 while it plays, back in state 0 after.
    std::vector<size_t> held;
    for (size_t k = 0; k < ticks.size(); ++k)
        if (ticks[k].state == 0x64) held.push_back(k);
    ASSERT_FALSE(held.empty()) << out;
    EXPECT_LE(held.front(), 4u);
    EXPECT_GE(held.size() + 4, steps);
    EXPECT_LE(held.size(), steps + 4);
    EXPECT_EQ(ticks.back().state, 0u);
}

TEST_F(QuelmSceneSwitch, AValueThatIsNoSceneNumberPlaysNothing) {
    for (const char* value : {"abc", "-3"}) {
        const std::vector<PlayTraceTick> ticks = play(40, value);
        EXPECT_NE(run.out.find("scene: QZ_SCENE=0: the arrival scene is not played (other scenes are)\n"),
                  std::string::npos)
            << value << ": " << run.out;
        EXPECT_EQ(run.out.find("DialogStreamStart"), std::string::npos) << value << ": " << run.out;
        for (const PlayTraceTick& t : ticks) EXPECT_NE(t.state, 0x64u) << value << ": " << t.line;
    }
}

// A scene with actors: one line for each at the start, right after the
// start line; the ship is read from the data folder, the class no level
// holds is set up without joints. The scene still plays to its end.
TEST_F(QuelmSceneSwitch, TheScenesActorsArePrintedOnceAtItsStart) {
    write_demo_folder(data, {.switch_scene = true, .switch_scene_actors = true});
    play(140, "1");
    const std::string& out = run.out;
    const size_t start = out.find(fmt::format("DialogStreamStart(1) after gameplay tick 2 (QZ_SCENE): 24 ticks, "
                                              "1 chunks, actors [{}, {}]",
                                              D::kSwitchSceneShip, D::kSwitchSceneAbsentClass));
    ASSERT_NE(start, std::string::npos) << out;
    const size_t first = out.find('\n', start) + 1;
    EXPECT_EQ(out.find(fmt::format("scene: actor 0: class {} (", D::kSwitchSceneShip)), first) << out;
    const size_t second = out.find('\n', first) + 1;
    EXPECT_EQ(out.find(fmt::format("scene: actor 1: class {} (0 joints, streamed sequence in slot 0), 0 entities\n",
                                   D::kSwitchSceneAbsentClass)),
              second)
        << out;
    EXPECT_EQ(out.find("scene: actor 2:"), std::string::npos) << out;
    EXPECT_EQ(out.find("scene: actor 0:", first + 1), std::string::npos) << "printed once: " << out;
    EXPECT_NE(out.find("scene: control returns to gameplay at frame "), std::string::npos) << out;
}

// The ship actor is drawn while the scene plays: its line counts its render
// entities, and the frame in the middle of the scene differs from the same
// frame of the same scene without actors (same scene camera, same fade).
TEST_F(QuelmSceneSwitch, TheScenesShipIsDrawnWhileItPlays) {
    // The free camera looks along the ship's track (key k at (k, 2k, -k)) at
    // (4, 8, -4), where the scene has brought it by frame 20.
    const std::map<std::string, std::string> sharp{{"QZ_GFX_ANTI_ALIASING", "off"},
                                                   {"QZ_CAM", "4,1,-3,4,8,-4"}};
    play(20, "1", sharp);
    const Res<platform::PngPicture> bare = platform::read_png(dir / "last.png");
    ASSERT_TRUE(bare.ok()) << bare.error().debug();
    write_demo_folder(data, {.switch_scene = true, .switch_scene_actors = true});
    play(20, "1", sharp);
    const std::string& out = run.out;
    const size_t line = out.find(fmt::format("scene: actor 0: class {} (", D::kSwitchSceneShip));
    ASSERT_NE(line, std::string::npos) << out;
    const size_t end = out.find(" entities\n", line);
    ASSERT_NE(end, std::string::npos) << out;
    const int entities = std::stoi(out.substr(out.rfind(' ', end - 1) + 1, end));
    EXPECT_GT(entities, 0) << out.substr(line, end - line);
    const Res<platform::PngPicture> with = platform::read_png(dir / "last.png");
    ASSERT_TRUE(with.ok()) << with.error().debug();
    ASSERT_EQ(with->pixels.size(), bare->pixels.size());
    size_t changed = 0;
    for (size_t i = 0; i < with->pixels.size(); i += with->channels)
        changed += !std::equal(with->pixels.begin() + i, with->pixels.begin() + i + with->channels,
                               bare->pixels.begin() + i);
    EXPECT_GT(changed, 4000u) << "the ship's pixels";
    // The middle of the view is the ship's red box, which the scene without
    // actors does not have.
    const size_t mid = (size_t{with->height / 2} * with->width + with->width / 2) * with->channels;
    EXPECT_GT(with->pixels[mid], 200);
    EXPECT_LT(with->pixels[mid + 1], 60);
    EXPECT_LT(bare->pixels[mid], 200);
}

// The places of the scene's actors in the game's moby table, tick by tick,
// from the trace's "scene N actors [...]" (the actors holding a slot).
std::vector<std::vector<std::array<float, 3>>> traced_scene_actors(const std::vector<PlayTraceTick>& ticks,
                                                                   uint64_t scene) {
    std::vector<std::vector<std::array<float, 3>>> out;
    const std::string key = fmt::format(" scene {} actors [", scene);
    for (const PlayTraceTick& t : ticks) {
        const size_t at = t.line.find(key);
        if (at == std::string::npos) continue;
        std::vector<std::array<float, 3>> rows;
        size_t from = at + key.size();
        while (from < t.line.size() && t.line[from] == '[') {
            std::array<float, 3> p{};
            if (std::sscanf(t.line.c_str() + from, "[%f, %f, %f]", &p[0], &p[1], &p[2]) != 3) break;
            rows.push_back(p);
            from = t.line.find(']', from) + 1;
            if (from < t.line.size() && t.line[from] == ' ') ++from;
        }
        out.push_back(std::move(rows));
    }
    return out;
}

// The centre of the ship's red pixels (none: no such pixel).
std::optional<std::array<double, 2>> red_centre(const platform::PngPicture& p) {
    double sx = 0, sy = 0;
    size_t n = 0;
    for (size_t y = 0; y < p.height; ++y)
        for (size_t x = 0; x < p.width; ++x) {
            const size_t i = (y * p.width + x) * p.channels;
            if (p.pixels[i] > 200 && p.pixels[i + 1] < 60 && p.pixels[i + 2] < 60) {
                sx += double(x);
                sy += double(y);
                ++n;
            }
        }
    if (n < 50) return std::nullopt;
    return std::array<double, 2>{sx / double(n), sy / double(n)};
}

// The scene's ship moves along its track while the scene plays: on screen
// (two frames of the same view show it in two places) and in the game,
// whose moby row for it follows the scene's keys (k, 2k, -k) tick by tick
// until the scene hands the row back.
TEST_F(QuelmSceneSwitch, TheScenesShipMovesOnScreenAndInTheGame) {
    write_demo_folder(data, {.switch_scene = true, .switch_scene_actors = true});
    const std::map<std::string, std::string> sharp{{"QZ_GFX_ANTI_ALIASING", "off"},
                                                   {"QZ_CAM", "4,1,-3,4,8,-4"}};
    play(kShipEarlyFrame, "1", sharp);
    const Res<platform::PngPicture> first = platform::read_png(dir / "last.png");
    ASSERT_TRUE(first.ok()) << first.error().debug();
    play(kShipLateFrame, "1", sharp);
    const Res<platform::PngPicture> second = platform::read_png(dir / "last.png");
    ASSERT_TRUE(second.ok()) << second.error().debug();
    const std::optional<std::array<double, 2>> a = red_centre(*first), b = red_centre(*second);
    ASSERT_TRUE(a && b) << "the ship is in both frames";
    EXPECT_GT(std::hypot((*b)[0] - (*a)[0], (*b)[1] - (*a)[1]), 5.0) << "the ship has moved on screen";

    const std::vector<PlayTraceTick> ticks = play(60, "1", sharp);

    const std::vector<std::vector<std::array<float, 3>>> rows = traced_scene_actors(ticks, D::kSwitchScene);
    ASSERT_GE(rows.size(), scene_player_steps(D::kSwitchSceneTicks) - 4) << run.out;
    std::vector<float> xs;
    for (const std::vector<std::array<float, 3>>& r : rows) {
        ASSERT_EQ(r.size(), 2u) << "both actors hold a slot";
        const std::array<float, 3>& ship = r[0];
        EXPECT_NEAR(ship[1], 2.0f * ship[0], 1e-3) << ship[0];
        EXPECT_NEAR(ship[2], -ship[0], 1e-3) << ship[0];
        if (xs.empty() || ship[0] != xs.back()) xs.push_back(ship[0]);
    }
    EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end())) << fmt::format("{}", fmt::join(xs, " "));
    EXPECT_GE(xs.size(), 8u) << "the row moves from key to key";
    EXPECT_GE(xs.back(), float(D::kSwitchSceneTicks) / 2 - 2);
    // After the scene the trace names no scene any more.
    const size_t back = run.out.find("scene: control returns to gameplay");
    ASSERT_NE(back, std::string::npos);
    EXPECT_EQ(ticks.back().line.find(" scene 1 actors"), std::string::npos) << ticks.back().line;
}

// Start while the scene plays opens no menu over it; once control has come
// back, Start opens the pause menu over the game.
TEST_F(QuelmSceneSwitch, StartOpensNoMenuOverTheSceneOnlyAfterIt) {
    write_demo_folder(data, {.switch_scene = true});
    // The menu holds the tick once it opens: the run is not measured by its ticks.
    std::map<std::string, std::string> env = sky_trace_env(160, dir);
    env["QZ_LEVEL"] = "1";
    env["QZ_SCENE"] = "1";
    env["QZ_PLAY_SCRIPT"] = "20:press start, 120:press start";
    run = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 100);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& out = run.out;
    const size_t back = out.find("scene: control returns to gameplay at frame ");
    ASSERT_NE(back, std::string::npos) << out;
    const size_t menu = out.find("enter mode 3, kind 0");
    ASSERT_NE(menu, std::string::npos) << out;
    EXPECT_GT(menu, back) << "no menu over the scene: " << out;
    // The press at script time 120, as over a game that never had a scene.
    EXPECT_EQ(out.find("enter mode 3, kind 0 (game tick frozen at 122)\n"), menu) << out;
    EXPECT_EQ(out.find("enter mode 3", menu + 1), std::string::npos) << out;
}

// A level whose header holds two scenes of different lengths: QZ_SCENE's
// plays first; after it has handed the hero back, the PDA he is given asks
// for the other, which plays with its own length. Two runs alike.
TEST_F(QuelmSceneSwitch, TwoScenesOfOneLevelEachPlayWithTheirOwnLength) {
    write_demo_folder(data, {.pda_model = true, .switch_scene = true, .queued_scene = true});
    const std::map<std::string, std::string> pda{{"QZ_GIVE_ITEMS", std::to_string(D::kPdaItem)},
                                                 {"QZ_PLAY_SCRIPT", "80:press circle"}};
    const std::vector<PlayTraceTick> ticks = play(200, std::to_string(D::kSwitchScene), pda);
    const std::string out = run.out;
    const size_t first_steps = scene_player_steps(D::kSwitchSceneTicks);
    const size_t second_steps = scene_player_steps(D::kQueuedSceneTicks);
    ASSERT_NE(first_steps, second_steps);
    const std::vector<std::string> order = {
        fmt::format("DialogStreamStart({}) after gameplay tick 2 (QZ_SCENE): {} ticks, 1 chunks, actors [], cuts []; ",
                    D::kSwitchScene, D::kSwitchSceneTicks),
        fmt::format("scene: ended after {} frames (played through)", first_steps),
        fmt::format("scene: control returns to gameplay at frame {} (hero SetState(0, 1) on the next tick)\n",
                    first_steps),
        fmt::format("DialogStreamStart({}) after gameplay tick ", D::kQueuedScene),
        fmt::format(" (a class): {} ticks, 1 chunks, actors [], cuts []; ", D::kQueuedSceneTicks),
        fmt::format("scene: ended after {} frames (played through)", second_steps),
        fmt::format("scene: control returns to gameplay at frame {} (hero SetState(0, 1) on the next tick)\n",
                    second_steps),
    };
    size_t at = 0;
    for (const std::string& line : order) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << out;
        at = found + line.size();
    }
    EXPECT_EQ(out.find("DialogStreamStart", at), std::string::npos) << out;
    EXPECT_EQ(run.err.find("not loaded"), std::string::npos) << run.err;
    // Held in the cut-scene state twice, each time about as long as its
    // scene, and back in state 0 in between and at the end.
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t k = 0; k < ticks.size(); ++k) {
        if (ticks[k].state != 0x64) continue;
        if (spans.empty() || spans.back().second + 1 != k) spans.push_back({k, k});
        spans.back().second = k;
    }
    ASSERT_EQ(spans.size(), 2u) << out;
    EXPECT_LE(spans[0].first, 4u);
    EXPECT_GE(spans[1].first, 80u);
    EXPECT_LT(spans[1].first, 84u);
    const size_t lengths[] = {first_steps, second_steps};
    for (size_t n = 0; n < 2; ++n) {
        const size_t held = spans[n].second - spans[n].first + 1;
        EXPECT_GE(held + 4, lengths[n]) << n;
        EXPECT_LE(held, lengths[n] + 4) << n;
    }
    EXPECT_EQ(ticks.back().state, 0u);
    const std::vector<PlayTraceTick> again = play(200, std::to_string(D::kSwitchScene), pda);
    const auto scene_lines = [](const std::string& text) {
        std::string lines;
        for (size_t from = text.find("scene: "); from != std::string::npos; from = text.find("scene: ", from + 1))
            if (from == 0 || text[from - 1] == '\n') lines += text.substr(from, text.find('\n', from) + 1 - from);
        return lines;
    };
    ASSERT_NE(scene_lines(out).find(order[3]), std::string::npos) << scene_lines(out);
    EXPECT_EQ(scene_lines(run.out), scene_lines(out));
    ASSERT_EQ(again.size(), ticks.size());
    for (size_t k = 0; k < ticks.size(); ++k) EXPECT_EQ(again[k].digest, ticks[k].digest) << "tick " << k;
}

}  // namespace
}  // namespace qz::engine
