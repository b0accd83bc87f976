// The Zazaroz (item 14), a whistle: while the fire button is held it first
// counts 16 ticks, then plays the held model's taunt sound in a loop, sends
// rings out of its mouth every 10 ticks and lures the creatures in front of
// the hero every fourth tick; letting go after 30 ticks of whistling, or a
// board lock, stops it. Host single precision throughout.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"

namespace qz::game {

inline constexpr uint32_t kZazarozItem = 14;

// The rings' tick: a fresh block on a reset; a new ring (when one may start
// and the wait is over) in the first free record; every live ring ages and
// grows by a third.
void zazaroz_rings_step(ZazarozState& z);

// Stops the whistle: the held model back to its sequence 1, the loop sound
// stopped.
void zazaroz_stop(HeroRecord& hero, const ItemClassRecord& cls);

// Lures the creatures through the game services from the held model.
void zazaroz_lure_call(HeroRecord& hero, const ItemTickInfo& tick, GameServices& game);

void zazaroz_handler(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                     uint32_t& seed);

}  // namespace qz::game
