// What the game hands over to the presentation: the vendor, a scene or a
// movie of a talk, the ship menu, a gold-upgrade offer.
#pragma once

#include <cstdint>

namespace qz::engine::gameplay {

// A hand-off of the game to the presentation: kind 0 OpenVendor (value: the
// vendor's row, -1 none), 1 Scene and 2 Movie (value: the scene or movie,
// first: the talker's row + 1, 0 none), 3 ShipMenu, 4 GoldUpgrade (value:
// the item, first: the offering moby's row).
struct HandOff {
    int32_t kind = 0;
    int32_t value = 0;
    uint64_t first = 0;
    uint64_t second = 0;
    friend bool operator==(const HandOff&, const HandOff&) = default;
};

}  // namespace qz::engine::gameplay
