// Hits that knock a moby into its tumbling state, and the test whether a
// level moby was destroyed before.
//
// The hit block in the target's private variables (at least 104 bytes):
//   16 tumble rotation (Euler x, y, z), read; 32 tumble velocity per tick
//   (written for a target in state 3); 48 spin quaternion per tick; 72 angle
//   c; 76 angle b; 96 source moby slot + 1 (0: not a moby); 100 zero.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

// Applies a hit from a moby (source kind 1) or the hero: a hit event at most
// once in three frames (hits inside the window default their zero angles
// with random ones instead), the tumble velocity of a target in state 3, the
// spin about the axis between source and target; the target ends in state 4.
// False, with nothing done, for a target already in state 4.
bool moby_apply_hit(ServicesContext& ctx, uint64_t target, Ps2Float angle_b, Ps2Float angle_c, uint64_t source_kind,
                    uint64_t source);

// Whether the moby's spawn id is committed as destroyed (a non-zero code) or
// recorded as destroyed on the current level.
bool moby_spawn_destroyed(const MobyArray& table, const GameState& game, uint64_t slot);

}  // namespace qz::game
