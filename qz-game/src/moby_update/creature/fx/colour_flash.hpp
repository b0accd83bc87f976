// The colour flash of creatures that are hit or charge an attack: the
// moby's colour moves toward a flash colour over a rise time and back over a
// fall time. The 16-byte record lives in the private variables at an offset
// the class code chooses:
//   +0 i16 countdown (0 idle), +2 u16 phase (0 rising, 1 falling),
//   +4..+6 the colour saved at the start, +7..+9 the flash colour (a channel
//   of 0 keeps its saved value), +12 i16 rise frames, +14 i16 fall frames.
// Frames become ticks through the game state's frame-time factor each time
// they are used.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// Starts the rise from idle (saving the colour), leaves a running rise alone
// (0), or turns a fall back into a rise for the fall's remaining fraction.
// The new countdown otherwise.
int32_t creature_flash_start(ServicesContext& ctx, uint64_t moby, uint64_t offset);

// One tick of the flash: the countdown, the turn from rise to fall, the
// saved colour back at the end, and the blended colour in between.
void creature_flash_tick(ServicesContext& ctx, uint64_t moby, uint64_t offset);

}  // namespace qz::game
