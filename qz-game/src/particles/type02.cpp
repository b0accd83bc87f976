/*
 * Runs a glow through three phases: it fades in at the start size, blends size, colour and
 * velocity to their end values, then fades out and is released. One frame counter serves all
 * phases, and the stored lengths tell which is running: a phase's length is zeroed when it ends.
 * Spawn packs both velocities into one word each to fit the record, and each update unpacks them.
 */
#include "qz-game/src/particles/type02.hpp"

#include <algorithm>

#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// +32 and +36 velocities 1 and 2 packed, +40 colour A, +44 colour B, +48 to
// +52 the three phase lengths, +54 size A and +56 size B in thousandths.
constexpr uint32_t kPhaseGlowVelocity1 = 32;
constexpr uint32_t kPhaseGlowVelocity2 = 36;
constexpr uint32_t kPhaseGlowColourA = 40;
constexpr uint32_t kPhaseGlowColourB = 44;
constexpr uint32_t kPhaseGlowLength1 = 48;
constexpr uint32_t kPhaseGlowLength2 = 50;
constexpr uint32_t kPhaseGlowLength3 = 52;
constexpr uint32_t kPhaseGlowSizeA = 54;
constexpr uint32_t kPhaseGlowSizeB = 56;

std::array<float, 3> glow02_host(const std::array<Ps2Float, 3>& v) {
    return {v[0].to_host(), v[1].to_host(), v[2].to_host()};
}

// Sizes are kept as size times 210 in 16 bits, saturating at 32767, or a size of about 156. A size
// of 2 is stored as 420 and read back as 420000.
int16_t glow02_thousandths(Ps2Float size) { return saturating_cast<int16_t>(size.to_host() * 210000.0f / 1000.0f); }

void glow02_move(Particle& p, const std::array<float, 3>& v) {
    for (uint32_t k = 0; k < 3; ++k) drift::set_hf(p, 16 + 4 * k, drift::hf(p, 16 + 4 * k) + at(v, k));
}

float glow02_size(int16_t thousandths) { return static_cast<float>(static_cast<int32_t>(thousandths) * 1000); }

// The phase count: true when it ran out (the counter then left at 0).
bool glow02_phase_ends(Particle& p) { return p.count_down_frames(); }

}  // namespace

// Packs three floats into a word: the top byte is a shared scale k, in steps of 0.0001, and the
// low bytes hold x, y and z in those units, offset by 127. For (0.65, 0, 0), k is 103 and x is
// stored as 190, which decodes to 63 * 0.0103 = 0.6489. The lower clamp keeps the unit from being
// zero, so a zero vector decodes to exactly zero. With k capped at 255, components beyond about
// 3.2 no longer fit their byte and wrap.
uint32_t packed_vector_encode(const std::array<float, 3>& v) {
    const float m = std::max({drift::abs_of(v[0]), drift::abs_of(v[1]), drift::abs_of(v[2])});
    const int32_t k = std::clamp(saturating_cast<int32_t>(m * 10000.0f / 63.0f), 1, 255);
    const float unit = static_cast<float>(k) * 0.0001f;
    uint32_t word = static_cast<uint32_t>(k) << 24;
    for (uint32_t i = 0; i < 3; ++i)
        word |= static_cast<uint32_t>(smoke::byte_of(at(v, i) / unit + 127.0f)) << (8 * i);
    return word;
}

std::array<float, 3> packed_vector_decode(uint32_t word) {
    const float unit = static_cast<float>(word >> 24) * 0.0001f;
    std::array<float, 3> v{};
    for (uint32_t i = 0; i < 3; ++i) at(v, i) = static_cast<float>(static_cast<int32_t>((word >> (8 * i)) & 0xFFu) - 127) * unit;
    return v;
}

