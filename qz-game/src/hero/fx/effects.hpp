// Effects around the hero: the spark bursts of the grind and the Dodovovi,
// and the pulsing light colour of the item on the hero's back.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

struct MobyArray;

// Turns the frame's engine events into effect mobys: the jump ring (class
// 775), the frame update's moby (167), the Zuvovuzaz (634, with its body
// switch) and the hurt flash that follows the hero (1322, spawned once and
// then moved and faded in). Takes and empties the event list; returns the
// rows spawned or moved, in order. A failed spawn skips its event.
std::vector<uint64_t> hero_effect_spawns(HeroRecord& hero, MobyArray& table, uint64_t hero_row,
                                         GameServices& services, TickSoundServices& sound, uint32_t& seed,
                                         uint64_t frame);

// `count` sparks, each a spark and a glow request (kind 3, the glow with the
// second byte 0x20); the point moves a little before each one.
void spawn_spark_burst(HeroRecord& hero, uint32_t& seed, std::array<Ps2Float, 3>& point, int32_t count);

// RGBA (red in the low byte) of the back item's light at step t; health 1
// reddens it and a hurt flash pulls it toward red.
uint32_t back_item_light_colour(int32_t t, int32_t health, int16_t flash);

}  // namespace qz::game
