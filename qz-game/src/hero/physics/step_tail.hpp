// The hero step's last steps: the periodic look ahead for walls and drops,
// the hoverboard pose and the step tail.
#pragma once

#include <cstdint>
#include <span>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

// The step counter minus 1, modulo 5 (0..4); the edge probe ran when it is 0.
int32_t hero_forward_probe(HeroRecord& hero, const HeroTickContext& ctx);
void hero_edge_probe(HeroRecord& hero, const HeroTickContext& ctx);
void hero_board_transform(HeroRecord& hero);
void hero_step_tail(HeroRecord& hero, const HeroTickContext& ctx);
void hero_relax_orientation(HeroRecord& hero);
void hero_align_to_ground(HeroRecord& hero);
// Each pair has the same magnitude bits or both have a zero exponent.
bool float_pairs_equal(std::span<const Ps2Float> a, std::span<const Ps2Float> b, size_t count);

}  // namespace qz::game
