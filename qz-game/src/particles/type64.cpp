/*
 * Runs a falling blob from spawn to landing. The spawn copies velocity, floor, gravity and splash
 * word from the caller's record into the particle; each update integrates the motion until the
 * height drops below the floor, then draws a bounce, spawns the splash, adds the level 10 extras
 * and releases the slot. All randomness comes from one shared seed, so the number and order of
 * draws on each path affect every later user of that seed.
 */
#include "qz-game/src/particles/type64.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type15.hpp"
#include "qz-game/src/particles/type16.hpp"
#include "qz-game/src/particles/type45.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

float blob64_draw(uint32_t& seed, float a, float b) {
    return ps2_rand_float(seed, Ps2Float::from_host(a), Ps2Float::from_host(b)).to_host();
}

uint32_t blob64_r(uint32_t& seed) { return rand_field15(rand_next(seed)); }

// The splash and chunk records are arrays of 32-bit words, so a float goes in as its bit pattern,
// not as a converted integer.
uint32_t blob64_word(float v) { return std::bit_cast<uint32_t>(v); }

// The frame load's refusals of the chunk, each draw made only while the
// chunk still stands: true when it may be thrown.
bool blob64_load_allows(const ParticleSystem& ps, uint32_t& seed) {
    // The tests stack up as the load rises: above 0.9 one chunk in three is refused, above 0.95
    // the survivors must also pass a one-bit draw, and above 1.0 none gets through.
    const float load = at(ps.frame_load, 0).to_host();
    if (load > 0.9f && blob64_r(seed) % 3 == 0) return false;
    if (load > 0.95f && !rand_bit16(rand_next(seed))) return false;
    if (load > 1.0f) {
        // The value is dropped but the step still advances the seed, which later draws depend on.
        rand_next(seed);
        return false;
    }
    return true;
}

// Level 10's extras of a landing: a puff, one time in 19, and a chunk, one
// time in 9.
void blob64_level10(ParticleSystem& ps, uint32_t& seed, const Particle& p, float x, float y, float floor, float t) {
    const uint32_t v = p.colour() & 0xFFFFFFu;
    if (blob64_r(seed) % 19 == 0) {
        const uint32_t r = blob64_r(seed);
        // The puff keeps the blob's colour under a new top byte of 0x34 to 0x39: r = 20 gives 20 %
        // 6 = 2, hence 0x36. It sits 0.1 above the floor.
        particle_type45_spawn(ps, seed, Ps2Float::from_host(0.05f), Ps2Float::from_host(10500.0f),
                              {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(floor + 0.1f),
                               ps2::kZero},
                              0, wrapping_add(wrapping_add((r % 6) * 0x01000000u, v), 0x34000000u));
    }
    if (blob64_r(seed) % 9 != 0) return;
    const uint32_t colour_a =
        rgba_lerp_ps2(ps2_rand_float(seed, Ps2Float::from_host(0.25f), Ps2Float::from_host(1.0f)), 0x7F000000u,
                      v | 0x7F000000u);
    const uint32_t colour_b =
        rgba_lerp_ps2(ps2_rand_float(seed, Ps2Float::from_host(0.5f), Ps2Float::from_host(1.0f)), 0, 0x5F00u);
    float a = blob64_draw(seed, -1.0f, 1.0f);
    float b = blob64_draw(seed, -1.0f, 1.0f);
    const float s = blob64_draw(seed, 1.5f, 3.0f);
    // Turns the two draws into a direction of length s * t. For a = 0.3, b = 0.4, s = 2 and t =
    // 0.02 the length is 0.5, so k = 0.08 and the pair becomes (0.024, 0.032), of length 0.04. A
    // pair of zeros is left alone, as it has no direction to scale.
    const float square = a * a + b * b;
    if (square != 0.0f) {
        const float k = s * t / host::sqrt_f32(square);
        a = a * k;
        b = b * k;
    }
    const float size = blob64_draw(seed, 420000.0f, 630000.0f);
    const int32_t life = ps2_rand_range(seed, scaled_frame_count(ps, 90), scaled_frame_count(ps, 150));
    // The life is tested first, so a life of 0 skips the load draws as well.
    if (life == 0 || !blob64_load_allows(ps, seed)) return;
    // Starts zeroed; words 3 and 7 are not set below and stay 0.
    Type16Words chunk{};
    chunk[0] = blob64_word(x);
    chunk[1] = blob64_word(y);
    // The chunk starts 1.5 below the floor height.
    chunk[2] = blob64_word(floor - 1.5f);
    chunk[4] = blob64_word(a);
    chunk[5] = blob64_word(b);
    chunk[6] = blob64_word(t * 3.0f);
    chunk[8] = blob64_word(size);
    chunk[9] = colour_a;
    chunk[10] = colour_b;
    chunk[11] = std::bit_cast<uint32_t>(life);
    chunk[12] = 3;
    particle_type16_spawn(ps, seed, chunk);
}

}  // namespace

