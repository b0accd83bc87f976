#include "qz-game/src/cameras/class_cam/aiming.hpp"

#include <limits>

#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::game {

namespace {

struct AimV {
    float x = 0, y = 0, z = 0;
};

AimV aim_in(const Ps2Vec& v) { return {v.x.to_host(), v.y.to_host(), v.z.to_host()}; }
Ps2Vec aim_out(const AimV& v) {
    return {Ps2Float::from_host(v.x), Ps2Float::from_host(v.y), Ps2Float::from_host(v.z), {}};
}
AimV aim_add(const AimV& a, const AimV& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
AimV aim_sub(const AimV& a, const AimV& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
AimV aim_scale(const AimV& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float aim_dot(const AimV& a, const AimV& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
AimV aim_cross(const AimV& a, const AimV& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
AimV aim_unit(const AimV& v) {
    const float sq = aim_dot(v, v);
    if (sq == 0.0f) return {};
    const float len = host::sqrt_f32(sq);
    return {v.x / len, v.y / len, v.z / len};
}
AimV aim_rotate(const AimV& v, const AimV& a, float angle) {
    const float c = host::cos_f32(angle), s = host::sin_f32(angle);
    return aim_add(aim_add(aim_scale(v, c), aim_scale(aim_cross(a, v), s)), aim_scale(a, aim_dot(a, v) * (1.0f - c)));
}

// f32 9.9999997e-06: below it an offset turns nothing.
constexpr float kAimLeast = 1e-5f;
float aim_abs(float x) { return x < 0.0f ? -x : x; }

void aim_write(FollowCamera& camera, const AimV& f, const AimV& s) {
    camera.class_pose.rows = {aim_out(f), aim_out(s), aim_out(aim_cross(f, s))};
}

}  // namespace

Ps2Vec aim_normalise(const Ps2Vec& v) { return aim_out(aim_unit(aim_in(v))); }

Ps2Vec rotate_about_axis(const Ps2Vec& v, const Ps2Vec& a, Ps2Float angle) {
    return aim_out(aim_rotate(aim_in(v), aim_in(a), angle.to_host()));
}

void camera_look_at(FollowCamera& camera, const Ps2Vec& target, const CameraHero& hero) {
    const AimV d = aim_in(hero.gravity);
    const AimV f = aim_unit(aim_sub(aim_in(target), aim_in(camera.class_pose.position)));
    aim_write(camera, f, aim_unit(aim_cross(f, d)));
}

void camera_look_at_raised(FollowCamera& camera, const Ps2Vec& target, Ps2Float pitch, Ps2Float yaw,
                           const CameraHero& hero) {
    const AimV raise = aim_scale(aim_in(hero.gravity), -1.5f);
    AimV f = aim_unit(aim_sub(aim_add(aim_in(target), raise), aim_in(camera.class_pose.position)));
    const float p = pitch.to_host(), y = yaw.to_host();
    if (p != 0.0f) {
        if (aim_abs(p) >= kAimLeast) f = aim_rotate(f, aim_unit(aim_cross(raise, f)), p);
        f = aim_unit(f);
    }
    if (y != 0.0f) {
        if (aim_abs(y) >= kAimLeast) f = aim_rotate(f, aim_unit(raise), y);
        f = aim_unit(f);
    }
    aim_write(camera, f, aim_unit(aim_cross(raise, f)));
}

void hero_camera_anchor(HeroAnchor& anchor, const CameraContext& context, uint32_t level) {
    const CameraHero hero = camera_hero_of(camera_context_hero(context));
    const AimV up_axis = aim_in(hero.rows[2]);
    AimV p = aim_add(aim_in(hero.position), aim_scale(up_axis, 0.7f));
    anchor.anchor_raw = aim_out(p);
    float floor = -std::numeric_limits<float>::max();
    if (level == 16) {
        floor = 77.5f;
    } else if (level == 5) {
        const float dx = p.x - 286.16f, dy = p.y - 447.82f;
        floor = host::sqrt_f32(dx * dx + dy * dy) < 48.0f ? 62.4f : 67.2f;
    }
    if (floor > p.z) p.z = floor;
    anchor.anchor = aim_out(p);
    const AimV d = aim_in(hero.gravity);
    anchor.anchor_up = aim_dot(d, d) == 0.0f ? Ps2Vec{} : aim_out(aim_scale(aim_unit(d), -1.0f));
}

}  // namespace qz::game
