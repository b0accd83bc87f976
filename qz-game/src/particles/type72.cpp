/*
 * Keeps a sprite turning for as long as its size stays above 0. Neither function gives it a frame
 * count or shrinks it, so it ends only after the size word at +12 has been lowered from elsewhere.
 */
#include "qz-game/src/particles/type72.hpp"

#include "qz-game/src/particles/drift_kit.hpp"

namespace qz::game {

namespace {

// +48 1, +52 the owner's word, +56 the step word, +60 the size x 0.05.
constexpr uint32_t kOwnedStep = 56;

}  // namespace

std::pair<bool, uint32_t> particle_type72_spawn(ParticleSystem& ps, const Ps2Vec& position,
                                                const Type72Params& params) {
    const auto [ok, slot] = smoke::take_slot(ps, 72);
    if (!ok) return {false, kParticlePoolSize};
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 72));
    p.set_u8(3, 72);
    p.set_u32(4, 0x7FFFFFFFu);
    p.set_u8(8, params.rotation);
    p.set_u8(9, 68);
    p.set_f32(12, params.size);
    p.set_vec4(16, position);
    // Clears the words so that they do not depend on what the slot held before.
    for (uint32_t k = 32; k < 48; k += 4) p.set_u32(k, 0);
    p.set_u32(48, 1);
    p.set_u32(52, params.word);
    p.set_u32(kOwnedStep, params.step);
    drift::set_hf(p, 60, params.size.to_host() * 0.05f);
    return {true, slot};
}

void particle_type72_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    drift::turn_by(p, kOwnedStep);
    if (drift::hf(p, 12) <= 0.0f) {
        // A negative size is set to 0 before the release.
        drift::set_hf(p, 12, 0.0f);
        smoke::release(ps, slot);
    }
}

}  // namespace qz::game
