// The group-16 handlers: the state's range picks the body's own.
#include "qz-game/src/hero/bodies/giant/giant_states.hpp"
#include "qz-game/src/hero/bodies/zinko/zinko_states.hpp"
#include "qz-game/src/hero/bodies/zuvovuzaz_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"

namespace qz::game {

namespace {
// States 83 to 89 and 90 to 98 are the two tested ranges. Any other number falls through to
// Zinko's handlers without a check, so a new body state outside them ends up there.
bool giant_state(uint32_t s) { return s >= 90 && s <= 98; }
bool zuvovuzaz_state(uint32_t s) { return s >= 83 && s <= 89; }
}  // namespace

// The choice uses the state argument, not hero.state. The Zuvovuzaz handler is not given the
// previous phase.
EnterOutcome hero_body_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim,
                             uint32_t previous_phase) {
    if (giant_state(state)) return giant_enter(hero, args, state, start_anim, previous_phase);
    if (zuvovuzaz_state(state)) return zuvovuzaz_enter(hero, args, state, start_anim);
    return zinko_enter(hero, args, state, start_anim, previous_phase);
}

void hero_body_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    if (giant_state(hero.state))
        giant_step(hero, args);
    else if (zuvovuzaz_state(hero.state))
        zuvovuzaz_step(hero, args);
    else
        zinko_step(hero, args);
}

// Chosen from the current hero.state, as in hero_body_logic; the handler's result is passed on
// unchanged.
bool hero_body_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    if (giant_state(hero.state)) return giant_motion(hero, args);
    if (zuvovuzaz_state(hero.state)) return zuvovuzaz_motion(hero, args);
    return zinko_motion(hero, args);
}

}  // namespace qz::game
