// The flying infobot's flight: turning toward a heading with a limited
// rate, levelling out, moving toward a point with a bank, and speeding up
// or braking toward the end of a path. Plain single-precision arithmetic
// with the host-maths sine, cosine and atan2; the rates and the speed live
// in the moby's private block.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

namespace infobot_flyer_pvar {
inline constexpr uint64_t kSpeed = 96, kPitchRate = 100, kRollRate = 104, kTurnRate = 108, kBlock = 208;
}  // namespace infobot_flyer_pvar

// Flight constants.
inline constexpr float kFlyerTurnGain = 0.01f, kFlyerTurnDamping = 0.3f, kFlyerTurnLimit = 0.1f;
inline constexpr float kFlyerCircleGain = 0.41887906f, kFlyerCircleDamping = 0.41887906f,
                       kFlyerCircleLimit = 0.20943953f;
inline constexpr float kFlyerSpeedStep = 0.004444445f, kFlyerTopSpeed = 0.26666668f, kFlyerBraking = 0.00888889f;

// Into −π..π: at or above π (or not a number) loses 2π, below −π gains 2π.
float infobot_wrap(float a);

// The heading turned toward `target`: the rate follows the wrapped error
// (gain g, damping c), limited to ±limit and to the error itself.
void flyer_turn(MobyArray& table, uint64_t slot, float target, float gain, float damping, float limit);
// Roll and pitch brought back toward 0 at their own rates.
void flyer_level_out(MobyArray& table, uint64_t slot);
// One move toward `target` at the current speed, banking into the turn.
void flyer_move(MobyArray& table, uint64_t slot, const Ps2Vec& target);
// Brakes when the end is within the braking distance (not below `floor`),
// else speeds up to the top speed.
void flyer_speed(MobyArray& table, uint64_t slot, const Ps2Vec& end, float floor);

}  // namespace qz::game
