/*
 * Moves a sprite, grows it from nothing and takes its colour and texture frame from the share of
 * its life that is left. The spawn keeps the whole life and both colours in the particle for this.
 * The update counts down early, so the drawn values use the count after the step, and a released
 * sprite is not touched again.
 */
#include "qz-game/src/particles/type08.hpp"

#include <algorithm>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/particles.hpp"

namespace qz::game {

namespace {

constexpr int32_t kFlipbookFrames = 10;
constexpr uint64_t kFlipbookTexture = 8;

}  // namespace

bool particle_type08_spawn(ParticleSystem& ps, Ps2Float total_growth, const Ps2Vec& position, const Ps2Vec& velocity,
                           uint32_t colour_a, uint32_t colour_b, int32_t frames) {
    // Refused before a slot is taken, since the growth step divides by frames.
    if (frames == 0) return false;
    const std::optional<uint32_t> slot = particle_spawn_slot(ps, 8);
    if (!slot) return false;
    const uint8_t texture = particle_texture_slot(ps, kFlipbookTexture);
    Particle& p = at(ps.particles, *slot);
    // +1 (and every byte up to +31 not written here) stays as particle_alloc cleared it.
    p.set_u8(2, texture);
    p.set_u8(3, 72);
    p.set_u32(4, colour_a);
    p.set_u16(8, 0xA400);
    p.set_frames(wrapping_cast<int16_t>(frames));
    p.set_vec4(16, position);
    p.set_vec4(32, velocity);
    p.set_u32(48, colour_a);
    p.set_u32(52, colour_b);
    // The whole 32-bit life, the divisor for the blend and the flipbook; the running count above
    // holds just 16 bits.
    p.set_i32(56, frames);
    // The size at +12 is not set here, so it climbs from the cleared 0 by this step.
    p.set_f32(60, Ps2Float::from_host(total_growth.to_host() / static_cast<float>(frames)));
    return true;
}

void particle_type08_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    for (uint32_t k = 0; k < 3; ++k)
        p.set_f32(16 + 4 * k, Ps2Float::from_host(p.f32(16 + 4 * k).to_host() + p.f32(32 + 4 * k).to_host()));
    // The count before the step decides below whether the fade has begun.
    const int32_t before = p.frames();
    if (particle_count_down(ps, slot)) return;
    const int32_t left = p.frames();
    p.set_f32(12, Ps2Float::from_host(p.f32(12).to_host() + p.f32(60).to_host()));
    const int32_t total = p.i32(56);
    const float blend = static_cast<float>(left) / static_cast<float>(total);
    p.set_u32(4, rgba_lerp_ps2(Ps2Float::from_host(blend), p.u32(52), p.u32(48)));
    const int32_t n = scaled_frame_count(ps, 6);
    // Scales the alpha that the blend has just written, so the fades of earlier updates do not
    // pile up. With n = 6, 3 frames left and a blended alpha of 128 it becomes 64.
    if (n >= before) p.set_u8(7, wrapping_cast<uint8_t>(strict_div(strict_mul(int32_t{p.u8(7)}, left), n)));
    // Texture 8 needs a table of at least nine entries; without one the spawn's texture stays.
    const bool animated = ps.texture_table && ps.texture_table->addresses.size() >= 9;
    if (!animated || total == 0) return;
    // With a total of 30, 29 frames left give frame 0, 27 give frame 1 and 1 gives frame 9. The
    // floor at 0 keeps the cast to unsigned in range.
    const int32_t frame = std::max(strict_div(strict_mul(strict_sub(total, left), kFlipbookFrames), total), 0);
    const std::optional<uint8_t> texture =
        particle_texture_frame(ps, kFlipbookTexture, static_cast<uint64_t>(frame));
    // When no texture comes back, the last one stays in use.
    if (texture) p.set_u8(2, *texture);
}

bool GameParticleRoutines::particle_type08_spawn(ParticleSystem& ps, Ps2Float total_growth, const Ps2Vec& position,
                                                    const Ps2Vec& velocity, uint32_t colour_a, uint32_t colour_b,
                                                    int32_t frames) {
    return qz::game::particle_type08_spawn(ps, total_growth, position, velocity, colour_a, colour_b, frames);
}

}  // namespace qz::game
