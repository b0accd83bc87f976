// What the tick state holds of the level beside the hero: the trigger
// volumes' shapes and the hand items' moby classes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"

namespace qz::game {

// The hand items' moby classes as level start read them from the overlay:
// (item, moby class) per item definition, and the table's second list
// (16-byte entries).
struct ItemClassTable {
    std::vector<std::pair<uint32_t, uint16_t>> entries;
    std::vector<std::array<uint8_t, 16>> second_list;
    friend bool operator==(const ItemClassTable&, const ItemClassTable&) = default;
};

struct TickLevelTables {
    // The level's volume shapes, shared with the game state (none until a
    // level's shapes were read).
    formats::SharedLevelShapes shapes;
    // A copy of the play state's item-to-class table (none until one is given).
    std::optional<ItemClassTable> item_classes;
};

}  // namespace qz::game
