/*
 * Advances a puff by one tick and ends it when its alpha leaves a set range or its life is spent.
 */
#include "qz-game/src/particles/type51.hpp"

#include "qz-game/src/particles/drift_kit.hpp"

namespace qz::game {

void particle_type51_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    // Damping and lift balance at 100 times step_squared, the speed this settles to.
    drift::set_hf(p, 40, 5.0f * ps.step_squared.to_host() + 0.95f * drift::hf(p, 40));
    for (const uint32_t k : {32u, 36u, 44u}) drift::set_hf(p, k, drift::hf(p, k) * 0.95f);
    for (uint32_t k = 0; k < 4; ++k) drift::set_hf(p, 16 + 4 * k, drift::hf(p, 16 + 4 * k) + drift::hf(p, 32 + 4 * k));
    const uint32_t c = p.colour();
    p.set_u32(4, wrapping_sub(c, 0x02000000u));
    // Tests the alpha from before the subtraction: 3 passes and leaves 1, while 2 releases, so a
    // wrapped alpha is not kept.
    if (c < 0x03000000u || c >= 0x62000000u) {
        smoke::release(ps, slot);
        return;
    }
    if (smoke::count_down_releases(ps, slot)) return;
    p.set_angle(wrapping_cast<uint8_t>(p.angle() + 1));
    const float size = drift::hf(p, 12);
    drift::set_hf(p, 12, size + (drift::kRecordUnits - size) * 0.07f);
}

}  // namespace qz::game
