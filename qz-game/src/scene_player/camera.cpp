/*
 * Turns one camera key into a position and three axes by rotating the unit rows with matrices
 * built from a polynomial sine and cosine. scene_camera_eval drives it: each angle goes through
 * vu_sincos into one axis matrix, the rows pass through all three, and basis_row_pick takes the
 * axes out of them. Results are rounded step by step, so the order of operations is part of the
 * outcome.
 */
#include "qz-game/src/scene_player/camera.hpp"

namespace qz::game {
namespace {

// pi/2 as the vector unit's sine routine holds it (one step above ps2::kHalfPi).
constexpr Ps2Float kVuHalfPi = Ps2Float::from_bits(0x3fc90fdbu);
// The series coefficients of x^3, x^5, x^7 and x^9.
constexpr Ps2Float kVuS2 = Ps2Float::from_bits(0xbe2aaaa4u);
constexpr Ps2Float kVuS3 = Ps2Float::from_bits(0x3c08873eu);
constexpr Ps2Float kVuS4 = Ps2Float::from_bits(0xb94fb21fu);
constexpr Ps2Float kVuS5 = Ps2Float::from_bits(0x362e9c14u);
constexpr uint32_t kLargestFinite = 0x7f7fffffu;

// A rotation matrix for row vectors, from the already rounded sine and cosine.
using SceneAxisRotation = Ps2Mat4;

// With row vectors, a positive angle turns y towards z for axis 0, z towards x for axis 1 and x
// towards y for any other value.
SceneAxisRotation scene_axis_rotation(int axis, Ps2Float angle) {
    const VuSinCos sc = vu_sincos(angle);
    const Ps2Float s = ps2_add(ps2::kZero, sc.sin);
    const Ps2Float ns = ps2_sub(ps2::kZero, sc.sin);
    const Ps2Float c = ps2_add(ps2::kZero, sc.cos);
    const Ps2Float o = ps2::kOne, z = ps2::kZero;
    switch (axis) {
        case 0: return {{{o, z, z, z}, {z, c, s, z}, {z, ns, c, z}, {z, z, z, o}}};
        case 1: return {{{c, z, ns, z}, {z, o, z, z}, {s, z, c, z}, {z, z, z, o}}};
        default: return {{{c, s, z, z}, {ns, c, z, z}, {z, z, o, z}, {z, z, z, o}}};
    }
}

}  // namespace

void digest_fields(Digest& d, const SceneCamera& c) { d.add(c.position, c.forward, c.side, c.up, c.fov_tangent, c.cut); }

// The sine simply takes the sign of a, so the result fits angles from -pi to pi. When a is exactly
// -kVuHalfPi, x is 0, the cosine 0 and the sine -1.
VuSinCos vu_sincos(Ps2Float a) {
    const bool negative = a.exponent() != 0 && a.negative();
    const Ps2Float x = negative ? ps2_add(kVuHalfPi, a) : ps2_sub(kVuHalfPi, a);
    const Ps2Float h = ps2_mul(x, x);
    const Ps2Float t3 = ps2_mul(ps2_mul(x, kVuS2), h);
    const Ps2Float t5 = ps2_mul(ps2_mul(ps2_mul(x, kVuS3), h), h);
    const Ps2Float t7 = ps2_mul(ps2_mul(ps2_mul(ps2_mul(x, kVuS4), h), h), h);
    const Ps2Float t9 = ps2_mul(ps2_mul(ps2_mul(ps2_mul(ps2_mul(x, kVuS5), h), h), h), h);
    Ps2Float c = ps2_add(ps2::kZero, x);
    c = ps2_add(c, t3);
    c = ps2_add(c, t5);
    c = ps2_add(c, t7);
    c = ps2_add(c, t9);
    const Ps2Float cos = ps2_add(ps2::kZero, c);
    const Ps2Float s = ps2_add(ps2::kZero, ps2_sqrt(ps2_sub(ps2::kOne, ps2_mul(cos, cos))));
    return {negative ? ps2_sub(ps2::kZero, s) : ps2_add(ps2::kZero, s), cos};
}

CameraAxis basis_row_pick(const Ps2Vec& v, bool negate) {
    CameraAxis out{};
    for (int i = 0; i < 3; ++i) {
        const Ps2Float lane = v[i];
        const uint32_t sign = (lane.bits & ps2::kSign) ^ (negate ? ps2::kSign : 0u);
        // Exponent 255 would read as infinity or NaN in IEEE, so the lane is capped: 0x7fc00000
        // comes out as 0x7f7fffff, or as 0xff7fffff when negated.
        const uint32_t magnitude = lane.exponent() == 255 ? kLargestFinite : (lane.bits & ps2::kMagnitude);
        at(out, static_cast<size_t>(i)) = Ps2Float::from_bits(sign | magnitude);
    }
    return out;
}

SceneCamera scene_camera_eval(const SceneCameraKey& key) {
    const std::array<Ps2Float, 3> angles = {formats::ps2_flush_zero(key.rot_x), formats::ps2_flush_zero(key.rot_y),
                                            formats::ps2_flush_zero(key.rot_z)};
    std::array<SceneAxisRotation, 3> rotations{};
    for (int axis = 0; axis < 3; ++axis)
        at(rotations, static_cast<size_t>(axis)) = scene_axis_rotation(axis, at(angles, static_cast<size_t>(axis)));

    const Ps2Float o = ps2::kOne, z = ps2::kZero;
    std::array<Ps2Vec, 4> rows = {{{o, z, z, z}, {z, o, z, z}, {z, z, o, z}, {z, z, z, o}}};
    // Rotations do not commute, so swapping the order of the matrices would give a different
    // camera.
    for (Ps2Vec& row : rows)
        for (const SceneAxisRotation& m : rotations) row = mat4_mul_vec4(m, row);

    SceneCamera cam;
    cam.position = {key.x, key.y, key.z};
    // With all three angles zero, forward comes out near (0, 0, -1) and side near (-1, 0, 0).
    cam.forward = basis_row_pick(rows[2], true);
    cam.side = basis_row_pick(rows[0], true);
    cam.up = basis_row_pick(rows[1], false);
    cam.fov_tangent = Ps2Float::from_bits(key.value);
    cam.cut = key.cut != 0 ? 1 : 0;
    return cam;
}

}  // namespace qz::game
