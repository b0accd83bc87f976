// Creature wandering: a small creature roams around a home point, a fixed
// stride a tick, now and then turning by a random angle, back toward home
// beyond its leash or after a bump, and away from the hero close by. Plain
// single precision; the draws are the context's generator.
//
// The wander block at a base offset (48 bytes):
//   +0 home (4 x f32, x and y used)  +16 body radius  +20 stride
//   +24 turn rate  +28 leash  +32 shy radius  +36 wander heading
//   +40 u16 turning  +42 i16 turn ticks  +44 i16 least turn ticks
//   +46 i16 most turn ticks
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

void creature_wander_step(ServicesContext& ctx, uint64_t row, float step_height, float max_climb, uint64_t base);

}  // namespace qz::game
