// The item seller in the program: quelm on the demo folder that holds a
// seller and the overlay's talk tables. The hero walks up to it; while he is
// near and facing it the offer shows; a press accepts it: the item becomes
// his, its price leaves his bolts and the seller is done.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct SellerTick {
    PlayTraceTick tick;
    int32_t state = -1;  // the seller's; -1 once it is gone from the trace
    int32_t item = -1;
    std::array<int32_t, 2> owned{-1, -1};  // the game's owned byte and the hero's
    int32_t prompt = -1;
    int32_t bolts = -1;
    int32_t hud_item = -1;  // the item of the HUD's item meter; -1 none
};

std::vector<SellerTick> seller_ticks(const std::vector<PlayTraceTick>& ticks) {
    std::vector<SellerTick> out;
    for (const PlayTraceTick& t : ticks) {
        SellerTick s{t};
        if (const size_t at = t.line.find(" bolts "); at != std::string::npos)
            std::sscanf(t.line.c_str() + at, " bolts %d", &s.bolts);
        if (const size_t at = t.line.find("| hud items "); at != std::string::npos)
            std::sscanf(t.line.c_str() + at, "| hud items %*u health %*d bolt %*d item %d", &s.hud_item);
        if (const size_t at = t.line.find(" seller st "); at != std::string::npos)
            std::sscanf(t.line.c_str() + at, " seller st %d item %d owned %d %d prompt %d", &s.state, &s.item,
                        &s.owned[0], &s.owned[1], &s.prompt);
        out.push_back(s);
    }
    return out;
}

struct QuelmDemoItemSeller : GivenItemTest {
    QuelmDemoItemSeller() : GivenItemTest("demo-seller-", {.item_seller = true}) {}
    std::string out;

    std::vector<SellerTick> run(uint64_t frames, const std::string& script) {
        const TracedRun r = run_traced(data, dir, frames, script, [](std::map<std::string, std::string>& env) {
            const std::array<float, 3>& s = D::kSellerWalkStart;
            env["QZ_HERO_AT"] = fmt::format("{},{},{}", s[0], s[1], s[2]);
        });
        out = r.run.out;
        return seller_ticks(r.ticks);
    }
};

float xy_distance(const PlayTraceTick& t, const std::array<float, 3>& p) {
    return std::hypot(t.pos[0] - p[0], t.pos[1] - p[1]);
}

