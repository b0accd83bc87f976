// Helpers of a handful of class updates: a point of the level path a moby
// keeps the index of, the racer units' choice of their next marker point,
// and the counter of diagnostic messages.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct GameState;
struct ServicesContext;

// Byte offsets into a racer's private variables, and the few numbers in
// which one racer unit's track differs from another's. The first fields are
// those of the marker search; the track routines (the hover racers' path
// following, boost pads and jump arcs) use them all: `path_index` is the
// current path, `compare` the main path, `hold` the vertical speed,
// `waypoint` the point index, `marker` the landing point's index, `point` the
// landing point and `done` the jump timer.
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
    uint64_t track = 0;            // 4 x f32: the racer's place on the track, without its bob
    uint64_t branches = 0;         // i32 path indices, entry k at branches + 4k
    uint64_t cruise = 0;           // f32
    uint64_t boost = 0;            // f32
    uint64_t speed = 0;            // f32, units per tick
    uint64_t turn_rate = 0;        // f32
    uint64_t boost_countdown = 0;  // u16 frames
    uint64_t pad_cooldown = 0;     // u32 frames
    Ps2Float branch_threshold{};   // a main-path point whose w is above it branches
    uint32_t branch_percent = 0;   // the branch is taken when the draw's field mod 100 is above it
    uint32_t branch_base = 0;      // the branch table entry is max(trunc(w - base), 0)
};

// Point n of the path whose index the moby keeps at the layout's path-index
// offset; zeros for a negative or unknown index, an empty path or n outside it.
Ps2Vec pvar_path_point(const ServicesContext& ctx, uint64_t slot, const RacerPathLayout& layout, int32_t n);

// The points of the path whose index the moby keeps at the layout's
// path-index offset; none for a negative or unknown index.
std::span<const Ps2Vec> racer_current_path(const ServicesContext& ctx, uint64_t slot, const RacerPathLayout& layout);

// From a waypoint marked 1.0, the next point marked 2.0 round the path (the
// waypoint itself after a full round without one) becomes the racer's
// marker: its index, its point, and the done flag.
void racer_next_marker(ServicesContext& ctx, uint64_t slot, const RacerPathLayout& layout);
// The hover racers' jump start: the same search (the vertical speed is the
// hold, the landing point the marker, the jump timer the done flag).
inline void racer_jump_start(ServicesContext& ctx, uint64_t slot, const RacerPathLayout& layout) {
    racer_next_marker(ctx, slot, layout);
}

// One more of the diagnostic message `text`.
void bump_named_counter(GameState& game, std::string_view text);

}  // namespace qz::game
