/*
 * Builds console program images in memory: an ELF executable and an overlay file, together with
 * the item, vendor and layout tables placed in them. Small builders return tables or instruction
 * words, others wrap these as sections or as a segment, and mips_elf and overlay_file turn those
 * into file bytes. No state is kept between calls, so equal arguments give equal bytes. Many table
 * words are derived from their index or address, so a read from the wrong place gives a different
 * value.
 */
#include "qz-formats/tests/support/program_writers.hpp"

#include "qz-formats/tests/support/byte_builder.hpp"

namespace qz::formats::testing {

std::vector<uint8_t> mips_elf(std::span<const ElfSegment> segments, uint32_t entry) {
    ByteBuilder b;
    const uint8_t ident[16] = {0x7F, 'E', 'L', 'F', 1 /*32-bit*/, 1 /*little-endian*/, 1 /*version*/};
    b.put_bytes(0, ident);
    b.put_u16(16, 2)     // executable
        .put_u16(18, 8)  // MIPS
        .put_u32(20, 1)
        .put_u32(24, entry)
        .put_u32(28, 52)  // program headers
        .put_u32(32, 0)   // no section headers
        .put_u32(36, 0x20924001)
        .put_u16(40, 52)
        .put_u16(42, 32)
        .put_u16(44, static_cast<uint16_t>(segments.size()))
        .put_u16(46, 40)
        .put_u16(48, 0)
        .put_u16(50, 0);
    // Reserving one 32-byte entry per segment first makes the data land behind the whole program
    // header table. With two segments the table ends at 116, so the first data start at 128.
    b.resize(52 + 32 * segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        const auto& s = segments[i];
        b.align(16);
        const size_t at = b.add_bytes(s.data);
        const size_t ph = 52 + 32 * i;
        // A claimed size goes into both the file-size and the memory-size field, while the data
        // written stay as they are.
        const uint32_t file_size = s.file_size.value_or(static_cast<uint32_t>(s.data.size()));
        b.put_u32(ph, s.type)
            .put_u32(ph + 4, static_cast<uint32_t>(at))
            .put_u32(ph + 8, s.vaddr)
            .put_u32(ph + 12, s.vaddr)
            .put_u32(ph + 16, file_size)
            .put_u32(ph + 20, file_size)
            .put_u32(ph + 24, 7)
            .put_u32(ph + 28, 16);
    }
    return b.take();
}

std::vector<uint8_t> overlay_file(std::span<const OverlaySectionSpec> sections, uint32_t tag) {
    ByteBuilder b;
    for (const auto& s : sections) {
        // The offset is taken before the header words are written, because those writes extend the
        // buffer. No padding follows the data: a section of 20 bytes puts the next header 36 bytes
        // after its own.
        const size_t at = b.size();
        b.put_u32(at, s.address).put_u32(at + 4, static_cast<uint32_t>(s.data.size())).put_u32(at + 8, s.word);
        b.put_u32(at + 12, tag);
        b.add_bytes(s.data);
    }
    return b.take();
}

std::vector<uint8_t> word_bytes(std::span<const uint32_t> words) {
    ByteBuilder b;
    for (uint32_t w : words) b.add_u32(w);
    return b.take();
}

std::vector<uint8_t> vendor_item_table() {
    ByteBuilder b;
    for (uint32_t i = 0; i < 20; ++i) b.add_u32(0xA0000000u + i * 0x01010101u);
    return b.take();
}

std::vector<uint8_t> item_definition_bytes() {
    ByteBuilder b;
    // Only the word at 8 is written per definition, so sizing the buffer to 2812 bytes first keeps
    // the last one whole.
    b.resize(76 * 37);
    for (uint32_t i = 0; i < 37; ++i) b.put_u32(76 * i + 8, 0x1000 + i);
    return b.take();
}

// An ADDIU sign-extends its low half, so the LUI's half must be one higher when bit 15 of the
// address is set. For definitions at 0x1F8010 the LUI carries 0x20 and the ADDIU adds -0x7FF0. The
// gaps insert NOPs, which change the distance between the steps but not the registers they pass
// on.
std::vector<uint32_t> give_item_site(uint32_t vendor, uint32_t defs, GiveItemGaps g) {
    std::vector<uint32_t> w = {mips_lui(3, mips_hi_of(vendor))};
    w.insert(w.end(), g.first, kMipsNop);
    w.push_back(mips_addiu(5, 3, vendor));
    w.insert(w.end(), g.second, kMipsNop);
    w.push_back(mips_lui(8, mips_hi_of(defs)));
    w.insert(w.end(), g.third, kMipsNop);
    w.push_back(mips_addiu(9, 8, defs));
    w.insert(w.end(), g.load, kMipsNop);
    // Offset 8 is the word that item_definition_bytes fills, so with that table at `defs` the load
    // reads definition 0's 0x1000.
    w.push_back(mips_lw(10, 9, 8));
    w.push_back(0x03E00008);  // jr ra
    w.push_back(kMipsNop);
    return w;
}

std::vector<OverlaySectionSpec> item_overlay_sections(std::vector<uint32_t> code, std::vector<uint8_t> definitions,
                                                      uint32_t defs_at) {
    std::vector<OverlaySectionSpec> sections;
    sections.push_back({kFixtureVendorAt, vendor_item_table(), 1});
    sections.push_back({defs_at, std::move(definitions), 1});
    sections.push_back({0x2B0000, word_bytes(code), 1});
    return sections;
}

ElfSegment item_boot_segment() {
    constexpr uint32_t base = 0x1DF000, vendor = 0x1DFD98, records = 0x1DFFB0;
    ByteBuilder seg;
    seg.put_bytes(vendor - base, vendor_item_table());
    for (uint32_t i = 0; i < 37; ++i) seg.put_u32(records - base + 24 * i, 0x500 + i);
    // The loop writes just the first word of each 24-byte record, so record 36 needs this resize
    // to be complete. The segment comes to 0xFB0 + 888 = 4904 bytes.
    seg.resize(records - base + 24 * 37);
    return {1, base, seg.take()};
}

std::vector<uint8_t> item_boot_executable() {
    const ElfSegment segs[] = {item_boot_segment()};
    return mips_elf(segs);
}

OverlaySectionSpec vendor_pattern_section(const VendorPatternPlaces& at, uint32_t base, uint32_t word) {
    ByteBuilder b;
    b.resize(0x1000);
    // No address may lie below `base`, as the unsigned subtraction would wrap to a huge offset.
    // This includes table F, which begins 256 bytes before `table_g`.
    const auto put = [&](uint32_t address, uint32_t v) { b.put_u32(address - base, v); };
    if (at.ticker_texts != 0)
        for (uint32_t i = 0; i < 37; ++i) {
            // Item 10's text falls exactly on the match address (-200 + 20 * 10 = 0) and item 11's
            // 20 bytes later.
            const uint32_t text = i == 10 ? 21083 : i == 11 ? 21084 : 30000 + i;
            put(at.ticker_texts - 200 + 20 * i, text);
        }
    if (at.ticker_lines != 0) {
        const uint32_t pattern[] = {20321, 20322, 20322, 20322, 20322, 20323};
        for (uint32_t k = 0; k < 24; ++k) put(at.ticker_lines + 4 * k, k < 6 ? pattern[k] : 40000 + k);
    }
    if (at.table_g != 0) {
        const uint32_t pattern[] = {9, 5, 10, 10, 10, 10, 10, 5};
        for (uint32_t k = 0; k < 64; ++k) {
            put(at.table_g + 4 * k, k < 8 ? pattern[k] : 0xC0000 + k);
            put(at.table_g - 256 + 4 * k, 0xF0000 + k);
        }
    }
    return {base, b.take(), word};
}

namespace {

// The words come from the unshifted address while the section itself moves, so their values are
// the same for every shift. The word for 0x161060 is 0x40161060, a float of about 2.34.
OverlaySectionSpec vendor_layout_range(uint32_t from, uint32_t to, uint32_t shift) {
    ByteBuilder b;
    for (uint32_t a = from; a < to; a += 4) b.add_u32(a ^ 0x40000000u);
    return {from + shift, b.take(), 1};
}

void vendor_layout_put(OverlaySectionSpec& s, uint32_t fixed, uint32_t shift, uint32_t v) {
    // The section's address already includes the shift, so the shift cancels and the offset from
    // the start of the range remains. An address outside the section makes at() throw instead of
    // growing the data.
    const uint32_t at = fixed + shift - s.address;
    for (uint32_t k = 0; k < 4; ++k) s.data.at(at + k) = static_cast<uint8_t>(v >> (8 * k));
}

}  // namespace

std::vector<OverlaySectionSpec> vendor_layout_sections(uint32_t shift, bool second_screen) {
    std::vector<OverlaySectionSpec> out;
    out.push_back(vendor_layout_range(0x161060, 0x161130, shift));
    OverlaySectionSpec tables = vendor_layout_range(0x1C8D90, 0x1CA940, shift);
    // Item 0 wraps to 0xFFFFFFFE, which is -2 as a signed word; item 1 gets 1 and item 36 gets
    // 106. These writes replace words of the range fill, so they must come after it.
    for (uint32_t i = 0; i < 37; ++i) vendor_layout_put(tables, 0x1CA4A0 + 4 * i, shift, 3 * i - 2);
    for (uint32_t k = 0; k < 16; ++k) vendor_layout_put(tables, 0x1CA900 + 4 * k, shift, k % 9);
    out.push_back(std::move(tables));
    if (second_screen) {
        OverlaySectionSpec two = vendor_layout_range(0x1D77E0, 0x1D7920, shift);
        // Starting at 3 instead of 0 makes the index differ from the first screen's at each of the
        // 16 positions, so a mix-up of the two shows.
        for (uint32_t k = 0; k < 16; ++k) vendor_layout_put(two, 0x1D78E0 + 4 * k, shift, (k + 3) % 9);
        out.push_back(std::move(two));
    }
    return out;
}

// The addresses are unshifted. The last four lie in the second screen's range, which
// vendor_layout_sections covers only with `second_screen` set.
std::vector<uint32_t> vendor_layout_addresses() {
    return {0x1CA798, 0x161110, 0x1C8DA0, 0x1C9490, 0x1C9DB0, 0x1C9DD0, 0x1CA4A0, 0x161060, 0x161070, 0x161080,
            0x161090, 0x1610A0, 0x1610D0, 0x1610B0, 0x1610C0, 0x1610E0, 0x1CA800, 0x1CA890, 0x1CA8D8, 0x1CA900,
            0x1D77E0, 0x1D7870, 0x1D78B8, 0x1D78E0};
}

}  // namespace qz::formats::testing
