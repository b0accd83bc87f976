#include "qz-game/src/hero/fx/joint_points.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/physics/native.hpp"

namespace qz::game {

namespace {

using M3 = std::array<std::array<float, 3>, 3>;

// Rows are the local axes in world coordinates.
M3 euler_rows(float x, float y, float z) {
    const float sx = host::sin_f32(x), cx = host::cos_f32(x);
    const float sy = host::sin_f32(y), cy = host::cos_f32(y);
    const float sz = host::sin_f32(z), cz = host::cos_f32(z);
    return {{{cy * cz, cy * sz, -sy},
             {sx * sy * cz - cx * sz, cx * cz + sx * sy * sz, sx * cy},
             {sx * sz + cx * sy * cz, cx * sy * sz - sx * cz, cx * cy}}};
}

M3 mul(const M3& a, const M3& b) {
    M3 r{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

std::array<float, 3> row_times(const std::array<float, 3>& p, const M3& m) {
    std::array<float, 3> r{};
    for (size_t j = 0; j < 3; ++j) r[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j];
    return r;
}

}  // namespace

void hero_pivot_rotate(HeroRecord& hero, const std::array<Ps2Float, 3>& angles, const std::array<Ps2Float, 3>& pivot) {
    const M3 r = euler_rows(native::in(hero.rotation.x), native::in(hero.rotation.y), native::in(hero.rotation.z));
    const M3 d = euler_rows(native::in(angles[0]), native::in(angles[1]), native::in(angles[2]));
    const M3 m = mul(d, r);
    const std::array<float, 3> p{native::in(pivot[0]), native::in(pivot[1]), native::in(pivot[2])};
    const std::array<float, 3> before = row_times(p, r);
    const std::array<float, 3> after = row_times(p, m);
    hero.position.x = native::out(native::in(hero.position.x) + before[0] - after[0]);
    hero.position.y = native::out(native::in(hero.position.y) + before[1] - after[1]);
    hero.position.z = native::out(native::in(hero.position.z) + before[2] - after[2]);
    const float yaw = host::atan2_f32(m[0][1], m[0][0]);
    const float pitch = host::atan2_f32(-m[0][2], host::sqrt_f32(m[0][0] * m[0][0] + m[0][1] * m[0][1]));
    const float roll = host::atan2_f32(m[1][2], m[2][2]);
    hero.rotation.x = native::out(roll);
    hero.rotation.y = native::out(pitch);
    hero.rotation.z = native::out(yaw);
}

}  // namespace qz::game