// The level start reads the talk tables and the seller's talk slot. The
// hero walks east toward the seller (ticks 10 to 70) and stops within its
// reach; the offer shows once he is near. Triangle at tick 100: that
// tick the sale is made (and the HUD opens the item's meter) (state 4: the item's owned bytes set, the price
// taken from the 250 bolts he starts with), the next tick the seller tells
// the engine and is done (3); nothing is taken again. Before the press
// nothing is sold; the sale's save request reaches the save queue once. The
// digests are pinned.
TEST_F(QuelmDemoItemSeller, TheHeroWalksUpPressesAndBuysTheItem) {
    constexpr uint64_t kFrames = 160;
    const std::vector<SellerTick> ticks = run(kFrames, "10-70:stick 0 -127, 100-101:press triangle");
    EXPECT_NE(out.find("interact: talk tables: 1 node lists"), std::string::npos) << out.substr(0, 4000);
    EXPECT_NE(out.find(fmt::format("interact: 1 talk slots (instance +0x74): [")), std::string::npos);
    ASSERT_GT(ticks.size(), kFrames - 5);
    const int32_t start_bolts = ticks[0].bolts;
    size_t sold = 0;
    while (sold < ticks.size() && ticks[sold].state != 4) {
        EXPECT_EQ(ticks[sold].state, sold == 0 ? ticks[0].state : 1) << ticks[sold].tick.line;
        EXPECT_EQ(ticks[sold].owned, (std::array<int32_t, 2>{0, 0})) << ticks[sold].tick.line;
        EXPECT_EQ(ticks[sold].bolts, start_bolts) << ticks[sold].tick.line;
        ++sold;
    }
    ASSERT_LT(sold, ticks.size()) << "never sold";
    EXPECT_GE(sold, 99u) << "only on the press";
    EXPECT_LE(sold, 102u);
    // The walk up: on toward the seller, the offer shown only within its reach.
    for (size_t k = 1; k < sold; ++k) {
        EXPECT_GE(ticks[k].tick.pos[0], ticks[k - 1].tick.pos[0]) << ticks[k].tick.line;
        if (ticks[k].prompt == 1) {
            EXPECT_LE(xy_distance(ticks[k].tick, D::kSellerSpot), 3.8f) << ticks[k].tick.line;
        }
    }
    EXPECT_EQ(ticks[10].prompt, 0) << "too far at first";
    EXPECT_EQ(ticks[sold - 1].prompt, 1) << "the offer shows before the press: " << ticks[sold - 1].tick.line;
    EXPECT_EQ(ticks[sold].prompt, 0) << "accepted: no prompt";
    EXPECT_EQ(ticks[sold].item, int32_t(D::kSellerItem));
    EXPECT_EQ(ticks[sold].owned, (std::array<int32_t, 2>{1, 1})) << ticks[sold].tick.line;
    EXPECT_EQ(ticks[sold].bolts, start_bolts - D::kSellerPrice) << ticks[sold].tick.line;
    ASSERT_LT(sold + 1, ticks.size());
    EXPECT_EQ(ticks[sold + 1].state, 3) << "the engine told, done: " << ticks[sold + 1].tick.line;
    EXPECT_EQ(ticks.back().state, 3);
    EXPECT_EQ(ticks.back().owned, (std::array<int32_t, 2>{1, 1})) << "the sale is kept: " << ticks.back().tick.line;
    EXPECT_EQ(ticks.back().bolts, start_bolts - D::kSellerPrice) << "taken once";
    EXPECT_EQ(start_bolts, 250);
    // The sale asks for the automatic save; the scene frame hands it to the
    // save queue once, which takes it (the run has no memory card: the card
    // task finds none when it serves the request).
    size_t saves = 0;
    for (size_t at = out.find("saves: memcard_Save("); at != std::string::npos;
         at = out.find("saves: memcard_Save(", at + 1)) {
        EXPECT_EQ(out.substr(at, out.find('\n', at) - at), "saves: memcard_Save(0, -1): queued");
        ++saves;
    }
    EXPECT_EQ(saves, 1u) << "the sale's save request";
    // The HUD shows the sale: the item's meter opens within a few frames of
    // it and stays; before it the HUD shows no item meter.
    for (size_t k = 0; k < sold; ++k) EXPECT_EQ(ticks[k].hud_item, -1) << ticks[k].tick.line;
    size_t shown = sold;
    while (shown < ticks.size() && ticks[shown].hud_item != int32_t(D::kSellerItem)) ++shown;
    EXPECT_LE(shown, sold + 5) << "the item meter after the sale: " << ticks[std::min(shown, ticks.size() - 1)].tick.line;
    for (size_t k = shown; k < ticks.size(); ++k) EXPECT_EQ(ticks[k].hud_item, int32_t(D::kSellerItem)) << ticks[k].tick.line;
    expect_pinned_digests(
        ticks, {{0, 0xf7acd2c380ee07b3}, {60, 0x2548ba4590cb3d01}, {100, 0x7746c11e4fd7a594}, {101, 0x443eb984e2d637e2}, {159, 0x5bbc31e4e9ed86a1}});
}

// The sale's item meter in the picture: the same walk up with and without
// the press, each run's frame 130 taken from the sky camera (so nothing of
// the level is in view). With the sale the HUD's held-item meter (slot 0,
// the top left: on the 555 x 416 picture its box is x 0..158, y 18..49)
// covers most of its box, where the run without the sale shows the sky and
// no meter at all; below the meters' row the two pictures are the same.
TEST_F(QuelmDemoItemSeller, TheSalesItemMeterIsDrawnAtTheHudsTopLeft) {
    constexpr uint64_t kFrames = 130;
    const auto shot = [&](const std::string& script, int32_t meter_item) {
        const std::vector<SellerTick> ticks = run(kFrames, script);
        EXPECT_EQ(ticks.empty() ? -2 : ticks.back().hud_item, meter_item)
            << "the item meter at the capture: " << (ticks.empty() ? std::string() : ticks.back().tick.line);
        auto png = platform::read_png(dir / "last.png");
        EXPECT_TRUE(png.ok()) << script;
        return png.ok() ? std::move(png.value()) : platform::PngPicture{};
    };
    const platform::PngPicture sold = shot("10-70:stick 0 -127, 100-101:press triangle", int32_t(D::kSellerItem));
    const platform::PngPicture kept = shot("10-70:stick 0 -127", -1);
    ASSERT_EQ(sold.width, 555u);
    ASSERT_EQ(sold.height, 416u);
    constexpr uint32_t x0 = 0, x1 = 160, y0 = 12, y1 = 54;
    EXPECT_GT(test_support::box_pixels_changed(sold, kept, x0, x1, y0, y1), uint64_t{x1 - x0} * (y1 - y0) * 6 / 10)
        << "the item meter covers its box";
    EXPECT_EQ(test_support::box_pixels_changed(sold, kept, 0, sold.width, 100, sold.height), 0u)
        << "and nothing below the meters";
}

}  // namespace
}  // namespace qz::engine
