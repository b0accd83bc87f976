/*
 * Keeps a streak attached to a moving joint, with point A as the memory of where the joint was on
 * the last update. The spawn puts both points on the joint; each update measures the step from the
 * old A, moves A to the joint and lays point B back along that step. No life is counted here: the
 * streak lasts until its joint is gone from joint_points.
 */
#include "qz-game/src/particles/type55.hpp"

#include <algorithm>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// +28 the width at point A, +32 point B, +48 the moby key, +52 the joint,
// +56 the class id, +60 the width scale.
constexpr uint32_t kStreakWidth = 28;
constexpr uint32_t kStreakPointB = 32;
constexpr uint32_t kStreakKey = 48;
constexpr uint32_t kStreakJoint = 52;
constexpr uint32_t kStreakClass = 56;
constexpr uint32_t kStreakScale = 60;

}  // namespace

bool particle_type55_spawn(ParticleSystem& ps, uint64_t moby, uint16_t joint, uint16_t class_id,
                           const std::array<float, 3>& joint_position) {
    const auto [ok, slot] = smoke::take_slot(ps, 55);
    if (!ok) return false;
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 3);
    p.set_u8(2, particle_texture_slot(ps, 55));
    p.set_u8(3, 72);
    p.set_u32(4, 0x80808080u);
    p.set_u8(9, 32);
    p.set_u32(12, 0x10808080u);
    for (uint32_t k = 0; k < 3; ++k) {
        drift::set_hf(p, 16 + 4 * k, at(joint_position, k));
        drift::set_hf(p, kStreakPointB + 4 * k, at(joint_position, k));
    }
    drift::set_hf(p, kStreakWidth, 0.05f);
    drift::set_hf(p, 44, 0.01f);
    // Stored plus one so that 0 can mean no moby; the update takes the one off again.
    p.set_u32(kStreakKey, narrow<uint32_t>(strict_add(moby, uint64_t{1})));
    p.set_u16(kStreakJoint, joint);
    p.set_u16(kStreakClass, class_id);
    drift::set_hf(p, kStreakScale, 0.05f);
    return true;
}

void particle_type55_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed) {
    Particle& p = at(ps.particles, slot);
    const uint32_t key = p.u32(kStreakKey);
    const std::pair<uint64_t, uint16_t> joint{uint64_t{key} - 1, p.u16(kStreakJoint)};
    // The key test stands before the lookup because key 0 wraps to the largest row.
    if (p.type() != 55 || p.is_free() || key == 0 || !ps.joint_points.contains(joint)) {
        smoke::release(ps, slot);
        return;
    }
    const std::array<float, 3> j = ps.joint_points.at(joint);
    const float k = ps2_rand_float(seed, Ps2Float::from_host(0.5f), ps2::kOne).to_host();
    const float jitter = ps2_rand_float(seed, Ps2Float::from_host(-0.021f), Ps2Float::from_host(0.021f)).to_host();
    std::array<float, 3> d{};
    for (uint32_t i = 0; i < 3; ++i) {
        // The old A has to be read before the joint overwrites it.
        at(d, i) = drift::hf(p, 16 + 4 * i) - at(j, i);
        drift::set_hf(p, 16 + 4 * i, at(j, i));
    }
    const float length = host::sqrt_f32(d[2] * d[2] + (d[1] * d[1] + d[0] * d[0]));
    for (uint32_t i = 0; i < 3; ++i) {
        // Lengths below 0.0625 are raised to it, so a step of 0.03 gives a streak of about 0.0415
        // to 0.0835. A joint that has not moved gives no direction: B then falls on A, with no
        // division by zero.
        const float b = length != 0 ? at(j, i) + at(d, i) * (std::max(length, 0.0625f) + jitter) / length : at(j, i);
        drift::set_hf(p, kStreakPointB + 4 * i, b);
    }
    drift::set_hf(p, kStreakWidth, k * drift::hf(p, kStreakScale));
}

}  // namespace qz::game
