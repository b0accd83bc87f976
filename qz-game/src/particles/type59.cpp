/*
 * Spawns and ages a glow that either stays where it was put or tracks the hero. The spawn stores
 * the follow flag in the record's tail, with an offset when it is set; the update adds that offset
 * to the current hero point and then counts the life down. The member spawn unpacks its integers
 * into the parameter struct and forwards to the free function.
 */
#include "qz-game/src/particles/type59.hpp"

#include "qz-game/src/particles/drift_kit.hpp"

namespace qz::game {

namespace {

// +32 the offset from the hero (x, y, z), +48 the follow flag.
constexpr uint32_t kHeroGlowOffset = 32;
constexpr uint32_t kHeroGlowFollow = 48;

}  // namespace

std::pair<bool, uint32_t> particle_type59_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position,
                                                uint32_t colour, const Type59Params& params) {
    const auto [ok, slot] = smoke::take_slot(ps, 59);
    if (!ok) return {false, kParticlePoolSize};
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, params.texture_index));
    // The xor flips bit 0 before the scaling: blend 0 gives 1 * 4 + 68 = 72, blend 1 gives 0 * 4 +
    // 68 = 68.
    p.set_u8(3, wrapping_cast<uint8_t>((params.blend ^ 1u) * 4u + 68u));
    p.set_u32(4, colour);
    p.set_u8(8, params.rotation);
    p.set_u8(9, 33);
    p.set_frames(params.frames);
    drift::set_hf(p, 12, size.to_host() * drift::kRecordUnits);
    p.set_vec4(16, position);
    // The offset is stored only when following, and the update tests the same flag before reading
    // it. With the hero at x 100 and the glow at 103 it stores 3; once the hero is at 110, the
    // update puts the glow at 113.
    if (params.follow == 1) {
        const Ps2Float from[3] = {position.x, position.y, position.z};
        for (uint32_t k = 0; k < 3; ++k)
            drift::set_hf(p, kHeroGlowOffset + 4 * k, at(from, k).to_host() - at(ps.hero_point, k).to_host());
    }
    p.set_u32(kHeroGlowFollow, params.follow);
    return {true, slot};
}

void particle_type59_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    if (p.u32(kHeroGlowFollow) == 1) {
        for (uint32_t k = 0; k < 3; ++k)
            drift::set_hf(p, 16 + 4 * k, drift::hf(p, kHeroGlowOffset + 4 * k) + at(ps.hero_point, k).to_host());
    }
    smoke::count_down_releases(ps, slot);
}

std::pair<bool, uint32_t> GameParticleRoutines::particle_type59_spawn(ParticleSystem& ps, Ps2Float size,
                                                                         const Ps2Vec& position, uint32_t colour,
                                                                         uint8_t phase,
                                                                         const std::array<int32_t, 4>& ints) {
    // The rotation comes from `phase`; the integers give texture index, blend, frames and follow
    // in that order, the narrower ones keeping only their low bits.
    const Type59Params params{phase, wrapping_cast<uint8_t>(at(ints, 0)), wrapping_cast<uint8_t>(at(ints, 1)),
                              wrapping_cast<int16_t>(at(ints, 2)), wrapping_cast<uint32_t>(at(ints, 3))};
    return qz::game::particle_type59_spawn(ps, size, position, colour, params);
}

}  // namespace qz::game
