// What the engine's per-frame renderers and reports read of the per-level
// play state: the game's tick count, the hero's position and the occlusion
// octant hint. The gameplay bridge inserts this resource beside the play
// state and refreshes it after the game ticks of each frame; while no level
// is played it is absent, and the readers take tick 0, the position 0, 0, 0
// and no hint.
#pragma once

#include <array>
#include <cstdint>

namespace qz::engine {

struct PlayFrameView {
    uint64_t tick = 0;                        // the game ticks run so far
    std::array<float, 3> hero_position{};     // game axes, world units
    // The game's occlusion octant hint: set for one tick, kind 1 (all
    // visible) or 2 (the octant masks).
    uint8_t octant_hint = 0;
    uint64_t octant_hint_tick = 0;
    uint8_t octant_hint_kind = 0;
};

}  // namespace qz::engine
