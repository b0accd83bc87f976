// Level 6's bot pads in the program: quelm on level 6 of the demo folder,
// which holds two pads east of the hero's start, each still waiting for its
// gadgetbots. The level start finds their routine in the level's program;
// with the view near, both pads keep counting and queue their holograms
// every tick (a fan of four quads and a ring each), and the capture shows
// the holograms' light over the floor on both sides of the picture; with
// the view far from them the holograms fade out.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_refusals.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// The camera east of the pads, looking west at them across the floor: the
// pad at y 52 stands left of the middle, the one at y 58 right of it.
constexpr const char* kBotPadCam = "69,55,22.5,62,55,21.8";
// Two pads' holograms: the fan's four quads and the ring.
constexpr unsigned long long kBotPadQuads = 2ull * (4 + 1);

unsigned long long bot_pad_fx_quads_of(const PlayTraceTick& t) {
    unsigned long long quads = 0;
    if (const size_t at = t.line.find(" unit fx quads "); at != std::string::npos)
        std::sscanf(t.line.c_str() + at, " unit fx quads %llu", &quads);
    return quads;
}

struct QuelmRirizBotPads : GivenItemTest {
    QuelmRirizBotPads() : GivenItemTest("demo-ririz-bot-pads-", {.ririz_bot_pads = true}) {}

    // A traced run on level 6, the hero still at the start, the camera
    // beside the pads.
    TracedRun run(uint64_t frames, std::map<std::string, std::string> extra = {}) {
        TracedRun r = run_traced(data, dir, frames, "0-0:stick 0 0", [&](std::map<std::string, std::string>& env) {
            env["QZ_LEVEL"] = "6";
            env["QZ_HERO_AT"] = fmt::format("{},{},{}", D::kHeroStart[0], D::kHeroStart[1], D::kHeroStart[2]);
            env["QZ_CAM"] = kBotPadCam;
            for (const auto& [k, v] : extra) env[k] = v;
        });
        EXPECT_EQ(r.run.status, 0) << r.run.err;
        return r;
    }
};

// Neither pad's count runs out, so both keep their holograms: from the
// first ticks on every tick queues both, the full fan and ring each.
TEST_F(QuelmRirizBotPads, BothPadsQueueTheirHologramsEveryTick) {
    constexpr uint64_t kFrames = 150;
    const std::vector<PlayTraceTick> ticks = run(kFrames).ticks;
    ASSERT_GT(ticks.size(), kFrames - 5);
    size_t drawn = 0;
    for (const PlayTraceTick& t : ticks) {
        if (t.tick < 5) continue;
        EXPECT_EQ(bot_pad_fx_quads_of(t), kBotPadQuads) << t.line;
        drawn += bot_pad_fx_quads_of(t) == kBotPadQuads;
    }
    EXPECT_GT(drawn, kFrames - 10);
}

// With the hero (and the view that follows him) at the floor's far corner,
// more than 36 from both pads, each hologram fades by 1/30 a tick from its
// full 0.75: it is queued on the first 22 counting ticks and never again.
TEST_F(QuelmRirizBotPads, FarFromTheViewTheHologramsFadeOut) {
    constexpr uint64_t kFrames = 90;
    const std::vector<PlayTraceTick> ticks =
        run(kFrames, {{"QZ_HERO_AT", fmt::format("{},{},{}", D::kFloorMin + 2.0f, D::kFloorMax - 2.0f,
                                                  D::kFloorHeight)}})
            .ticks;
    ASSERT_GT(ticks.size(), kFrames - 5);
    std::vector<uint64_t> queued;
    for (const PlayTraceTick& t : ticks) {
        const unsigned long long quads = bot_pad_fx_quads_of(t);
        if (quads == 0) continue;
        EXPECT_EQ(quads, kBotPadQuads) << t.line;
        queued.push_back(t.tick);
    }
    ASSERT_EQ(queued.size(), 22u);
    EXPECT_EQ(queued.back() - queued.front(), 21u) << "on consecutive ticks";
    EXPECT_LT(queued.front(), 5u);
}

