#include "qz-formats/tests/support/global_writers.hpp"

namespace qz::formats::fixture {

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> save_section_bytes(uint32_t length, uint32_t crc, std::span<const uint8_t> area) {
    ByteSink s;
    s.u32(length).u32(crc).append(area);
    return s.bytes;
}

std::vector<uint8_t> save_chunk_area(std::span<const RawChunk> chunks) {
    ByteSink s;
    for (const auto& c : chunks) s.u32(c.id).u32(static_cast<uint32_t>(c.data.size())).append(c.data).align(4);
    s.u32(0xFFFFFFFFu).u32(0);
    return s.bytes;
}

std::vector<uint8_t> save_file_bytes(uint32_t a, uint32_t b, std::span<const uint8_t> global,
                                     std::span<const uint8_t> level) {
    ByteSink s;
    s.u32(a).u32(b).append(global).pad_to(8 + size_t{a});
    for (int i = 0; i < 20; ++i) s.append(level).pad_to(8 + size_t{a} + size_t{b} * (i + 1));
    return s.bytes;
}

std::vector<uint8_t> save_template_bytes(std::span<const uint8_t> icon_sys, std::span<const uint8_t> static_ico,
                                         std::span<const uint8_t> template_save) {
    ByteSink s;
    uint32_t at = 24;
    for (auto part : {icon_sys, static_ico, template_save}) {
        s.u32(at).u32(static_cast<uint32_t>(part.size()));
        at += static_cast<uint32_t>(part.size());
    }
    s.append(icon_sys).append(static_ico).append(template_save);
    return s.bytes;
}

std::vector<uint8_t> text_block_bytes(std::span<const TextEntry> entries) {
    ByteSink s;
    s.u32(static_cast<uint32_t>(entries.size())).u32(0);
    size_t text_at = 8 + 16 * entries.size();
    for (const auto& e : entries) {
        s.u32(static_cast<uint32_t>(text_at)).u32(e.id).u32(e.audio).u32(0);
        text_at += e.text.size() + 1;
    }
    for (const auto& e : entries) s.text(e.text).u8(0);
    s.put_u32(4, static_cast<uint32_t>(s.size()));
    return s.bytes;
}

std::vector<uint8_t> language_file_bytes(std::span<const std::vector<uint8_t>> blocks) {
    ByteSink s;
    s.pad_to(148);
    for (size_t slot = 0; slot < blocks.size(); ++slot) {
        if (blocks[slot].empty()) continue;
        s.put_u32(16 + 4 * slot, static_cast<uint32_t>(s.size()));
        s.append(blocks[slot]);
    }
    return s.bytes;
}

}  // namespace qz::formats::fixture
