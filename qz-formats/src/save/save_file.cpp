/*
 * Turns the bytes of a memory-card save into chunk lists and back, and cuts the save template into
 * its three parts. Reading goes from the two size words to the sections and then to the chunks in
 * each; writing runs the other way and compares the finished section sizes before joining them.
 * Reader, writer and size calculation share one rule: chunk data is padded to a multiple of 4,
 * while the stored chunk length leaves the padding out.
 */
#include "qz-formats/src/save/save_file.hpp"

#include <fmt/format.h>

namespace qz::formats {
namespace {

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8. In 64 bits even a length of 0xFFFFFFFF
// rounds up without wrapping.
uint64_t padded4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The 0 written for an area over the limit reads back with crc_ok false, as read_save_section
// never accepts a stored 0.
uint32_t area_crc(Bytes area) { return area.size() <= kSaveCrcLimit ? save_crc16(area) : 0; }

}  // namespace

uint16_t save_crc16(Bytes data) {
    uint16_t reg = 0x8320;
    for (uint8_t byte : data) {
        reg ^= static_cast<uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit) {
            // The top bit has to be taken before the shift drops it, since it decides whether the
            // polynomial is applied.
            const bool out = (reg & 0x8000) != 0;
            reg = static_cast<uint16_t>(reg << 1);
            if (out) reg ^= 0x1F45;
        }
    }
    return reg;
}

// Fails only on a broken layout. A CRC mismatch still returns the chunks, with crc_ok false, so
// the caller decides what to do with them.
FResult<SaveSection> read_save_section(Bytes section) {
    QZ_TRY(uint32_t length, read_u32_at(section, 0));
    QZ_TRY(uint32_t stored_crc, read_u32_at(section, 4));
    // Both header reads succeeded, so the section holds at least 8 bytes and the subtraction
    // cannot wrap.
    if (length > section.size() - 8) return FormatError::range("section data", 8, length, section.size());
    const Bytes area = section.subspan(8, length);

    SaveSection out;
    out.crc_ok = stored_crc != 0 && length <= kSaveCrcLimit && stored_crc == save_crc16(area);

    uint64_t pos = 0;
    for (;;) {
        // The end marker takes 8 bytes like a chunk header, so its second word must be present
        // too, though its value is ignored. An area that ends without a marker fails on one of
        // these reads.
        QZ_TRY(uint32_t id, read_u32_at(area, pos));
        QZ_TRY(uint32_t n, read_u32_at(area, pos + 4));
        if (id == kSaveChunkEnd) break;
        const uint64_t padded = padded4(n);
        QZ_TRY(Bytes body, sub_slice(area, pos + 8, padded, "chunk data"));
        SaveChunk chunk;
        chunk.id = id;
        // The slice covers data and padding together. With n = 5 it is 8 bytes long: 5 go to data
        // and 3 to padding.
        chunk.data.assign(body.begin(), body.begin() + n);
        chunk.padding.assign(body.begin() + n, body.end());
        out.chunks.push_back(std::move(chunk));
        pos += 8 + padded;
    }
    return out;
}

FResult<SaveFile> parse_save_file(Bytes file) {
    QZ_TRY(uint32_t a, read_u32_at(file, 0));
    QZ_TRY(uint32_t b, read_u32_at(file, 4));
    // The smallest section is 16 bytes, an 8-byte header and an 8-byte end marker.
    if (a <= 15 || b <= 15) return FormatError::msg(fmt::format("save file: implausible section sizes {:#x}/{:#x}", a, b));
    // With a = 16 and b = 16 this is 8 + 16 + 20 * 16 = 344. Once the range check passes, the
    // subspans below stay inside the file.
    const uint64_t needed = 8 + uint64_t{a} + kSaveLevelSections * uint64_t{b};
    QZ_CHECK(check_range(file, 0, needed, "save file"));

    SaveFile out;
    QZ_TRY(out.global, read_save_section(file.subspan(8, a)));
    for (size_t i = 0; i < kSaveLevelSections; ++i) {
        QZ_TRY(out.levels[i], read_save_section(file.subspan(8 + a + uint64_t{b} * i, b)));
    }
    return out;
}

