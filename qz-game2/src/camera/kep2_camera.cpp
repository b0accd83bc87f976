#include "qz-game2/src/camera/kep2_camera.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qz::game2 {

namespace {

[[noreturn]] void kep2_camera_spring_broken() {
    std::fputs("kep2 camera: spring difference is not a number\n", stderr);
    std::abort();
}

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

}  // namespace qz::game2
