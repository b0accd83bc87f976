// Checking the pictures that the captures write.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace qz::engine::test_support {

// What is wrong with `file` as a PNG of w x h pixels all of colour `rgb`:
// empty when it passes pngcheck, reads back with libpng at that size and
// holds nothing but that colour.
std::string png_fill_problem(const std::filesystem::path& file, uint32_t w, uint32_t h, std::array<uint8_t, 3> rgb);

}  // namespace qz::engine::test_support
