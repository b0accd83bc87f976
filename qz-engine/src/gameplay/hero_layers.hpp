// The tables the hero's layer slots select from, held by the hero's own
// animation state: the three kept joint lists (lists 12, 13 and 24 of the
// hand-item tables' sequence table) once those tables were read, and the
// two holding classes that level start read. The tick's animation services
// and the hero mesh system both gather the hero's layers through them.
#pragma once

#include <array>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-game/src/hero/anim/render_entries.hpp"

namespace qz::engine::gameplay {

// `holding` receives the holding classes as layers take them and must
// outlive the result. Which hero joint each frame record of a holding class
// belongs to is not read from the level yet: the joint map is empty, so a
// layer frame taken from a holding class has no rotation for any joint.
game::HeroLayerTables hero_layer_tables(const Play& play, std::array<game::HeroLayerOverride, 2>& holding);

}  // namespace qz::engine::gameplay
