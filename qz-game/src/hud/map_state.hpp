// The level map's state record, held by the game state and filled by the
// level map of the HUD logic.
#pragma once

#include <cstdint>
#include <vector>

namespace qz::game {

struct MapState {
    std::vector<uint8_t> revealed;  // the map's own layout; empty until the map is built
    friend bool operator==(const MapState&, const MapState&) = default;
};

// A fresh map state. StandIn: an empty record until the level map is built.
MapState map_state_new();

}  // namespace qz::game
