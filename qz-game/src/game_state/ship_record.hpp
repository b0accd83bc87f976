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
    // The ship's three words, from the level's gameplay header (or the
    // private values of the moby taken over as the ship): the level path the
    // ship flies away along, then the two joints of the level's first posed
    // model the fly-away's camera blends between (negative: none).
    std::array<int32_t, 3> saved_private{-1, -1, -1};
    uint32_t ship_number = 0;  // the ship's class id less 531
    uint8_t adopted = 0;
    friend bool operator==(const ShipRecord&, const ShipRecord&) = default;
};

inline std::array<int32_t, 2> fly_away_camera_joints(const ShipRecord& ship) {
    return {ship.saved_private[1], ship.saved_private[2]};
}

inline void set_fly_away_camera_joints(ShipRecord& ship, std::array<int32_t, 2> joints) {
    ship.saved_private[1] = joints[0];
    ship.saved_private[2] = joints[1];
}

}  // namespace qz::game
