// The level-6 gadgetbot in the program: quelm on the demo folder that holds
// a bot four units east of the hero's start. At its set-up the bot spawns
// its marker and its bubble, whose routines their classes' spawn templates
// give; sealed in the bubble it waits. A burst-flagged strike (the debug
// hit) on the bubble bursts it and frees the bot, which follows the hero; a
// strike on the bot knocks it away, and on landing it is put back home to
// wait, the bots trace saying where it came down. Freed and in view it
// glows at its three joints. The level-6 shuttle north of the start carries
// the hero standing on it along its flight path once he takes its route.
// The control lift lends the hero the robot body; his go-to command from
// the ring's command ring sends the bot by him into the pad there, and the
// bots trace says which bot merged into which pad and the pad's count left.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_picture.hpp"
#include "qz-engine/tests/support/traced_play.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// From south of the hero's start, close, looking at the bot's way to him.
constexpr const char* kGadgetbotCam = "58.6,48.5,20.7,56.6,48.45,20.5";

struct QuelmDemoGadgetbot : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-gadgetbot-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    struct Run {
        std::string out;
        std::vector<PlayTraceTick> ticks;
    };
    // The traced run of `frames` frames with the bots trace, the debug hits
    // `hits`, a moby dump at `dump_at`, the picture `shot` (when named) and
    // the variables `more`; `held` frames may pass without a tick.
    Run run(uint64_t frames, const std::string& hits, uint64_t dump_at, const std::string& shot = "",
            const std::map<std::string, std::string>& more = {}, uint64_t held = 0) {
        TracedPlay play{.data = data,
                        .dir = dir,
                        .frames = frames,
                        .more = {{"QZ_TRACE_BOTS", "1"},
                                 {"QZ_MOBY_DUMP_AT", std::to_string(dump_at)},
                                 {"QZ_MOBY_DUMP_RADIUS", "100"}},
                        .untraced = 1 + held};
        if (!hits.empty()) play.more["QZ_DEBUG_HIT"] = hits;
        for (const auto& [key, value] : more) play.more[key] = value;
        if (!shot.empty()) {
            play.more["QZ_SCREENSHOT"] = (dir / shot).string();
            play.more["QZ_CAM"] = kGadgetbotCam;
        }
        TracedPlayRun whole = traced_play_whole(play);
        Run out{std::move(whole.run.out), std::move(whole.ticks)};
        return out;
    }
};

// A dumped moby of the class: its row, state and place.
struct DumpedBot {
    uint64_t row = 0;
    uint32_t state = 0;
    std::array<float, 3> pos{};
};

std::vector<DumpedBot> dumped_of_class(const std::string& out, uint16_t class_id) {
    std::vector<DumpedBot> rows;
    const std::string key = fmt::format(" class {:5} state ", class_id);
    for (size_t at = out.find("dump:   moby "); at != std::string::npos; at = out.find("dump:   moby ", at + 1)) {
        const std::string line = out.substr(at, out.find('\n', at) - at);
        if (line.find(key) == std::string::npos) continue;
        DumpedBot b;
        unsigned long long row = 0;
        const size_t pos = line.find("pos (");
        if (std::sscanf(line.c_str(), "dump:   moby %llu class %*u state %x", &row, &b.state) != 2 ||
            pos == std::string::npos ||
            std::sscanf(line.c_str() + pos, "pos (%f, %f, %f)", &b.pos[0], &b.pos[1], &b.pos[2]) != 3)
            continue;
        b.row = row;
        rows.push_back(b);
    }
    return rows;
}

// The bots trace's lines.
std::vector<std::string> bots_lines(const std::string& out) {
    std::vector<std::string> lines;
    for (size_t at = out.find("bots: tick "); at != std::string::npos; at = out.find("bots: tick ", at + 1))
        lines.push_back(out.substr(at, out.find('\n', at) - at));
    return lines;
}

