// The level-16 trooper's grenade ("U545 281 grenade", class 281): thrown by
// a kind-0 trooper, it flies under gravity, bounces off the level and off
// mobys keeping a quarter of its speed, comes to rest on ground that faces
// up, blinks ever faster as its fuse runs out and explodes.
//
// Block (44 bytes; a shorter one does nothing): 0 the colour flash (its red
// at 7, its phase lengths at 12 and 14); 16 velocity per frame; 32 thrower +
// 1 (0 none); 36 gravity per frame; 40 fuse in frames. States: 1 flying, 2
// resting, 3 exploding.
//
// Plain single precision with the host maths; the frame counts through the
// frame-time factor.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace vazida_grenade_pvar {
inline constexpr uint64_t kFlash = 0;
inline constexpr uint64_t kFlashRed = 7;
inline constexpr uint64_t kVelocity = 16;
inline constexpr uint64_t kThrower = 32;
inline constexpr uint64_t kGravity = 36;
inline constexpr uint64_t kFuse = 40;
inline constexpr uint64_t kBlock = 44;
}  // namespace vazida_grenade_pvar

namespace vazida_grenade_state {
inline constexpr uint8_t kFlying = 1;
inline constexpr uint8_t kResting = 2;
inline constexpr uint8_t kExploding = 3;
}  // namespace vazida_grenade_state

// "U545 281 grenade".
void vazida_grenade_update(ServicesContext& ctx, uint64_t slot);
// A blink when the fuse is below `threshold` frames and a whole multiple of
// `period` frames (at least 1 tick).
void vazida_grenade_blink(ServicesContext& ctx, uint64_t slot, int32_t threshold, int32_t period);

}  // namespace qz::game