std::pair<bool, uint32_t> particle_type02_spawn(ParticleSystem& ps, uint32_t& seed, const Type02Params& params) {
    const auto [ok, slot] = smoke::take_slot(ps, 2);
    if (!ok) return {false, kParticlePoolSize};
    // Drawn after the slot is taken, so a full pool uses no random number. It becomes the starting
    // angle.
    const Ps2Float spin = ps2_rand_float(seed, ps2::kZero, Ps2Float::from_host(255.0f));
    const int32_t options = params.options;
    // The low byte picks the texture and bit 16 the blend: 0x10005 means texture index 5 with
    // blend 72. The value -1 must be tested apart, because all its bits are set and it would read
    // as index 255 with that blend.
    const uint64_t texture_index = options == -1 ? 23u : static_cast<uint64_t>(options & 0xFF);
    const bool additive = options != -1 && (options & 0x10000) != 0;
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, texture_index));
    p.set_u8(3, additive ? 72 : 68);
    p.set_u32(4, params.start_colour);
    p.set_u8(8, smoke::byte_of(spin.to_host()));
    p.set_u8(9, 68);
    // The counter starts with phase 1's length; later phases load theirs as the one before ends.
    p.set_frames(wrapping_cast<int16_t>(params.time_a));
    // Size zero until the first update writes the real one.
    drift::set_hf(p, 12, 0.0f);
    p.set_vec4(16, params.position);
    p.set_u32(kPhaseGlowVelocity1, packed_vector_encode(glow02_host(params.velocity)));
    p.set_u32(kPhaseGlowVelocity2, packed_vector_encode(glow02_host(params.end_velocity)));
    p.set_u32(kPhaseGlowColourA, params.start_colour);
    p.set_u32(kPhaseGlowColourB, params.end_colour);
    p.set_i16(kPhaseGlowLength1, wrapping_cast<int16_t>(params.time_a));
    p.set_i16(kPhaseGlowLength2, wrapping_cast<int16_t>(params.time_b));
    p.set_i16(kPhaseGlowLength3, wrapping_cast<int16_t>(params.time_c));
    p.set_i16(kPhaseGlowSizeA, glow02_thousandths(params.start_size));
    p.set_i16(kPhaseGlowSizeB, glow02_thousandths(params.end_size));
    return {true, slot};
}

// Gives the stored length of phase 2, unchanged while phases 1 and 2 run and 0 once phase 2 has
// ended; the frames remaining are in the counter.
int16_t particle_type02_phase2_left(const Particle& p) { return p.i16(kPhaseGlowLength2); }

void particle_type02_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    // One step on odd frames, so the angle turns at half the frame rate and wraps after 255.
    if ((ps.frame_number & 1u) != 0) p.set_angle(wrapping_cast<uint8_t>(p.angle() + 1u));
    // Read before the countdown, so a phase's first update sees its full length.
    const float f = static_cast<float>(p.frames());
    const std::array<float, 3> v1 = packed_vector_decode(p.u32(kPhaseGlowVelocity1));
    const std::array<float, 3> v2 = packed_vector_decode(p.u32(kPhaseGlowVelocity2));
    const uint32_t a = p.u32(kPhaseGlowColourA), b = p.u32(kPhaseGlowColourB);
    const int16_t size_a = p.i16(kPhaseGlowSizeA), size_b = p.i16(kPhaseGlowSizeB);
    const int16_t l1 = p.i16(kPhaseGlowLength1), l2 = p.i16(kPhaseGlowLength2);
    if (l1 != 0) {
        glow02_move(p, v1);
        // With a length of 10 the factor runs from 0 to 0.9, between the start colour with zero
        // alpha and the whole colour, which phase 2 starts from.
        p.set_u32(4, rgba_lerp_ps2(Ps2Float::from_host(1.0f - f / static_cast<float>(l1)), a & 0x00FFFFFFu, a));
        drift::set_hf(p, 12, glow02_size(size_a));
        if (glow02_phase_ends(p)) {
            // The counter has just reached 0, so it is loaded with the next length before this
            // phase's length is cleared to hand over.
            p.set_frames(l2);
            p.set_i16(kPhaseGlowLength1, 0);
        }
        return;
    }
    if (l2 != 0) {
        // Falls from 1 toward 0, weighting the start values: stored sizes 420 and 210 at t = 0.5
        // give 315000.
        const float t = f / static_cast<float>(l2);
        const float sa = static_cast<float>(size_a), sb = static_cast<float>(size_b);
        drift::set_hf(p, 12, (sb + t * (sa - sb)) * 1000.0f);
        std::array<float, 3> v{};
        for (uint32_t k = 0; k < 3; ++k) at(v, k) = at(v2, k) + t * (at(v1, k) - at(v2, k));
        glow02_move(p, v);
        p.set_u32(4, rgba_lerp_ps2(Ps2Float::from_host(t), b, a));
        if (glow02_phase_ends(p)) {
            p.set_frames(p.i16(kPhaseGlowLength3));
            p.set_i16(kPhaseGlowLength2, 0);
        }
        return;
    }
    // Reached once both earlier lengths are 0. This phase's length is not cleared, since its end
    // releases the particle.
    glow02_move(p, v2);
    const float l3 = static_cast<float>(p.i16(kPhaseGlowLength3));
    p.set_u32(4, rgba_lerp_ps2(Ps2Float::from_host(f / l3), b & 0x00FFFFFFu, b));
    drift::set_hf(p, 12, glow02_size(size_b));
    if (glow02_phase_ends(p)) smoke::release(ps, slot);
}

std::pair<bool, uint32_t> GameParticleRoutines::particle_type02_spawn(ParticleSystem& ps, uint32_t& seed,
                                                                     const Type02Params& record) {
    return qz::game::particle_type02_spawn(ps, seed, record);
}

}  // namespace qz::game
