/*
 * Turns the stick into a wanted heading, direction and speed, and moves the hero's rotation and
 * velocity toward them. hero_stick_heading leaves its targets in the record, hero_turn_to_input
 * and hero_speed_step take one step toward them, and hero_velocity_from_heading builds the
 * velocity from the ground speed, so a velocity for this tick's input needs that order. The record
 * keeps rotation as Euler angles; a turn therefore goes through matrix rows and returns by
 * matrix_to_euler.
 */
#include "qz-game/src/hero/physics/motion.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero/hoverboard/board_tilt.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

using formats::ps2_sincos;
using formats::ps2_sqrt;
using formats::ps2_to_ieee;

Ps2Float hero_wrap_angle(Ps2Float a) {
    if (a > Ps2Float::from_bits(0x40490FDAu)) return (a - ps2::kPi) - ps2::kPi;
    // 4.0 becomes about -2.283, but 10.0 becomes 3.717, still above pi: one turn is enough only
    // for inputs such as the sum of two angles that each lie within pi of zero.
    if (a.negative() && (a.bits & 0x7FFFFFFCu) > 0x40490FDBu) return (a + ps2::kPi) + ps2::kPi;
    return a;
}

Ps2Vec mat4_apply_iter(const Ps2Vec& v, const Ps2Mat4& m) { return formats::mat4_mul_vec4(m, v); }

Ps2Mat4 euler_to_mat4(Ps2Float x, Ps2Float y, Ps2Float z) {
    const Ps2Mat34 r = formats::euler_to_matrix(x, y, z);
    return {r[0], r[1], r[2], Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne}};
}

Ps2Mat34 sanitize_mat3x4_ps2(const Ps2Mat34& m) {
    Ps2Mat34 out = m;
    for (Ps2Vec& row : out)
        for (int i = 0; i < 4; ++i) row[i] = ps2_to_ieee(row[i]);
    return out;
}

void hero_stick_heading(HeroRecord& hero, const HeroTickContext& ctx, Ps2Float max_speed) {
    Ps2Float sx = hero.stick[0];
    Ps2Float sy = hero.stick[1];
    const Ps2Float length = formats::vec2_length(sx, sy);
    // Only a stick longer than 1 is scaled, so a diagonal is no faster: (1, 1) becomes about
    // (0.707, 0.707) and asks for max_speed, while (0.5, 0) asks for half of it.
    if (length > ps2::kOne) {
        const Ps2Float inv = ps2::kOne / length;
        sx = sx * inv;
        sy = sy * inv;
    }
    if (!sx.is_zero() || !sy.is_zero()) {
        // ps2_atan2 takes the cosine part first, unlike host::atan2_f32. A stick of (0, -1) gives
        // angle 0, so the target heading is the camera yaw itself.
        const Ps2Float h = ps2_atan2(-sy, -sx);
        hero.target_heading = hero_wrap_angle(h + ctx.camera_yaw());
        const Ps2Float k = ctx.mirror != 0 ? sx : -sx;
        hero.input_direction = mat4_apply_ps2(ctx.camera_rows, Ps2Vec{-sy, k, ps2::kZero, ps2::kZero});
        hero.target_speed = max_speed * formats::vec2_length(sx, sy);
    } else {
        // With the stick at rest the target heading is the present yaw, so no turn is asked for,
        // and the direction is still a usable axis instead of a zero vector.
        hero.target_speed = ps2::kZero;
        hero.target_heading = hero.rotation.z;
        const std::array<Ps2Vec, 3> base{hero.base_frame[0], hero.base_frame[1], hero.base_frame[2]};
        hero.input_direction = mat4_apply_ps2(base, Ps2Vec{ps2::kOne, ps2::kZero, ps2::kZero, ps2::kZero});
    }
}

Ps2Mat3 euler_to_mat3(const Ps2Vec& a) {
    const Ps2Mat34 m = formats::euler_to_matrix(ps2_to_ieee(a.x), ps2_to_ieee(a.y), ps2_to_ieee(a.z));
    Ps2Mat3 out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[r][c] = ps2_to_ieee(m[r][c]);
    return out;
}

void hero_turn_to_input(HeroRecord& hero, Ps2Float rate, Ps2Float damping, Ps2Float max_step) {
    using native::V3;
    const Ps2Mat3 r = euler_to_mat3(hero.rotation);
    const V3 row0{native::in(r[0][0]), native::in(r[0][1]), native::in(r[0][2])};
    const V3 row1{native::in(r[1][0]), native::in(r[1][1]), native::in(r[1][2])};
    const V3 row2{native::in(r[2][0]), native::in(r[2][1]), native::in(r[2][2])};
    const V3 d = native::in3(hero.input_direction);
    // The signed angle from the hero's forward row to the input, measured in the hero's own plane,
    // so it also holds on walls and slopes. An input along row1 gives atan2(1, 0), about 1.571.
    const Ps2Float t = native::out(host::atan2_f32(native::dot(row1, d), native::dot(row0, d)));
    // The step starts at zero so that the call yields this tick's increment, not an absolute
    // angle. The turning speed lives in yaw_speed between ticks.
    Ps2Float step = ps2::kZero;
    Ps2Float speed = hero.yaw_speed;
    hero.turn_remaining = formats::ps2_turn_toward(t, rate, damping, max_step, step, speed, 0);
    hero.yaw_speed = speed;
    // Without a step the rotation is left untouched, which spares it the rounding of a trip
    // through the matrix.
    if (step.is_zero()) return;
    // Rodrigues: v cos a + (k x v) sin a + k (k . v)(1 - cos a), k the hero's up axis.
    const float a = native::in(step);
    const float c = host::cos_f32(a);
    const float s = host::sin_f32(a);
    auto turn = [&](V3 v) {
        const V3 kv = native::cross(row2, v);
        const float kd = native::dot(row2, v);
        return v * c + kv * s + row2 * (kd * (1.0f - c));
    };
    const V3 n0 = turn(row0), n1 = turn(row1), n2 = turn(row2);
    auto row = [](V3 v) { return Ps2Vec{native::out(v.x), native::out(v.y), native::out(v.z), ps2::kZero}; };
    const Ps2Mat4 m{row(n0), row(n1), row(n2), Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne}};
    hero.rotation = matrix_to_euler(m);
}

