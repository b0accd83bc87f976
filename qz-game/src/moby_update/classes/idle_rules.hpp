// The idle animation rules of the creatures that stand idle in sequence 0 and
// now and then play a short variation: the four rule routines and the four
// rule records that the timed animation selector (creature_timed_anim) takes.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/moby_update/creature/setup.hpp"

namespace qz::game {

struct ServicesContext;

// The countdown runs while the creature stands in sequence 0.
bool anim_is_idle(uint8_t sequence);
// One step of the random generator: sequence 2 when bit 16 of the new seed
// is 0, else 1.
uint8_t anim_pick_variation(ServicesContext& ctx);
// At the end of any sequence but 0 the creature goes back to 0.
std::optional<uint8_t> anim_end_to_idle(ServicesContext& ctx, uint8_t sequence);
// Only at the end of sequence 1 does it go back to 0.
std::optional<uint8_t> anim_end_one_to_idle(ServicesContext& ctx, uint8_t sequence);

// The four records, each bound to the context whose seed the pick draws on:
// two variations or one (always sequence 1), with a 16-bit countdown at
// private offset 362 or 370, or a 32-bit one at 324 or 340.
TimedAnim idle_rule_two_variations_u16(ServicesContext& ctx);
TimedAnim idle_rule_one_variation_u16(ServicesContext& ctx);
TimedAnim idle_rule_two_variations_u32(ServicesContext& ctx);
TimedAnim idle_rule_one_variation_u32(ServicesContext& ctx);

}  // namespace qz::game