bool particle_type64_spawn(ParticleSystem& ps, uint32_t& seed, const Type64Record& record) {
    // A refused slot returns before the rotation draw, leaving the seed untouched.
    const std::optional<uint32_t> slot = particle_spawn_slot(ps, 64);
    if (!slot) return false;
    const float rotation = blob64_draw(seed, 0.0f, 255.0f);
    Particle& p = at(ps.particles, *slot);
    p.set_u8(1, 0);
    p.set_u8(2, drift::frame_slot(ps, 64, 1));
    // Flag 0 gives 68 and flag 1 gives 72, the reverse of how type 59 maps its blend.
    p.set_u8(3, wrapping_cast<uint8_t>(68u + 4u * record.flag));
    p.set_u32(4, record.colour_a);
    p.set_u8(8, smoke::byte_of(rotation));
    const float dx = record.position.x.to_host() - ps.hero_point[0].to_host();
    const float dy = record.position.y.to_host() - ps.hero_point[1].to_host();
    const float dz = record.position.z.to_host() - ps.hero_point[2].to_host();
    // The distance is compared squared, so 80 means a little under 9 units from the hero. It is
    // measured at spawn only; the update does not revisit this byte.
    p.set_u8(9, dx * dx + dy * dy + dz * dz < 80.0f ? 49 : 33);
    p.set_u16(blob64::kDelay, record.counter);
    drift::set_hf(p, 12, record.size.to_host() * drift::kRecordUnits);
    p.set_vec4(16, record.position);
    p.set_vec3(blob64::kVelocity, record.velocity);
    p.set_f32(blob64::kVelocity + 12, record.velocity_w);
    p.set_f32(blob64::kFloor, record.height);
    p.set_f32(blob64::kGravity, record.fade);
    p.set_u32(blob64::kSplash, record.colour_b);
    return true;
}

void particle_type64_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed) {
    Particle& p = at(ps.particles, slot);
    const int32_t f30 = scaled_frame_count(ps, 30), f60 = scaled_frame_count(ps, 60);
    const int32_t f120 = scaled_frame_count(ps, 120);
    float vz = drift::hf(p, blob64::kVelocity + 8);
    const int16_t delay = p.i16(blob64::kDelay);
    // The delay holds back gravity, not motion: the blob moves at its spawn velocity meanwhile. A
    // delay of 3 counts 2, 1, 0 and gravity acts from the third tick on; a negative delay is
    // treated as 1, so it ends on this tick.
    bool falls = delay == 0;
    if (!falls) {
        const int16_t next = static_cast<int16_t>((delay < 1 ? 1 : delay) - 1);
        p.set_i16(blob64::kDelay, next);
        falls = next == 0;
    }
    if (falls) {
        // Gravity changes the velocity before the height is worked out, so the new speed already
        // counts in this tick's move.
        vz = vz - drift::hf(p, blob64::kGravity);
        drift::set_hf(p, blob64::kVelocity + 8, vz);
    }
    const float z = drift::hf(p, 24) + vz;
    const float x = drift::hf(p, 16) + drift::hf(p, blob64::kVelocity);
    const float y = drift::hf(p, 20) + drift::hf(p, blob64::kVelocity + 4);
    drift::set_hf(p, 16, x);
    drift::set_hf(p, 20, y);
    p.set_u8(8, wrapping_add(p.u8(8), uint8_t{2}));
    const float floor = drift::hf(p, blob64::kFloor);
    // A blob exactly at floor height is still in flight; only dropping below it lands the blob,
    // and the height is then set to the floor.
    if (z >= floor) {
        drift::set_hf(p, 24, z);
        return;
    }
    drift::set_hf(p, 24, floor);
    const float t = ps.time_scale.to_host() / 60.0f;
    const float vx = drift::hf(p, blob64::kVelocity), vy = drift::hf(p, blob64::kVelocity + 4);
    float nvx = 0, nvy = 0, f = 0, factor = 0;
    int32_t low = 0, high = 0;
    // One landing in 14 throws a stronger splash: it multiplies the sideways velocity, doubles the
    // size factor and draws from a longer life range. The others only jitter that velocity by up
    // to 5 * t. Each statement makes a single draw, which fixes the order in which the seed is
    // used.
    if (blob64_r(seed) % 14 == 0) {
        nvx = blob64_draw(seed, 1.0f, 3.5f) * vx;
        nvy = vy * blob64_draw(seed, 1.0f, 3.5f);
        f = blob64_draw(seed, -1.0f, -1.5f);
        factor = 0.5f;
        low = f60;
        high = f120;
    } else {
        nvx = blob64_draw(seed, -5.0f, 5.0f) * t + vx;
        nvy = vy + blob64_draw(seed, -5.0f, 5.0f) * t;
        f = blob64_draw(seed, -0.5f, -1.0f);
        factor = 0.25f;
        low = f30;
        high = f60;
    }
    // `f` is negative in both branches, so the fall turns into a rise: vz = -0.2 with f = -0.75
    // gives 0.15.
    const float nvz = vz * f;
    const int32_t life = ps2_rand_range(seed, low, high);
    Debris15Params splash{};
    splash[0] = blob64_word(x);
    splash[1] = blob64_word(y);
    splash[2] = blob64_word(floor);
    splash[4] = blob64_word(nvx);
    splash[5] = blob64_word(nvy);
    splash[6] = blob64_word(nvz);
    splash[8] = blob64_word(factor * drift::hf(p, 12));
    splash[9] = p.colour();
    splash[10] = p.u32(blob64::kSplash);
    splash[11] = std::bit_cast<uint32_t>(life);
    splash[12] = p.texture();
    splash[13] = p.blend();
    particle_type15_spawn(ps, seed, splash);
    if (ps.level_value == 10) blob64_level10(ps, seed, p, x, y, floor, t);
    // Released last, because the splash and the level 10 extras still read their colour from this
    // record.
    particle_release(ps, slot);
}

}  // namespace qz::game

namespace qz::game {

bool GameParticleRoutines::particle_type64_spawn(ParticleSystem& ps, uint32_t& seed, const Type64Record& record) {
    // The qualified name is needed: inside the member, the plain name would find the member
    // itself.
    return qz::game::particle_type64_spawn(ps, seed, record);
}

}  // namespace qz::game
