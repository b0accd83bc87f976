// The two equipment slots of the hero: slot A holds boots (28 the Reradazozi,
// 29 the grind boots), slot B a head item (6). Each tick a slot counts its
// ticks, finishes a removal and asks for the item the hero's situation calls
// for: boots come off in water, the grind boots go on while grinding, the
// Reradazozi on a magnetic surface, the head item under water; the item worn
// before comes back afterwards.
#pragma once

#include <cstdint>

#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

// Slot A, then slot B.
void equipment_slots_step(HeroRecord& hero, uint32_t& seed);

// Ends an item use: when the item-active byte (item_pose_active) is set, a
// first layer that still plays fades out, else an idle hero restarts his idle
// sequence; then the item-active and item-fired bytes are cleared.
void item_use_finish(HeroRecord& hero);

// A change of worn item: the head-look delay is drawn again (50 + rand mod
// 41, one step of the generator), the use-held byte is cleared and the use
// ends.
void end_of_use_reset(HeroRecord& hero, uint32_t& seed);

// Wet for the boots: state kind 17 or 18, or state 106, 117, 118, 130 or 18.
bool hero_wet_for_boots(const HeroRecord& hero);

}  // namespace qz::game
