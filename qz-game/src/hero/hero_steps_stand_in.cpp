// StandIn: the hero steps still to come. Each is neutral: a check answers
// that it did not act, an enter action finishes without changes, a logic
// handler does nothing, a motion handler answers false (the hero step then
// ends for that frame), and an effect request
// is "none" (kind 255).
#include "qz-game/src/hero/attack_input.hpp"
#include "qz-game/src/hero/hero_steps.hpp"

namespace qz::game {

void hero_zinko_ledge_followup(HeroRecord&, const HeroFrameArgs&) {}


// The equipment's side of the attack input: the wrench's jump attack is
// never locked and the item state keeps no hover flag.
bool wrench_jump_attack_locked(const HeroRecord&) { return false; }
void item_hover_flag_clear(HeroRecord&) {}

}  // namespace qz::game
