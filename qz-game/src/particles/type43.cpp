/*
 * Turns a caller's parameters into a pool record and then drives it by a tick counter that runs
 * upward. Spawn keeps the base colour and peak alpha at +52 and the total life at +56, and each
 * update derives the displayed colour from them. Motion is a plain sum of velocity into position.
 */
#include "qz-game/src/particles/type43.hpp"

#include "qz-game/src/particles/smoke_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

std::pair<bool, uint32_t> particle_type43_spawn(ParticleSystem& ps, uint32_t& seed, const Type43Params& params) {
    const auto [ok, slot] = smoke::take_slot(ps, 43);
    if (!ok) return {false, kParticlePoolSize};
    const uint32_t s = rand_next(seed);
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 43));
    p.set_u8(3, 72);
    // The alpha byte starts at zero; the first update gives it its first value.
    p.set_u32(4, uint32_t{params.colour[0]} | uint32_t{params.colour[1]} << 8 | uint32_t{params.colour[2]} << 16);
    p.set_u8(8, wrapping_cast<uint8_t>(s));
    p.set_u8(9, 68);
    p.set_u16(10, 0);
    p.set_f32(12, params.size);
    p.set_vec3(16, params.position);
    p.set_u32(28, params.fourth);
    p.set_vec3(32, params.velocity);
    p.set_u32(44, params.fourth_step);
    p.set_u32(48, params.kept);
    for (uint32_t k = 0; k < 4; ++k) p.set_u8(52 + k, at(params.colour, k));
    p.set_i16(56, wrapping_cast<int16_t>(scaled_frame_count(ps, params.frames)));
    return {true, slot};
}

void particle_type43_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    const int32_t b = scaled_frame_count(ps, 30);
    Particle& p = at(ps.particles, slot);
    const int32_t d = strict_add(static_cast<int32_t>(p.u16(10)), 1);
    p.set_u16(10, wrapping_cast<uint16_t>(d));
    const int32_t total = p.i16(56);
    // Leaving here also keeps a total of zero or less away from the divisions below.
    if (total < d) {
        smoke::release(ps, slot);
        return;
    }
    const float peak = static_cast<float>(p.u8(55));
    // With b at 30 and a total of 90, tick 15 gives 0.5, tick 30 gives 1, tick 60 gives 0.5 and
    // tick 90 gives 0.
    const float share = d < b ? static_cast<float>(d) / static_cast<float>(b)
                              : 1.0f - static_cast<float>(strict_sub(d, b)) / static_cast<float>(strict_sub(total, b));
    p.set_u8(7, smoke::byte_of(peak * share));

    const float g = 1.0f - static_cast<float>(d) / static_cast<float>(total);
    // Computed from the kept bytes, not the last displayed ones, so the loss does not add up over
    // the ticks; g reaches 0 on the last one.
    p.set_u8(4, smoke::byte_of(static_cast<float>(p.u8(52)) - 0.001f * g));
    p.set_u8(5, smoke::byte_of(static_cast<float>(p.u8(53)) - 0.0011f * g));
    p.set_u8(6, smoke::byte_of(static_cast<float>(p.u8(54)) - 0.00111f * g));

    p.set_u8(8, wrapping_cast<uint8_t>(p.u8(8) + 1));
    for (uint32_t k = 0; k < 4; ++k) smoke::set_hf(p, 16 + 4 * k, smoke::hf(p, 16 + 4 * k) + smoke::hf(p, 32 + 4 * k));
    // Raised after the move, so the gain first counts on the next tick.
    smoke::set_hf(p, 40, smoke::hf(p, 40) + 0.0005f);
}

}  // namespace qz::game
