// The Zazaroz in the program: quelm on the demo folder whose whistle names a
// model, the hero given it and the circle button held: the whistle starts,
// lures and sends a ring out of its mouth.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "platform/src/png_file.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
using D = DemoLevel;

struct WhistleTick {
    PlayTraceTick tick;
    int mode = -1;  // -1: no whistle text
    int playing = 0, loop = 0, rings = 0, calls = 0, lured = 0;
};

std::vector<WhistleTick> whistle_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<WhistleTick>(ticks, [](const std::string& line, WhistleTick& w) {
        scan_after(line, " whistle mode ", "%d playing %d loop %d rings %d calls %d lured %d", &w.mode, &w.playing,
                   &w.loop, &w.rings, &w.calls, &w.lured);
    });
}

struct QuelmDemoWhistle : GivenItemTest {
    QuelmDemoWhistle() : GivenItemTest("demo-whistle-", {.whistle_model = true}) {}
};

// The demo level has no sound data, so the loop sound never plays: each
// start stops again on the next tick and, the button still held, the whistle
// starts anew once it has been held 16 ticks more. Every start lures at once;
// the first one's ring leaves the mouth on the next tick and is gone 29 ticks
// later, its life of 30 spent (the wait for the next ring runs only on ticks
// the whistle sequence plays, too few here). Let go, it rests. The digests
// (the whistle's block among them) are pinned.
TEST_F(QuelmDemoWhistle, HeldCircleWhistlesLuresAndSendsARing) {
    const std::vector<WhistleTick> ticks =
        whistle_ticks(run_given_item(data, dir, D::kWhistleItem, 200, "60-140:press circle"));
    ASSERT_GT(ticks.size(), 190u);
    const std::vector<size_t> starts = {60, 79, 98, 117, 136};
    int calls = 0;
    for (size_t k = 8; k < ticks.size(); ++k) {
        const WhistleTick& w = ticks[k];
        ASSERT_EQ(w.mode, 2) << "drawn and ready: " << w.tick.line;
        EXPECT_EQ(trace_hand_item(w.tick.line), D::kWhistleItem) << w.tick.line;
        const bool start = std::find(starts.begin(), starts.end(), k) != starts.end();
        if (start) ++calls;
        EXPECT_EQ(w.playing, start ? 1 : 0) << k << ": " << w.tick.line;
        EXPECT_EQ(w.loop, 0) << w.tick.line;
        EXPECT_EQ(w.calls, calls) << k << ": " << w.tick.line;
        EXPECT_EQ(w.rings, k >= 61 && k <= 89 ? 1 : 0) << k << ": " << w.tick.line;
        EXPECT_EQ(w.lured, 0) << "no creature in front: " << w.tick.line;
    }
    EXPECT_EQ(calls, 5);
    expect_pinned_digests(
        ticks, {{0, 0x84ef719ac361869e}, {60, 0x918cf49ffbf116ef}, {61, 0x994da85c1831bd0f}, {199, 0x11ad176899ab35c7}});
}

// The whistle's rings on the screen: circle held from tick 60, the picture
// of frame `frame` seen from south of the start, with the rings' FX texture
// in the folder or without it (then their prims have no texture and hide).
platform::PngPicture whistle_picture(const std::string& name, bool ring_texture, uint64_t frame) {
    const std::filesystem::path dir = fresh_dir("demo-whistle-rings-" + name);
    write_demo_folder(dir / "data", {.whistle_model = true, .whistle_ring_texture = ring_texture});
    run_given_item(dir / "data", dir, D::kWhistleItem, frame, "60-140:press circle",
                   [](std::map<std::string, std::string>& env) {
                       env["QZ_CAM"] = "56,30,28,56,48,21";
                       env["QZ_GFX_ANTI_ALIASING"] = "off";
                   });
    auto png = platform::read_png(dir / "last.png");
    EXPECT_TRUE(png.ok()) << name;
    return png.ok() ? std::move(png).value() : platform::PngPicture{};
}

size_t whistle_changed_pixels(const platform::PngPicture& a, const platform::PngPicture& b) {
    EXPECT_EQ(a.pixels.size(), b.pixels.size());
    size_t changed = 0;
    for (size_t i = 0; i + 2 < std::min(a.pixels.size(), b.pixels.size()); i += a.channels)
        if (!std::equal(a.pixels.begin() + std::ptrdiff_t(i), a.pixels.begin() + std::ptrdiff_t(i + 3),
                        b.pixels.begin() + std::ptrdiff_t(i)))
            ++changed;
    return changed;
}

// While the first ring is out (ticks 61 to 89) its square is drawn with
// the rings' texture: the frames with and without that texture differ. Once
// it is gone (frame 95, before the next start's ring) they are the same:
// nothing else draws with it.
TEST(QuelmDemoWhistleRings, TheLiveRingIsDrawnAndNothingOnceItIsGone) {
    const platform::PngPicture with = whistle_picture("with", true, 66), without = whistle_picture("without", false, 66);
    ASSERT_FALSE(with.pixels.empty());
    ASSERT_FALSE(without.pixels.empty());
    EXPECT_GE(whistle_changed_pixels(with, without), 50u);
    const platform::PngPicture after = whistle_picture("after", true, 95),
                               after_without = whistle_picture("after-without", false, 95);
    ASSERT_FALSE(after.pixels.empty());
    EXPECT_EQ(whistle_changed_pixels(after, after_without), 0u);
}

}  // namespace
}  // namespace qz::engine
