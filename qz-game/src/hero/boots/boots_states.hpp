// The hero states the boots make possible: the grind (40 "grind", 41
// "grind jump", 42 "grind rail-switch jump", 43 "grind wrench swing", 66
// "grind hurt"), the cable slide (116) and the Reradazozi's magnetic walk
// (63), hop (113) and wrench swing (112). The state check decides what comes
// next and keeps the animations going; the move rides the path or walks.
#pragma once

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

void boots_state_check(HeroRecord& hero, const HeroFrameArgs& args);
// True when it handled the state.
bool boots_state_move(HeroRecord& hero, const HeroFrameArgs& args);

void grind_state_check(HeroRecord& hero, const HeroFrameArgs& args);
void grind_state_move(HeroRecord& hero, const HeroFrameArgs& args);
void cable_slide_check(HeroRecord& hero, const HeroFrameArgs& args);
void cable_slide_move(HeroRecord& hero, const HeroFrameArgs& args);
void magnet_walk_check(HeroRecord& hero, const HeroFrameArgs& args);
void magnet_walk_move(HeroRecord& hero, const HeroFrameArgs& args);

}  // namespace qz::game
