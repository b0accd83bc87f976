// The activation zone (kind 61, class 258): each time the hero enters or
// leaves it, it switches its moby groups and single mobys on or off: their
// update, their drawing and their place in the spatial grid.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace zone_pvar {
inline constexpr uint64_t kGroups = 32;     // u32 x 12, -1 none
inline constexpr uint64_t kMobys = 80;      // i32 x 11, negative none
inline constexpr uint64_t kUpdateMode = 124;
inline constexpr uint64_t kDrawMode = 125;
inline constexpr uint64_t kGridMode = 127;
inline constexpr uint64_t kSize = 128;
inline constexpr uint64_t kGroupSlots = 12;
inline constexpr uint64_t kMobySlots = 11;
}  // namespace zone_pvar

// The three switch modes packed as update | draw << 8 | grid << 16 (each a
// signed byte: positive switches on inside, negative on outside, 0 never).
inline constexpr int32_t zone_modes(int8_t update, int8_t draw, int8_t grid) {
    return int32_t{static_cast<uint8_t>(update)} | int32_t{static_cast<uint8_t>(draw)} << 8 |
           int32_t{static_cast<uint8_t>(grid)} << 16;
}

// The class update: on its first tick and on every crossing of the zone's
// edge, the switches for every target.
void activation_zone_update(ServicesContext& ctx, uint64_t slot);

// The switches applied to moby `target` for the hero inside (1) or outside
// (0). Classes 902, 942 and 1263 keep their update when outside and their
// drawing always; class 1393 keeps its drawing. A target past the table is
// left alone.
void activation_zone_switch(ServicesContext& ctx, uint64_t target, int32_t modes, uint8_t inside);

}  // namespace qz::game
