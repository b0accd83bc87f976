// Memory-card save files in the console game's own layout: one global section
// and twenty per-level sections, each a list of chunks of game memory guarded
// by a CRC-16; and the save template that the extraction wrote from the disc.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"

namespace qz::formats {

inline constexpr size_t kSaveLevelSections = 20;
// Chunk areas longer than this carry no CRC (the stored word is 0).
inline constexpr uint64_t kSaveCrcLimit = 6144;
inline constexpr uint32_t kSaveChunkEnd = 0xFFFFFFFFu;

struct SaveChunk {
    uint32_t id = 0;
    std::vector<uint8_t> data;
    // The 0 to 3 bytes that followed the data in the file, kept so that a
    // rewritten file is byte-identical; empty for chunks made here.
    std::vector<uint8_t> padding;
    bool operator==(const SaveChunk&) const = default;
};

struct SaveSection {
    std::vector<SaveChunk> chunks;
    // The stored CRC was non-zero and equal to the computed one.
    bool crc_ok = false;
};

struct SaveFile {
    SaveSection global;
    std::array<SaveSection, kSaveLevelSections> levels;
};

struct SaveTemplate {
    std::vector<uint8_t> icon_sys;
    std::vector<uint8_t> static_ico;
    std::vector<uint8_t> template_save;
};

// CRC-16, polynomial 0x1F45, start 0x8320, most significant bit first, no
// reflection and no final XOR.
uint16_t save_crc16(Bytes data);

FResult<SaveFile> parse_save_file(Bytes file);
FResult<SaveSection> read_save_section(Bytes section);
std::vector<uint8_t> serialize_save_section(const SaveSection& section);

// The section sizes a loader will accept, from the chunk tables.
struct SaveSectionSizes {
    uint64_t global = 0;
    uint64_t level = 0;
};
// The whole file. A file whose per-level sections differ in length (or, with
// `expected`, whose sections differ from the chunk tables' sizes) could not be
// loaded again, so it is refused rather than written.
FResult<std::vector<uint8_t>> write_save_file(const SaveFile& file,
                                              std::optional<SaveSectionSizes> expected = std::nullopt);

// The serialised size of a section holding chunks of these lengths.
uint64_t save_section_size(std::span<const uint32_t> chunk_lengths);
SaveChunk make_save_chunk(Bytes data, uint32_t id);
std::string save_slot_file_name(uint64_t slot);

FResult<SaveTemplate> read_save_template(Bytes file);

}  // namespace qz::formats
