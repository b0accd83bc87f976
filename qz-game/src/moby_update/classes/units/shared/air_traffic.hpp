// The bursts that break level objects apart, shared by the level-2
// collectible and the air-traffic targets: a spray of type-22 sparkles
// round the moby drawn from ranges, and a spray of spinning debris mobys
// (classes 696 to 698). Plain single precision with the console generator's
// draws.
//
// And the air-traffic targets, built-in kinds 39 to 41 (class_updates.hpp),
// which break up in those bursts when the right hit reaches them: kind 39
// (class 704) on a live hit (flags bit 16) of positive, normal damage, kind
// 40 (classes 709 to 711) on one (bits 16, 17 or 23) from a class-686 moby,
// in twenty spinning pieces flung round it, kind 41 (class 729) on any live
// hit (bit 23); hits of kind 2 never count, nor kind 0 for kind 40. Kinds 40
// and 41 are removed while their class is in the game state's class-flag
// table. Each enters the destroyed sets as it goes.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

struct ServicesContext;

struct ParticleBurstRanges {
    float x = 0, y = 0, up = 0;  // offsets in -x..x (along the heading), -y..y, 0..up
    float speed_lo = 0, speed_hi = 0;  // units a second
    float size_lo = 0, size_hi = 0;
    int32_t life_lo = 0, life_hi = 0;  // ticks, scaled by the frame-time factor
    uint32_t colour = 0, type_word = 0;
};

// n sparkles, each drawing a direction (three), three offsets, a speed, a
// size and one generator step for its life; a count below 1 emits nothing.
// An empty life range (life_hi = life_lo - 1) stops the program.
void spawn_particle_burst_ranges(ServicesContext& ctx, uint64_t moby, int32_t n, const ParticleBurstRanges& r);

// n debris pieces, each drawing a direction (three), two offsets along the
// heading, a height in height_lo..height_hi, a speed of 1.0..5.0 a second
// (times 0.016666668 for a tick), a class (one step), a scale in
// scale_lo..scale_hi and a life of 60..180 ticks (one step); a count below 1
// spawns nothing. The last piece's spawn (nothing taken for no pieces).
SlotSpawn spawn_debris_burst(ServicesContext& ctx, uint64_t moby, int32_t n, float x, float y, float height_lo,
                             float height_hi, float scale_lo, float scale_hi);

}  // namespace qz::game
