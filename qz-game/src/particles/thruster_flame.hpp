// The thruster pack's flame: each call lays a spark (two while a previous
// point is kept) and a smoke puff behind the pack, and on the ground or in a
// glide fills the gap to the previous point with further puffs. Plain single
// precision with the host sine and cosine.
//
// The pack moby's private variables: +0 a random count below the flame's
// frame count, +12 the flag of a kept point, +16 to +28 that point (the
// last puff's position and 1.0).
//
// The thruster effect object (class 167) runs the same flame at itself every
// tick of its active phase (GameParticleRoutines::infobot_effect).
#pragma once

#include <cstdint>
#include <vector>

namespace qz::game {

struct ServicesContext;

// Hero states that change the flame: the pack glide and the hover.
inline constexpr uint32_t kThrusterGlideState = 8;
inline constexpr uint32_t kThrusterHoverState = 129;

// One frame of the flame of pack moby `moby`; its private-variable block.
std::vector<uint8_t>& thruster_pack_flame_emit(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
