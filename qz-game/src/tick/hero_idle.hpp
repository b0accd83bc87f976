// The hero's idle steps of the walk state: the idle animations of state 47
// and their speed, and the moves between states 2, 126 and 47 when the hero's
// idle mode changes. They run every tick from the walk-state handler.
#pragma once

#include <cstdint>

namespace qz::game {

struct HeroFrameArgs;
struct HeroRecord;

// The two hero routines the steps call.
class HeroIdleRoutines {
public:
    virtual ~HeroIdleRoutines() = default;
    virtual bool set_state(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, uint8_t flag) = 0;
    virtual void start_anim(HeroRecord& hero, const HeroFrameArgs& args, uint32_t sequence, uint8_t blend) = 0;
};

// The hero core's own: hero_set_state and hero_start_anim.
HeroIdleRoutines& hero_idle_routines();

// What the steps work through: the hero record, the frame args with the pad
// and the hero's animation services, and the routines that change states
// and start animations. The record's slippery-floor byte is the idle mode,
// the ground slope the tilt, the stick's length the idle speed, the
// horizontal part of the effective velocity the idle vector, the frames in
// the state the idle frames, the slide's forward ratio and the frame speed
// the two speed inputs.
struct HeroIdleContext {
    HeroRecord& hero;
    const HeroFrameArgs& args;
    HeroIdleRoutines& routines;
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
