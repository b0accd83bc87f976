// The forced checks that move the hero without input: the reaction to a hit,
// to the ground surface under him, the two water checks of the logic step,
// and the wading effects before the motion handlers.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero_state/surface_flags.hpp"

namespace qz::game {

// Per level, the surfaces that act: bit n enables surface n (0..14), bit 16
// the magnetic surface near the ground, bit 24 the burning floor's Zinko state.
extern const std::array<uint32_t, 19> HERO_SURFACE_FLAGS;
uint32_t hero_surface_mask(int64_t level);

void hero_apply_knockback(HeroRecord& hero, const Ps2Vec& v);
void hero_queue_beam_stop(HeroRecord& hero);
// The state the hero is in afterwards.
uint32_t hero_surface_reaction_state(HeroRecord& hero, const HeroFrameArgs& args);

}  // namespace qz::game
