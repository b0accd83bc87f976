// A level's HUD files as the HUD's level step reads them: a HUD header whose
// sequences are the ones the meters ask for, bank 0 holding the pictures of
// its frames (a level may leave it out: its frames are then empty), and
// overlay sections whose code passes the three fonts' glyph tables to the
// text routine, each table giving every character one advance width.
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
// Frames of the header (frame f on texture f mod 3: 16 x 16, 32 x 32, 8 x 64,
// all with palette 0; textures and palette in bank 0).
inline constexpr uint16_t kHudLevelFrames = 140;
// Bank 0: the three textures' pixels, then the palette. Each texture is a
// square outline of colour index 1 around a fill of index 2; index 0 is
// clear.
inline constexpr uint32_t kHudLevelBankSize = 256 + 1024 + 512 + 1024;
inline constexpr std::array<uint8_t, 4> kHudLevelOutline = {0x18, 0x10, 0x08, 0x80};
inline constexpr std::array<uint8_t, 4> kHudLevelFill = {0xF0, 0xD8, 0x50, 0x80};

// With the menu art: the menus' art sequence (kHudMenuArtSequence) of
// kHudMenuArtFrames frames after the header's own, all on a fourth texture
// (32 x 32, after the palette in bank 0): an outline of colour index 2
// around a clear middle, so a panel frame's picture shows only its edge.
// Then the star map's pictures (kHudStarMapSequence, kHudStarMapFrames
// frames) on a fifth texture (32 x 32, after the fourth): a checker of
// 4 x 4 texel squares of colour indices 1 and 2.
inline constexpr uint16_t kHudMenuArtSequence = 59806, kHudMenuArtFrames = 8;
inline constexpr uint16_t kHudStarMapSequence = 59802, kHudStarMapFrames = 16;
inline constexpr uint32_t kHudMenuArtBankSize = kHudLevelBankSize + 2048;

// "hud_header.bin"; bank n's size word is bank_sizes[n].
std::vector<uint8_t> hud_level_header(const std::array<uint32_t, 5>& bank_sizes = {}, bool menu_art = false);
// "hud_bank_0.bin", for a header whose bank 0 size is kHudLevelBankSize
// (kHudMenuArtBankSize with the menu art).
std::vector<uint8_t> hud_level_bank(bool menu_art = false);
std::vector<formats::testing::OverlaySectionSpec> hud_glyph_sections();

// A smaller HUD kept in two banks: three icons (and the end entry) and four
// frames, all with palette 0. Bank 0 holds textures 0 (16 x 16) and 1
// (8 x 8), drawn with index 1, and the palette; bank 1 holds textures 2
// (32 x 16) and 3 (4 x 4), drawn with index 2, each from its bank's start.
inline constexpr std::array<uint32_t, 2> kHudTwoBankSizes = {256 + 64 + 1024, 512 + 16};
std::vector<uint8_t> hud_two_bank_header();
// "hud_bank_0.bin" and "hud_bank_1.bin" of that header.
std::array<std::vector<uint8_t>, 2> hud_two_bank_files();
// The same two sections to follow `before` sections of an overlay, with
// empty sections where they would land on the places the overlay readers
// give a meaning (the class table 3, the key records 4, the code 6).
std::vector<formats::testing::OverlaySectionSpec> hud_glyph_sections_after(size_t before);

}  // namespace qz::engine::test_support
