// The items' side of the hero's attack check: the input function of the
// held item's row, which reads the pad and may put the hero into an item
// state.
#pragma once

#include <cstdint>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

// The Zuvovuzaz's input: with its model (class 483) in hand, current and
// the switch timer run out, a press of the attack button within the newest
// seven pad-history entries puts the disguise on (switch effect 24), under
// the same conditions as the selection's road.
void zuvovuzaz_item_input(HeroRecord& hero, const HeroFrameArgs& args);

}  // namespace qz::game
