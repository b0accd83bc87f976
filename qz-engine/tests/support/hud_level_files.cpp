/*
 * Builds the bytes of synthetic HUD files in memory: headers, picture banks and the overlay
 * sections that name the glyph tables. A header and its bank are made by separate functions that
 * share no state, so the offsets in the header hold only while the bank is filled in the same
 * order. The menu_art flag must also be the same in both calls. The glyph sections can stand alone
 * or be placed behind sections that an overlay already has.
 */
#include "qz-engine/tests/support/hud_level_files.hpp"

#include <algorithm>

#include "qz-formats/src/ui/glyphs.hpp"
#include "qz-formats/src/world/texture.hpp"
#include "qz-formats/tests/support/global_writers.hpp"

namespace qz::engine::test_support {

// An icon entry gives a sequence, its frame count and its first frame, so {30006, 32, 10} covers
// frames 10 to 41. The default bank_sizes leaves all five size words at zero.
std::vector<uint8_t> hud_level_header(const std::array<uint32_t, 5>& bank_sizes, bool menu_art) {
    formats::testing::HudSpec header;
    // Box, health frames, bolt frames, bars, segments, tank, and the
    // health, bolt and item icons; the table ends with 0xFFFF.
    header.icons = {{30080, 2, 1},   {30006, 32, 10}, {30031, 30, 50}, {30040, 3, 90},
                    {30050, 5, 100}, {30015, 3, 110}, {30005, 1, 120}, {30030, 1, 125},
                    {30003, 3, 130}};
    if (menu_art) {
        header.icons.push_back({kHudMenuArtSequence, kHudMenuArtFrames, kHudLevelFrames});
        // The star map's frames start where the menu art's end, at 140 + 8 = 148; the frame loops
        // below must append in that same order.
        header.icons.push_back({kHudStarMapSequence, kHudStarMapFrames, kHudLevelFrames + kHudMenuArtFrames});
    }
    header.icons.push_back({0xFFFF, 0, 0});
    for (uint16_t f = 0; f < kHudLevelFrames; ++f) header.frames.push_back({0, static_cast<uint16_t>(f % 3)});
    // Each texture is a byte offset and the base-2 logarithms of width and height: {1280, 3, 6} is
    // 8 x 64, starting after 256 + 1024 bytes.
    header.textures = {{0, 4, 4}, {256, 5, 5}, {1280, 3, 6}};
    // These are running totals per bank: bank 0 ends at texture 3, and the later banks repeat 3
    // because they add none.
    header.texture_ends = {3, 3, 3, 3, 3};
    if (menu_art) {
        for (uint16_t f = 0; f < kHudMenuArtFrames; ++f) header.frames.push_back({0, 3});
        for (uint16_t f = 0; f < kHudStarMapFrames; ++f) header.frames.push_back({0, 4});
        header.textures.push_back({kHudLevelBankSize, 5, 5});
        header.textures.push_back({kHudLevelBankSize + 1024, 5, 5});
        header.texture_ends = {5, 5, 5, 5, 5};
    }
    // The palette follows the three textures: 256 + 1024 + 512 = 1792.
    header.palettes = {1792};
    header.palette_ends = {1, 1, 1, 1, 1};
    header.bank_sizes = bank_sizes;
    return formats::testing::hud_header_bytes(header);
}

std::vector<uint8_t> hud_level_bank(bool menu_art) {
    std::vector<uint8_t> bank;
    bank.reserve(kHudMenuArtBankSize);
    for (const auto [w, h] : {std::array<uint32_t, 2>{16, 16}, {32, 32}, {8, 64}})
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                bank.push_back(x == 0 || y == 0 || x + 1 == w || y + 1 == h ? uint8_t{1} : uint8_t{2});
    // Indices 1 and 2 stand at palette entries 1 and 2 (only bits 3 and 4
    // of an index move it).
    std::vector<uint8_t> palette(formats::kPaletteSize, 0);
    // A palette entry takes four bytes, so entry 1 starts at byte 4 and entry 2 at byte 8.
    std::copy(kHudLevelOutline.begin(), kHudLevelOutline.end(), palette.begin() + 4);
    std::copy(kHudLevelFill.begin(), kHudLevelFill.end(), palette.begin() + 8);
    bank.insert(bank.end(), palette.begin(), palette.end());
    if (menu_art) {
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x) bank.push_back(x == 0 || y == 0 || x == 31 || y == 31 ? uint8_t{2} : uint8_t{0});
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x) bank.push_back((x / 4 + y / 4) % 2 == 0 ? uint8_t{1} : uint8_t{2});
    }
    return bank;
}

