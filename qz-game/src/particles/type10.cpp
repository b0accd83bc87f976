/*
 * Spawns a puff with its colour held as fractions, then on each update lowers its alpha, enlarges
 * it and slows it. Either the alpha or the frame count can end it, and both are tested before
 * anything is drawn.
 */
#include "qz-game/src/particles/type10.hpp"

#include "qz-game/src/particles/smoke_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// +48 to +60: the red, green, blue and alpha fractions.
constexpr uint32_t kType10Blue = 56;
constexpr uint32_t kType10Alpha = 60;

}  // namespace

bool particle_type10_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position, const Ps2Vec& velocity) {
    const auto [ok, slot] = smoke::take_slot(ps, 10);
    if (!ok) return false;
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 3));
    p.set_u8(3, 72);
    // Matches the fractions stored below: 0.425 x 255 is about 108 (0x6C) for red and green, and
    // 0.225 x 255 about 57 (0x39) for blue.
    p.set_u32(4, 0xFF396C6Cu);
    p.set_u16(8, 0xA800);
    p.set_frames(wrapping_cast<int16_t>(scaled_frame_count(ps, 87)));
    p.set_f32(12, ps2_rand_float(seed, Ps2Float::from_host(60900.0f), Ps2Float::from_host(90300.0f)));
    p.set_vec4(16, position);
    p.set_vec4(32, velocity);
    smoke::set_hf(p, 48, 0.425f);
    smoke::set_hf(p, 52, 0.425f);
    smoke::set_hf(p, kType10Blue, 0.225f);
    smoke::set_hf(p, kType10Alpha, 1.0f);
    return true;
}

void particle_type10_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    const float alpha = smoke::hf(p, kType10Alpha) - 0.04f;
    smoke::set_hf(p, kType10Alpha, alpha);
    // Releasing here returns before the count-down, so the slot cannot be released twice in one
    // update.
    if (!(alpha > 0.0f)) {
        smoke::release(ps, slot);
        return;
    }
    if (smoke::count_down_releases(ps, slot)) return;
    smoke::set_hf(p, 12, smoke::hf(p, 12) + 12000.0f);
    float blue = smoke::hf(p, kType10Blue);
    if (blue < 0.225f) {
        blue = blue + 0.0484f;
        smoke::set_hf(p, kType10Blue, blue);
    }
    p.set_u8(6, smoke::byte_of(blue * 255.0f));
    p.set_u8(7, smoke::byte_of(alpha * 255.0f));
    for (uint32_t k = 0; k < 3; ++k) {
        const float v = smoke::hf(p, 32 + 4 * k);
        // Moves by the old velocity and then keeps 0.9 of it, so the whole path stays under ten
        // times the spawn velocity.
        smoke::set_hf(p, 16 + 4 * k, smoke::hf(p, 16 + 4 * k) + v);
        smoke::set_hf(p, 32 + 4 * k, v * 0.9f);
    }
    // The angle byte turns backwards and wraps from 0 to 255.
    p.set_u8(8, wrapping_cast<uint8_t>(p.u8(8) - 1));
}

}  // namespace qz::game
