// The mine (class 74) that the hero's mine glove holds, throws and lays: it
// flies, settles, arms after a delay, bobs and wobbles in place, chases a
// target within its trigger radius and explodes on contact, when the hero
// is on it, when its chase runs out or when its support goes; the oldest of
// more than eight expires. Plain single precision with the host maths;
// tick counts through the frame-time scaling; draws from the console
// generator.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/glove_objects.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kMineClassId = 74;

// Byte offsets of the mine's private block (128 bytes, grown every tick).
namespace mine_field {
inline constexpr uint64_t kVelocity = 0;      // f32 x4 units a tick
inline constexpr uint64_t kAimPoint = 16;     // f32 x3
inline constexpr uint64_t kAimNormal = 32;    // f32 x3
inline constexpr uint64_t kArmDelay = 52;     // i16
inline constexpr uint64_t kAimStopped = 54;   // i16
inline constexpr uint64_t kChaseSpeed = 64;   // f32
inline constexpr uint64_t kBobTimer = 72;     // i32
inline constexpr uint64_t kSupport = 76;      // i32 row + 1
inline constexpr uint64_t kLanded = 80;       // i16
inline constexpr uint64_t kBobPhase = 82;     // i16: 1 rising, 2 sinking
inline constexpr uint64_t kTarget = 84;       // i32 row + 1
inline constexpr uint64_t kChaseLeft = 88;    // i32 ticks
inline constexpr uint64_t kLayingOrder = 92;  // i32; -1 tells the mine to expire
inline constexpr uint64_t kWobbleA = 96;      // f32
inline constexpr uint64_t kWobbleB = 100;     // f32
inline constexpr uint64_t kChaseSound = 104;  // i32 voice, -1 none
inline constexpr uint64_t kBobAmplitude = 108;
inline constexpr uint64_t kBobAngle = 112;
inline constexpr uint64_t kBobStart = 116;    // i32 frame
inline constexpr uint64_t kWideRadius = 120;  // i32: trigger radius x 3
inline constexpr uint64_t kSize = 128;
}  // namespace mine_field

// State bits of a thrown mine (0 while held).
namespace mine_state {
inline constexpr uint8_t kThrown = 1;
inline constexpr uint8_t kArmed = 2;
inline constexpr uint8_t kSettled = 4;
inline constexpr uint8_t kChasing = 0x10;
}  // namespace mine_state

// The blast of a mine that goes off in flight more than 2.0 above the floor
// (no blast radius of its own: the mine's area hit comes first).
inline constexpr ExplosionRecord kMineAirBlast{0.0f, 0.0f, 2.0f, 1.0f, 4.0f, 1.0f, 7.0f, 3, 3, 5, 0, 1, 2};
// What is left where a mine expires.
inline constexpr ExplosionFxRecord kMineExpiryFx = explosion_records::kFxStandard;

// Kind 70.
void mine_update(ServicesContext& ctx, uint64_t row);

// One particle of the burst of a mine that goes off in flight near the
// floor, for the mine at `row`, scaled by f, its colours rearranged by the
// upgrade byte. Its draws, in order: the style (one step), the horizontal
// velocity (two), the lift, the radius, the angle (one step); then by style
// the size and lifetime (0), the size (1), the colour choice (one step) and
// lifetime (2), or the two colour blends, the speed, a second angle, the size
// and the lifetime (3). The request's kind word is the style.
Type16Request mine_burst_request(ServicesContext& ctx, uint64_t row, float f, uint8_t upgrade);

// Lets the mine at `row` go from `point`: a small random push (three
// rand_float(-1, 1) for its direction, one for its length), the carried
// velocity, state 1, its scale / 0.65, arming delay 120; with more than
// seven other live mines, the one laid first is told to expire.
void mine_throw(MobyArray& mobys, uint64_t row, uint32_t& seed, const std::array<float, 3>& point,
                const std::optional<std::array<float, 3>>& carried);

// Turns the moby's x and y rotation toward the direction by at most
// 0.05235988 each; a NaN difference stops the program.
void turn_toward_clamped(MobyArray& mobys, uint64_t row, const std::array<float, 3>& direction);

}  // namespace qz::game
