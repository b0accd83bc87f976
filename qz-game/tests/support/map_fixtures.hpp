// Map files built in code for the level map's tests: class tiles from
// (class, count) codes or raw bytes, a pair list, and a tables block.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "qz-game/src/game_state/map_state.hpp"

namespace qz::game::test {

struct MapCode {
    uint8_t cls = 0;
    uint32_t count = 0;  // 1..256; 256 is stored as 0
};

// The bytes of a tile's codes, two 12-bit codes in three bytes.
std::vector<uint8_t> map_tile_bytes(const std::vector<MapCode>& codes);

struct MapFileSpec {
    std::map<uint32_t, std::vector<uint8_t>> tiles;  // tile -> its data; absent tiles are empty
    std::vector<std::pair<uint8_t, uint8_t>> pairs;  // (skip, take)
    // Table entries set as they stand after the layout (tile -> end offset).
    std::map<uint32_t, uint16_t> entry_overrides;
    // The byte every pixel of the fogged and the seen plane holds.
    uint8_t plane_fill = 0;
};

MapFileView synthetic_map_file(const MapFileSpec& spec);

// Pairs that take every bit of the rows y0..y1-1 (whole rows).
std::vector<std::pair<uint8_t, uint8_t>> map_pairs_over_rows(uint32_t y0, uint32_t y1);

// A tables block: level `level`'s transform (offset, scale per axis), its
// colour rules (class -> z_low, z_high, rule, word) and the view words.
struct MapRule {
    float z_low = 0, z_high = 0;
    uint32_t rule = 0;
    int32_t word = 0;
};
std::vector<uint8_t> map_tables_block_for(uint32_t level, std::array<float, 4> transform,
                                          const std::map<uint32_t, MapRule>& rules = {});
void map_put_rule(std::vector<uint8_t>& block, uint32_t level, uint32_t cls, const MapRule& rule);
void map_put_transform(std::vector<uint8_t>& block, uint32_t level, std::array<float, 4> transform);

}  // namespace qz::game::test
