// Pictures of traced play runs: the last picture of a run with the camera
// held at a point, and the pixels of a part of a picture that a colour test
// picks.
#pragma once

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <utility>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine::test_support {

// The picture a file holds; an empty picture, and a failure, when it does not read.
inline platform::PngPicture picture_of(const std::filesystem::path& file) {
    auto png = platform::read_png(file);
    EXPECT_TRUE(png.ok()) << file;
    return png.ok() ? std::move(png).value() : platform::PngPicture{};
}

// QZ_CAM's six values: the eye, then the point looked at.
inline std::string camera_setting(const std::array<float, 6>& c) {
    return fmt::format("{},{},{},{},{},{}", c[0], c[1], c[2], c[3], c[4], c[5]);
}

// The run `p` (its folder made) with the camera held at `camera`: its last picture.
inline platform::PngPicture traced_picture(TracedPlay p, const std::array<float, 6>& camera) {
    std::filesystem::create_directories(p.dir);
    p.more["QZ_CAM"] = camera_setting(camera);
    (void)traced_play(p);
    return picture_of(p.dir / "last.png");
}

// A part of a picture by fractions of its size: columns from width · x0 / d
// to width · x1 / d (rounded down, the last left out), rows likewise with y0,
// y1 of the height.
struct PictureBand {
    size_t x0 = 0, x1 = 1, xd = 1;
    size_t y0 = 0, y1 = 1, yd = 1;
};

// `visit(r, g, b)` on each pixel of the band, row by row.
template <class Visit>
void for_each_pixel(const platform::PngPicture& a, const PictureBand& band, Visit&& visit) {
    if (a.channels < 3) return;
    for (size_t y = a.height * band.y0 / band.yd; y < a.height * band.y1 / band.yd; ++y)
        for (size_t x = a.width * band.x0 / band.xd; x < a.width * band.x1 / band.xd; ++x) {
            const size_t p = (y * a.width + x) * a.channels;
            visit(int(a.pixels[p]), int(a.pixels[p + 1]), int(a.pixels[p + 2]));
        }
}

// `visit(now, was)` on each pixel of the band in two pictures of one size,
// each pixel as its three channels; false, visiting none, when the pictures
// differ in size or are not colour pictures.
template <class Visit>
bool for_each_pixel_pair(const platform::PngPicture& now, const platform::PngPicture& was, const PictureBand& band,
                         Visit&& visit) {
    if (now.width != was.width || now.height != was.height || now.channels != was.channels || now.channels < 3)
        return false;
    for (size_t y = now.height * band.y0 / band.yd; y < now.height * band.y1 / band.yd; ++y)
        for (size_t x = now.width * band.x0 / band.xd; x < now.width * band.x1 / band.xd; ++x) {
            const size_t p = (y * now.width + x) * now.channels;
            const std::array<int, 3> a{int(now.pixels[p]), int(now.pixels[p + 1]), int(now.pixels[p + 2])};
            const std::array<int, 3> b{int(was.pixels[p]), int(was.pixels[p + 1]), int(was.pixels[p + 2])};
            visit(a, b);
        }
    return true;
}

// The band's pixels whose colour `pick(r, g, b)` accepts.
template <class Pick>
size_t count_pixels(const platform::PngPicture& a, const PictureBand& band, Pick&& pick) {
    size_t n = 0;
    for_each_pixel(a, band, [&](int r, int g, int b) { n += pick(r, g, b) ? 1 : 0; });
    return n;
}

}  // namespace qz::engine::test_support
