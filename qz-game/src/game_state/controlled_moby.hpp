// The moby the player operates in place of the hero (a combat ship) and the
// view that takes over the HUD while he does. The ship writes them; the HUD
// hooks and the enemy units that target the controlled moby read them.
#pragma once

#include <array>
#include <cstdint>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/digest.hpp"

namespace qz::game {

struct ControlledMoby {
    uint32_t flag = 0;  // 1 while a moby is controlled
    uint64_t row = 0;
    formats::Ps2Float hull{};
    formats::Ps2Float hull_max{};
    formats::Ps2Float third{};
    int32_t hud_hull = 0;
    uint16_t class_id = 0;
    std::array<uint8_t, 7> counters{};  // [0] the missiles left, [1] their capacity
    uint8_t request = 0;                // bit 0: land; bit 1: the ship has left its arena
    friend bool operator==(const ControlledMoby&, const ControlledMoby&) = default;
};

// A view that takes over the HUD, stated again every tick it lasts.
struct SpecialView {
    uint32_t active = 0;
    uint64_t frame = 0;  // the frame of the last statement
    uint8_t kind = 0;
    friend bool operator==(const SpecialView&, const SpecialView&) = default;
};

inline void digest_fields(Digest& d, const ControlledMoby& c) {
    d.add(c.flag, c.row, c.hull, c.hull_max, c.third, c.hud_hull, c.class_id, c.counters, c.request);
}
inline void digest_fields(Digest& d, const SpecialView& v) { d.add(v.active, v.frame, v.kind); }

}  // namespace qz::game
