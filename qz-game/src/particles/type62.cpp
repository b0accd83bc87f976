/*
 * Spawns a glow and fades it by a fixed alpha step worked out from its frame count. The update
 * never counts frames down: outside kind 1, the glow lives until its alpha reaches zero. Kind 2
 * also re-reads its moby's point before each fade step.
 */
#include "qz-game/src/particles/type62.hpp"

#include <bit>
#include <cstdint>

#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

int16_t type62_alpha_step(int32_t frames) {
    // Keeps the division away from zero. The result is truncated, so 40 frames give 3, and a count
    // above 127 gives 0, a step that takes no alpha off.
    if (frames == 0) return 0;
    // |127 / frames| is at most 127 for any other count: it always has its
    // 16-bit form.
    return narrow<int16_t>(saturating_cast<int32_t>(127.0f / static_cast<float>(frames)));
}

std::pair<bool, uint32_t> particle_type62_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position,
                                                int32_t frames, uint16_t kind) {
    const auto [ok, slot] = smoke::take_slot(ps, 62);
    if (!ok) return {false, kParticlePoolSize};
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, drift::frame_slot(ps, 62, kind == 1 ? 1 : 0));
    p.set_u8(3, 72);
    p.set_u32(4, 0x7F7F4040u);
    p.set_u8(8, wrapping_cast<uint8_t>(rand_field15(rand_next(seed)) % 255));
    p.set_u8(9, 68);
    p.set_frames(wrapping_cast<int16_t>(frames));
    drift::set_hf(p, 12, 30000.0f);
    p.set_vec4(16, position);
    // The truncated step can outlast the count asked for: with 40 frames the step is 3, alpha 127
    // is down to 1 after 42 ticks, and the 43rd releases the glow.
    p.set_i16(glow62::kAlphaStep, type62_alpha_step(frames));
    p.set_u16(glow62::kKind, kind);
    return {true, slot};
}

void particle_type62_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    const uint16_t kind = p.u16(glow62::kKind);
    if (kind == 1) return;
    const uint32_t reference = p.u32(glow62::kReference);
    if (kind == 2 && reference != 0) {
        const auto found = ps.moby_positions.find(uint64_t{reference} - 1);
        // If the moby has no published point, the glow stays where it last was and goes on fading.
        if (found != ps.moby_positions.end()) {
            for (uint32_t k = 0; k < 3; ++k)
                drift::set_hf(p, 16 + 4 * k, at(found->second, k).to_host() + drift::hf(p, glow62::kOffset + 4 * k));
        }
    }
    // The alpha is read as a signed byte, so its usable range ends at 127: a stored 200 reads as
    // -56 and, with a step of 0 or more, releases the glow at once.
    const int32_t a = int32_t{std::bit_cast<int8_t>(p.u8(7))} - int32_t{p.i16(glow62::kAlphaStep)};
    if (a > 0) {
        p.set_u8(7, wrapping_cast<uint8_t>(a));
        return;
    }
    smoke::release(ps, slot);
}

std::pair<bool, uint32_t> GameParticleRoutines::particle_type62_spawn(ParticleSystem& ps, uint32_t& seed,
                                                                         const Ps2Vec& position, int32_t life,
                                                                         uint8_t mode) {
    return qz::game::particle_type62_spawn(ps, seed, position, life, mode);
}

}  // namespace qz::game
