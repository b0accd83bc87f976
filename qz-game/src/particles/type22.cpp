/*
 * Grows a puff from a fifth of its size while it blends between two colours and rises faster and
 * faster. Spawn turns the parameters into per-update steps for growth and lift, so update only has
 * to add them. The colour is worked afresh from the frames left and the stored total, which spawn
 * sets to the same value.
 */
#include "qz-game/src/particles/type22.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/particles/smoke_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

// The floats and the signed frame count are taken bit for bit, not converted from integers. Words
// 12 to 15 are ignored, as is word 7.
Type22Params type22_params_from_words(const std::array<uint32_t, 16>& words) {
    Type22Params p;
    p.position = {Ps2Float::from_bits(words[0]), Ps2Float::from_bits(words[1]), Ps2Float::from_bits(words[2]),
                  Ps2Float::from_bits(words[3])};
    p.velocity = {Ps2Float::from_bits(words[4]), Ps2Float::from_bits(words[5]), Ps2Float::from_bits(words[6])};
    p.size = Ps2Float::from_bits(words[8]);
    p.colour_a = words[9];
    p.colour_b = words[10];
    p.frames = std::bit_cast<int32_t>(words[11]);
    return p;
}

bool particle_type22_spawn(ParticleSystem& ps, uint32_t& seed, const Type22Params& params) {
    const auto [ok, slot] = smoke::take_slot(ps, 22);
    if (!ok) return false;
    Particle& p = at(ps.particles, slot);
    const float size = params.size.to_host();
    const float start = 0.2f * size;
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 22));
    p.set_u8(3, 68);
    p.set_u32(4, params.colour_a);
    p.set_u8(8, wrapping_cast<uint8_t>(rand_next(seed)));
    p.set_u8(9, 116);
    p.set_frames(wrapping_cast<int16_t>(params.frames));
    smoke::set_hf(p, 12, start);
    p.set_vec4(16, params.position);
    p.set_vec3(32, params.velocity);
    // Added to the vertical velocity at +40 on each update.
    smoke::set_hf(p, 44, ps.step_squared.to_host() * 1.24f);
    p.set_u32(48, params.colour_a);
    p.set_u32(52, params.colour_b);
    p.set_i16(56, wrapping_cast<int16_t>(params.frames));
    // Size 10 over 40 frames starts at 2 and grows by 0.2. The update that finds one frame left
    // frees the slot instead of growing, so the puff gets 39 steps and ends at 9.8.
    smoke::set_hf(p, 60, (size - start) / static_cast<float>(params.frames));
    return true;
}

void particle_type22_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    const int16_t left = p.frames();
    if (left < 2) {
        smoke::release(ps, slot);
        return;
    }
    const int16_t c = wrapping_cast<int16_t>(static_cast<int32_t>(left) - 1);
    p.set_frames(c);
    p.set_u8(8, wrapping_cast<uint8_t>(p.u8(8) + 1));
    // The old speed is kept for the move at the end, so this update's lift shows in the position
    // one update later.
    const float rise = smoke::hf(p, 40);
    smoke::set_hf(p, 40, rise + smoke::hf(p, 44));

    const float t = static_cast<float>(c) / static_cast<float>(p.i16(56));
    const float u = 1.0f - t;
    // Stays at 1 until fewer than 8 frames are left, then drops by an eighth per update. With c at
    // 4 of 40 and both alphas 128, k is 0.5 and alpha is 128 * 0.5 * 0.1 + 128 * 0.5 * 0.9 = 64.
    const float k = static_cast<float>(std::min<int32_t>(c, 8)) * 0.125f;
    const uint32_t a = p.u32(48), b = p.u32(52);
    auto channel = [](uint32_t colour, uint32_t n) { return static_cast<float>((colour >> (8 * n)) & 0xFFu); };
    uint32_t colour = 0;
    for (uint32_t n = 0; n < 3; ++n)
        colour |= uint32_t{smoke::byte_of(channel(a, n) * t + channel(b, n) * u)} << (8 * n);
    const float alpha = channel(a, 3) * k * t + channel(b, 3) * k * u;
    colour |= uint32_t{smoke::byte_of(alpha)} << 24;
    p.set_u32(4, colour);

    smoke::set_hf(p, 12, smoke::hf(p, 12) + smoke::hf(p, 60));
    smoke::set_hf(p, 16, smoke::hf(p, 16) + smoke::hf(p, 32));
    smoke::set_hf(p, 20, smoke::hf(p, 20) + smoke::hf(p, 36));
    smoke::set_hf(p, 24, smoke::hf(p, 24) + rise);
}

}  // namespace qz::game
