// A level's HUD files as the HUD's level step reads them: a HUD header whose
// sequences are the ones the meters ask for (no bank files), and overlay
// sections whose code passes the three fonts' glyph tables to the text
// routine, each table giving every character one advance width.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::engine::test_support {

// The advance widths of the three fonts: font A, the caption font, font B.
inline constexpr std::array<uint8_t, 3> kHudGlyphAdvances = {10, 8, 12};
// Where the glyph tables lie: the code at kHudGlyphCode, table f (0..2) at
// kHudGlyphTables + 0x400 * f.
inline constexpr uint32_t kHudGlyphCode = 0x3A0000, kHudGlyphTables = 0x3A8000;
// Frames of the header (frame f on texture f mod 3: 16 x 16, 32 x 32, 8 x 64).
inline constexpr uint16_t kHudLevelFrames = 140;

// "hud_header.bin"; bank n's size word is bank_sizes[n].
std::vector<uint8_t> hud_level_header(const std::array<uint32_t, 5>& bank_sizes = {});
std::vector<formats::testing::OverlaySectionSpec> hud_glyph_sections();
// The same two sections to follow `before` sections of an overlay, with
// empty sections where they would land on the places the overlay readers
// give a meaning (the class table 3, the key records 4, the code 6).
std::vector<formats::testing::OverlaySectionSpec> hud_glyph_sections_after(size_t before);

}  // namespace qz::engine::test_support
