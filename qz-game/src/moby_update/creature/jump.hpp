// Creatures that leap, hop or get thrown: one step a tick while airborne or
// settling after a landing (gravity, the planned horizontal speed, the ledge
// guard, the jump phase, animation timed so that chosen frames fall on the
// apex and the landing, turning, hits on small objects in the way, the
// floor landing and the wall rebound), the plan of a jump, and the jump's
// spark burst. Plain single precision except where a console routine is named.
//
// The jump record at a base offset B of the private variables:
//   +0 velocity (4 x f32, the fourth word moves with the position)
//   +16 gravity  +20 largest horizontal speed change  +24 planned speed
//   +28 launch speed  +32 i32 body radius (1/1024 units)  +36 u32 flags
//   (0x04 no turning, 0x10 ledge guard also in the air, 0x20 report moby
//   contact after landing)  +40 body height  +46 u8 sparks this tick
//   +47 u8 spark count  +48 wall bounce  +62 u16 phase (0 rising, 1 falling,
//   2 landed)  +64 heading to turn to  +68 turn speed  +72 turn limit
//   +76 air speed  +80 apex frame  +84 landing frame (-1: no timing)
//   +92 f32 surface-entry counter
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

namespace jump_bits {
inline constexpr uint32_t kLanded = 0x01;
inline constexpr uint32_t kTouched = 0x02;
inline constexpr uint32_t kAnimEnded = 0x40;
inline constexpr uint32_t kOutsideOrContact = 0x100;
}  // namespace jump_bits

namespace jump_phase {
inline constexpr uint16_t kRising = 0, kFalling = 1, kLanded = 2;
}

uint32_t creature_jump_step(ServicesContext& ctx, uint64_t row, uint64_t base);

// Launch speed sqrt(|2 h g|), flight time 2 v / g, planned speed 2 b / T and
// horizontal acceleration 2 b / T^2 from the distance b and the height h.
void pvar_jump_velocity(ServicesContext& ctx, uint64_t row, float distance, float height, uint64_t base);

// Up to 20 sparks from the debris points of class 523, each with four draws.
void creature_jump_sparks(ServicesContext& ctx, uint64_t row, const Ps2Vec& velocity, int32_t count);

}  // namespace qz::game
