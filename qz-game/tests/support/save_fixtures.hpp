// Save fixtures for the progress tests: section tables that list every
// section the codec knows (with a few unknown ones), a start state whose
// fields all hold distinct values, and a save file written chunk by chunk
// with chosen fill bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/game_state/save_sections.hpp"

namespace qz::game::test {

// Every known global section in id order, then global 6 (8 bytes) and 1006 (12).
std::vector<SaveSectionEntry> full_global_table();
// Every known level section in id order, then level 5000 (3 bytes).
std::vector<SaveSectionEntry> full_level_table();

// A zero state with the two tables.
StartState state_with_tables(std::vector<SaveSectionEntry> global, std::vector<SaveSectionEntry> level);
// The full tables, every section filled with bytes drawn from `seed`.
StartState filled_state(uint32_t seed);

// One chunk of a hand-made block: its id, its data and the fill bytes after it
// (zeros up to a multiple of 4 when absent).
struct FixtureChunk {
    uint32_t id = 0;
    std::vector<uint8_t> data;
    std::optional<std::vector<uint8_t>> fill;
};
using FixtureBlock = std::vector<FixtureChunk>;

// A block of exactly `size` bytes: length, CRC, the chunks, the terminator,
// then zeros.
std::vector<uint8_t> fixture_block(const FixtureBlock& chunks, uint64_t size);
// A whole file with the size words of the tables.
std::vector<uint8_t> fixture_save(const StartState& tables, const FixtureBlock& global,
                                  const std::array<FixtureBlock, kProgressLevels>& levels);
// The blocks that carry every table entry at its size, with zero data.
FixtureBlock fixture_block_of(const std::vector<SaveSectionEntry>& table);

}  // namespace qz::game::test
