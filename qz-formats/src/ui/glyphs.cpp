/*
 * Recognises MIPS call sequences by their instruction words to recover three table addresses, then
 * copies the tables out of the overlay's sections. find_glyph_table supplies the addresses;
 * read_glyph_tables turns them into bytes and refuses tables whose 'A' has no positive width.
 * text_width then works on one copied table alone and no longer needs the overlay.
 */
#include "qz-formats/src/ui/glyphs.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace qz::formats {
namespace {

// The top six bits hold opcode 3, MIPS jal. The 26 target bits are ignored, so the routine being
// called is not tested.
bool is_jal(uint32_t w) { return (w & 0xFC000000) == 0x0C000000; }

std::string slot_text(const std::optional<uint32_t>& s) {
    return s ? fmt::format("Some({:x})", *s) : std::string("None");
}

}  // namespace

FResult<std::array<uint32_t, 3>> find_glyph_table(std::span<const OverlaySection> sections) {
    std::array<std::optional<uint32_t>, 3> slots;
    for (const auto& section : sections) {
        if (section.word != 1 || section.data.size() < 4) continue;
        const size_t n = section.data.size() / 4;
        auto word = [&](size_t i) { return read_u32_at(section.data, 4 * i).value(); };  // i < n
        for (size_t c = 1; c < n; ++c) {
            const uint32_t w = word(c);
            const uint32_t font = w & 0xFFFF;
            // An add- or or-immediate of a0 from register 0 in a call's delay slot.
            if (((w | 0x10000000) & 0xFFFF0000) != 0x34040000 || font < 1 || font > 3 || !is_jal(word(c - 1))) continue;
            std::optional<size_t> g;
            for (size_t p = c + 1; p <= c + 3 && p < n; ++p) {
                // The upper half of the address is a lui into register 10 within three words of
                // the font number; without one the site is skipped.
                if ((word(p) & 0xFFFF0000) == 0x3C0A0000) {
                    g = p;
                    break;
                }
            }
            if (!g) continue;
            const uint32_t hi = word(*g) & 0xFFFF;
            const size_t last = std::min(*g + 12, n);  // j runs up to last - 2
            std::optional<uint32_t> address;
            for (size_t j = c + 1; j + 2 <= last; ++j) {
                // The lower half is an addiu on register 10 in the delay slot of a later jal, so
                // the two words must match as a pair.
                if (is_jal(word(j)) && (word(j + 1) & 0xFFFF0000) == 0x254A0000) {
                    const auto lo = static_cast<int16_t>(word(j + 1) & 0xFFFF);
                    // The low half is signed and can borrow from the high one: hi 0x0021 with lo
                    // 0x8f00 gives 0x00210000 - 0x7100 = 0x00208f00.
                    address = (hi << 16) + static_cast<uint32_t>(static_cast<int32_t>(lo));
                    break;
                }
            }
            if (!address) continue;
            auto& slot = slots[font - 1];
            // Several sites may pass the same font, but they must all give one address.
            if (slot && *slot != *address)
                return FormatError::msg(fmt::format("FX {}) call sites disagree on the glyph table ({:#x} vs {:#x})",
                                                    font, *slot, *address));
            slot = address;
        }
    }
    if (slots[0] && slots[1] && slots[2]) return std::array<uint32_t, 3>{*slots[0], *slots[1], *slots[2]};
    return FormatError::msg(fmt::format("glyph table call sites not found: [{}, {}, {}]", slot_text(slots[0]),
                                        slot_text(slots[1]), slot_text(slots[2])));
}

FResult<GlyphTables> read_glyph_tables(const LevelOverlay& overlay) {
    QZ_TRY(auto addresses, find_glyph_table(overlay.sections));
    GlyphTables out;
    out.addresses = addresses;
    for (size_t f = 0; f < 3; ++f) {
        const auto bytes = overlay_slice_at(overlay.sections, addresses[f], kGlyphTableSize);
        if (!bytes) return FormatError::msg(fmt::format("glyph table {:#x} outside the overlay", addresses[f]));
        std::copy(bytes->begin(), bytes->end(), out.tables[f].begin());
    }
    // The width of 'A' is byte 4 * 65 + 3 = 263 of each table, read as signed.
    for (const auto& t : out.tables)
        if (static_cast<int8_t>(t[4 * 'A' + 3]) <= 0) return FormatError::msg("glyph tables without an 'A'");
    return out;
}

FResult<GlyphTables> read_glyph_tables(Bytes overlay_file) {
    QZ_TRY(LevelOverlay overlay, read_level_overlay(overlay_file));
    return read_glyph_tables(overlay);
}

int32_t text_width(std::span<const uint8_t> text, int32_t limit, const GlyphTable& table) {
    if (text.empty() || limit == 0) return 0;
    uint32_t sum = 0;  // wraps as the console's 32-bit sum does
    for (size_t i = 0; i < text.size(); ++i) {
        if (limit > 0 && i >= static_cast<size_t>(limit)) break;
        const uint8_t c = text[i];
        if (c == 0) break;
        // Bytes from 232 up have no record: they add nothing but still use up the limit. Widths
        // are signed, so 0xff takes 1 off the sum.
        if (c < kGlyphCount) sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(table[4 * c + 3])));
    }
    return static_cast<int32_t>(sum);
}

}  // namespace qz::formats