// Sealed, the bot waits with its bubble and marker beside it, both spawned
// at its set-up and both running (the bubble sealed in its state 1), and a
// strike on the bot does nothing. Struck, the bubble bursts and is gone; the
// bot, free, is struck in turn, knocked away, and on landing put back home
// to wait: the trace's line names the bot's row, the tick and where it came
// down, near its spot. Two runs agree; the digests are pinned.
TEST_F(QuelmDemoGadgetbot, TheBubbleBurstsAndTheKnockedBotGoesHome) {
    namespace st = game::gadgetbot_state;
    write_demo_folder(data, {.main_road = true});
    const Run sealed = run(40, "", 30);
    const std::vector<DumpedBot> bots = dumped_of_class(sealed.out, D::kGadgetbotClass);
    const std::vector<DumpedBot> bubbles = dumped_of_class(sealed.out, D::kGadgetbotBubbleClass);
    ASSERT_EQ(bots.size(), 1u) << sealed.out;
    ASSERT_EQ(bubbles.size(), 1u) << sealed.out;
    ASSERT_EQ(dumped_of_class(sealed.out, D::kGadgetbotMarkerClass).size(), 1u) << sealed.out;
    EXPECT_EQ(bots[0].state, st::kSealed);
    EXPECT_EQ(bubbles[0].state, 1u) << "the spawned bubble ran its set-up";
    EXPECT_GT(bubbles[0].row, bots[0].row) << "a dynamic slot";
    EXPECT_EQ(bubbles[0].pos, bots[0].pos) << "spawned where its bot stands";
    EXPECT_NEAR(bots[0].pos[0], D::kGadgetbotSpot[0], 1e-4f);
    EXPECT_NEAR(bots[0].pos[2], D::kFloorHeight, 0.01f) << "on the floor";
    const uint64_t bot = bots[0].row, bubble = bubbles[0].row;

    const Run still = run(200, fmt::format("{}@120", bot), 199);
    EXPECT_TRUE(bots_lines(still.out).empty()) << "sealed: not knocked";
    ASSERT_EQ(dumped_of_class(still.out, D::kGadgetbotClass).size(), 1u);
    EXPECT_EQ(dumped_of_class(still.out, D::kGadgetbotClass)[0].state, st::kSealed);

    constexpr uint64_t kFrames = 300;
    const std::string hits = fmt::format("{}@40,{}@120", bubble, bot);
    const Run struck = run(kFrames, hits, kFrames - 1);
    EXPECT_TRUE(dumped_of_class(struck.out, D::kGadgetbotBubbleClass).empty()) << "burst and gone";
    EXPECT_EQ(bots_lines(struck.out),
              std::vector<std::string>{fmt::format(
                  "bots: tick 181: bot {} knocked down at [59.384853, 48.911137, 20.343124]: back home to wait", bot)});
    const std::vector<DumpedBot> after = dumped_of_class(struck.out, D::kGadgetbotClass);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].state, st::kWait) << "home, waiting";
    EXPECT_EQ(after[0].pos, bots[0].pos) << "put back at its home";

    const Run again = run(kFrames, hits, kFrames - 1);
    EXPECT_EQ(bots_lines(again.out), bots_lines(struck.out));
    ASSERT_EQ(struck.ticks.size(), again.ticks.size());
    for (size_t k = 0; k < struck.ticks.size(); ++k) EXPECT_EQ(struck.ticks[k].line, again.ticks[k].line);
    expect_pinned_digests(struck.ticks,
                          {{0, 0x6cc998490c0b40d3}, {150, 0xb6dba0ac7789c1e8}, {kFrames - 2, 0x9d463830aef0c2b0}});
}

platform::PngPicture gadgetbot_picture(const fs::path& file) {
    return picture_of(file);
}

// What the free bot adds to the sealed run's picture: the pixels darker than
// there by more than 30 over the three channels (the bot's box, its blue
// over the wall), the top row of those, and the pixels above that row
// brighter by more than 30 (the glows, drawn additively over the wall).
struct GadgetbotPictureChange {
    size_t darker = 0, darker_top = SIZE_MAX, brighter_above = 0;
};

GadgetbotPictureChange gadgetbot_change(const platform::PngPicture& free, const platform::PngPicture& sealed) {
    GadgetbotPictureChange c;
    EXPECT_EQ(free.pixels.size(), sealed.pixels.size());
    if (free.pixels.size() != sealed.pixels.size() || free.width == 0) return c;
    const size_t n = size_t(free.width) * free.height;
    std::vector<int> change(n, 0);
    for (size_t p = 0; p < n; ++p)
        for (size_t k = 0; k < 3; ++k)
            change[p] += int(free.pixels[p * free.channels + k]) - int(sealed.pixels[p * sealed.channels + k]);
    for (size_t p = 0; p < n; ++p)
        if (change[p] < -30) {
            ++c.darker;
            c.darker_top = std::min(c.darker_top, p / free.width);
        }
    for (size_t p = 0; p < n && p / free.width < c.darker_top; ++p) c.brighter_above += change[p] > 30 ? 1 : 0;
    return c;
}

