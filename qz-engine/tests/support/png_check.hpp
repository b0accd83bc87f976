// Checking the pictures that the captures write.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/src/png_file.hpp"

namespace qz::engine::test_support {

// What is wrong with `file` as a PNG of w x h pixels all of colour `rgb`:
// empty when it passes pngcheck, reads back with libpng at that size and
// holds nothing but that colour.
std::string png_fill_problem(const std::filesystem::path& file, uint32_t w, uint32_t h, std::array<uint8_t, 3> rgb);

// XXH64 (seed 0) of the picture's width, height and channel count (three
// little-endian 32-bit words) followed by its pixels, top row first; nothing
// when libpng cannot read the file.
std::optional<uint64_t> png_pixel_digest(const std::filesystem::path& file);

// Where three colours stand in a picture: for each, the pixels within
// `tolerance` of it on every channel, and the leftmost and rightmost columns
// holding one (left stays the width, right 0, when there is none).
struct ColourColumns {
    std::array<size_t, 3> counts{};
    std::array<uint32_t, 3> left{}, right{};
};
ColourColumns colour_columns(const platform::PngPicture& picture, const std::array<std::array<int, 3>, 3>& colours,
                             int tolerance);

// How many pixels of the box [x0, x1) x [y0, y1) differ between two
// pictures in their first three channels; every pixel of the box when the
// pictures differ in size or channels or the box leaves them.
uint64_t box_pixels_changed(const platform::PngPicture& a, const platform::PngPicture& b, uint32_t x0, uint32_t x1,
                            uint32_t y0, uint32_t y1);

// How a picture differs from the same frame without some light: pixels
// whose largest channel difference passes `threshold` (changed), and pixels
// whose channel differences sum past it (brighter). Pictures of different
// sizes or channel counts give nothing.
struct LightChange {
    size_t changed = 0, brighter = 0;
};
LightChange light_change(const platform::PngPicture& with, const platform::PngPicture& without, int threshold = 24);

}  // namespace qz::engine::test_support
