// The motion helpers the state handlers share: stick to heading and speed
// relative to the camera, turning toward it, stepping the ground speed,
// velocity from heading and slope, and a few vector and matrix routines.
// Console arithmetic except where a helper says native.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

// Wrapped once: above 3.1415925 pi is subtracted twice; a negative value whose
// magnitude bits, two lowest cleared, exceed pi's has pi added twice.
Ps2Float hero_wrap_angle(Ps2Float a);

void hero_stick_heading(HeroRecord& hero, const HeroTickContext& ctx, Ps2Float max_speed);
void hero_turn_to_input(HeroRecord& hero, Ps2Float rate, Ps2Float damping, Ps2Float max_step);
Ps2Float hero_speed_step(HeroRecord& hero, Ps2Float up, Ps2Float down);
void hero_velocity_from_heading(HeroRecord& hero, Ps2Float heading);
Ps2Mat3 euler_to_mat3(const Ps2Vec& angles);
Ps2Vec hero_move_vector(const HeroRecord& hero, const Ps2Vec& v, Ps2Float amount);
Ps2Vec matrix_to_euler(const Ps2Mat4& m);
Ps2Vec vec2_set_length(const Ps2Vec& v, Ps2Float length);
bool vec2_clamp_length(Ps2Vec& v, Ps2Float max);
Ps2Mat4 mat4_transform_rows(const Ps2Mat4& a, const Ps2Mat4& m);

// v times the 4 x 4 matrix (four products summed in order).
Ps2Vec mat4_apply_iter(const Ps2Vec& v, const Ps2Mat4& m);
// The rotation of the Euler angles as a 4 x 4 with the fourth row (0, 0, 0, 1).
Ps2Mat4 euler_to_mat4(Ps2Float x, Ps2Float y, Ps2Float z);
// The three rows with exponent-255 entries replaced by the largest float of their sign.
Ps2Mat34 sanitize_mat3x4_ps2(const Ps2Mat34& m);

}  // namespace qz::game