// Sealed, the bot and its bubble are shown to the robot body only: seen
// from the east, the hero stands alone. Freed, the bot has walked to the
// hero's side: its box shows, and over its top its three glows, brighter
// than the wall behind them.
TEST_F(QuelmDemoGadgetbot, TheFreedBotGlows) {
    write_demo_folder(data, {.main_road = true});
    const Run sealed = run(40, "", 30);
    const std::vector<DumpedBot> bubbles = dumped_of_class(sealed.out, D::kGadgetbotBubbleClass);
    ASSERT_EQ(bubbles.size(), 1u) << sealed.out;
    run(150, "", 149, "sealed.png");
    const Run freed = run(150, fmt::format("{}@40", bubbles[0].row), 149, "free.png");
    const std::vector<DumpedBot> bots = dumped_of_class(freed.out, D::kGadgetbotClass);
    ASSERT_EQ(bots.size(), 1u);
    EXPECT_EQ(bots[0].state, game::gadgetbot_state::kFollow);
    const GadgetbotPictureChange c =
        gadgetbot_change(gadgetbot_picture(dir / "free.png"), gadgetbot_picture(dir / "sealed.png"));
    EXPECT_GT(c.darker, 5000u) << "the bot's box";
    EXPECT_GT(c.brighter_above, 150u) << "its glows over the box";
    EXPECT_LT(c.brighter_above, 3000u) << "three small squares";
}

// The hero dropped onto the shuttle's plate a unit over its rest point.
std::map<std::string, std::string> shuttle_rider(const std::string& script) {
    const auto& c = D::kShuttleFlight;
    return {{"QZ_HERO_AT", fmt::format("{},{},{}", c[0][0], c[0][1], c[0][2] + 1.0f)}, {"QZ_PLAY_SCRIPT", script}};
}

// Standing on the shuttle, the hero is offered its route 0 and stays where
// he is until he takes it with Triangle (tick 60); the shuttle then flies its
// path north, a twelfth of a unit a second (the path's 12 units in 1,200
// ticks), and carries him along: due north, his heading turned with the
// craft's, always on its plate, never back. The ride's start holds the game
// ten frames. Two runs agree; the digests are pinned.
TEST_F(QuelmDemoGadgetbot, TheShuttleCarriesTheHero) {
    write_demo_folder(data, {.main_road = true});
    const auto& c = D::kShuttleFlight;
    const float floor = D::kFloorHeight;
    const Run waiting = run(200, "", 199, "", shuttle_rider("0-1:stick 0 0"));
    for (const PlayTraceTick& t : waiting.ticks)
        EXPECT_NEAR(t.pos[1], c[0][1], 1e-3f) << "not carried before Triangle: " << t.line;

    constexpr uint64_t kFrames = 400;
    const Run ride = run(kFrames, "", kFrames - 1, "", shuttle_rider("0-1:stick 0 0,60:press TRIANGLE"), 10);
    const std::vector<PlayTraceTick>& ticks = ride.ticks;
    size_t start = 0;
    while (start < ticks.size() && ticks[start].pos[1] < c[0][1] + 1e-3f) ++start;
    ASSERT_LT(start, ticks.size()) << "never carried: " << ticks.back().line;
    EXPECT_GE(ticks[start].tick, 60u) << ticks[start].line;
    EXPECT_LE(ticks[start].tick, 64u) << "carried from the ride's start: " << ticks[start].line;
    for (size_t k = start; k < ticks.size(); ++k) {
        const PlayTraceTick& t = ticks[k];
        EXPECT_NEAR(t.pos[0], c[0][0], 1e-3f) << "due north: " << t.line;
        EXPECT_NEAR(t.pos[1], c[0][1] + 0.01f * float(t.tick - ticks[start].tick + 1), 0.02f) << t.line;
        EXPECT_GT(t.pos[2], floor) << "on the plate: " << t.line;
        EXPECT_LT(t.pos[2], floor + 0.5f) << "on the plate: " << t.line;
        EXPECT_GE(t.pos[1], ticks[k - 1].pos[1]) << "never back: " << t.line;
    }
    EXPECT_GT(ticks.back().pos[1], c[0][1] + 3.0f) << ticks.back().line;
    EXPECT_NE(ticks.back().line.find("yaw +1.5708"), std::string::npos) << "facing the way it flies";

    const Run again = run(kFrames, "", kFrames - 1, "", shuttle_rider("0-1:stick 0 0,60:press TRIANGLE"), 10);
    ASSERT_EQ(again.ticks.size(), ticks.size());
    for (size_t k = 0; k < ticks.size(); ++k) EXPECT_EQ(again.ticks[k].line, ticks[k].line);
    expect_pinned_digests(ticks,
                          {{0, 0x260a6c9c297730ca}, {200, 0x08464abbc7704a1c}, {ticks.size() - 1, 0x4bcac818cc656570}});
}

// The robot body's play: Triangle at frame 20 in the control lift's
// control cuboid (round the hero's start) takes the body; Triangle held from
// frame 200 to 230 opens the command ring, D-pad Left at 210 chooses slot 3
// (go to a target) and the release gives the command.
constexpr const char* kRobotBodyTaken = "20:press TRIANGLE";
constexpr const char* kGoToCommand = "200-230:press TRIANGLE,210:press TRIANGLE+LEFT";
// The frames the open ring holds the game, at most.
constexpr uint64_t kRingHeld = 20;

