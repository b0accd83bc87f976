// Giant Zinko's states (90 to 98): the enter action, the logic and the
// motion, and the sweep of strikes in front of him.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/hero_steps.hpp"

namespace qz::game {

// The animation time after which a following punch may be asked (25.5 in
// the third punch, sequence 11).
extern const std::array<float, 2> GIANT_PUNCH_TIMES;

EnterOutcome giant_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t new_state, bool start_anim,
                         uint32_t previous_phase);
void giant_step(HeroRecord& hero, const HeroFrameArgs& args);
// False for a state outside 90..98.
bool giant_motion(HeroRecord& hero, const HeroFrameArgs& args);
// Three strikes 1.8 in front of him at -45, 0 and +45 degrees, 1.4 up.
void giant_sweep_hits(HeroRecord& hero, Ps2Float radius);

}  // namespace qz::game
