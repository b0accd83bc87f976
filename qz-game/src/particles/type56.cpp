/*
 * Spawns a grey puff and ages it by its grey level, which serves as its life counter in place of
 * frames.
 */
#include "qz-game/src/particles/type56.hpp"

#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

bool particle_type56_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size, const Ps2Vec& position,
                           const Ps2Vec& velocity) {
    const auto [ok, slot] = smoke::take_slot(ps, 56);
    if (!ok) return false;
    const uint32_t s1 = rand_next(seed);
    const uint32_t s2 = rand_next(seed);
    // Even values from 0 to 30, so the grey starts between 96 and 126 and no channel carries into
    // the next.
    const uint32_t g = 2 * ((s1 >> 16) & 0xF);
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 56));
    p.set_u8(3, 72);
    p.set_u32(4, 0x40606060u + g * 0x010101u);
    p.set_u8(8, wrapping_cast<uint8_t>(s2 >> 16));
    p.set_u8(9, 36);
    p.set_f32(12, size);
    p.set_vec4(16, position);
    p.set_vec4(32, velocity);
    return true;
}

void particle_type56_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    for (uint32_t k = 0; k < 3; ++k) drift::set_hf(p, 32 + 4 * k, drift::hf(p, 32 + 4 * k) * 0.975f);
    drift::set_hf(p, 12, drift::hf(p, 12) + 6300.0f);
    drift::add_xyz(p, 16, 32);
    const uint32_t c = p.u8(4);
    // A starting grey of 96 reaches 4 after 23 updates and is released on the 24th; the bound
    // keeps c - 4 above zero.
    if (c >= 5) {
        p.set_u32(4, (c - 4) * 0x010101u | 0x60000000u);
        return;
    }
    smoke::release(ps, slot);
}

}  // namespace qz::game
