/*
 * Runs a mote through three phases: fade in along velocity 1, blend from velocity 1 to velocity 2,
 * then fade out along velocity 2. The frame counter is reloaded from the next phase's length at
 * each change, and a length set to 0 marks that phase as done. Before the phase step, each update
 * works out the homing pull and the colour from the distance to the hero, so the phases only add a
 * velocity and adjust the alpha.
 */
#include "qz-game/src/particles/type71.hpp"

#include <algorithm>
#include <cmath>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

float mote71_length(const std::array<float, 3>& v) { return host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Where a phase's counter runs out: true when the counter was 0 or 1 (the
// caller then starts the next phase's counter).
bool mote71_runs_out(Particle& p) {
    // Raising the counter to at least 1 keeps it from going negative: 0 and 1 both store 0, while
    // 5 stores 4.
    const int32_t next = std::max<int32_t>(p.frames(), 1) - 1;
    p.set_frames(static_cast<int16_t>(next));
    return next == 0;
}

}  // namespace

// The scale follows the largest component, so small vectors keep their precision. For (0.065, 0,
// 0), 650 / 63 gives k = 10, a step of 0.001, and x is stored as about 65 + 127 = 192; unpacking
// returns 65 x 0.001.
uint32_t mote71_pack(const std::array<float, 3>& v) {
    const float ax = drift::abs_of(v[0]), ay = drift::abs_of(v[1]), az = drift::abs_of(v[2]);
    // A NaN in just one of x and y gives way to the other, and a NaN in z fails the comparison, so
    // it is never picked.
    float m = (std::isnan(ay) || ax > ay) ? ax : ay;
    if (az > m) m = az;
    // The lower limit keeps the division below finite: a zero vector gets k = 1 and three bytes of
    // 127, which unpack to zero. The upper limit keeps k within its byte.
    const int32_t k = std::clamp(saturating_cast<int32_t>(m * 10000.0f / 63.0f), 1, 255);
    const float s = 1.0f / (static_cast<float>(k) * 0.0001f);
    uint32_t word = static_cast<uint32_t>(k) << 24;
    for (uint32_t c = 0; c < 3; ++c) word |= uint32_t{smoke::byte_of(at(v, c) * s + 127.0f)} << (8 * c);
    return word;
}

std::array<float, 3> mote71_unpack(uint32_t word) {
    const float q = static_cast<float>(word >> 24) * 0.0001f;
    std::array<float, 3> v{};
    for (uint32_t c = 0; c < 3; ++c)
        at(v, c) = static_cast<float>(static_cast<int32_t>((word >> (8 * c)) & 0xFFu) - 127) * q;
    return v;
}

bool particle_type71_spawn(ParticleSystem& ps, uint32_t& seed, const Type71Params& params) {
    const auto [ok, slot] = smoke::take_slot(ps, 71);
    if (!ok) return false;
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    // The texture is looked up under type 60, not under this particle's own type.
    p.set_u8(2, particle_texture_slot(ps, 60));
    p.set_u8(3, 68);
    p.set_u32(4, params.colour_a);
    p.set_u8(8, wrapping_cast<uint8_t>(rand_field15(rand_next(seed)) % 255));
    p.set_u8(9, 68);
    p.set_frames(wrapping_cast<int16_t>(params.length1));
    drift::set_hf(p, 12, static_cast<float>(saturating_cast<int32_t>(params.size * drift::kRecordUnits)));
    p.set_vec4(16, params.position);
    p.set_u32(mote71::kVelocity1, mote71_pack(params.velocity1));
    p.set_u32(mote71::kVelocity2, mote71_pack(params.velocity2));
    p.set_u32(mote71::kColourA, params.colour_a);
    p.set_u32(mote71::kColourB, params.colour_b);
    p.set_u16(mote71::kLength1, params.length1);
    p.set_u16(mote71::kLength2, params.length2);
    p.set_u16(mote71::kLength3, params.length3);
    p.set_u32(mote71::kReference, params.reference);
    return true;
}

bool GameParticleRoutines::particle_type71_spawn(ParticleSystem& ps, uint32_t& seed, const Type71Params& params) {
    return qz::game::particle_type71_spawn(ps, seed, params);
}

