// Fixture writers for the console program images: the boot executable (a
// 32-bit little-endian MIPS ELF file) and the level overlay file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qz::formats::testing {

struct ElfSegment {
    uint32_t type = 1;  // 1: loadable
    uint32_t vaddr = 0;
    std::vector<uint8_t> data;
    // A file size larger than the data claims bytes that the file lacks.
    std::optional<uint32_t> file_size;
};
// An executable with the program header table at 52 and the segments' data
// after it, each at a 16-byte boundary, in order.
std::vector<uint8_t> mips_elf(std::span<const ElfSegment> segments, uint32_t entry = 0);

struct OverlaySectionSpec {
    uint32_t address = 0;
    std::vector<uint8_t> data;
    uint32_t word = 1;  // 8 keeps a section out of the address lookups
};
// The sections back to back, each behind its 16-byte header carrying `tag`.
std::vector<uint8_t> overlay_file(std::span<const OverlaySectionSpec> sections, uint32_t tag = 0x4C564C31);

// Little-endian bytes of 32-bit words.
std::vector<uint8_t> word_bytes(std::span<const uint32_t> words);

// ---- The item definitions and the code that finds them

// MIPS instruction words.
inline constexpr uint32_t kMipsNop = 0;
inline uint32_t mips_lui(uint32_t reg, uint32_t v) { return 0x3C000000u | reg << 16 | (v & 0xFFFF); }
inline uint32_t mips_addiu(uint32_t rt, uint32_t rs, uint32_t v) {
    return 0x24000000u | rs << 21 | rt << 16 | (v & 0xFFFF);
}
inline uint32_t mips_lw(uint32_t rt, uint32_t rs, uint32_t v) {
    return 0x8C000000u | rs << 21 | rt << 16 | (v & 0xFFFF);
}
// The high half that a LUI carries for an ADDIU of the low half.
inline uint32_t mips_hi_of(uint32_t a) { return (a + 0x8000) >> 16; }

// The 80-byte vendor item table of the fixtures (word i: 0xA0000000 + i * 0x01010101).
std::vector<uint8_t> vendor_item_table();
// 37 item definitions of 76 bytes whose word at 8 is 0x1000 + i.
std::vector<uint8_t> item_definition_bytes();
// The GiveItem site for a vendor table at `vendor` and definitions at
// `defs`, with filler words between its steps.
struct GiveItemGaps {
    size_t first = 0, second = 0, third = 0, load = 0;
};
std::vector<uint32_t> give_item_site(uint32_t vendor, uint32_t defs, GiveItemGaps gaps = {});
// Where the fixtures' overlays keep the vendor table and the definitions.
inline constexpr uint32_t kFixtureVendorAt = 0x1F0100, kFixtureDefinitionsAt = 0x1F8010;
// Overlay sections: the vendor table, the definitions at `defs_at` and the code.
std::vector<OverlaySectionSpec> item_overlay_sections(std::vector<uint32_t> code, std::vector<uint8_t> definitions,
                                                      uint32_t defs_at = kFixtureDefinitionsAt);
// The boot executable: the vendor table at 0x1DFD98, the item records at
// 0x1DFFB0 (record i's first word 0x500 + i).
std::vector<uint8_t> item_boot_executable();
// Its one segment, for executables that hold more.
ElfSegment item_boot_segment();

// ---- The vendor's tables

// Where a vendor pattern section puts its three tables (console addresses):
// the item ticker-text match (item i's text 30000 + i, items 10 and 11 the
// pattern's 21083 and 21084, in 20-byte records from the match - 216), the
// ticker lines (the six pattern words, then 40006 ..) and table G (the eight
// pattern words, then 0xC0008 ..; table F, 0xF0000 + k, the 256 bytes
// before it). An address set to 0 leaves that table out.
struct VendorPatternPlaces {
    uint32_t ticker_texts = 0x1E0400;
    uint32_t ticker_lines = 0x1E0800;
    uint32_t table_g = 0x1E0C00;
};
inline constexpr uint32_t kVendorPatternBase = 0x1E0000;
// One section from `base` (4 KiB, or up to the last table) holding them.
OverlaySectionSpec vendor_pattern_section(const VendorPatternPlaces& places = {}, uint32_t base = kVendorPatternBase,
                                          uint32_t word = 1);
// The layout words at their fixed addresses + `shift`: the word that
// belongs at fixed address A holds A ^ 0x40000000 (a plain float), the
// demonstration scene of item i is 3i - 2, screen layout indices are k % 9.
// Without `second_screen` the second screen layout is left out.
std::vector<OverlaySectionSpec> vendor_layout_sections(uint32_t shift = 0, bool second_screen = true);
// The fixed addresses the layout reads from (bases and anchors).
std::vector<uint32_t> vendor_layout_addresses();

}  // namespace qz::formats::testing
