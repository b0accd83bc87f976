// The part of the game state that belongs to one life on a level: level
// start seeds it, and a death reload seeds it again before the hero comes
// back.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

// A copy of the level's respawn block (16 bytes, a 16-bit word and a byte)
// with the word that says it was taken (1 once seeded).
struct ResetBlock {
    std::array<uint8_t, 16> bytes{};
    uint16_t half = 0;
    uint8_t byte = 0;
    uint32_t word = 0;
    friend bool operator==(const ResetBlock&, const ResetBlock&) = default;
};

struct LifeState {
    std::array<ResetBlock, 2> reset_blocks{};
    // The tick counter when this life began (both take the same value).
    std::array<uint64_t, 2> life_ticks{};
    std::array<uint64_t, 15> slots{};
    std::array<uint32_t, 3> counters{};
    std::vector<uint64_t> handles;
    std::array<formats::Ps2Float, 8> tracked{};
    // Cleared before the load pass of a death reload.
    uint64_t cleared_word = 0;
    friend bool operator==(const LifeState&, const LifeState&) = default;
};

}  // namespace qz::game
