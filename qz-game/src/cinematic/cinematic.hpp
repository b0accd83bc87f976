// The planets' cinematics: many objects reveal a planet with a short
// cinematic, asked for once per planet through play_cinematic; the
// presentation watches the game state's request and plays it.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// The cinematic of planet `planet` (0..19; others are ignored): the first
// time, its seen flag is set (the flags grown to 20 first) and the change
// logged (kind 3, the planet); unless the player stands on that planet, the
// request's counter rises by one with the planet's code and s(1180) ticks.
void play_cinematic(ServicesContext& ctx, int32_t planet);

// The code of planet `planet`'s cinematic (0 below planet 0; planets from 18
// on share the last code).
int32_t cinematic_code(int32_t planet);

}  // namespace qz::game
