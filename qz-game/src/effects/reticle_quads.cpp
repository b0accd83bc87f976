/*
 * Places two spinning squares in the world from a reticle's position, direction and style. The
 * direction gives a pitch and a heading, these give one facing matrix shared by both squares, and
 * the tick gives one spin angle used with both signs. No state is kept between calls, so the spin
 * depends on the tick alone.
 */
#include "qz-game/src/effects/reticle_quads.hpp"

#include "core/src/checked.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::game {

namespace {

constexpr float kReticlePi = 3.1415927f;
constexpr float kReticleTwoPi = 6.2831855f;
constexpr float kReticleHalfPi = 1.5707964f;

using ReticleBasis = std::array<float, 9>;

float reticle_host(formats::Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }

// The console's Euler rotation of three host angles, row by row.
ReticleBasis reticle_euler(float x, float y, float z) {
    const formats::Ps2Mat34 m = formats::euler_to_matrix(formats::Ps2Float::from_host(x),
                                                         formats::Ps2Float::from_host(y),
                                                         formats::Ps2Float::from_host(z));
    ReticleBasis out{};
    for (size_t r = 0; r < 3; ++r) {
        out[3 * r] = reticle_host(m[r].x);
        out[3 * r + 1] = reticle_host(m[r].y);
        out[3 * r + 2] = reticle_host(m[r].z);
    }
    return out;
}

// a x b, rows of a against columns of b, summed from the first term.
ReticleBasis reticle_product(const ReticleBasis& a, const ReticleBasis& b) {
    ReticleBasis out{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            qz::at(out, 3 * i + j) = qz::at(a, 3 * i) * qz::at(b, j) + qz::at(a, 3 * i + 1) * qz::at(b, 3 + j) +
                                     qz::at(a, 3 * i + 2) * qz::at(b, 6 + j);
    return out;
}

}  // namespace

ReticleAngles reticle_angles(const ReticlePoint& direction) {
    const float a = direction[0];
    const float b = direction[1];
    const float c = direction[2];
    const float flat = a * a + c * c;
    // Straight up, (0, 1, 0), has elevation pi/2 and so pitch 0, and a level direction has pitch
    // pi/2. A zero direction counts as level, with heading 0.
    const float elevation = b == 0.0f && flat == 0.0f ? 0.0f : host::atan2_f32(b, host::sqrt_f32(flat));
    float pitch = kReticleHalfPi - elevation;
    // Straight down gives a pitch of exactly pi, which is outside the half-open range and becomes
    // -pi.
    if (!(pitch < kReticlePi))
        pitch = pitch - kReticleTwoPi;
    else if (pitch < -kReticlePi)
        pitch = pitch + kReticleTwoPi;
    const float heading = a == 0.0f && c == 0.0f ? 0.0f : host::atan2_f32(a, c);
    return {pitch, heading};
}

float reticle_spin(uint64_t spin_period, uint64_t tick) {
    const uint64_t n = spin_period == 0 ? 1 : spin_period;
    // The tick is reduced as an integer before it becomes a float, so a large tick count costs no
    // precision. With period 60, tick 75 leaves 15, a quarter turn of pi/2; tick 105 leaves 45,
    // and 3pi/2 comes back from the next line as -pi/2.
    const float turn = static_cast<float>(tick % n) * kReticleTwoPi / static_cast<float>(n);
    return host::fmod_f32(turn + kReticlePi, kReticleTwoPi) - kReticlePi;
}

std::array<ReticleSquare, 2> reticle_quads(const WorldReticle& reticle, uint64_t tick) {
    const ReticleAngles angles = reticle_angles(reticle.direction);
    const ReticleBasis facing = reticle_euler(angles.pitch, angles.heading, 0.0f);
    const float s = reticle_spin(reticle.style.spin_period, tick);
    const float q = reticle.style.half_size;
    // The square lies flat in y = 0 and its corners run in two rows along x, not round the edge,
    // so whatever draws them must keep this order.
    const std::array<ReticlePoint, 4> corners{{{-q, 0.0f, q}, {q, 0.0f, q}, {-q, 0.0f, -q}, {q, 0.0f, -q}}};
    const auto square = [&](float spin, uint64_t texture) {
        // The spin is the left factor and so acts first, about the square's own y. Swapping the
        // factors would turn the square about a world axis after it had been faced.
        const ReticleBasis basis = reticle_product(reticle_euler(0.0f, spin, 0.0f), facing);
        return ReticleSquare{texture, transform_quad_points(corners, basis, reticle.position)};
    };
    return {square(s, reticle.style.texture_a), square(-s, reticle.style.texture_b)};
}

}  // namespace qz::game
