// The countdown text of the timed level units: one line for the current
// tick, minutes, seconds and tenths with a random last digit, its colour
// pulsing once a second.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// Appends a 40-byte screen-text record to the game state's countdown texts:
// the eight characters, the box (y - 5, y + 20, x - 50, x + 52), 96, the
// anchor (x, y) and the colour, a blend of the high (top of the pulse) and
// low (bottom) halves of `colours`. One generator step.
void push_countdown_text(ServicesContext& ctx, int32_t ticks, int32_t x, int32_t y, uint64_t colours);

}  // namespace qz::game
