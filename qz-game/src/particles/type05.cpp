/*
 * Keeps a glow's frames left as a 32-bit count at +32 and its growth per update at +36, both set
 * by the spawn. The update counts down, adds the growth and, near the end, writes the alpha
 * straight from the frames left.
 */
#include "qz-game/src/particles/type05.hpp"

#include <algorithm>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/particles/particles.hpp"

namespace qz::game {

bool particle_type05_spawn(ParticleSystem& ps, Ps2Float total_growth, Ps2Float size, const Ps2Vec& position,
                           const std::array<uint32_t, 3>& rgb, int32_t frames) {
    // Tested before a slot is taken, since the growth step below divides by frames.
    if (frames == 0) return false;
    const std::optional<uint32_t> slot = particle_spawn_slot(ps, 5);
    if (!slot) return false;
    const uint8_t texture = particle_texture_slot(ps, 5);
    Particle& p = at(ps.particles, *slot);
    // +1 (and every byte up to +31 not written here) stays as particle_alloc cleared it.
    p.set_u8(2, texture);
    p.set_u8(3, 72);
    p.set_u32(4, (rgb[0] & 0xFFu) | (rgb[1] & 0xFFu) << 8 | (rgb[2] & 0xFFu) << 16 | 0x7F000000u);
    p.set_u16(8, 0xA400);
    p.set_f32(12, size);
    p.set_vec4(16, position);
    p.set_i32(32, frames);
    // A total growth of 600 over 30 frames gives 20 per update. The last update releases the glow
    // without growing it, so 29 steps are added in all.
    p.set_f32(36, Ps2Float::from_host(total_growth.to_host() / static_cast<float>(frames)));
    return true;
}

void particle_type05_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    const int32_t n = scaled_frame_count(ps, 6);
    Particle& p = at(ps.particles, slot);
    const int32_t left = p.i32(32);
    if (left == 0) {
        particle_release(ps, slot);
        return;
    }
    // A count below 0 is stored back as 0, which releases the glow on the next update.
    p.set_i32(32, std::max(left, 1) - 1);
    if (left == 1) {
        particle_release(ps, slot);
        return;
    }
    p.set_f32(12, Ps2Float::from_host(p.f32(12).to_host() + p.f32(36).to_host()));
    // The alpha is set from the spawn's 127 and not from its last value, so the fade is a straight
    // line: with n = 6 it is 105 at 6 frames left and 21 at 2.
    if (n >= left) p.set_u8(7, wrapping_cast<uint8_t>(strict_div(strict_mul(strict_sub(left, 1), 127), n)));
}

bool GameParticleRoutines::particle_type05_spawn(ParticleSystem& ps, Ps2Float total_growth, Ps2Float size,
                                                    const Ps2Vec& position, const std::array<uint32_t, 3>& rgb,
                                                    int32_t frames) {
    return qz::game::particle_type05_spawn(ps, total_growth, size, position, rgb, frames);
}

}  // namespace qz::game
