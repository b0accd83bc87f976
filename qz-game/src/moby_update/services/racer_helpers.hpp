// Helpers of a handful of class updates: a point of the level path a moby
// keeps the index of, the racer units' choice of their next marker point,
// and the counter of diagnostic messages.
#pragma once

#include <cstdint>
#include <string_view>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct GameState;
struct ServicesContext;

// Byte offsets into a racer's private variables.
struct RacerPathLayout {
    uint8_t gate = 0;            // when set, a racer whose path index equals the compare value stays
    uint64_t path_index = 0;     // i32
    uint64_t compare = 0;        // i32
    uint64_t hold = 0;           // f32: above 0, the racer keeps its marker
    uint64_t waypoint = 0;       // u16
    uint64_t marker = 0;         // i16 or i32 by `marker_i16`
    uint8_t marker_i16 = 0;      // 1: the marker is an i16
    uint64_t point = 0;          // 4 x f32
    uint64_t done = 0;           // i32
};

// Point n of the path whose index the moby keeps at the layout's path-index
// offset; zeros for a negative or unknown index, an empty path or n outside it.
Ps2Vec pvar_path_point(const ServicesContext& ctx, uint64_t slot, const RacerPathLayout& layout, int32_t n);

// From a waypoint marked 1.0, the next point marked 2.0 round the path (the
// waypoint itself after a full round without one) becomes the racer's
// marker: its index, its point, and the done flag.
void racer_next_marker(ServicesContext& ctx, uint64_t slot, const RacerPathLayout& layout);

// One more of the diagnostic message `text`.
void bump_named_counter(GameState& game, std::string_view text);

}  // namespace qz::game
