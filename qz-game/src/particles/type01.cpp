/*
 * Spawns a flash and plays it by its frame counter, from which each update derives both the alpha
 * and the texture frame. The start alpha is kept at +32, so the fade is worked out afresh and
 * rounding does not build up.
 */
#include "qz-game/src/particles/type01.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/particles/particles.hpp"

namespace qz::game {

namespace {

constexpr int32_t kFlashLife = 27;  // frames before the system's scale
constexpr int32_t kFlashFrames = 9;

}  // namespace

bool particle_type01_spawn(ParticleSystem& ps, const Ps2Vec& position, int32_t alpha) {
    const std::optional<uint32_t> slot = particle_spawn_slot(ps, 1);
    if (!slot) return false;
    const uint8_t texture = particle_texture_slot(ps, 1);
    Particle& p = at(ps.particles, *slot);
    // +1 (and every byte up to +31 not written here) stays as particle_alloc cleared it.
    p.set_u8(2, texture);
    p.set_u8(3, 72);
    p.set_u32(4, wrapping_shl(std::bit_cast<uint32_t>(alpha), 24) | 0x907070u);
    p.set_u16(8, 0x42A0);
    p.set_frames(wrapping_cast<int16_t>(scaled_frame_count(ps, kFlashLife)));
    p.set_f32(12, Ps2Float::from_bits(0x46F61801u));  // 31500.002
    p.set_f32(16, position.x);
    p.set_f32(20, position.y);
    p.set_f32(24, Ps2Float::from_host(position.z.to_host() + 0.1f));
    p.set_f32(28, position.w);
    p.set_i32(32, alpha);
    return true;
}

void particle_type01_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    // At least 1, since it divides twice below.
    const int32_t n = std::max(scaled_frame_count(ps, kFlashLife), 1);
    Particle& p = at(ps.particles, slot);
    // Falls in line with the counter: start alpha 100 with 9 of 27 frames left gives 33.
    const int32_t alpha = strict_div(strict_mul(p.i32(32), int32_t{p.frames()}), n);
    p.set_u8(7, wrapping_cast<uint8_t>(alpha));
    if (particle_count_down(ps, slot)) return;
    // Uses the counter after its decrement. With n at 27, 26 left gives frame 0 and 1 left gives
    // frame 8, the last of the nine.
    const int32_t frame = strict_div(strict_mul(strict_sub(n, int32_t{p.frames()}), kFlashFrames), n);
    const std::optional<uint8_t> texture =
        frame < 0 ? std::nullopt : particle_texture_frame(ps, 1, static_cast<uint64_t>(frame));
    p.set_u8(2, texture.value_or(0));
}

}  // namespace qz::game
