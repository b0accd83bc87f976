/*
 * Spawns and steps a sprite whose size and colour are worked out afresh from its age. The spawn
 * stores both end colours, the growth, the start size and the whole life in the particle; the
 * update reads them back with the frames left and writes the drawn values. Position, velocity and
 * angle instead build on their last values, so they depend on how many updates have run.
 */
#include "qz-game/src/particles/type04.hpp"

#include <algorithm>
#include <bit>
#include <climits>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// The velocity's loss per update at a time scale of 1 (about -0.02).
constexpr float kAgeingDrag = std::bit_cast<float>(0xBCA3D700u);

}  // namespace

bool particle_type04_spawn(ParticleSystem& ps, uint32_t& seed, const Type04Params& params) {
    const std::optional<uint32_t> slot = particle_spawn_slot(ps, 4);
    if (!slot) return false;
    const uint8_t texture = particle_texture_slot(ps, 4);
    Particle& p = at(ps.particles, *slot);
    // +1 (and every byte up to +31 not written here) stays as particle_alloc cleared it.
    p.set_u8(2, texture);
    // Index 0 gives 68 and index 1 gives 72; the sum wraps at 256.
    p.set_u8(3, wrapping_add(uint8_t{68}, wrapping_mul(params.blend_index, uint8_t{4})));
    p.set_u32(4, params.colour_a);
    p.set_u8(8, wrapping_cast<uint8_t>(rand_next(seed)));
    p.set_u8(9, 164);
    // Just the low 16 bits go here, while +60 keeps the whole life as the divisor for size and
    // colour.
    p.set_frames(wrapping_cast<int16_t>(params.frames));
    p.set_vec4(16, params.position);
    p.set_vec4(32, params.velocity);
    p.set_u32(48, params.colour_a);
    p.set_u32(52, params.colour_b);
    p.set_i16(56, params.growth);
    p.set_i16(58, params.start_size);
    p.set_i32(60, params.frames);
    return true;
}

void particle_type04_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    const int32_t total = p.i32(60);
    // A zero life would divide by zero below, so the sprite goes at once.
    if (total == 0) {
        particle_release(ps, slot);
        return;
    }
    const int32_t left = p.frames();
    // In 64 bits: a life of more than about 65,000 frames would overflow the
    // product in 32; the size saturates.
    const int64_t grown = strict_add(
        strict_div(strict_mul(strict_sub(int64_t{total}, int64_t{left}), int64_t{p.i16(56)}), int64_t{total}),
        int64_t{p.i16(58)});
    // With total 60, left 45, growth 200 and start size 100 this is 15 x 200 / 60 + 100 = 150,
    // written to +12 as 150000.
    const int32_t size = narrow<int32_t>(std::clamp<int64_t>(grown, INT32_MIN, INT32_MAX));
    const float drag = 1.0f + ps.time_scale.to_host() * kAgeingDrag;
    for (uint32_t k = 0; k < 3; ++k) {
        // The damped velocity is the one that moves the sprite, so even the first step is
        // shortened.
        const float v = p.f32(32 + 4 * k).to_host() * drag;
        p.set_f32(32 + 4 * k, Ps2Float::from_host(v));
        p.set_f32(16 + 4 * k, Ps2Float::from_host(p.f32(16 + 4 * k).to_host() + v));
    }
    p.set_f32(12, Ps2Float::from_host(static_cast<float>(size) * 1000.0f));
    p.set_u8(8, wrapping_add(p.u8(8), uint8_t{1}));
    const float age = static_cast<float>(left) / static_cast<float>(total);
    p.set_u32(4, rgba_lerp_ps2(Ps2Float::from_host(age), p.u32(52), p.u32(48)));
    // This comes last because it may free the slot, and so that the first update still draws the
    // start size and colour A.
    particle_count_down(ps, slot);
}

bool GameParticleRoutines::particle_type04_spawn(ParticleSystem& ps, uint32_t& seed, const Type04Params& params) {
    return qz::game::particle_type04_spawn(ps, seed, params);
}

}  // namespace qz::game
