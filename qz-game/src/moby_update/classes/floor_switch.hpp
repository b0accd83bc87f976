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

}  // namespace qz::game
