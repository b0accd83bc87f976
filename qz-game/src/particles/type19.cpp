/*
 * Moves a streak held as two points that share one velocity, so its length and direction never
 * change. Spawn takes a slot before it steps the seed, so a failed take leaves the generator
 * untouched. Each update shifts both points and lowers both alphas until the first one runs out,
 * which frees the slot.
 */
#include "qz-game/src/particles/type19.hpp"

#include <bit>

#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// +16 point A, +32 point B, +48 the velocity, +60 its fourth word.
constexpr uint32_t kStreakA = 16;
constexpr uint32_t kStreakB = 32;
constexpr uint32_t kStreakVelocity = 48;

}  // namespace

bool particle_type19_spawn(ParticleSystem& ps, uint32_t& seed, const std::array<Ps2Float, 3>& position,
                           const Ps2Vec& velocity) {
    const auto [ok, slot] = smoke::take_slot(ps, 19);
    if (!ok) return false;
    const uint32_t k = rand_field15(rand_next(seed)) % 6;
    // k runs from 0 to 5, so the low byte is 64 to 94 in steps of 6 and never carries into the
    // next byte.
    const uint32_t colour = 0x78404040u + 6 * k;
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 3);
    p.set_u8(2, particle_texture_slot(ps, 19));
    p.set_u8(3, 72);
    p.set_u32(4, colour);
    p.set_u8(9, 36);
    p.set_u32(12, colour);
    const Ps2Float v[3] = {velocity.x, velocity.y, velocity.z};
    for (uint32_t i = 0; i < 3; ++i) {
        const float a = at(position, i).to_host();
        drift::set_hf(p, kStreakA + 4 * i, a);
        // B starts two updates of travel behind A: a coordinate of 10 with velocity 3 puts B at 4.
        drift::set_hf(p, kStreakB + 4 * i, a - 2.0f * at(v, i).to_host());
        p.set_f32(kStreakVelocity + 4 * i, at(v, i));
    }
    drift::set_hf(p, 28, 0.09f);
    drift::set_hf(p, 44, 0.5f);
    p.set_f32(60, velocity.w);
    return true;
}

void particle_type19_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    drift::add_xyz(p, kStreakA, kStreakVelocity);
    drift::add_xyz(p, kStreakB, kStreakVelocity);
    // The wrapping add takes 6 off the top byte only. From 0x78 (120) alpha reaches 0 on the 20th
    // update; the 21st wraps it to 0xFA, which makes the word negative as a signed int and ends
    // the streak.
    const uint32_t c = wrapping_add(p.colour(), 0xFA000000u);
    p.set_u32(4, c);
    p.set_u32(12, wrapping_add(p.u32(12), 0xFA000000u));
    if (std::bit_cast<int32_t>(c) < 0) smoke::release(ps, slot);
}

}  // namespace qz::game
