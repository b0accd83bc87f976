// The level core header (the level's core index) and the named blocks of the
// core data, plus the part table of the second game's level file.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/containers/raw_record.hpp"

namespace qz::formats {

inline constexpr uint64_t kCoreHeaderSize = 188;
// No core table may claim more records than this (the gadget table excepted).
inline constexpr int32_t kMaxCoreTableCount = 100000;

struct CoreHeader {
    std::vector<Record16> gs_ram;
    std::vector<Record32> moby_classes;  // +0 core data offset, +4 class id
    std::vector<Record32> tie_classes;
    std::vector<Record48> shrub_classes;
    std::vector<Record16> tfrag_textures;
    std::vector<Record16> moby_textures;
    std::vector<Record16> tie_textures;
    std::vector<Record16> shrub_textures;
    std::vector<Record16> gadgets;        // first game only: +0 offset, +4 gadget id
    std::vector<uint32_t> brannik_seqs;   // 256 core data offsets, or empty
    std::vector<CoreBlock> blocks;
    uint64_t trailing = UINT64_MAX;       // bytes 192..199 of a long enough index
    std::array<uint8_t, kCoreHeaderSize> raw{};
    bool second_game = false;

    // A header word by its byte position, for the words kept as they stand.
    uint32_t word(size_t at) const {
        return static_cast<uint32_t>(raw.at(at)) | (static_cast<uint32_t>(raw.at(at + 1)) << 8) |
               (static_cast<uint32_t>(raw.at(at + 2)) << 16) | (static_cast<uint32_t>(raw.at(at + 3)) << 24);
    }
};

// `core_data_len` bounds the last block only when the header's own size word
// (byte 140) is not positive.
FResult<CoreHeader> parse_core_header(Bytes core_index, bool second_game, uint64_t core_data_len);
// The first game's form.
FResult<CoreHeader> read_core_header(Bytes core_index, uint64_t core_data_len);

// The second game's level file and its parts.
enum class LevelWadPart : uint32_t { Data = 0, CoreBank = 1, Gameplay = 2, Occlusion = 3 };
std::string_view level_wad_part_name(LevelWadPart part);

struct LevelWadHeader {
    Bytes file;
    uint64_t data_start = 0;
    uint64_t data_end = 0;
    uint32_t word8 = 0;  // handed back to the caller with the data part
};
FResult<LevelWadHeader> level_wad_header(Bytes file);
// An absent part (sector count 0) is an empty view; a part running past the
// end of the file is cut at the end.
FResult<Bytes> level_wad_part(Bytes file, LevelWadPart part);

}  // namespace qz::formats
