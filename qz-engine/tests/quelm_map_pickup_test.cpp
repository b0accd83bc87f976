// The level-17 map pickup in the program: quelm on the demo folder that
// holds it (class 1428). The hero walks up to it; once he is within three
// units it is taken: the game writes event flags 120 and 2 (in that order,
// once each), from then on one moby fewer runs, and the HUD shows its
// message. A hero who stays away takes nothing.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_picture.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// The tick of the first "game write TEXT" line, or -1.
int64_t map_pickup_write_tick(const std::string& out, const std::string& text, size_t& count) {
    const std::string needle = ": game write " + text + "\n";
    count = 0;
    int64_t first = -1;
    for (size_t at = out.find(needle); at != std::string::npos; at = out.find(needle, at + 1)) {
        ++count;
        if (first >= 0) continue;
        const size_t line = out.rfind('\n', at);
        const size_t start = line == std::string::npos ? 0 : line + 1;
        long long tick = -1;
        if (std::sscanf(out.c_str() + start, "interact: tick %lld", &tick) == 1) first = tick;
    }
    return first;
}

constexpr uint64_t kFrames = 90;

ProgramRun play_map_pickup(const fs::path& dir, const fs::path& data, bool walk,
                           std::map<std::string, std::string> extra = {}) {
    // Six units west of the pickup, walking east towards it.
    const std::array<float, 3>& p = D::kMapPickupSpot;
    return traced_play_run({.data = data,
                            .dir = dir,
                            .hero_at = std::array<float, 3>{p[0] - 6.0f, p[1], p[2]},
                            .script = walk ? "10-60:stick 0 -127" : "",
                            .frames = kFrames,
                            .more = std::move(extra)});
}

float map_pickup_reach(const PlayTraceTick& t) {
    // The pickup stands one unit above its spot once started.
    const std::array<float, 3>& p = D::kMapPickupSpot;
    return std::sqrt((t.pos[0] - p[0]) * (t.pos[0] - p[0]) + (t.pos[1] - p[1]) * (t.pos[1] - p[1]) +
                     (t.pos[2] - p[2] - 1.0f) * (t.pos[2] - p[2] - 1.0f));
}

TEST(QuelmDemoMapPickup, WithinThreeUnitsTheHeroTakesItItsFlagsAreWrittenAndItIsRemoved) {
    const fs::path dir = fresh_dir("demo-map-pickup");
    const fs::path data = dir / "data";
    write_demo_folder(data, {.map_pickup = true});

    const ProgramRun run = play_map_pickup(dir, data, true);
    ASSERT_EQ(run.status, 0) << run.err << run.out.substr(run.out.size() - std::min<size_t>(run.out.size(), 2000));
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(run.out);
    ASSERT_GT(ticks.size(), kFrames - 10) << run.err;
    size_t second_count = 0, taken_count = 0;
    const int64_t second = map_pickup_write_tick(run.out, "Flag(120, 1)", second_count);
    const int64_t taken = map_pickup_write_tick(run.out, "Flag(2, 1)", taken_count);
    ASSERT_GE(second, 0) << "never taken: " << ticks.back().line;
    EXPECT_EQ(second_count, 1u);
    EXPECT_EQ(taken_count, 1u);
    EXPECT_EQ(taken, second);
    EXPECT_LT(run.out.find(": game write Flag(120, 1)"), run.out.find(": game write Flag(2, 1)"));

    // It was taken only once he had come within three units, and soon after.
    const auto near = std::find_if(ticks.begin(), ticks.end(), [](const PlayTraceTick& t) { return map_pickup_reach(t) < 3.0f; });
    ASSERT_NE(near, ticks.end()) << "never near: " << ticks.back().line;
    EXPECT_GE(second, int64_t(near->tick)) << near->line;
    EXPECT_LE(second, int64_t(near->tick) + 4) << near->line;

    // One moby fewer runs from the flags' tick on, and not before.
    const int32_t running = trace_running_mobys(ticks[2]);
    ASSERT_GT(running, 0) << ticks[2].line;
    for (const PlayTraceTick& t : ticks) {
        if (t.tick < 2) continue;
        if (int64_t(t.tick) + 1 < second) {
            EXPECT_EQ(trace_running_mobys(t), running) << t.line;
        }
        if (int64_t(t.tick) > second + 2) {
            EXPECT_EQ(trace_running_mobys(t), running - 1) << t.line;
        }
    }

    // Standing six units away he takes nothing: no flag is written and it
    // keeps running.
    const ProgramRun still = play_map_pickup(dir, data, false);
    ASSERT_EQ(still.status, 0) << still.err;
    const std::vector<PlayTraceTick> later = play_trace_ticks(still.out);
    ASSERT_GT(later.size(), kFrames - 10) << still.err;
    EXPECT_EQ(still.out.find(": game write Flag("), std::string::npos);
    for (size_t k = 2; k < later.size(); ++k) EXPECT_EQ(trace_running_mobys(later[k]), running) << later[k].line;
}

