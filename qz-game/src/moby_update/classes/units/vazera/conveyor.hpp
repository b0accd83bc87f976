// The conveyor of level 2 (classes 652 and 653, "U95"): a belt that does not
// move itself but carries what stands on it. Its private velocity is handed
// on every tick as the displacement of its movement record; its animation
// speed follows the belt (1.0 at full speed, signed by the direction).
//
// A back-and-forth belt speeds up by 1/1440 a tick to 1/24 a tick, runs for
// 180 scaled ticks, slows by the same step to a stop and only then starts its
// timer again in the other direction. One whose constant word is set runs
// forward along its heading at 1/24 a tick from its first tick and never
// turns. Plain single precision; no draws.
//
// Private block (nothing under 168 bytes): 64 the velocity (vec4), 96 the
// movement record, 156 a flag word (bit 4 set at the start), 160 the timer
// (i32), 164 the constant-speed word (i32, non-zero: constant).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace vazera_conveyor_pvar {
inline constexpr uint64_t kVelocity = 64;
inline constexpr uint64_t kRide = 96;
inline constexpr uint64_t kFlags = 156;
inline constexpr uint64_t kTimer = 160;
inline constexpr uint64_t kConstant = 164;
inline constexpr uint64_t kBlock = 168;
}  // namespace vazera_conveyor_pvar

inline constexpr float kConveyorTopSpeed = 0.041666668f;  // 1/24 a tick
inline constexpr float kConveyorRamp = 0.0006944445f;     // 1/1440 a tick, per tick

// "U95".
void vazera_conveyor_update(ServicesContext& ctx, uint64_t row);
// One tick of a back-and-forth run in `direction` (-1 or +1); when the belt
// has stopped, its timer restarts and its state becomes `next_state`.
void vazera_conveyor_run(ServicesContext& ctx, uint64_t row, float direction, uint8_t next_state);

}  // namespace qz::game