// The bubble burst at frame 40, the bot follows the hero. In his own body
// (put at the take spot, outside the control cuboid) he is no robot: the
// same Triangle and D-pad play opens the weapon ring and gives no command,
// and the bot, following, never merges. Lent the robot
// body by the control lift (the hero put at the take spot, the body moby
// his), he commands the bot by him to go to a target: the pad beside him,
// one unit in front of which he stands. The bot merges into it and is gone,
// the trace naming the tick, the bot's row, the pad's and the pad's count
// left (three less one). Two runs agree; the digests are pinned.
TEST_F(QuelmDemoGadgetbot, AtTheRobotBodysCommandTheBotMergesIntoThePad) {
    namespace st = game::gadgetbot_state;
    const DemoVariant variant{.main_road = true, .quick_select_ring = true, .main_road_merge = true};
    write_demo_folder(data, variant);
    const Run sealed = run(40, "", 30);
    const std::vector<DumpedBot> bots = dumped_of_class(sealed.out, D::kGadgetbotClass);
    const std::vector<DumpedBot> bubbles = dumped_of_class(sealed.out, D::kGadgetbotBubbleClass);
    const std::vector<DumpedBot> pads = dumped_of_class(sealed.out, D::kGadgetbotPadClass);
    const std::vector<DumpedBot> bodies = dumped_of_class(sealed.out, D::kRobotBodyClass);
    ASSERT_EQ(bots.size(), 1u) << sealed.out;
    ASSERT_EQ(bubbles.size(), 1u) << sealed.out;
    ASSERT_EQ(pads.size(), 1u) << sealed.out;
    ASSERT_EQ(bodies.size(), 1u) << sealed.out;
    EXPECT_EQ(pads[0].pos, D::kGadgetbotPadSpot);
    const uint64_t bot = bots[0].row, pad = pads[0].row;
    const std::string burst = fmt::format("{}@40", bubbles[0].row);

    constexpr uint64_t kFrames = 300;
    const auto& take = D::kRobotTakeSpot;
    const std::string at_take = fmt::format("{},{},{}", take[0], take[1], take[2]);
    const Run own = run(kFrames, burst, 250, "", {{"QZ_PLAY_SCRIPT", kGoToCommand}, {"QZ_HERO_AT", at_take}}, kRingHeld);
    EXPECT_TRUE(bots_lines(own.out).empty()) << "no command from the hero's own body";
    ASSERT_EQ(dumped_of_class(own.out, D::kGadgetbotClass).size(), 1u);
    EXPECT_EQ(dumped_of_class(own.out, D::kGadgetbotClass)[0].state, st::kFollow) << own.out;

    const std::string script = fmt::format("{},{}", kRobotBodyTaken, kGoToCommand);
    const Run merged = run(kFrames, burst, 270, "", {{"QZ_PLAY_SCRIPT", script}}, kRingHeld);
    EXPECT_EQ(bots_lines(merged.out),
              std::vector<std::string>{"bots: tick 260: bot 32 merged into pad 36: count left 2"})
        << merged.out;
    EXPECT_EQ(bot, 32u);
    EXPECT_EQ(pad, 36u);
    EXPECT_TRUE(dumped_of_class(merged.out, D::kGadgetbotClass).empty()) << "merged and gone";
    ASSERT_EQ(dumped_of_class(merged.out, D::kGadgetbotPadClass).size(), 1u) << "the pad stays";
    // In the robot body from the press on, at the take spot.
    const std::string body = fmt::format("| body moby {} |", bodies[0].row);
    for (const PlayTraceTick& t : merged.ticks) {
        EXPECT_EQ(t.line.find(body) != std::string::npos, t.tick >= 20) << t.line;
        if (t.tick < 20) continue;
        EXPECT_EQ(t.pos[0], D::kRobotTakeSpot[0]) << t.line;
        EXPECT_EQ(t.pos[1], D::kRobotTakeSpot[1]) << t.line;
    }

    const Run again = run(kFrames, burst, 270, "", {{"QZ_PLAY_SCRIPT", script}}, kRingHeld);
    EXPECT_EQ(bots_lines(again.out), bots_lines(merged.out));
    ASSERT_EQ(again.ticks.size(), merged.ticks.size());
    for (size_t k = 0; k < merged.ticks.size(); ++k) EXPECT_EQ(again.ticks[k].line, merged.ticks[k].line);
    expect_pinned_digests(merged.ticks, {{0, 0x4bfe8b9246ff974a},
                                         {60, 0x4c91fc567ca2e239},
                                         {120, 0x819ef7c4f5d5be7d},
                                         {180, 0xf6b801f3402ab000},
                                         {240, 0xc887420fe4f58299},
                                         {merged.ticks.size() - 1, 0x8e0779053a81a36c}});
}

}  // namespace
}  // namespace qz::engine
