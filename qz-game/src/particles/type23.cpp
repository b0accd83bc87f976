/*
 * Spawns and runs a puff whose alpha follows a small state machine. Spawn leaves it in phase 0,
 * which fades in and hands over to phase 1, which fades out and frees the slot. Phase 3 fades in
 * to a stored peak and hands over to phase 2, which fades from that peak to nothing. Size,
 * position, angle and the frame count advance in the same way in every phase before the phase sets
 * the colour.
 */
#include "qz-game/src/particles/type23.hpp"

#include <algorithm>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// A float truncated the way the puff's alphas are: saturating, NaN 0, then
// the low byte.
uint32_t puff_alpha_byte(float x) { return wrapping_cast<uint8_t>(saturating_cast<int32_t>(x)); }

}  // namespace

std::pair<bool, uint32_t> particle_type23_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float jitter,
                                                Ps2Float factor_low, Ps2Float factor_high, Ps2Float size,
                                                const Ps2Vec& position, int32_t spin_speed, const Ps2Vec& velocity,
                                                uint32_t colour) {
    const std::optional<uint32_t> slot = particle_spawn_slot(ps, 23);
    if (!slot) return {false, kParticlePoolSize};
    const uint8_t texture = particle_texture_slot(ps, 23);
    Particle& p = at(ps.particles, *slot);
    // +1 (and every byte up to +31 not written here) stays as particle_alloc cleared it.
    p.set_u8(2, texture);
    p.set_u8(3, 72);
    // The shown colour starts with at least alpha 32, the level the fade-in climbs from; the
    // colour as given is kept at +32 as the base for later updates.
    p.set_u32(4, colour | 0x20000000u);
    p.set_u8(9, 116);
    p.set_frames(wrapping_cast<int16_t>(scaled_frame_count(ps, 10)));
    p.set_f32(12, size);
    const float dx = ps2_rand_signed(seed, ps2::kZero, jitter).to_host();
    const float dy = ps2_rand_signed(seed, ps2::kZero, jitter).to_host();
    const float dz = ps2_rand_signed(seed, ps2::kZero, jitter).to_host();
    p.set_f32(16, Ps2Float::from_host(position.x.to_host() + dx));
    p.set_f32(20, Ps2Float::from_host(position.y.to_host() + dy));
    p.set_f32(24, Ps2Float::from_host(position.z.to_host() + dz));
    p.set_f32(28, position.w);
    p.set_u32(32, colour);
    p.set_puff_phase(0);
    const float speed = static_cast<float>(rand_bit16(rand_next(seed)) ? spin_speed : strict_neg(spin_speed));
    // Scaled once here and cut to a whole number: a speed of 5 at time scale 0.5 turns the angle
    // by 2 per update, or by -2 when the drawn bit is clear.
    p.set_i16(40, wrapping_cast<int16_t>(saturating_cast<int32_t>(ps.time_scale.to_host() * speed)));
    p.set_f32(44, ps2_rand_float(seed, factor_low, factor_high));
    p.set_vec4(48, velocity);
    return {true, *slot};
}

void particle_type23_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    const int32_t t10 = scaled_frame_count(ps, 10), t20 = scaled_frame_count(ps, 20), t30 = scaled_frame_count(ps, 30);
    Particle& p = at(ps.particles, slot);
    // Only the distance from 1 is scaled by time, so a factor of 1.02 at time scale 0.5 becomes
    // 1.01 and a factor of 1 never changes the size.
    const float factor = (p.f32(44).to_host() - 1.0f) * ps.time_scale.to_host() + 1.0f;
    p.set_f32(12, Ps2Float::from_host(p.f32(12).to_host() * factor));
    for (uint32_t k = 0; k < 3; ++k)
        p.set_f32(16 + 4 * k, Ps2Float::from_host(p.f32(16 + 4 * k).to_host() + p.f32(48 + 4 * k).to_host()));
    p.set_u8(8, wrapping_add(p.u8(8), wrapping_cast<uint8_t>(p.i16(40))));
    const int16_t before = p.frames();
    // Clamped so that the count stops at 0 instead of going negative; the puff is alive while m is
    // at least 1.
    const int32_t m = std::max<int32_t>(before, 1) - 1;
    p.set_frames(narrow<int16_t>(m));
    const bool alive = before > 1;
    const uint32_t base = p.u32(32);
    const uint32_t peak = p.puff_peak_alpha(), length = p.puff_fade_frames();
    const auto fm = static_cast<float>(m);
    switch (p.puff_phase()) {
    case 0:
        if (alive) {
            // With t10 at 10, m = 9 gives 32 + 9 = 41 and m = 1 gives 32 + 86 = 118. The alpha is
            // ORed onto the base, so top bits set in the given colour stay set through phases 0
            // and 1.
            const uint32_t alpha = (32u + puff_alpha_byte(96.0f / static_cast<float>(t10) * static_cast<float>(strict_sub(t10, m)))) & 0xFFu;
            p.set_u32(4, base | alpha << 24);
        } else {
            p.set_puff_phase(1);
            // Restarts the count for the fade-out, so the slot lives on although the first count
            // ran out.
            p.set_frames(wrapping_cast<int16_t>(t20));
            p.set_u32(4, base | 0x7F000000u);
        }
        return;
    case 2:
        if (!alive) {
            particle_release(ps, slot);
            return;
        }
        // Here and in phase 3 the base's own top byte is masked off, so the stored peak alone sets
        // the alpha.
        p.set_u32(4, (base & 0xFFFFFFu) | puff_alpha_byte(fm / static_cast<float>(length) * static_cast<float>(peak)) << 24);
        return;
    case 3: {
        // Updates since the timed fade began, taking the stored length as its full count.
        const int32_t done = strict_sub(static_cast<int32_t>(length), m);
        const float t = std::min(static_cast<float>(done) / static_cast<float>(t30), 1.0f);
        p.set_u32(4, (base & 0xFFFFFFu) | puff_alpha_byte(static_cast<float>(peak) * t) << 24);
        if (done >= t30) {
            p.set_puff_phase(2);
            // The length shrinks to what is left, so that phase 2 starts at the peak. With length
            // 100, t30 at 30 and m at 70, the new length is 70 and the next update shows 69/70 of
            // the peak.
            p.set_puff_fade_frames(wrapping_cast<uint8_t>(strict_sub(static_cast<int32_t>(length), t30)));
        }
        return;
    }
    // Phase 1, and any value not listed above: with t20 at 20 the alpha starts at 120 for m = 19
    // and falls to 6 for m = 1.
    default:
        if (!alive) {
            particle_release(ps, slot);
            return;
        }
        p.set_u32(4, base | puff_alpha_byte(127.0f / static_cast<float>(t20) * fm) << 24);
        return;
    }
}

std::pair<bool, uint32_t> GameParticleRoutines::particle_type23_spawn(ParticleSystem& ps, uint32_t& seed,
                                                                         const Type23Words& shape,
                                                                         const Ps2Vec& position, int32_t spin_speed,
                                                                         const Ps2Vec& velocity, uint32_t colour) {
    // The qualified name is needed, since the bare name would find this member and not the free
    // function.
    return qz::game::particle_type23_spawn(ps, seed, shape.jitter, shape.factor_low, shape.factor_high, shape.size,
                                           position, spin_speed, velocity, colour);
}

}  // namespace qz::game