std::vector<uint8_t> serialize_save_section(const SaveSection& section) {
    std::vector<uint8_t> out(8, 0);
    for (const SaveChunk& c : section.chunks) {
        put_u32(out, c.id);
        put_u32(out, static_cast<uint32_t>(c.data.size()));
        out.insert(out.end(), c.data.begin(), c.data.end());
        const size_t pad = (4 - c.data.size() % 4) % 4;
        // Kept padding bytes are reused first and zeros fill the rest, so data that grew or shrank
        // after parsing still ends on a multiple of 4.
        for (size_t i = 0; i < pad; ++i) out.push_back(i < c.padding.size() ? c.padding[i] : 0);
    }
    put_u32(out, kSaveChunkEnd);
    put_u32(out, 0);
    // Length and CRC can only be filled in now. Both cover the chunks and the end marker but not
    // the 8-byte header.
    const uint32_t length = static_cast<uint32_t>(out.size() - 8);
    set_u32(out, 0, length);
    set_u32(out, 4, area_crc(Bytes(out).subspan(8)));
    return out;
}

FResult<std::vector<uint8_t>> write_save_file(const SaveFile& file, std::optional<SaveSectionSizes> expected) {
    std::vector<uint8_t> global = serialize_save_section(file.global);
    std::vector<std::vector<uint8_t>> levels;
    for (const SaveSection& s : file.levels) levels.push_back(serialize_save_section(s));

    const uint64_t a = global.size();
    const uint64_t b = levels[0].size();
    // A reader finds section i at 8 + A + B * i, so every per-level section
    // must be exactly B bytes long or the rest of the file is misread.
    for (size_t i = 1; i < levels.size(); ++i) {
        if (levels[i].size() != b)
            return FormatError::msg(fmt::format("save file: level section {} is {} bytes, level section 0 is {}", i,
                                                levels[i].size(), b));
    }
    if (expected) {
        if (a != expected->global)
            return FormatError::msg(
                fmt::format("save file: global section is {} bytes, its chunk table needs {}", a, expected->global));
        if (b != expected->level)
            return FormatError::msg(
                fmt::format("save file: level sections are {} bytes, their chunk table needs {}", b, expected->level));
    }

    std::vector<uint8_t> out;
    out.reserve(8 + a + kSaveLevelSections * b);
    put_u32(out, static_cast<uint32_t>(a));
    put_u32(out, static_cast<uint32_t>(b));
    out.insert(out.end(), global.begin(), global.end());
    for (const auto& s : levels) out.insert(out.end(), s.begin(), s.end());
    return out;
}

uint64_t save_section_size(std::span<const uint32_t> chunk_lengths) {
    // Starts with the header and the end marker, 8 bytes each. Lengths 5 and 4 give 16 + (8 + 8) +
    // (8 + 4) = 44, the size serialize_save_section produces for them.
    uint64_t size = 16;
    for (uint32_t n : chunk_lengths) size += 8 + padded4(n);
    return size;
}

SaveChunk make_save_chunk(Bytes data, uint32_t id) {
    SaveChunk c;
    c.id = id;
    c.data.assign(data.begin(), data.end());
    // Chunk equality compares padding as well, so explicit zeros make this chunk equal to a parsed
    // one whose padding was zero.
    c.padding.assign((4 - data.size() % 4) % 4, 0);
    return c;
}

std::string save_slot_file_name(uint64_t slot) { return fmt::format("save{}.bin", slot); }

// The header is three offset and size pairs, with offsets counted from the start of the file. Each
// part is copied out.
FResult<SaveTemplate> read_save_template(Bytes file) {
    uint32_t w[6];
    for (uint64_t i = 0; i < 6; ++i) {
        QZ_TRY(w[i], read_u32_at(file, 4 * i));
    }
    QZ_TRY(Bytes icon, sub_slice(file, w[0], w[1], "icon.sys"));
    QZ_TRY(Bytes ico, sub_slice(file, w[2], w[3], "static.ico"));
    QZ_TRY(Bytes save, sub_slice(file, w[4], w[5], "save template"));
    return SaveTemplate{{icon.begin(), icon.end()}, {ico.begin(), ico.end()}, {save.begin(), save.end()}};
}

}  // namespace qz::formats