// The pickup's message goes to the HUD's message line: once it is taken the
// HUD draws the message's framed text round (256, 100) of its 512 x 416
// screen. Against the same runs without the HUD (QZ_HUD=0), on the sky: the
// walk's picture has the level's short text for it in the middle half of
// that band (a message the level lacks gets the long fallback text, wider
// than that), and the hero who stays away has no HUD drawing at all.
struct MapPickupHudDrawn {
    size_t changed = 0, outside = 0;
};

MapPickupHudDrawn map_pickup_hud_drawn(const platform::PngPicture& hud, const platform::PngPicture& none) {
    MapPickupHudDrawn n;
    EXPECT_EQ(hud.width, none.width);
    EXPECT_EQ(hud.height, none.height);
    if (hud.pixels.size() != none.pixels.size() || hud.width == 0) return n;
    for (size_t p = 0; p < size_t(hud.width) * hud.height; ++p) {
        bool differs = false;
        for (size_t k = 0; k < 3; ++k) differs |= hud.pixels[p * hud.channels + k] != none.pixels[p * none.channels + k];
        if (!differs) continue;
        ++n.changed;
        const size_t x = p % hud.width, y = p / hud.width;
        // The message line's band: rows 60 .. 140 of 416, the middle half.
        const bool band = 416 * y >= 60 * size_t(hud.height) && 416 * y < 140 * size_t(hud.height) &&
                          4 * x >= size_t(hud.width) && 4 * x < 3 * size_t(hud.width);
        n.outside += !band;
    }
    return n;
}

TEST(QuelmDemoMapPickup, OnceTakenTheHudDrawsItsMessage) {
    const fs::path dir = fresh_dir("demo-map-pickup-message");
    const fs::path data = dir / "data";
    write_demo_folder(data, {.map_pickup = true});
    const auto shot = [&](const std::string& name, bool walk, bool hud) {
        std::map<std::string, std::string> extra = {{"QZ_SCREENSHOT", (dir / name).string()}};
        if (!hud) extra["QZ_HUD"] = "0";
        const ProgramRun run = play_map_pickup(dir, data, walk, extra);
        EXPECT_EQ(run.status, 0) << run.err;
        if (walk) {
            size_t count = 0;
            EXPECT_GE(map_pickup_write_tick(run.out, "Flag(2, 1)", count), 0) << "taken before the picture";
        }
        return picture_of(dir / name);
    };
    const MapPickupHudDrawn taken = map_pickup_hud_drawn(shot("taken.png", true, true), shot("taken-no-hud.png", true, false));
    EXPECT_GT(taken.changed, 300u) << "the message's text and frame";
    EXPECT_EQ(taken.outside, 0u) << "and nothing else of the HUD";
    const MapPickupHudDrawn away = map_pickup_hud_drawn(shot("away.png", false, true), shot("away-no-hud.png", false, false));
    EXPECT_EQ(away.changed, 0u) << "no message while it stands";
}

}  // namespace
}  // namespace qz::engine
