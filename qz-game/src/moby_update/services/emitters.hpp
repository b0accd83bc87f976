// Whole bursts of particles from a moby (random chains of type-2 particles,
// occasional type-52 sparks), the four-lane pulse record of blinking markers,
// the per-key angles that several mobys turn together and the eight light
// slots of the game state; their colours blend through the particles' colour
// blend (particles/colour_blend). Every draw
// comes from the context's random sequence in a fixed order; the particle
// wrappers keep the counts and, without a particle system, step the
// sequence as the spawn routine would.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/particles/colour_blend.hpp"

namespace qz::game {

struct ServicesContext;
struct LightSlots;

// `count` groups of 8 type-2 particles, each group a random chain that
// walks from a jittered point near the moby; the private vector at `offset`
// adds half of itself to the velocity. Damped: slower and lower.
void moby_emit_particle_chains(ServicesContext& ctx, uint64_t slot, uint64_t offset, int32_t count, bool damped);

struct BurstSpread {
    float jitter = 0, lift = 0, walk = 0, push = 0;
};
// 20 groups of 10 type-2 particles thrown along the base velocity.
void moby_emit_particle_burst(ServicesContext& ctx, uint64_t slot, const std::array<float, 3>& base,
                              const BurstSpread& spread);

// Now and then one or two type-52 sparks at the moby; nothing for a moby
// that is not always active.
void moby_emit_sparks(ServicesContext& ctx, uint64_t slot, float size);

// The pulse record at `offset`: random phases, the given steps and sizes,
// countdowns of 63, 127, 191 and 255 frames.
void pulse4_init(ServicesContext& ctx, uint64_t slot, uint64_t offset, const std::array<Ps2Float, 4>& steps,
                 const std::array<Ps2Float, 4>& sizes);

// Advances the pulse record at `offset` by a frame (each lane's phase by its
// step, kept in 0..255, its countdown restarting at 255 frames) and, when
// `emit` is set and there is a particle system, emits one type-59 glow per
// lane along the line from the hero through `point`, 0.3 beyond the point
// and 0.1 apart, its colour between a and b by the lane's countdown.
void pulse_glow_emit(ServicesContext& ctx, uint64_t slot, uint64_t offset, const std::array<float, 3>& point,
                     float size, bool emit, uint32_t colour_a, uint32_t colour_b);

// Turns `angle` (in 4096ths) by `delta`, wrapped into 0..4096, and adds the
// delta actually applied to the key's first or second accumulator.
int32_t shared_angle_advance(ServicesContext& ctx, int16_t key, int32_t angle, int32_t delta, bool first_lane);

// The first free light slot takes the payload (the light's colour words and
// sphere) and counts one more use; none when the load is above 0.8 or every
// slot is in use.
std::optional<uint32_t> slot8_insert(LightSlots& slots, const std::array<uint32_t, 8>& payload, Ps2Float load);

}  // namespace qz::game
