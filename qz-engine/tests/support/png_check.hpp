// Checking the pictures that the captures write.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qz::engine::test_support {

// What is wrong with `file` as a PNG of w x h pixels all of colour `rgb`:
// empty when it passes pngcheck, reads back with libpng at that size and
// holds nothing but that colour.
std::string png_fill_problem(const std::filesystem::path& file, uint32_t w, uint32_t h, std::array<uint8_t, 3> rgb);

// XXH64 (seed 0) of the picture's width, height and channel count (three
// little-endian 32-bit words) followed by its pixels, top row first; nothing
// when libpng cannot read the file.
std::optional<uint64_t> png_pixel_digest(const std::filesystem::path& file);

}  // namespace qz::engine::test_support