Ps2Float hero_speed_step(HeroRecord& hero, Ps2Float up, Ps2Float down) {
    Ps2Float d = hero.target_speed - hero.ground_speed;
    const Ps2Float rate = hero.ground_speed < hero.target_speed ? up : down;
    if (d > rate) d = rate;
    if (d < -rate) d = -rate;
    hero.ground_speed = hero.ground_speed + d;
    return hero.target_speed - hero.ground_speed;
}

void hero_velocity_from_heading(HeroRecord& hero, Ps2Float h) {
    // In the other gravity modes the heading argument is ignored and the speed runs along the
    // first row of the base angles.
    if (hero.gravity_mode != 0) {
        const Ps2Mat3 m = euler_to_mat3(hero.base_angles);
        const float v = native::in(hero.ground_speed);
        hero.velocity.x = native::out(v * native::in(m[0][0]));
        hero.velocity.y = native::out(v * native::in(m[0][1]));
        hero.velocity.z = native::out(v * native::in(m[0][2]));
        return;
    }
    // A heading above pi is the caller's way to ask for the current yaw, so a real heading has to
    // be wrapped before it is passed.
    if (h > ps2::kPi) h = hero.rotation.z;
    const formats::Ps2SinCos p = ps2_sincos(hero.ground_pitch);
    const formats::Ps2SinCos hc = ps2_sincos(h);
    const Ps2Float v = hero.ground_speed;
    hero.velocity.x = p.cos * (v * hc.cos);
    hero.velocity.y = (v * hc.sin) * p.cos;
    hero.velocity.z = v * p.sin;
}

Ps2Vec hero_move_vector(const HeroRecord& hero, const Ps2Vec& v, Ps2Float a) {
    // Here x and y come from hero.velocity and not from v; only z is taken from v, lowered by a.
    if (hero.gravity_mode == 0) return {hero.velocity.x, hero.velocity.y, v.z - a, hero.velocity.w};
    if (hero.gravity_mode != 1) return v;
    using native::V3;
    V3 n = native::in3(hero.ground_normal);
    const float len = host::sqrt_f32(native::dot(n, n));
    // A zero normal stays zero, so the subtraction below then leaves v as it was.
    if (len != 0.0f) n = n * (1.0f / len);
    const float k = native::in(a);
    const V3 p = native::in3(v) - n * k;
    return {native::out(p.x), native::out(p.y), native::out(p.z), v.w};
}

// Peels the angles off in the reverse of the order euler_to_matrix applies them: yaw is read from
// row 0 and undone, then pitch is read and undone, and what remains in row 1 is the roll. Each
// reading relies on the earlier angle being gone.
Ps2Vec matrix_to_euler(const Ps2Mat4& m) {
    const Ps2Float yaw = ps2_atan2(m[0][0], m[0][1]);
    const Ps2Mat4 turn = euler_to_mat4(ps2::kZero, ps2::kZero, -yaw);
    Ps2Mat4 m1;
    for (int i = 0; i < 4; ++i) m1[i] = mat4_apply_iter(m[i], turn);
    // With the yaw undone, row 0 is (cos pitch, 0, -sin pitch), hence the minus.
    const Ps2Float pitch = ps2_atan2(m1[0][0], -m1[0][2]);
    // The pitch is undone with the rotation that skips only an all-zero
    // angle and takes the sine of its own (not the one of the yaw's undo).
    const Ps2Mat4 tilt = euler_to_matrix_ps2(ps2::kZero, -pitch, ps2::kZero);
    Ps2Mat4 m2;
    for (int i = 0; i < 4; ++i) m2[i] = mat4_apply_iter(m1[i], tilt);
    const Ps2Float roll = ps2_atan2(m2[1][1], m2[1][2]);
    return {roll, pitch, yaw, ps2::kZero};
}

Ps2Vec vec2_set_length(const Ps2Vec& v, Ps2Float length) {
    const Ps2Float q = v.x * v.x + v.y * v.y;
    // A zero vector has no direction to stretch, and the division would have a zero divisor.
    // Otherwise (3, 4) with length 10 gives (6, 8).
    if (q.is_zero()) return {ps2::kZero, ps2::kZero, v.z, v.w};
    const Ps2Float f = length / ps2_sqrt(q);
    return {v.x * f, v.y * f, v.z, v.w};
}

bool vec2_clamp_length(Ps2Vec& v, Ps2Float max) {
    const Ps2Float y2 = v.y * v.y;
    const Ps2Float length = ps2::kZero + ps2_sqrt(v.x * v.x + y2);
    // A length equal to max also returns true, so the result means at or over the limit. The first
    // test keeps a zero vector away from the division.
    if ((!length.is_zero() || !y2.is_zero()) && max - length <= ps2::kZero) {
        const Ps2Float k = max / length;
        v.x = v.x * k;
        v.y = v.y * k;
        return true;
    }
    return false;
}

Ps2Mat4 mat4_transform_rows(const Ps2Mat4& a, const Ps2Mat4& m) {
    Ps2Mat4 out;
    for (int i = 0; i < 4; ++i) out[i] = mat4_apply_iter(a[i], m);
    return out;
}

}  // namespace qz::game
