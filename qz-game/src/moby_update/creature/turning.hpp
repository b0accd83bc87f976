// Turning and seeking: the approach routines almost every creature, vehicle
// and prop turns and slides with, once per tick. A current value, a target
// and a stored speed; the speed advances by a fixed rule and the value moves
// by the new speed.
//
// The damped angular approach and the accelerate-and-brake seeks compute in
// plain IEEE single precision in the order written; min, max and the
// limited clamp are the comparisons written out (a NaN passes through them
// as they say). The console-exact damped approach uses the console floats.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

// pi as the f32 3.1415927 (0x40490FDB).
float creature_pi();

// One correction into [-pi, pi): x >= pi or NaN: (x + -pi) + -pi; x < -pi:
// (x + pi) + pi; otherwise x.
float wrap_angle(float x);

// -L when x < -L, L when x > L, else x.
float limited_clamp(float x, float limit);

// The damped approach of an angle: the new angle; the speed is updated.
float angular_approach(float current, float target, float gain, float damping, float limit, float& speed);
// The same on the moby's heading with the speed at a private offset.
float moby_turn_damped(ServicesContext& ctx, uint64_t moby, float target, float gain, float damping, float limit,
                       uint64_t speed_offset);

// Accelerate toward the target angle up to the top speed, brake to stop on
// it, snap onto it when the next step reaches it. The new speed, or the
// remaining error when it snapped.
float angle_seek_accel(float target, float acceleration, float braking, float top_speed, float& angle, float& speed);
float moby_seek_angle(ServicesContext& ctx, uint64_t moby, float target, float acceleration, float braking,
                      float top_speed, uint64_t speed_offset);
// The same rule on an unbounded value: no wrapping.
float seek_with_braking(float target, float acceleration, float braking, float top_speed, float& value, float& speed);
// seek_with_braking on two private words with the fixed rates.
float pvar_seek_value(ServicesContext& ctx, uint64_t moby, float target, uint64_t value_offset, uint64_t speed_offset);

// The damped approach in console floats: the remaining difference, or 0
// after a snap onto the target (below 1 % of the limit).
Ps2Float smooth_approach_ps2(Ps2Float target, Ps2Float gain, Ps2Float damping, Ps2Float limit, Ps2Float& value,
                             Ps2Float& speed);
// The console-exact forms on two private words: stored words and arguments
// flushed first, exponent-255 results written as the largest finite float.
Ps2Float pvar_smooth_approach(ServicesContext& ctx, uint64_t moby, Ps2Float target, Ps2Float gain, Ps2Float damping,
                              Ps2Float limit, uint64_t value_offset, uint64_t speed_offset);
Ps2Float pvar_turn_toward(ServicesContext& ctx, uint64_t moby, Ps2Float target, Ps2Float gain, Ps2Float damping,
                          Ps2Float limit, uint64_t angle_offset, uint64_t speed_offset);

}  // namespace qz::game
