// The destructible flyer in the program: quelm on the demo folder that holds
// a flyer on its loop path. The play trace shows it set off from the path's
// first point at once and fly the loop at its speed, turning as it goes.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_picture.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct FlyerTraced {
    std::array<float, 3> at{};
    uint32_t state = 0;
    float yaw = 0;
};

// The trace's flyer text (" flyer at [x, y, z] st S yaw Y"), none without it.
std::optional<FlyerTraced> flyer_of(const PlayTraceTick& t) {
    const size_t at = t.line.find(" flyer at ");
    if (at == std::string::npos) return std::nullopt;
    FlyerTraced f;
    if (std::sscanf(t.line.c_str() + at, " flyer at [%f, %f, %f] st %u yaw %f", &f.at[0], &f.at[1], &f.at[2], &f.state,
                    &f.yaw) != 5)
        return std::nullopt;
    return f;
}

float flyer_trace_gap(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

struct QuelmDemoFlyer : GivenItemTest {
    QuelmDemoFlyer() : GivenItemTest("demo-flyer-", {.flyer = true}) {}
};

// From the first traced tick the flyer follows its loop: by frame 60 it has
// come a good way from where it set off, every tick a step of about its
// speed, never leaving the loop's ring (its first segment runs from point 0
// to point 2, inside the ring) or its height band, its heading
// turning with the loop. The digests are pinned.
TEST_F(QuelmDemoFlyer, ItFliesAlongItsPath) {
    const uint64_t frames = 130;
    const std::vector<PlayTraceTick> ticks = run_traced(data, dir, frames, "100-101:stick 0 0").ticks;
    ASSERT_GE(ticks.size(), frames - 1);
    std::vector<FlyerTraced> seen;
    for (size_t k = 0; k < ticks.size(); ++k) {
        const std::optional<FlyerTraced> f = flyer_of(ticks[k]);
        ASSERT_TRUE(f.has_value()) << ticks[k].line;
        seen.push_back(*f);
    }
    const auto& c = D::kFlyerPathCentre;
    const float start[3] = {c[0] + D::kFlyerPathRadius, c[1], D::kFlyerHeight};
    EXPECT_LT(std::hypot(seen[0].at[0] - start[0], seen[0].at[1] - start[1]), 1.0f) << ticks[0].line;
    float yaw_low = 10, yaw_high = -10;
    for (size_t k = 0; k < seen.size(); ++k) {
        EXPECT_EQ(seen[k].state, 1u) << ticks[k].line;
        const float ring = std::hypot(seen[k].at[0] - c[0], seen[k].at[1] - c[1]);
        EXPECT_GT(ring, D::kFlyerPathRadius * 0.4f) << ticks[k].line;  // the first segment cuts across to point 2
        EXPECT_LT(ring, D::kFlyerPathRadius * 1.2f) << ticks[k].line;
        EXPECT_NEAR(seen[k].at[2], D::kFlyerHeight, 1.2f) << ticks[k].line;
        if (k >= 3) {
            const float step = flyer_trace_gap(seen[k].at, seen[k - 1].at);
            EXPECT_NEAR(step, D::kFlyerSpeed, 0.06f) << ticks[k].line;
        }
        yaw_low = std::min(yaw_low, seen[k].yaw);
        yaw_high = std::max(yaw_high, seen[k].yaw);
    }
    ASSERT_GT(seen.size(), 60u);
    EXPECT_GT(flyer_trace_gap(seen[60].at, seen[0].at), 8.0f) << "moved along its path by frame 60";
    EXPECT_GT(yaw_high - yaw_low, 1.0f) << "it turns with the loop";
    expect_pinned_digests(ticks, {{0, 0x086ff52a00ea97bb}, {60, 0x0919ed4bf061b3b6}, {120, 0x690e26c52194bcdc}});
}

// Pictures from above the loop at its start and at frame 60, each against
// the same frame of the plain folder (no flyer): what differs is the flyer
// itself. Its image is there in both, and between the two frames it has
// moved across the picture by a good stretch of the loop. (The program's first
// picture is frame 2's, once its pipelines are known: the flyer has gone
// half a unit of its 15 by then.)
TEST_F(QuelmDemoFlyer, CapturesAtItsStartAndAtFrameSixtyShowItMovedAlongItsPath) {
    const auto capture = [&](const std::string& name, uint64_t frame) {
        const fs::path shot = dir / name;
        (void)traced_play_run(
            {.data = data,
             .dir = dir,
             .frames = frame,
             .more = {{"QZ_CAM", fmt::format("{},{},{},{},{},{}", D::kFlyerPathCentre[0], D::kFlyerPathCentre[1],
                                             D::kFlyerHeight + 30.0f, D::kFlyerPathCentre[0],
                                             D::kFlyerPathCentre[1] + 0.1f, D::kFlyerHeight)},
                      {"QZ_SCREENSHOT", shot.string()}}});
        return picture_of(shot);
    };
    const platform::PngPicture at0 = capture("flyer-2.png", 2), at60 = capture("flyer-60.png", 60);
    write_demo_folder(data, DemoVariant{});
    const platform::PngPicture plain0 = capture("plain-2.png", 2), plain60 = capture("plain-60.png", 60);
    struct Blob {
        size_t pixels = 0;
        double x = 0, y = 0;
    };
    // The pixels that differ clearly between the two pictures, and their centre.
    const auto differing = [](const platform::PngPicture& a, const platform::PngPicture& b) {
        Blob blob;
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_GT(a.width, 0u);
        if (a.pixels.size() != b.pixels.size() || a.width == 0) return blob;
        for (size_t p = 0; p < size_t(a.width) * a.height; ++p) {
            int d = 0;
            for (uint32_t k = 0; k < 3; ++k)
                d = std::max(d, std::abs(int(a.pixels[p * a.channels + k]) - int(b.pixels[p * b.channels + k])));
            if (d <= 24) continue;
            ++blob.pixels;
            blob.x += double(p % a.width);
            blob.y += double(p / a.width);
        }
        if (blob.pixels > 0) {
            blob.x /= double(blob.pixels);
            blob.y /= double(blob.pixels);
        }
        return blob;
    };
    const Blob first = differing(at0, plain0), later = differing(at60, plain60);
    ASSERT_GT(first.pixels, 100u) << "the flyer is in the picture at its start";
    ASSERT_GT(later.pixels, 100u) << "and at frame 60";
    EXPECT_LT(first.pixels, 2000u) << "only the flyer differs";
    EXPECT_LT(later.pixels, 2000u);
    // 58 ticks at its speed are 14.5 units of a loop of radius 8, seen from
    // 30 units above: far more than the flyer's own size in the picture.
    const double moved = std::hypot(later.x - first.x, later.y - first.y);
    EXPECT_GT(moved, 100.0) << fmt::format("from ({:.1f}, {:.1f}) to ({:.1f}, {:.1f})", first.x, first.y, later.x,
                                          later.y);
}

}  // namespace
}  // namespace qz::engine
