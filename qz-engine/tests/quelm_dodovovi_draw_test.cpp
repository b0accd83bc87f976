// The electric fist's effect in the program: quelm on the demo folder whose
// fist names a model, the hero given it; a circle press sends him into the
// lunge, and while the fist is active its glow square is drawn with FX
// texture 8 in front of it, facing the follow camera.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
using D = DemoLevel;

// Frame `frame` seen by the follow camera, with or without FX texture 8.
platform::PngPicture fist_picture(const std::string& name, bool glow_texture, uint64_t frame) {
    const std::filesystem::path dir = fresh_dir("demo-fist-glow-" + name);
    write_demo_folder(dir / "data", {.fist_model = true, .whistle_ring_texture = glow_texture});
    run_given_item(dir / "data", dir, D::kFistItem, frame, "60:press circle",
                   [](std::map<std::string, std::string>& env) {
                       env.erase("QZ_CAM");
                       env.erase("QZ_PLAY_FLY");
                       env["QZ_HUD"] = "0";
                       env["QZ_GFX_ANTI_ALIASING"] = "off";
                   });
    auto png = platform::read_png(dir / "last.png");
    EXPECT_TRUE(png.ok()) << name;
    return png.ok() ? std::move(png).value() : platform::PngPicture{};
}

// The pixels that differ between `a` and `b`, and of those the ones `a`
// shows redder than `b` (red gains more than green over it).
struct FistChange {
    size_t changed = 0, redder = 0;
};
FistChange fist_changed_pixels(const platform::PngPicture& a, const platform::PngPicture& b) {
    EXPECT_EQ(a.pixels.size(), b.pixels.size());
    FistChange out;
    for (size_t i = 0; i + 2 < std::min(a.pixels.size(), b.pixels.size()); i += a.channels) {
        if (std::equal(a.pixels.begin() + std::ptrdiff_t(i), a.pixels.begin() + std::ptrdiff_t(i + 3),
                       b.pixels.begin() + std::ptrdiff_t(i)))
            continue;
        ++out.changed;
        const int red = int(a.pixels[i]) - int(b.pixels[i]), green = int(a.pixels[i + 1]) - int(b.pixels[i + 1]);
        if (red > green) ++out.redder;
    }
    return out;
}

// The press on tick 60 starts the lunge; from the held model's sixth frame
// the fist is active and its glow (colour 0x7F4040) ramps up, holds, then
// fades to nothing. Before the press (frame 55) and once the glow has
// faded (frame 110) the frames with and without texture 8 are the same:
// nothing else draws with it. On frame 72 the glow square covers a patch
// in front of the fist, reddening what lies behind it.
TEST(QuelmDemoFistGlow, TheActiveFistsGlowIsDrawnAndNothingBeforeOrAfter) {
    struct Case {
        uint64_t frame;
        size_t at_least, at_most;
    };
    const Case cases[] = {{55, 0, 0}, {72, 2000, 40000}, {110, 0, 0}};
    for (const Case& c : cases) {
        const platform::PngPicture with = fist_picture(fmt::format("with-{}", c.frame), true, c.frame),
                                   without = fist_picture(fmt::format("without-{}", c.frame), false, c.frame);
        ASSERT_FALSE(with.pixels.empty());
        ASSERT_FALSE(without.pixels.empty());
        const FistChange d = fist_changed_pixels(with, without);
        EXPECT_GE(d.changed, c.at_least) << c.frame;
        EXPECT_LE(d.changed, c.at_most) << c.frame;
        EXPECT_GE(d.redder * 10, d.changed * 9) << c.frame << ": the glow is red";
    }
}

}  // namespace
}  // namespace qz::engine
