#include "qz-formats/tests/support/kep2_writers.hpp"

#include "qz-formats/tests/support/byte_writer.hpp"

namespace qz::formats::testing {

using test::ByteWriter;

std::vector<uint8_t> kep2_hdr_from_bodies(std::span<const std::vector<uint8_t>> bodies) {
    ByteWriter w;
    for (const auto& body : bodies) w.u32(uint32_t(body.size() + 4)).raw(body);
    return w.bytes;
}

std::vector<uint8_t> kep2_movie_block_body(std::span<const std::pair<uint32_t, uint32_t>> movies) {
    ByteWriter w;
    w.zeros(12);
    for (const auto& [start, size] : movies) w.u32(start).u32(size).zeros(8);
    return w.bytes;
}

std::vector<uint8_t> kep2_misc_block_body(std::span<const std::pair<uint32_t, uint32_t>> entries) {
    ByteWriter w;
    w.zeros(4);
    for (const auto& [start, count] : entries) w.u32(start).u32(count);
    return w.bytes;
}

std::vector<uint8_t> kep2_gui_block_body(uint32_t start, uint32_t count) {
    ByteWriter w;
    w.zeros(4940).u32(start).u32(count);
    return w.bytes;
}

std::vector<uint8_t> kep2_hdr_bytes(const Kep2HdrSpec& spec) {
    std::vector<std::vector<uint8_t>> bodies{kep2_movie_block_body(spec.movies), kep2_misc_block_body(spec.misc),
                                             kep2_gui_block_body(spec.gui.first, spec.gui.second)};
    while (bodies.size() < 9) bodies.emplace_back(8, 0);
    return kep2_hdr_from_bodies(bodies);
}

std::vector<uint8_t> kep2_boot_elf(std::span<const Kep2BootSegmentSpec> segments) {
    constexpr uint32_t header = 52;
    constexpr uint32_t entry = 32;
    ByteWriter w;
    w.raw({0x7F, 'E', 'L', 'F', 1, 1, 1}).pad_to(16);
    w.u16(2).u16(8).u32(1).u32(0).u32(header).u32(0).u32(0);  // type, machine, version, entry, phoff, shoff, flags
    w.u16(header).u16(entry).u16(uint16_t(segments.size())).u16(40).u16(0).u16(0);
    uint32_t data_at = header + entry * uint32_t(segments.size());
    for (const auto& s : segments) {
        const auto size = uint32_t(s.data.size());
        w.u32(s.type).u32(data_at).u32(s.address).u32(s.address).u32(size);
        w.u32(s.mem_size ? s.mem_size : size).u32(7).u32(16);
        data_at += size;
    }
    for (const auto& s : segments) w.raw(s.data);
    return w.bytes;
}

std::vector<uint8_t> kep2_front_end_blob(std::span<const std::vector<uint8_t>> parts) {
    ByteWriter w;
    w.zeros(8 * 13);
    auto at = uint32_t(w.size());
    for (size_t i = 0; i < parts.size() && i < 13; ++i) {
        w.put_u32(8 * i, at);
        w.put_u32(8 * i + 4, uint32_t(parts[i].size()));
        at += uint32_t(parts[i].size());
    }
    for (size_t i = 0; i < parts.size() && i < 13; ++i) w.raw(parts[i]);
    return w.bytes;
}

std::vector<uint8_t> kep2_palette_texture_part(std::span<const Kep2PaletteTextureSpec> textures) {
    const auto count = uint32_t(textures.size());
    ByteWriter w;
    w.u32(16).u32(count).u32(16).u32(16 * count);
    // Data base: 16 + 16 × count, right after the table.
    ByteWriter data;
    for (const auto& t : textures) {
        w.u32(uint32_t(data.size()));
        data.raw(t.palette);
        w.u32(uint32_t(data.size())).i32(t.width).i32(t.height);
        data.raw(t.indices);
    }
    w.raw(data.bytes);
    return w.bytes;
}

std::vector<uint8_t> kep2_picture_bytes(uint32_t width, uint32_t height, std::span<const uint8_t> rgba) {
    ByteWriter w;
    w.u32(width).u32(height).u32(0xAAAAAAAA).u32(0x55555555).raw(rgba);
    return w.bytes;
}

std::vector<uint8_t> kep2_string_part(std::span<const std::pair<uint32_t, std::string>> texts) {
    ByteWriter w;
    w.u32(8).zeros(4);  // language 0's table at part offset 8
    w.u32(uint32_t(texts.size())).zeros(4);
    uint32_t text_at = 8 + 16 * uint32_t(texts.size());
    for (const auto& [id, text] : texts) {
        w.u32(text_at).u32(id).zeros(8);
        text_at += uint32_t(text.size() + 1);
    }
    for (const auto& [id, text] : texts) {
        w.raw(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())).u8(0);
    }
    return w.bytes;
}

}  // namespace qz::formats::testing
