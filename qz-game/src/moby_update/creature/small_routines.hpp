// Small one-purpose routines that class updates share: bobbing and rocking
// floating things, easing a moby's tilts, the camera anchor on the ground
// ahead of a moby, stopping a moby's two kept sounds and starting a thrown
// piece's tumble. Plain single precision; the sines and cosines are the
// host maths' own.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

// The moby's z becomes its base height plus amplitude x sin(phase), the phase
// advanced by `step` first; the offset word keeps the height last added.
// Returns the base height.
float moby_bob_z(ServicesContext& ctx, uint64_t row, float amplitude, float step, uint64_t phase_offset,
                 uint64_t height_offset);
// Leans the moby by amplitude x sin(phase) toward the direction angle, then
// advances the phase and the direction.
void moby_wobble_tilt(ServicesContext& ctx, uint64_t row, float amplitude, float phase_step, float direction_step,
                      uint64_t phase_offset, uint64_t direction_offset);
// A tenth of the way toward the target tilts at private 76 (x) and 80 (y).
void moby_smooth_tilt(MobyRecord& moby);
// Unless it is set already: the game state's camera anchor on the ground
// `distance` ahead of the moby along its facing, raised by `height` for the
// search, facing back at the moby.
void camera_anchor_on_ground(ServicesContext& ctx, uint64_t row, float distance, float height);
// Stops the voices kept in private 264 and 268 (those still the moby's) and
// forgets both.
void moby_stop_two_sounds(ServicesContext& ctx, uint64_t row);
// A thrown piece: state 1, a 64-byte block with its life (scaled), the two
// vectors and three random spin rates of up to 4 degrees a tick.
void tumble_init(ServicesContext& ctx, uint64_t row, const Ps2Vec& a, const Ps2Vec& b, int32_t frames);

}  // namespace qz::game
