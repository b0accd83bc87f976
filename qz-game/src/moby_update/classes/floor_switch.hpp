// The floor switch (built-in kind 62): sunk 0.35 into the floor, it pulses
// grey (32 at rest, up to 128 once a second) until the hero stands on it,
// and is then pressed for good (floor_switch_press). At set-up it is found
// pressed by the respawn sets, or, when its word 8 is set, by its respawn
// group being done; found pressed it takes the pressed colour and clears its
// path marks again, without a sound event.
//
// Private block (nothing under 16 bytes): 0 the path index (i32), 4 the path
// mark (f32), 8 non-zero: the respawn group counts (u32), 12 the pulse phase
// in radians (f32, drawn at set-up in [-pi, pi)).
//
// The path marks of a floor switch: a pressed switch clears, on one path,
// every point mark (a point's w) that equals its value.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

// Clears the marks equal to `value` (exactly; a NaN matches none) on path
// `path` of the game state's path list and of the level's shared record. The
// shared record is replaced by a changed copy only when one of its marks
// matches, so other holders keep the old marks. A negative path does nothing.
void floor_switch_path_time(ServicesContext& ctx, int32_t path, Ps2Float value);

namespace floor_switch_pvar {
inline constexpr uint64_t kPath = 0;
inline constexpr uint64_t kMark = 4;
inline constexpr uint64_t kGroupCounts = 8;
inline constexpr uint64_t kPhase = 12;
inline constexpr uint64_t kBlock = 16;
}  // namespace floor_switch_pvar

inline constexpr float kFloorSwitchPulseStep = 0.104719765f;  // pi / 30: one pulse in 60 ticks

// Kind 62: one tick of the switch.
void floor_switch_update(ServicesContext& ctx, uint64_t slot);
// The armed colour at `phase`: 0x80000000 | v * 0x010101 with v the
// saturated (sin(phase) * 4 - 3) * 128 held within 32..128.
uint32_t floor_switch_pulse_colour(float phase);

}  // namespace qz::game
