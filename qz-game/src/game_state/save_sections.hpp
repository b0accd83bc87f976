// The codec between the sections of a save (or of the save template) and the
// fields of the start state. A save is one global block and 20 level blocks;
// the section tables of the start state say which section ids a block holds
// and how long each is. Sections the codec does not know, and fill bytes that
// are not zero, are kept and written back unchanged, so that loading a save
// and saving it again gives the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/save/save_file.hpp"
#include "qz-game/src/game_state/progress.hpp"

namespace qz::game {

inline constexpr uint32_t kGlobalScope = 0;
inline constexpr uint32_t kLevelScope = 1;
inline constexpr size_t kSaveBlocks = 1 + kProgressLevels;

// One error count per block: the global block, then levels 0..19.
using SaveBlockCounts = std::array<uint32_t, kSaveBlocks>;

// The size of a section the codec knows, by scope and id; none otherwise.
std::optional<uint32_t> known_section(uint32_t scope, uint32_t id);

// The bytes of one section, exactly as long as the entry's size: the fields
// of a known section of its known size, else the kept bytes (zero-padded or
// cut to the size).
std::vector<uint8_t> section_bytes(const StartState& state, uint32_t scope, uint32_t level,
                                   const SaveSectionEntry& entry);
// The inverse: decodes a known section of its known size into the fields,
// keeps the bytes of any other.
void apply_section(StartState& state, uint32_t scope, uint32_t level, const SaveSectionEntry& entry,
                   formats::Bytes bytes);

// Applies the parsed sections of one block (none: the block was not present)
// and returns its error count.
uint32_t restore_block(StartState& state, uint32_t scope, uint32_t level, const formats::SaveSection* block);

// Checks the two size words against the section tables ("save file: section
// sizes differ from the chunk tables"), parses the file and restores every
// block. A failed check or parse changes nothing.
formats::FResult<SaveBlockCounts> restore_save(StartState& state, formats::Bytes file);

using SaveBlockRecords = std::vector<std::pair<SaveSectionEntry, formats::SaveChunk>>;

// Every table entry of every block mapped to the chunk the save writer writes.
std::array<SaveBlockRecords, kSaveBlocks> save_level_records(const StartState& state);
// The blocks of those records, ready for write_save_file.
formats::SaveFile save_file_from_records(const std::array<SaveBlockRecords, kSaveBlocks>& records);
// The section sizes the save's two size words must hold.
formats::SaveSectionSizes save_section_sizes(const StartState& state);

}  // namespace qz::game
