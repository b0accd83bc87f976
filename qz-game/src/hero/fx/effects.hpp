// Effects around the hero: the spark bursts of the grind and the Dodovovi,
// and the pulsing light colour of the item on the hero's back.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/hero/hero_record.hpp"

namespace qz::game {

// `count` sparks, each a spark and a glow request (kind 3, the glow with the
// second byte 0x20); the point moves a little before each one.
void spawn_spark_burst(HeroRecord& hero, uint32_t& seed, std::array<Ps2Float, 3>& point, int32_t count);

// RGBA (red in the low byte) of the back item's light at step t; health 1
// reddens it and a hurt flash pulls it toward red.
uint32_t back_item_light_colour(int32_t t, int32_t health, int16_t flash);

}  // namespace qz::game
