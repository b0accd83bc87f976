/*
 * Moves a spinning sprite by its own velocity or pins it to a moby, and fades it as its frames run
 * out. The spawn stores mode 0, so a new spark flies free, and the update reads the mode afresh
 * every tick, so changing that field is enough to attach it. Bounds are checked before and after
 * the move, and the random draw comes after both, so a spark released there leaves the seed as it
 * was.
 */
#include "qz-game/src/particles/type69.hpp"

#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

std::pair<bool, uint32_t> particle_type69_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position,
                                                const Ps2Vec& velocity, uint32_t alpha, uint32_t reference) {
    const auto [ok, slot] = smoke::take_slot(ps, 69);
    if (!ok) return {false, kParticlePoolSize};
    Particle& p = at(ps.particles, slot);
    const float size = ps2_rand_float(seed, Ps2Float::from_host(8000.0f), Ps2Float::from_host(50000.0f)).to_host();
    const uint32_t s2 = rand_next(seed);
    const uint32_t s3 = rand_next(seed);
    // A remainder of 0 to 20 plus 10 gives 10 to 30 frames before the scaling.
    const int32_t n = scaled_frame_count(ps, static_cast<int32_t>(rand_field15(s3) % 21 + 10));
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 69));
    p.set_u8(3, 72);
    // The shift clears the low 24 bits, so the addition cannot carry into the alpha: 0x80 gives
    // 0x807F7F7F.
    p.set_u32(4, wrapping_add(alpha << 24, 0x7F7F7Fu));
    p.set_u8(8, static_cast<uint8_t>((s2 >> 16) & 0xFFu));
    p.set_u8(9, 116);
    p.set_frames(wrapping_cast<int16_t>(n));
    drift::set_hf(p, 12, size);
    p.set_vec4(16, position);
    p.set_vec4(spark69::kVelocity, velocity);
    drift::set_hf(p, spark69::kInverseLife, 1.0f / static_cast<float>(n));
    p.set_i16(spark69::kAlphaBase, wrapping_cast<int16_t>(alpha));
    p.set_u16(spark69::kMode, 0);
    p.set_u32(spark69::kRgb, 0x7F7F7Fu);
    p.set_u32(spark69::kReference, reference);
    return {true, slot};
}

void particle_type69_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed) {
    Particle& p = at(ps.particles, slot);
    if (!drift::inside_world(p)) {
        smoke::release(ps, slot);
        return;
    }
    const uint16_t mode = p.u16(spark69::kMode);
    const uint32_t reference = p.u32(spark69::kReference);
    if (mode == 0) {
        drift::add_xyz(p, 16, spark69::kVelocity);
    } else if (mode <= 4 && p.type() == 69 && reference != 0) {
        const uint64_t moby = uint64_t{reference} - 1;
        // Mode 4 takes x and y from the moby but keeps its own z, which climbs 0.2 a tick. When
        // the moby has no entry, the spark stays where it is and still ages.
        if (mode == 4 && ps.moby_snapshots.contains(moby)) {
            const ParticleMobySnapshot& s = ps.moby_snapshots.at(moby);
            drift::set_hf(p, 16, s.position[0].to_host());
            drift::set_hf(p, 20, s.position[1].to_host());
            drift::set_hf(p, 24, drift::hf(p, 24) + 0.2f);
        } else if (mode < 4 && ps.moby_pvar_points.contains(moby)) {
            // Modes 1 to 3 pick elements 0 to 2.
            const std::array<float, 3>& point = at(ps.moby_pvar_points.at(moby), mode - 1u);
            for (uint32_t k = 0; k < 3; ++k) drift::set_hf(p, 16 + 4 * k, at(point, k));
        }
    }
    if (!drift::inside_world(p)) {
        smoke::release(ps, slot);
        return;
    }
    const int32_t s = saturating_cast<int32_t>(
        ps2_rand_signed(seed, Ps2Float::from_host(0.0f), Ps2Float::from_host(64.0f)).to_host());
    const int32_t v = int32_t{p.angle()} + s;
    // A sum of 256 or more gets one extra step before it wraps: 250 + 20 = 270 is stored as 271 -
    // 256 = 15.
    p.set_angle(wrapping_cast<uint8_t>(v >= 256 ? v + 1 : v));
    if (smoke::count_down_releases(ps, slot)) return;
    const float c = static_cast<float>(p.frames());
    // Worked out from the base each tick, so rounding does not add up: base 128 and life 16 with 4
    // frames left give 128 x 0.25 = 32.
    const int32_t alpha =
        saturating_cast<int32_t>(static_cast<float>(p.i16(spark69::kAlphaBase)) * (c * drift::hf(p, spark69::kInverseLife)));
    p.set_u32(4, (wrapping_cast<uint32_t>(alpha) << 24) | 0x7F7F7Fu);
}


bool GameParticleRoutines::particle_type69_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& p,
                                                    const Ps2Vec& q, Ps2Float a, int32_t c) {
    return qz::game::particle_type69_spawn(ps, seed, p, q, wrapping_cast<uint32_t>(saturating_cast<int32_t>(a.to_host())),
                                           wrapping_cast<uint32_t>(c))
        .first;
}

}  // namespace qz::game