// A picture at frame 90 against the same frame of the folder whose level 6
// has no pads: the holograms above the pads add light on both sides of the
// middle (the pads' own dark boxes are few pixels).
TEST_F(QuelmRirizBotPads, TheCaptureShowsBothHolograms) {
    const auto capture = [&](const std::string& name) {
        const fs::path shot = dir / name;
        run(90, {{"QZ_SCREENSHOT", shot.string()}});
        auto picture = platform::read_png(shot);
        EXPECT_TRUE(picture.ok()) << name;
        return picture.ok() ? std::move(picture).value() : platform::PngPicture{};
    };
    const platform::PngPicture with = capture("pads.png");
    write_demo_folder(data, {.second_level = 6u});
    const platform::PngPicture without = capture("plain.png");
    ASSERT_EQ(with.width, without.width);
    ASSERT_EQ(with.height, without.height);
    ASSERT_GT(with.width, 0u);
    ASSERT_EQ(with.pixels.size(), without.pixels.size());
    size_t left = 0, right = 0, darker = 0;
    for (uint32_t y = 0; y < with.height; ++y)
        for (uint32_t x = 0; x < with.width; ++x) {
            const size_t p = size_t(y) * with.width + x;
            int sum = 0;
            for (uint32_t k = 0; k < 3; ++k)
                sum += int(with.pixels[p * with.channels + k]) - int(without.pixels[p * without.channels + k]);
            if (sum < -24) ++darker;
            if (sum <= 24) continue;
            (x < with.width / 2 ? left : right) += 1;
        }
    EXPECT_GT(left, 2000u) << "the hologram of the pad at y 52";
    EXPECT_GT(right, 2000u) << "the hologram of the pad at y 58";
    EXPECT_NEAR(double(left), double(right), 0.25 * double(right)) << "two holograms alike";
    EXPECT_LT(darker, (left + right) / 4) << darker << " darker against " << left + right;
}

// With the second pad waiting for no gadgetbot, it triggers on its first
// counting tick; with the bots switch on quelm prints its trigger line once,
// in the unit's own words: its count used up, its mission not done, its one
// link the first pad, still counting (state 1), which the trigger leaves
// alone. The first pad, still waiting, prints nothing; without the switch
// nothing is printed.
struct QuelmRirizBotPadReady : GivenItemTest {
    QuelmRirizBotPadReady()
        : GivenItemTest("demo-ririz-bot-pad-ready-", {.ririz_bot_pads = true, .ririz_bot_pads_ready = true}) {}
    std::string out(const char* bots) {
        const TracedRun r = run_traced(data, dir, 60, "0-0:stick 0 0", [&](std::map<std::string, std::string>& env) {
            env["QZ_LEVEL"] = "6";
            env["QZ_HERO_AT"] = fmt::format("{},{},{}", D::kHeroStart[0], D::kHeroStart[1], D::kHeroStart[2]);
            env["QZ_CAM"] = kBotPadCam;
            env["QZ_TRACE_BOTS"] = bots;
        });
        EXPECT_EQ(r.run.status, 0) << r.run.err;
        return r.run.out;
    }
};

TEST_F(QuelmRirizBotPadReady, TheBotsSwitchPrintsThePadsTriggerLineOnce) {
    const std::string printed = out("1");
    std::vector<std::string> lines;
    for (size_t at = printed.find("bots: "); at != std::string::npos; at = printed.find("bots: ", at + 1))
        lines.push_back(printed.substr(at, printed.find('\n', at) - at));
    ASSERT_EQ(lines.size(), 1u) << printed.substr(0, 4000);
    unsigned long long tick = 0;
    unsigned pad = 0, mission = 0, link = 0;
    char tail[64] = {};
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "bots: tick %llu: pad %u triggers (count left 0, mission %u done false): %u %63[^\n]",
                          &tick, &pad, &mission, &link, tail),
              5)
        << lines[0];
    EXPECT_EQ(lines[0], fmt::format("bots: tick {}: pad {} triggers (count left 0, mission {} done false): {} (class {} "
                                    "state 1)",
                                    tick, pad, mission, link, D::kGadgetbotPadClass))
        << "its one link, the first pad, still counting";
    EXPECT_EQ(link + 1, pad) << "the first pad's row just before the second's";
    EXPECT_LT(tick, 5u) << "on its first counting tick";
    EXPECT_EQ(out("0").find("bots: "), std::string::npos);
}

// The pads take the place of the escape controller and the others there
// and write level 6 whole: with any of those the folder is refused, and so
// is a second level other than 6.
TEST(QuelmRirizBotPadsFolder, SharesItsPlaceAndItsLevelSixWithNone) {
    const fs::path dir = fresh_dir("demo-ririz-bot-pads-refusals");
    expect_refused_beside(dir, &DemoVariant::ririz_bot_pads,
                          {&DemoVariant::escape, &DemoVariant::main_road, &DemoVariant::ririz_barriers,
                           &DemoVariant::rorive_rocking, &DemoVariant::rorive_spouts, &DemoVariant::rerer_turret,
                           &DemoVariant::zaduvo_raft});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .ririz_bot_pads = true}), std::logic_error);
    EXPECT_NO_THROW(write_demo_folder(dir / "six", {.second_level = 6u, .ririz_bot_pads = true}));
}

}  // namespace
}  // namespace qz::engine
