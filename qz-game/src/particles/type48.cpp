/*
 * Runs two unrelated kinds of particle whose records give the offsets from +48 on different
 * meanings, so each update must use its own set of constants. The first, type 48, lives for a set
 * number of frames and blends between a colour and its copy without alpha. The second, type 50,
 * flies straight for a short wait, then falls under gravity until it drops below its floor height.
 */
#include "qz-game/src/particles/type48.hpp"

#include <algorithm>

#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// +48 2 / n, +52 the colour without alpha, +56 the colour, +60 the rotation step.
constexpr uint32_t kSparkHalfRate = 48;
constexpr uint32_t kSparkClear = 52;
constexpr uint32_t kSparkColour = 56;
constexpr uint32_t kSparkTurn = 60;

// +48 the floor height, +52 the rotation step, +56 the gravity per tick.
constexpr uint32_t kChipFloor = 48;
constexpr uint32_t kChipTurn = 52;
constexpr uint32_t kChipGravity = 56;
// The chip's growth per tick on the first frame of its texture (0x445AC001).
constexpr float kChipGrowth = 875.0000610f;

}  // namespace

bool particle_type48_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size, const Ps2Vec& position,
                           const Ps2Vec& velocity, int32_t frames, uint32_t rotation_step, uint32_t colour) {
    const auto [ok, slot] = smoke::take_slot(ps, 48);
    if (!ok) return false;
    const uint32_t s1 = rand_next(seed);
    Particle& p = at(ps.particles, slot);
    const uint32_t clear = colour & 0x00FFFFFFu;
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 48));
    p.set_u8(3, 68);
    // Starts without alpha, matching the blend weight of 1 that the first update computes.
    p.set_u32(4, clear);
    p.set_u8(8, wrapping_cast<uint8_t>(s1 >> 16));
    p.set_u8(9, 18);
    p.set_frames(wrapping_cast<int16_t>(frames));
    drift::set_hf(p, 12, size.to_host() * drift::kRecordUnits);
    p.set_vec4(16, position);
    p.set_vec4(32, velocity);
    // Stored as 2 / n so that the frames left, times this rate, run from 2 down towards 0 over the
    // life.
    drift::set_hf(p, kSparkHalfRate, 2.0f / static_cast<float>(frames));
    p.set_u32(kSparkClear, clear);
    p.set_u32(kSparkColour, colour);
    p.set_u32(kSparkTurn, rotation_step);
    return true;
}

void particle_type48_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    drift::turn_by(p, kSparkTurn);
    for (uint32_t k = 0; k < 4; ++k) drift::set_hf(p, 16 + 4 * k, drift::hf(p, 16 + 4 * k) + drift::hf(p, 32 + 4 * k));
    // The weight is 1 at the start, 0 at mid-life and climbs back towards 1. With 40 frames, 40
    // left gives 1, 30 gives 0.5, 20 gives 0 and 10 gives 0.5 again.
    const float t = drift::abs_of(static_cast<float>(p.frames()) * drift::hf(p, kSparkHalfRate) - 1.0f);
    p.set_u32(4, rgba_lerp_ps2(Ps2Float::from_host(t), p.u32(kSparkColour), p.u32(kSparkClear)));
    // Comes last because the weight above needs the count before this step, and because the slot
    // may be released here.
    smoke::count_down_releases(ps, slot);
}

std::pair<bool, uint32_t> particle_type50_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size,
                                                Ps2Float floor_height, Ps2Float gravity, const Ps2Vec& position,
                                                const Ps2Vec& velocity, uint32_t colour, uint64_t frame) {
    const auto [ok, slot] = smoke::take_slot(ps, 50);
    if (!ok) return {false, kParticlePoolSize};
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, drift::frame_slot(ps, 50, frame));
    p.set_u8(3, 68);
    p.set_u32(4, colour);
    p.set_u8(8, smoke::byte_of(ps2_rand_float(seed, Ps2Float::from_host(0.0f), Ps2Float::from_host(255.0f)).to_host()));
    p.set_u8(9, 65);
    // For this type the count is the delay before gravity starts, not a lifetime; reaching zero
    // does not release the slot.
    p.set_frames(wrapping_cast<int16_t>(scaled_frame_count(ps, 15)));
    // Drawn after the starting rotation; swapping the two would change the results for a given
    // seed.
    const float turn = ps2_rand_float(seed, Ps2Float::from_host(-3.0f), Ps2Float::from_host(3.0f)).to_host();
    drift::set_hf(p, 12, size.to_host() * drift::kRecordUnits);
    p.set_vec4(16, position);
    p.set_vec4(32, velocity);
    p.set_f32(kChipFloor, floor_height);
    p.set_i32(kChipTurn, saturating_cast<int32_t>(turn));
    p.set_f32(kChipGravity, gravity);
    return {true, slot};
}

void particle_type50_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    const uint8_t first_frame = drift::frame_slot(ps, 50, 0);
    Particle& p = at(ps.particles, slot);
    int16_t wait = p.frames();
    if (wait != 0) {
        // Raising the count to at least 1 first makes a negative one end at 0 instead of falling
        // further.
        wait = wrapping_cast<int16_t>(std::max<int32_t>(wait, 1) - 1);
        p.set_frames(wait);
    }
    float vz = drift::hf(p, 40);
    // Tests the count just lowered, so a wait of 15 leaves 14 ticks without gravity and the
    // fifteenth is the first to pull.
    if (wait == 0) {
        vz = vz - drift::hf(p, kChipGravity);
        drift::set_hf(p, 40, vz);
    }
    drift::set_hf(p, 16, drift::hf(p, 16) + drift::hf(p, 32));
    drift::set_hf(p, 20, drift::hf(p, 20) + drift::hf(p, 36));
    // Uses the speed after gravity, so each pull already counts in the same tick's move.
    const float z = drift::hf(p, 24) + vz;
    drift::set_hf(p, 24, z);
    drift::set_hf(p, 28, drift::hf(p, 28) + drift::hf(p, 44));
    drift::turn_by(p, kChipTurn);
    // Only chips showing texture frame 0 grow; those spawned with another texture slot keep their
    // size.
    if (p.texture() == first_frame) drift::set_hf(p, 12, drift::hf(p, 12) + kChipGrowth);
    // The comparison is strict, so a chip exactly at floor height stays. This is the sole release
    // in this update, so a chip that does not sink below its floor is kept.
    if (drift::hf(p, kChipFloor) > z) smoke::release(ps, slot);
}

}  // namespace qz::game