void particle_type71_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    const uint32_t reference = p.u32(mote71::kReference);
    const std::array<float, 3>* target = nullptr;
    if (p.type() == 71 && reference != 0 && ps.moby_pvar_origins.contains(uint64_t{reference} - 1))
        target = &ps.moby_pvar_origins.at(uint64_t{reference} - 1);
    // One step on odd frames only, so a full turn takes 512 ticks.
    if ((ps.frame_number & 1u) != 0) p.set_angle(wrapping_cast<uint8_t>(p.angle() + 1));
    std::array<float, 3> pos{drift::hf(p, 16), drift::hf(p, 20), drift::hf(p, 24)};
    const float f = mote71_length({pos[0] - ps.hero_vec2.x.to_host(), pos[1] - ps.hero_vec2.y.to_host(),
                                   pos[2] - ps.hero_vec2.z.to_host()});
    if (f < 5.0f && target != nullptr && (*target)[2] > 0.0f) {
        const std::array<float, 3> d{(*target)[0] - pos[0], (*target)[1] - pos[1], (*target)[2] - pos[2]};
        const float t = mote71_length(d);
        if (t > 0.5f) {
            // A mote on the hero's point itself (f = 0) would move by an
            // infinite step: it does not home on that tick.
            if (f != 0.0f) {
                // d / t has length 1, so the step is 0.1 / f long: 0.05 with the hero 2 away,
                // 0.025 at 4. The pull grows as the hero comes closer to the mote.
                const float k = 0.1f / f;
                for (uint32_t c = 0; c < 3; ++c) at(pos, c) = at(pos, c) + at(d, c) * k / t;
            }
        } else if (t != 0.0f) {
            // Within 0.5 of the target the mote is no longer pulled; velocity 2 is re-aimed at the
            // target with length 0.005 instead. It is unpacked further down, so phases 2 and 3 use
            // it from this same tick.
            p.set_u32(mote71::kVelocity2, mote71_pack({d[0] * 0.005f / t, d[1] * 0.005f / t, d[2] * 0.005f / t}));
        }
    }
    // Full weight for colour B up to a distance of 0.5, none from 3 on; at 1.75 it is (2.5 - 1.25)
    // / 2.5 = 0.5.
    const float g = std::clamp((2.5f - (f - 0.5f)) / 2.5f, 0.0f, 1.0f);
    const uint32_t o = rgba_lerp_ps2(Ps2Float::from_host(g), p.u32(mote71::kColourA), p.u32(mote71::kColourB));
    p.set_u32(4, o);
    const std::array<float, 3> v1 = mote71_unpack(p.u32(mote71::kVelocity1)), v2 = mote71_unpack(p.u32(mote71::kVelocity2));
    const auto store = [&] {
        for (uint32_t c = 0; c < 3; ++c) drift::set_hf(p, 16 + 4 * c, at(pos, c));
    };
    const float left = static_cast<float>(p.frames());
    if (p.u16(mote71::kLength1) != 0) {
        for (uint32_t c = 0; c < 3; ++c) at(pos, c) = at(pos, c) + at(v1, c);
        store();
        // Starts from the same colour with alpha 0: with a length of 20, a counter of 20 gives
        // weight 0 and a counter of 5 gives 0.75. The length is the divisor, so it may be cleared
        // only after this.
        p.set_u32(4, rgba_lerp_ps2(Ps2Float::from_host(1.0f - left / static_cast<float>(p.u16(mote71::kLength1))),
                                   o & 0x00FFFFFFu, o));
        if (mote71_runs_out(p)) {
            p.set_u16(mote71::kLength1, 0);
            p.set_frames(wrapping_cast<int16_t>(p.u16(mote71::kLength2)));
        }
        return;
    }
    if (p.u16(mote71::kLength2) != 0) {
        const float w = static_cast<float>(p.u16(mote71::kLength2));
        // The weight of velocity 1 falls from 1 as the counter runs down; halfway through, the
        // step is the mean of the two velocities.
        for (uint32_t c = 0; c < 3; ++c) at(pos, c) = at(pos, c) + (at(v2, c) + (at(v1, c) - at(v2, c)) * (left / w));
        store();
        if (mote71_runs_out(p)) {
            p.set_u16(mote71::kLength2, 0);
            p.set_frames(wrapping_cast<int16_t>(p.u16(mote71::kLength3)));
        }
        return;
    }
    for (uint32_t c = 0; c < 3; ++c) at(pos, c) = at(pos, c) + at(v2, c);
    store();
    // Uses the counter from before this tick's countdown, so the fade out starts at full alpha.
    p.set_u32(4, rgba_lerp_ps2(Ps2Float::from_host(left / static_cast<float>(p.u16(mote71::kLength3))), o & 0x00FFFFFFu, o));
    smoke::count_down_releases(ps, slot);
}

}  // namespace qz::game
