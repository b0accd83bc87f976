/*
 * Does the camera's arithmetic in two number systems: the springs, the wrap, the cross product and
 * the arc sine stay in console floats, while the turn fraction is worked out in host floats and
 * converted at the end. camera_load and camera_store are the rules for values coming in and going
 * out, and the springs and the turn fraction do not apply them to their own arguments. Nothing is
 * kept between calls: a spring's velocity belongs to the caller, who must pass the same variable
 * at each step for the motion to carry on.
 */
#include "qz-game/src/cameras/camera_math.hpp"

#include <bit>

#include "qz-game/src/core/host_math.hpp"

namespace qz::game {

namespace {

constexpr Ps2Float kCamMathMaxMagnitude = Ps2Float::from_bits(0x7F7FFFFFu);

float cam_math_host(Ps2Float x) { return formats::ps2_to_ieee(x).to_host(); }

}  // namespace

Ps2Float camera_load(Ps2Float x) {
    if (x.exponent() != 255) return x;
    // Exponent 255 is an ordinary large number on the console but infinity or NaN to the host, so
    // it is cut to the largest value both can hold.
    return Ps2Float::from_bits((x.bits & ps2::kSign) | kCamMathMaxMagnitude.bits);
}

Ps2Vec camera_load(const Ps2Vec& v) { return {camera_load(v.x), camera_load(v.y), camera_load(v.z), camera_load(v.w)}; }

Ps2Float camera_store(Ps2Float x) { return formats::ps2_flush_zero(x); }

Ps2Vec camera_store(const Ps2Vec& v) {
    return {camera_store(v.x), camera_store(v.y), camera_store(v.z), camera_store(v.w)};
}

Ps2Float camera_spring_step(Ps2Float value, Ps2Float target, Ps2Float stiffness, Ps2Float damping,
                            Ps2Float max_speed, Ps2Float& velocity) {
    const Ps2Float d = target - value;
    Ps2Float v = velocity + (stiffness * d - damping * velocity);
    if (!max_speed.is_zero() && formats::ps2_abs(v) > formats::ps2_abs(max_speed))
        v = Ps2Float::from_bits((max_speed.bits & ps2::kMagnitude) | (v.bits & ps2::kSign));
    // This clamp comes last so that a step toward the target cannot overshoot it, and v becomes
    // zero once the target is reached. With value 0, target 10, stiffness and damping 0.5,
    // velocity 4 and max_speed 3, v is 4 + (5 - 2) = 7, cut to 3; both the result and the stored
    // velocity are 3.
    if (formats::ps2_abs(v) > formats::ps2_abs(d))
        v = Ps2Float::from_bits((d.bits & ps2::kMagnitude) | (v.bits & ps2::kSign));
    velocity = v;
    return value + v;
}

Ps2Float camera_angle_wrap(Ps2Float x) {
    // 0x40490FDB is pi, so pi itself turns into -pi, while -pi stays because its masked magnitude
    // is 0x40490FD8. Only one turn is taken off: 10 becomes about 3.72, still above pi.
    if (std::bit_cast<int32_t>(x.bits) > 0x40490FDA) return x - ps2::kPi - ps2::kPi;
    if (x.negative() && ((x.bits & ps2::kMagnitude) & ~3u) > 0x40490FDBu) return x + ps2::kPi + ps2::kPi;
    return x;
}

Ps2Float camera_angle_spring_step(Ps2Float angle, Ps2Float target, Ps2Float stiffness, Ps2Float damping,
                                  Ps2Float max_speed, Ps2Float& velocity) {
    // Wrapping the difference sends the spring the short way round: from 3 to -3 it is -6, which
    // wraps to about 0.28, so the angle rises through pi.
    const Ps2Float d = camera_angle_wrap(target - angle);
    Ps2Float v = velocity + (stiffness * d - damping * velocity);
    if (!max_speed.is_zero() && formats::ps2_abs(v) > formats::ps2_abs(max_speed))
        v = Ps2Float::from_bits((max_speed.bits & ps2::kMagnitude) | (v.bits & ps2::kSign));
    if (formats::ps2_abs(v) > formats::ps2_abs(d))
        v = Ps2Float::from_bits((d.bits & ps2::kMagnitude) | (v.bits & ps2::kSign));
    velocity = v;
    return camera_angle_wrap(angle + v);
}

Ps2Vec camera_cross(const Ps2Vec& a, const Ps2Vec& b) {
    Ps2Vec c = formats::ps2_cross(b, a);
    c.w = ps2::kZero;
    return c;
}

TurnFraction signed_turn_fraction(const Ps2Vec& direction, const Ps2Vec& reference, const Ps2Vec& axis,
                                  Ps2Float limit) {
    using V3 = std::array<float, 3>;
    const V3 d0{cam_math_host(direction.x), cam_math_host(direction.y), cam_math_host(direction.z)};
    const V3 r0{cam_math_host(reference.x), cam_math_host(reference.y), cam_math_host(reference.z)};
    const V3 n{cam_math_host(axis.x), cam_math_host(axis.y), cam_math_host(axis.z)};
    auto dot = [](const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    auto project = [&](const V3& v) {
        const float nn = dot(n, n);
        // Dividing by the squared length lets the axis have any length; a zero axis leaves the
        // vectors unprojected.
        const float k = nn != 0.0f ? dot(v, n) / nn : 0.0f;
        return V3{v[0] - k * n[0], v[1] - k * n[1], v[2] - k * n[2]};
    };
    const V3 d = project(d0), r = project(r0);
    const float ld = host::sqrt_f32(dot(d, d)), lr = host::sqrt_f32(dot(r, r));
    if (ld == 0.0f || lr == 0.0f) return {};
    float c = dot(d, r) / (ld * lr);
    // Rounding can push the quotient slightly past 1 in size, outside the arc sine's domain.
    if (c < -1.0f) c = -1.0f;
    if (c > 1.0f) c = 1.0f;
    constexpr float kPi = 3.14159265f, kHalfPi = 1.57079633f, kTwoPi = 6.28318531f;
    // Opposed projections (c = -1) give t = 0 and perpendicular ones (c = 0) give pi/2, the point
    // where the fraction reaches its full size.
    float t = host::asin_f32(c) - kHalfPi + kPi;
    if (t >= kPi) t -= kTwoPi;
    else if (t < -kPi) t += kTwoPi;
    const float lim = cam_math_host(limit);
    if (lim != 0.0f && (t < 0.0f ? -t : t) > lim) return {};
    float v = t / kHalfPi;
    if (v > 1.0f) v = 1.0f;
    // Eases out: half of the quarter turn, v = 0.5, already gives 0.75, and the curve flattens
    // toward 1.
    const float f = 2.0f * v - v * v;
    // (axis x direction) . reference
    const V3 ax{n[1] * d0[2] - n[2] * d0[1], n[2] * d0[0] - n[0] * d0[2], n[0] * d0[1] - n[1] * d0[0]};
    // The unprojected vectors serve here, since the parts along the axis drop out of the triple
    // product. Zero counts as positive.
    const float triple = dot(ax, r0);
    return {true, Ps2Float::from_host(triple >= 0.0f ? f : -f)};
}

Ps2Float ps2_asin(Ps2Float x) {
    const Ps2Float y = formats::ps2_abs(x);
    const Ps2Float s = formats::ps2_sqrt(ps2::kOne - y) + ps2::kZero;
    const Ps2Float y2 = y * y, y3 = y2 * y;
    const Ps2Float poly = Ps2Float::from_host(1.5707288f) + -(y * Ps2Float::from_host(0.2121144f)) +
                          y2 * Ps2Float::from_host(0.0742610f) + -(y3 * Ps2Float::from_host(0.0187293f));
    // The polynomial is fitted for |x|, so the sign is put back afterwards. At |x| = 1 the root is
    // zero and the result is pi/2.
    const Ps2Float r = ps2::kHalfPi - s * poly;
    return x.negative() ? -r : r;
}

Ps2Float look_turn_rate(uint64_t turn_speed) { return kLookTurnRates[turn_speed > 2 ? 2 : turn_speed]; }

}  // namespace qz::game
