// The three glyph tables of the level program (fonts 1 to 3), found through
// the call sites that pass a font number and a table address to the text
// routine, and the text width the console code computes with them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/containers/overlay.hpp"

namespace qz::formats {

inline constexpr size_t kGlyphCount = 232;
inline constexpr size_t kGlyphTableSize = 4 * kGlyphCount;  // byte 3 of a record: the advance width

using GlyphTable = std::array<uint8_t, kGlyphTableSize>;

struct GlyphTables {
    std::array<GlyphTable, 3> tables{};
    std::array<uint32_t, 3> addresses{};
};

// The console addresses of the tables of fonts 1, 2 and 3.
FResult<std::array<uint32_t, 3>> find_glyph_table(std::span<const OverlaySection> sections);
FResult<GlyphTables> read_glyph_tables(Bytes overlay_file);
FResult<GlyphTables> read_glyph_tables(const LevelOverlay& overlay);

// The summed advance widths of the characters up to a 0 byte, the end of the
// text, or `limit` characters when the limit is positive (negative: no limit).
int32_t text_width(std::span<const uint8_t> text, int32_t limit, const GlyphTable& table);

}  // namespace qz::formats
