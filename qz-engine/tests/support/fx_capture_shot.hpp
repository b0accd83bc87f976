// A capture test's picture at frame 60 and its pixels' digest: `run` starts
// the test's application (it ends the process) in a death-test child, with
// the screenshot written to `file`.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine::test_support {

struct FxShot {
    platform::PngPicture picture;
    std::optional<uint64_t> digest;
};

template <class Run>
FxShot capture_fx_shot(const std::filesystem::path& file, Run&& run) {
    ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "60"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    auto picture = platform::read_png(file);
    EXPECT_TRUE(picture.ok()) << picture.error().alternate();
    if (!picture.ok()) return {};
    return {std::move(picture).value(), png_pixel_digest(file)};
}

// Calls `visit(x, y, p, q, d)` for every pixel of `shot` whose three
// channels differ from `plain`'s by `threshold` or more in sum (`p` and `q`
// point at the two pixels' red bytes, `d` is that sum), row by row. Pictures
// of different sizes fail the calling test and visit nothing.
template <class Visit>
void for_each_changed_pixel(const platform::PngPicture& shot, const platform::PngPicture& plain, int threshold, Visit&& visit) {
    EXPECT_EQ(shot.pixels.size(), plain.pixels.size());
    if (shot.pixels.size() != plain.pixels.size() || shot.pixels.size() < 3 * size_t{shot.width} * shot.height) return;
    for (uint32_t y = 0; y < shot.height; ++y)
        for (uint32_t x = 0; x < shot.width; ++x) {
            const size_t at = 3 * (size_t{y} * shot.width + x);
            const uint8_t* p = &shot.pixels[at];
            const uint8_t* q = &plain.pixels[at];
            const int d = std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
            if (d >= threshold) visit(x, y, p, q, d);
        }
}

}  // namespace qz::engine::test_support
