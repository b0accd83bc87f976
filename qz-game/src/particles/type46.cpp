/*
 * Spawns a puff that carries its own velocity and a spin that dies away, and can hold it to a
 * water surface. The angle is kept twice: as a float at +48, which gathers fractions of a step,
 * and as the byte at +8 derived from it. Each update grows, moves, turns and fits the puff to the
 * water before the fade step.
 */
#include "qz-game/src/particles/type46.hpp"

#include <limits>

#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/particles/type45.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// +48 the rotation angle (1/256 turns), +52 the spin, +56 the water word.
constexpr uint32_t kSpinAngle = 48;
constexpr uint32_t kSpinRate = 52;
constexpr uint32_t kSpinWater = 56;

}  // namespace

std::pair<bool, uint32_t> particle_type46_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size, Ps2Float spin,
                                                const Ps2Vec& position, const Ps2Vec& velocity, uint32_t water_word) {
    const auto [ok, slot] = smoke::take_slot(ps, 46);
    if (!ok) return {false, kParticlePoolSize};
    const uint32_t s1 = rand_next(seed);
    const Ps2Float angle = ps2_rand_float(seed, Ps2Float::from_host(0.0f), Ps2Float::from_host(256.0f));
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 1);
    p.set_u8(2, particle_texture_slot(ps, 46));
    p.set_u8(3, 72);
    // The remainder of 0 to 9 lands in the alpha byte, giving 0x26 to 0x2F.
    p.set_u32(4, wrapping_add((rand_field15(s1) % 10) << 24, 0x26808080u));
    p.set_u8(8, smoke::byte_of(angle.to_host()));
    p.set_u8(9, 36);
    p.set_frames(5);
    drift::set_hf(p, 12, size.to_host() * drift::kRecordUnits);
    p.set_vec4(16, position);
    p.set_vec4(32, velocity);
    p.set_f32(kSpinAngle, angle);
    p.set_f32(kSpinRate, spin);
    p.set_u32(kSpinWater, water_word);
    return {true, slot};
}

void particle_type46_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    drift::set_hf(p, 12, drift::hf(p, 12) + 5880.0f);
    drift::add_xyz(p, 16, 32);
    // Damped before use, so a spin of 10 turns the puff by 9.8 on the first tick. The steps sum to
    // less than 49 times the starting spin, here 490, or just under two turns.
    const float spin = drift::hf(p, kSpinRate) * 0.98f;
    drift::set_hf(p, kSpinRate, spin);
    const float angle = drift::hf(p, kSpinAngle) + spin;
    drift::set_hf(p, kSpinAngle, angle);
    p.set_angle(smoke::byte_of(angle));
    const uint32_t word = p.u32(kSpinWater);
    // The marker is compared as raw bits; any other word is read as a float height. As a float the
    // marker would be a denormal next to zero, so ordinary heights do not collide with it.
    const float w = word == kParticleWaterMarker ? ps.water_height.to_host() : drift::hf(p, kSpinWater);
    if (w != -std::numeric_limits<float>::infinity()) {
        const float z = drift::hf(p, 24);
        if (drift::abs_of(z - w) < 0.2f) drift::set_hf(p, 24, w + 0.02f);
    }
    drift::stepped_fade(ps, slot, 1);
}

}  // namespace qz::game
