/*
 * Writes, spawns and advances a fading sprite whose whole state sits in its pool record. The spawn
 * takes a slot, draws one random byte and hands both to the fill, which stores velocity, start
 * alpha and two copies of the frame count behind the common fields. The update works from that
 * record: it moves the position, derives the alpha from the counters and releases the slot when
 * they run out.
 */
#include "qz-game/src/particles/type27.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

void particle_type27_fill(ParticleSystem& ps, uint32_t slot, Ps2Float size, const Ps2Vec& position,
                          const Ps2Vec& velocity, uint32_t colour, int32_t frames, uint8_t angle) {
    Particle& p = at(ps.particles, slot);
    p.set_vec4(16, position);
    p.set_u32(4, colour);
    p.set_u8(8, angle);
    p.set_u8(9, 68);
    p.set_u8(3, 72);
    p.set_f32(12, size);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 27));
    // The signed shift keeps the top byte's sign: 0x40 there becomes 64, 0xFF becomes -1.
    p.set_i32(spark27::kStartAlpha, std::bit_cast<int32_t>(colour) >> 24);
    p.set_vec4(spark27::kVelocity, velocity);
    p.set_i32(spark27::kLeft, frames);
    p.set_i32(spark27::kTotal, frames);
}

std::pair<bool, uint32_t> particle_type27_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size,
                                                const Ps2Vec& position, const Ps2Vec& velocity, uint32_t colour,
                                                int32_t frames) {
    const std::optional<uint32_t> slot = particle_spawn_slot(ps, 27);
    if (!slot) return {false, kParticlePoolSize};
    const uint8_t angle = wrapping_cast<uint8_t>(rand_next(seed));
    particle_type27_fill(ps, *slot, size, position, velocity, colour, frames, angle);
    return {true, *slot};
}

void particle_type27_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    for (uint32_t k = 0; k < 3; ++k)
        drift::set_hf(p, 16 + 4 * k, drift::hf(p, 16 + 4 * k) + drift::hf(p, spark27::kVelocity + 4 * k));
    const int32_t total = p.i32(spark27::kTotal);
    const int32_t left = p.i32(spark27::kLeft);
    // The console's 32-bit multiply and divide: both wrap.
    const int32_t product = wrapping_mul(left, p.i32(spark27::kStartAlpha));
    int32_t alpha = 0;
    // The smallest int32 divided by -1 overflows in C++, so that total negates with wrapping
    // instead; a total of 0 skips the division and leaves alpha 0. Otherwise start alpha 64 with 5
    // of 10 frames left gives 32.
    if (total == -1) alpha = wrapping_neg(product);
    else if (total != 0) alpha = product / total;
    p.set_u32(4, (p.colour() & 0x00FFFFFFu) | static_cast<uint32_t>(wrapping_cast<uint8_t>(alpha)) << 24);
    // With three frames the updates see 3, 2 and 1 left, and the third still moves the sprite
    // before releasing it.
    if (left > 1) {
        p.set_i32(spark27::kLeft, left - 1);
        return;
    }
    p.set_i32(spark27::kLeft, 0);
    particle_release(ps, slot);
}

}  // namespace qz::game

namespace qz::game {

bool GameParticleRoutines::particle_type27_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size,
                                                    const Ps2Vec& position, const Ps2Vec& vector, int32_t a,
                                                    int32_t b) {
    // The bits of a are taken unchanged as the colour, and the slot number is dropped.
    return qz::game::particle_type27_spawn(ps, seed, size, position, vector, std::bit_cast<uint32_t>(a), b).first;
}

}  // namespace qz::game
