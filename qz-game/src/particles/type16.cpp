/*
 * Drops chunks that end by running out of frames, by coming too near the viewer or by falling
 * below a floor set at spawn. The kind picks the texture frame and the gravity. A landing chunk of
 * kind 1 builds the words for a puff and sends them through the same spawn, so chunk and puff
 * share one record layout and one update. The frame load can refuse the puff and also shortens the
 * life of puffs already in the air.
 */
#include "qz-game/src/particles/type16.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// +44 the floor height, +48 colour A, +52 colour B, +56 the total frames,
// +58 the kind, +60 a copy of the size.
constexpr uint32_t kChunkFloor = 44;
constexpr uint32_t kChunkColourA = 48;
constexpr uint32_t kChunkColourB = 52;
constexpr uint32_t kChunkTotal = 56;
constexpr uint32_t kChunkKind = 58;
constexpr uint32_t kChunkSize = 60;

// The offset is in bytes, so 8 reads word 2.
float chunk_word(const Type16Words& w, uint32_t offset) { return std::bit_cast<float>(at(w, offset / 4)); }

Ps2Float chunk_f(float v) { return Ps2Float::from_host(v); }

// The frame load's refusals of the dust puff, each draw made only while the
// puff still stands: true when the puff may be thrown.
bool chunk_load_allows(const ParticleSystem& ps, uint32_t& seed) {
    const float load = at(ps.frame_load, 0).to_host();
    // Each limit adds a draw: a load of 0.97 has to pass both this one and the next.
    if (load > 0.9f && rand_field15(rand_next(seed)) % 3 == 0) return false;
    if (load > 0.95f && !rand_bit16(rand_next(seed))) return false;
    if (load > 1.0f) {
        // The number is not used, but the step still advances the seed for whatever draws next.
        rand_next(seed);
        return false;
    }
    return true;
}

void chunk_dust_puff(ParticleSystem& ps, uint32_t& seed, Particle& chunk) {
    const uint32_t colour_a = rgba_lerp_ps2(ps2_rand_float(seed, chunk_f(0.25f), chunk_f(1.0f)), 0x7F000000u,
                                            0x7F182030u);
    // Colour B has a zero top byte and colour A has 0x7F there, so the puff fades out over its
    // life.
    const uint32_t colour_b = rgba_lerp_ps2(ps2_rand_float(seed, chunk_f(0.5f), chunk_f(1.0f)), 0, 0x005F5F5Fu);
    chunk.set_u32(40, 0);
    const Ps2Float size = ps2_rand_float(seed, chunk_f(200000.0f), chunk_f(300000.0f));
    const int32_t low = scaled_frame_count(ps, 90);
    const int32_t frames = ps2_rand_range(seed, low, scaled_frame_count(ps, 150));
    // With no frames the test stops before the load check, and its draws are not made.
    if (frames == 0 || !chunk_load_allows(ps, seed)) return;
    Type16Words puff{};
    for (uint32_t k = 0; k < 4; ++k) at(puff, k) = chunk.u32(16 + 4 * k);
    // The puff keeps the chunk's horizontal velocity and starts with no vertical speed; its
    // negative gravity then lifts it.
    at(puff, 4) = chunk.u32(32);
    at(puff, 5) = chunk.u32(36);
    at(puff, 6) = 0;
    at(puff, 8) = size.bits;
    at(puff, 9) = colour_a;
    at(puff, 10) = colour_b;
    at(puff, 11) = std::bit_cast<uint32_t>(frames);
    at(puff, 12) = 3;
    particle_type16_spawn(ps, seed, puff);
}

}  // namespace

