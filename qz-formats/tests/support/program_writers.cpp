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
    b.resize(52 + 32 * segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        const auto& s = segments[i];
        b.align(16);
        const size_t at = b.add_bytes(s.data);
        const size_t ph = 52 + 32 * i;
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
    b.resize(76 * 37);
    for (uint32_t i = 0; i < 37; ++i) b.put_u32(76 * i + 8, 0x1000 + i);
    return b.take();
}

std::vector<uint32_t> give_item_site(uint32_t vendor, uint32_t defs, GiveItemGaps g) {
    std::vector<uint32_t> w = {mips_lui(3, mips_hi_of(vendor))};
    w.insert(w.end(), g.first, kMipsNop);
    w.push_back(mips_addiu(5, 3, vendor));
    w.insert(w.end(), g.second, kMipsNop);
    w.push_back(mips_lui(8, mips_hi_of(defs)));
    w.insert(w.end(), g.third, kMipsNop);
    w.push_back(mips_addiu(9, 8, defs));
    w.insert(w.end(), g.load, kMipsNop);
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
    seg.resize(records - base + 24 * 37);
    return {1, base, seg.take()};
}

std::vector<uint8_t> item_boot_executable() {
    const ElfSegment segs[] = {item_boot_segment()};
    return mips_elf(segs);
}

}  // namespace qz::formats::testing
