// The hero's idle steps of the walk state: the idle animations of state 47
// and their speed, and the moves between states 2, 126 and 47 when the hero's
// idle mode changes. They run every tick from the walk-state handler.
#pragma once

#include <cstdint>

namespace qz::game {

struct Play;
struct HeroStepEnv;
class HeroCoreRoutines;

// What the steps work through: the play state with the hero record and the
// pad, the hero routines that start animations and change states, and the
// step environment with the hero's animation services.
struct HeroIdleContext {
    Play& play;
    HeroCoreRoutines& routines;
    const HeroStepEnv& env;
};

// The sequences the steps choose between.
inline constexpr uint32_t kIdleTurnSequence = 55;
inline constexpr uint32_t kIdleShiftSequence = 109;

// Chooses the idle animation in state 47, then moves 2 and 126 to 47 while
// the idle mode is set and 47 to 2 when it is clear. The state after the step.
uint32_t hero_idle_anim_step(HeroIdleContext& ctx);

// In state 47: back to rest when the pad has no direction and the hero is
// still, and the animation speed of the two idle sequences.
void hero_idle_speed_step(HeroIdleContext& ctx);

}  // namespace qz::game
