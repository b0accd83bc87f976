// What a loaded level hands the game state when a level starts (and again
// after a death): the block a new life's reset blocks copy, four shared level
// assets, the ripple data, the extra class ids and the optional level block.
// The level load leaves them neutral (zeros, absent, empty) until a reader of
// their bytes exists.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qz::engine {

// The block the reset blocks of every new life copy: 16 bytes, a 16-bit
// word and a byte.
struct LevelRespawnBlock {
    std::array<uint8_t, 16> bytes{};
    uint16_t half = 0;
    uint8_t byte = 0;
    friend bool operator==(const LevelRespawnBlock&, const LevelRespawnBlock&) = default;
};

// One of the level's shared assets; null when the level has none there.
using LevelAsset = std::shared_ptr<const std::vector<uint8_t>>;
inline constexpr size_t kLevelAssets = 4;

// The level's ripple data: its 36-byte records.
struct LevelRippleData {
    std::vector<std::array<uint8_t, 36>> records;
    friend bool operator==(const LevelRippleData&, const LevelRippleData&) = default;
};

// The level block the help log and the talk tables copy: a list, a 32-bit
// word and 928 bytes. Absent when the block's first word is the absent
// marker.
inline constexpr size_t kLevelBlockBytes = 928;
struct LevelBlock {
    std::vector<uint64_t> list;
    uint32_t word = 0;
    std::array<uint8_t, kLevelBlockBytes> bytes{};
    friend bool operator==(const LevelBlock&, const LevelBlock&) = default;
};

}  // namespace qz::engine
