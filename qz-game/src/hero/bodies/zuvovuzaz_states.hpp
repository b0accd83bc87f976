// The Zuvovuzaz's states (83 to 89): the hero inside the hologram disguise.
#pragma once

#include <cstdint>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/hero_steps.hpp"

namespace qz::game {

EnterOutcome zuvovuzaz_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t new_state, bool start_anim);
void zuvovuzaz_step(HeroRecord& hero, const HeroFrameArgs& args);
// False for a state outside 83..89.
bool zuvovuzaz_motion(HeroRecord& hero, const HeroFrameArgs& args);

}  // namespace qz::game
