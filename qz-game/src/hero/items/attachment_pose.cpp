/*
 * Turns a spring's three angles into one quaternion and packs it with the spring's scale and
 * offset into a manipulator for the given joint. The angles are converted to host floats for the
 * trigonometry and the products, and the result is converted back.
 */
#include "qz-game/src/hero/items/attachment_pose.hpp"

#include <cmath>
#include <utility>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/physics/native.hpp"

namespace qz::game {

namespace {

// The quaternion (w, axis part) of the rotation for one angle.
std::pair<float, float> half_angle(float a) {
    const float c = host::cos_f32(a);
    const float s = host::sin_f32(a);
    // For a cosine of 0 or more the root is twice the half angle's cosine: 60 degrees gives root
    // 1.732, w 0.866 and axis -0.5. Taking the absolute value keeps the root at 1.414 or more, so
    // the division stays stable near 180 degrees; the swap below then puts the two parts back in
    // place.
    const float root = host::sqrt_f32(std::abs(2.0f * c) + 2.0f);
    float w = root / 2.0f;
    float axis = -s / root;
    if (c < 0.0f) std::swap(w, axis);
    return {w, axis};
}

struct AttachQuat {
    float x = 0, y = 0, z = 0, w = 1;
};
AttachQuat hamilton(const AttachQuat& a, const AttachQuat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

}  // namespace

JointManipulator hero_attachment_pose(const JointSpring& spring, uint8_t joint) {
    const auto [wx, ax] = half_angle(native::in(spring.angle[0]));
    const auto [wy, ay] = half_angle(native::in(spring.angle[1]));
    const auto [wz, az] = half_angle(native::in(spring.angle[2]));
    const AttachQuat q =
        hamilton(hamilton(AttachQuat{ax, 0, 0, wx}, AttachQuat{0, ay, 0, wy}), AttachQuat{0, 0, az, wz});
    JointManipulator m;
    m.rotation = {native::out(q.x), native::out(q.y), native::out(q.z), native::out(q.w)};
    m.mode = 0;  // the blend weight
    m.reserved = 0;
    m.scale = {spring.scale, spring.scale, spring.scale};
    m.offset = spring.offset;
    m.joint = joint;
    m.extra = 0;  // a spring
    return m;
}

}  // namespace qz::game
