#include "qz-game2/src/camera/kep2_camera.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "qz-game/src/core/host_math.hpp"

namespace qz::game2 {

namespace {

[[noreturn]] void kep2_camera_spring_broken() {
    std::fputs("kep2 camera: spring difference is not a number\n", stderr);
    std::abort();
}

float kep2_cam_dot(const Kep2Vec3& a, const Kep2Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Kep2Vec3 kep2_cam_scale(const Kep2Vec3& v, float k) {
    return {v[0] * k, v[1] * k, v[2] * k};
}

Kep2Vec3 kep2_cam_sub(const Kep2Vec3& a, const Kep2Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

float kep2_cam_length(const Kep2Vec3& v) {
    return game::host::sqrt_f32(kep2_cam_dot(v, v));
}

// The zero vector for a zero length.
Kep2Vec3 kep2_cam_normalize(const Kep2Vec3& v) {
    const float sq = kep2_cam_dot(v, v);
    if (sq == 0.0f) {
        return {};
    }
    return kep2_cam_scale(v, 1.0f / game::host::sqrt_f32(sq));
}

// v less its part along the unit vector n.
Kep2Vec3 kep2_cam_horizontal(const Kep2Vec3& v, const Kep2Vec3& n) {
    return kep2_cam_sub(v, kep2_cam_scale(n, kep2_cam_dot(n, v)));
}

Kep2Vec3 kep2_cam_add(const Kep2Vec3& a, const Kep2Vec3& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

constexpr Kep2Vec3 kKep2CamUp{0.0f, 0.0f, 1.0f};

}  // namespace

float kep2_damped_step(float x, float& speed, float target, float gain, float damping) {
    const float d = target - x;
    if (std::isnan(d)) {
        kep2_camera_spring_broken();
    }
    float s = gain * d;
    s = s - damping * speed;
    s = s + speed;
    const float limit = std::fabs(d);
    if (s < -limit) {
        s = -limit;
    } else if (s > limit) {
        s = limit;
    }
    speed = s;
    return x + s;
}

Kep2Vec3 spring_step3(const Kep2Vec3& current, const Kep2Vec3& target, float gain, float damping,
                      Kep2Vec3& speed) {
    Kep2Vec3 out{};
    for (size_t axis = 0; axis < 3; ++axis) {
        out[axis] = kep2_damped_step(current[axis], speed[axis], target[axis], gain, damping);
    }
    return out;
}

void kep2_camera_track_hero(Kep2Camera& camera, const Kep2Hero& hero) {
    Kep2Vec3 target = kKep2CamUp;
    if (kep2_cam_dot(camera.smooth_up, kKep2CamUp) < -0.98f) {
        target = {0.2f, 0.2f, 1.2f};
    }
    camera.smooth_up = kep2_cam_normalize(
        spring_step3(camera.smooth_up, target, 0.015f, 0.2f, camera.smooth_up_speed));
    const Kep2Vec3 m = kep2_cam_horizontal(kep2_cam_sub(hero.position, camera.last_hero_position), kKep2CamUp);
    camera.hero_move = kep2_cam_length(m);
    camera.hero_move_dir = kep2_cam_normalize(m);
    camera.last_hero_position = hero.position;
}

float kep2_camera_head_pitch(const Kep2Camera& camera, const Kep2Hero& hero) {
    const Kep2Vec3 d =
        kep2_cam_sub(kep2_cam_add(hero.position, kep2_cam_scale(camera.smooth_up, 1.5f)), camera.position);
    const Kep2Vec3 in_plane = kep2_cam_horizontal(d, camera.axis_left);
    const float sq = kep2_cam_dot(in_plane, in_plane);
    if (sq == 0.0f) {
        return 0.0f;
    }
    float c = kep2_cam_dot(camera.axis_forward, in_plane) / game::host::sqrt_f32(sq);
    if (c < -1.0f) {
        c = -1.0f;
    } else if (c > 1.0f) {
        c = 1.0f;
    }
    const float a = 1.57079637f - game::host::asin_f32(c);
    return kep2_cam_dot(camera.axis_up, in_plane) < 0.0f ? -a : a;
}

}  // namespace qz::game2