std::vector<uint8_t> hud_two_bank_header() {
    formats::testing::HudSpec header;
    header.icons = {{30080, 2, 0}, {30006, 1, 2}, {30031, 1, 3}, {0xFFFF, 0, 0}};
    header.frames = {{0, 0}, {0, 1}, {0, 2}, {0, 3}};
    // Offsets restart with each bank, so textures 0 and 2 both lie at 0; texture_ends {2, 4, ...}
    // puts the first two in bank 0 and the next two in bank 1.
    header.textures = {{0, 4, 4}, {256, 3, 3}, {0, 5, 4}, {512, 2, 2}};
    header.texture_ends = {2, 4, 4, 4, 4};
    header.palettes = {320};
    header.palette_ends = {1, 1, 1, 1, 1};
    header.bank_sizes = {kHudTwoBankSizes[0], kHudTwoBankSizes[1], 0, 0, 0};
    return formats::testing::hud_header_bytes(header);
}

std::array<std::vector<uint8_t>, 2> hud_two_bank_files() {
    std::array<std::vector<uint8_t>, 2> banks;
    banks[0].assign(256 + 64, 1);
    std::vector<uint8_t> palette(formats::kPaletteSize, 0);
    std::copy(kHudLevelOutline.begin(), kHudLevelOutline.end(), palette.begin() + 4);
    std::copy(kHudLevelFill.begin(), kHudLevelFill.end(), palette.begin() + 8);
    banks[0].insert(banks[0].end(), palette.begin(), palette.end());
    banks[1].assign(kHudTwoBankSizes[1], 2);
    return banks;
}

std::vector<formats::testing::OverlaySectionSpec> hud_glyph_sections() {
    std::vector<uint32_t> code;
    std::vector<uint8_t> tables;
    for (uint32_t f = 1; f <= 3; ++f) {
        const uint32_t address = kHudGlyphTables + 0x400 * (f - 1);
        // addiu sign-extends its immediate, so a low half of 0x8000 or more subtracts 0x10000 and
        // the high half must be one greater. For 0x3A8000, lo is 0x8000 and hi is 0x3B: 0x3B0000 -
        // 0x8000 = 0x3A8000.
        const uint32_t lo = address & 0xFFFF, hi = (address >> 16) + (lo >= 0x8000 ? 1 : 0);
        // jal; addiu a0, zero, font; lui t2, hi; jal; addiu t2, t2, lo
        for (const uint32_t w : {0x0C000000u, 0x24040000u | f, 0x3C0A0000u | hi, 0x0C000000u, 0x254A0000u | lo})
            code.push_back(w);
        // Zero padding up to this table's start keeps its place in the section equal to the
        // address the code loads.
        tables.resize(0x400 * (f - 1));
        formats::GlyphTable t{};
        for (size_t c = 0; c < formats::kGlyphCount; ++c) t[4 * c + 3] = kHudGlyphAdvances[f - 1];
        tables.insert(tables.end(), t.begin(), t.end());
    }
    return {{kHudGlyphCode, formats::testing::word_bytes(code), 1}, {kHudGlyphTables, tables, 1}};
}

std::vector<formats::testing::OverlaySectionSpec> hud_glyph_sections_after(size_t before) {
    std::vector<formats::testing::OverlaySectionSpec> out;
    size_t index = before;
    // Loops because places 3 and 4 are adjacent. With before = 3, empty sections fill 3 and 4, the
    // code lands on 5, another empty one fills 6 and the tables land on 7.
    const auto skip_kept_places = [&] {
        for (; index == 3 || index == 4 || index == 6; ++index) out.push_back({0, {}, 1});
    };
    for (formats::testing::OverlaySectionSpec& s : hud_glyph_sections()) {
        skip_kept_places();
        out.push_back(std::move(s));
        ++index;
    }
    return out;
}

}  // namespace qz::engine::test_support
