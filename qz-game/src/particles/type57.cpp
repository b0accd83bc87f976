/*
 * Spawns a spinning puff and derives its alpha each tick from the frame counter alone. The
 * rotation is kept as a float angle and copied to the record's byte, so fractions of a step are
 * not lost between ticks.
 */
#include "qz-game/src/particles/type57.hpp"

#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// +48 the rotation angle, +52 the spin.
constexpr uint32_t kRiseAngle = 48;
constexpr uint32_t kRiseSpin = 52;

}  // namespace

bool particle_type57_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size, Ps2Float spin,
                           const Ps2Vec& position, const Ps2Vec& velocity) {
    const auto [ok, slot] = smoke::take_slot(ps, 57);
    if (!ok) return false;
    const uint32_t s1 = rand_next(seed);
    const Ps2Float angle = ps2_rand_float(seed, Ps2Float::from_host(0.0f), Ps2Float::from_host(256.0f));
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 1);
    p.set_u8(2, particle_texture_slot(ps, 57));
    p.set_u8(3, 72);
    // A random alpha from 0 to 30 that lasts only until the first update, which sets it to 1.
    p.set_u32(4, (2 * ((s1 >> 16) & 0xF)) << 24 | 0x808080u);
    p.set_u8(8, smoke::byte_of(angle.to_host()));
    p.set_u8(9, 44);
    p.set_frames(128);
    drift::set_hf(p, 12, size.to_host() * drift::kRecordUnits);
    p.set_vec4(16, position);
    p.set_vec4(32, velocity);
    p.set_f32(kRiseAngle, angle);
    p.set_f32(kRiseSpin, spin);
    return true;
}

void particle_type57_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    drift::set_hf(p, 12, drift::hf(p, 12) + 5880.0f);
    drift::add_xyz(p, 16, 32);
    // The spin loses 2% before each use, so the whole turn stays under 49 times its starting
    // value.
    const float spin = drift::hf(p, kRiseSpin) * 0.98f;
    drift::set_hf(p, kRiseSpin, spin);
    const float angle = drift::hf(p, kRiseAngle) + spin;
    drift::set_hf(p, kRiseAngle, angle);
    p.set_angle(smoke::byte_of(angle));
    const auto c = wrapping_cast<int16_t>(static_cast<int32_t>(p.frames()) - 1);
    p.set_frames(c);
    // A count of 127 gives alpha 1, 65 gives 63, 64 gives 64, and 0 gives 0 as the slot is
    // released.
    const int32_t alpha = c < 65 ? int32_t{c} : 128 - int32_t{c};
    p.set_u32(4, static_cast<uint32_t>(wrapping_cast<uint8_t>(alpha)) << 24 | 0x808080u);
    if (c <= 0) smoke::release(ps, slot);
}

}  // namespace qz::game