bool particle_type16_spawn(ParticleSystem& ps, uint32_t& seed, const Type16Words& params) {
    const auto [ok, slot] = smoke::take_slot(ps, 16);
    if (!ok) return false;
    const uint32_t s = rand_next(seed);
    const auto kind = wrapping_cast<int16_t>(at(params, 12));
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    // Kind 3 and kinds below 1 share frame 0; other kinds use their own number as the frame.
    p.set_u8(2, drift::frame_slot(ps, 16, kind == 3 || kind < 1 ? 0u : static_cast<uint64_t>(kind)));
    p.set_u8(3, 68);
    p.set_u32(4, at(params, 9));
    p.set_u8(8, wrapping_cast<uint8_t>(s));
    p.set_u8(9, 68);
    const auto frames = wrapping_cast<int16_t>(at(params, 11));
    p.set_frames(frames);
    p.set_u32(12, at(params, 8));
    for (uint32_t k = 0; k < 4; ++k) p.set_u32(16 + 4 * k, at(params, k));
    p.set_u32(32, at(params, 4));
    p.set_u32(36, at(params, 5));
    p.set_u32(40, at(params, 6));
    // The floor lies half a unit below the spawn height: a chunk spawned at z = 30 lands once it
    // is under 29.5.
    drift::set_hf(p, kChunkFloor, chunk_word(params, 8) - 0.5f);
    p.set_u32(kChunkColourA, at(params, 9));
    p.set_u32(kChunkColourB, at(params, 10));
    p.set_i16(kChunkTotal, frames);
    p.set_i16(kChunkKind, kind);
    p.set_u32(kChunkSize, at(params, 8));
    return true;
}

void particle_type16_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed) {
    Particle& p = at(ps.particles, slot);
    const int16_t kind = p.i16(kChunkKind);
    if (at(ps.frame_load, 0).to_host() > 0.95f && kind == 3 && p.frames() != 0)
        p.set_frames(static_cast<int16_t>(std::max(0, static_cast<int32_t>(p.frames()) - 1)));
    const int16_t old = p.frames();
    if (smoke::count_down_releases(ps, slot)) return;
    const int16_t t = p.frames();
    const int32_t c = scaled_frame_count(ps, 6);
    const float life = static_cast<float>(t) / static_cast<float>(p.i16(kChunkTotal));
    const uint32_t colour = rgba_lerp_ps2(Ps2Float::from_host(life), p.u32(kChunkColourB), p.u32(kChunkColourA));
    // The top byte is read as signed, so an alpha up to 0x7F stays positive.
    int32_t alpha = std::bit_cast<int8_t>(static_cast<uint8_t>(colour >> 24));
    // Fades over the last frames in integer steps: with c = 6, 2 frames left and alpha 90 the
    // result is 30.
    if (c >= old) alpha = t * alpha / c;
    const float dx = drift::hf(p, 16) - at(ps.view_position, 0).to_host();
    const float dy = drift::hf(p, 20) - at(ps.view_position, 1).to_host();
    const float dz = drift::hf(p, 24) - at(ps.view_position, 2).to_host();
    const float distance = host::sqrt_f32(dz * dz + (dy * dy + dx * dx));
    if (distance < 4.0f) {
        smoke::release(ps, slot);
        return;
    }
    // Between 4 and 8 units the alpha ramps up from nothing; at distance 6 it is halved. Nearer
    // chunks have already been released above.
    if (distance < 8.0f) alpha = saturating_cast<int32_t>((distance - 4.0f) * 0.25f * static_cast<float>(alpha));
    p.set_u32(4, (colour & 0x00FFFFFFu) | static_cast<uint32_t>(wrapping_cast<uint8_t>(alpha)) << 24);
    drift::set_hf(p, 16, drift::hf(p, 16) + drift::hf(p, 32));
    drift::set_hf(p, 20, drift::hf(p, 20) + drift::hf(p, 36));
    drift::set_hf(p, 24, drift::hf(p, 24) + drift::hf(p, 40));
    // Indexed by the clamped kind. The last entry is negative, which makes kind 3 accelerate
    // upward.
    static constexpr float kGravity[4] = {4.8f, 24.5f, 9.8f, -0.24f};
    const float g = at(kGravity, static_cast<uint32_t>(std::clamp<int32_t>(kind, 0, 3))) * ps.step_squared.to_host();
    drift::set_hf(p, 40, drift::hf(p, 40) - g);
    // Still at or above the floor: turn by one angle step and fly on.
    if (!(drift::hf(p, 24) < drift::hf(p, kChunkFloor))) {
        p.set_angle(wrapping_cast<uint8_t>(p.angle() + 1u));
        return;
    }
    // Runs before the release, so the chunk's record is still its own while the puff's words are
    // read from it.
    if (kind == 1) chunk_dust_puff(ps, seed, p);
    smoke::release(ps, slot);
}

}  // namespace qz::game
