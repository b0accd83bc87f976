// The game state's record of the hero's ship on a level: the placed ship moby
// the level took over, where the ship stands, and the ship's own numbers.
#pragma once

#include <array>
#include <cstdint>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

struct ShipRecord {
    // The adopted ship moby.
    uint8_t present = 0;
    uint64_t slot = 0;
    uint8_t flag = 0;
    // The ship code's working bytes (zero at level start), three fixed 8-byte
    // words and a 32-bit 1 that level start writes.
    std::array<uint8_t, 784> working{};
    std::array<std::array<uint8_t, 8>, 3> fixed_words{};
    uint32_t fixed_one = 0;
    // Position (x, y, z, w) and rotation (x, y, z, w).
    std::array<formats::Ps2Float, 8> placement{};
    // The first three 32-bit private values of the adopted moby (-1 where it has none).
    std::array<int32_t, 3> saved_private{-1, -1, -1};
    uint32_t ship_number = 0;  // the ship's class id less 531
    uint8_t adopted = 0;
    friend bool operator==(const ShipRecord&, const ShipRecord&) = default;
};

}  // namespace qz::game
