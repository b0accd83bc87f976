// The rerer hatchery (class 1281): holds up to twelve mobys of the level
// back (its children) and, once its target comes within range, opens and
// brings them out one by one every 40 ticks at its own position with a puff
// of particles, then closes. An alert request widens the range for a while.
// The children keep their own units; the hatchery only removes them at start
// and puts each back in its state 0 at release.
//
// Tick counts are frame-scaled; the arithmetic is plain single precision.
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

namespace rerer_hatchery_pvar {
inline constexpr uint64_t kAlertRequest = 56;  // u32, cleared once taken
inline constexpr uint64_t kTargetPosition = 112;  // vec4
inline constexpr uint64_t kTarget = 176;       // i32 moby index + 1, 0 none
inline constexpr uint64_t kTargetCode = 180;   // u32, 2 = no target
inline constexpr uint64_t kChildren = 192;     // i32 moby index, twelve of them
inline constexpr uint64_t kChildCount = 12;
inline constexpr uint64_t kReleased = 240;     // i32 the next child
inline constexpr uint64_t kRange = 244;        // f32
inline constexpr uint64_t kCurrentRange = 248; // f32
inline constexpr uint64_t kReleaseTimer = 252; // u16
inline constexpr uint64_t kAlertTimer = 254;   // u16
inline constexpr uint64_t kBlock = 256;
}  // namespace rerer_hatchery_pvar

inline constexpr uint16_t kRererHatcheryClass = 1281;

void rerer_hatchery_update(ServicesContext& ctx, uint64_t slot);

// One puff particle (type 28) at the point: counted, then spawned when the
// context has a particle system (a refusal counted as failed). Whether it
// spawned and the particle's pool slot.
std::pair<bool, uint32_t> rerer_hatchery_particle(ServicesContext& ctx, Ps2Float speed, const Ps2Vec& point);

}  // namespace qz::game
