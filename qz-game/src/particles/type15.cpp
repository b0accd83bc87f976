/*
 * Flies a spark whose size and colour follow the share of its life still left. The spawn builds
 * the record from sixteen words, and the update ages, moves and slows it. On odd frames a spark
 * with its trail flag set goes through spark15_shed, which makes a new word record from the parent
 * and passes it back to the same spawn. Both use the caller's seed, so the order of the draws is
 * part of the result.
 */
#include "qz-game/src/particles/type15.hpp"

#include <bit>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// +48 the start colour, +52 the end colour, +56 the life, +58 the trail
// flag, +60 the start size.
constexpr uint32_t kSparkStartColour = 48;
constexpr uint32_t kSparkEndColour = 52;
constexpr uint32_t kSparkLife = 56;
constexpr uint32_t kSparkTrail = 58;
constexpr uint32_t kSparkStartSize = 60;

float spark15_draw(uint32_t& seed, float a, float b) {
    return ps2_rand_float(seed, Ps2Float::from_host(a), Ps2Float::from_host(b)).to_host();
}

// The trail copy of a spark at its new position.
void spark15_shed(ParticleSystem& ps, uint32_t& seed, const Particle& p, float vx, float vy, float d) {
    const float u = spark15_draw(seed, -1.0f, 1.0f);
    const float v = spark15_draw(seed, -1.0f, 1.0f);
    const float w = spark15_draw(seed, -1.0f, 1.0f);
    const float s = spark15_draw(seed, 0.15f, 0.25f);
    const float q = (u * u + v * v) + w * w;
    float kx = 0, ky = 0, kz = 0;
    // The three draws may all be zero, which gives no direction, so the kick then stays zero.
    // Otherwise it is a vector of 15 to 25 percent of the parent's speed: speed 2 with s = 0.2
    // gives a kick of length 0.4.
    if (q != 0) {
        const float force = host::sqrt_f32(d * d + (vx * vx + vy * vy)) * s;
        const float root = host::sqrt_f32(q);
        kx = u * force / root;
        ky = v * force / root;
        kz = w * force / root;
    }
    const float r = spark15_draw(seed, 0.75f, 0.95f);
    // Gives 15 to 30 frames before scaling.
    const uint32_t k = ((rand_next(seed) >> 16) & 15u) + 15u;
    const int32_t frames = scaled_frame_count(ps, static_cast<int32_t>(k));
    // Words not set below stay zero. That includes word 14, the trail flag, so a shed copy never
    // sheds copies itself.
    Debris15Params copy{};
    for (uint32_t i = 0; i < 3; ++i) at(copy, i) = p.u32(16 + 4 * i);
    at(copy, 4) = std::bit_cast<uint32_t>(r * (vx + kx));
    at(copy, 5) = std::bit_cast<uint32_t>(r * (vy + ky));
    at(copy, 6) = std::bit_cast<uint32_t>(r * (d + kz));
    // The copy starts from the parent's present size and colour rather than its initial ones, so
    // it continues the look at the point of shedding.
    at(copy, 8) = p.u32(12);
    at(copy, 9) = p.colour();
    at(copy, 10) = p.u32(kSparkEndColour);
    at(copy, 11) = std::bit_cast<uint32_t>(frames);
    at(copy, 12) = p.texture();
    at(copy, 13) = p.blend();
    particle_type15_spawn(ps, seed, copy);
}

}  // namespace

bool particle_type15_spawn(ParticleSystem& ps, uint32_t& seed, const Debris15Params& params) {
    const uint32_t life = at(params, 11);
    // Tested before a slot is taken or a number drawn, so a refused spawn changes neither the pool
    // nor the seed.
    if (life == 0) return false;
    const auto [ok, slot] = smoke::take_slot(ps, 15);
    if (!ok) return false;
    const auto texture = std::bit_cast<int32_t>(at(params, 12));
    const auto blend = std::bit_cast<int32_t>(at(params, 13));
    const uint32_t s = rand_next(seed);
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, texture == -1 ? particle_texture_slot(ps, 15) : wrapping_cast<uint8_t>(texture));
    p.set_u8(3, blend == -1 ? uint8_t{72} : wrapping_cast<uint8_t>(blend));
    p.set_u32(4, at(params, 9));
    p.set_u8(8, wrapping_cast<uint8_t>(s));
    p.set_u8(9, 164);
    p.set_frames_u16(wrapping_cast<uint16_t>(life));
    p.set_u32(12, at(params, 8));
    // Words 0 to 7 land at +16 to +47 in one run: position, velocity and their fourth words.
    for (uint32_t i = 0; i < 8; ++i) p.set_u32(16 + 4 * i, at(params, i));
    // The update overwrites the live colour and size each frame, so the starting values are kept
    // apart for it to blend and scale from.
    p.set_u32(kSparkStartColour, at(params, 9));
    p.set_u32(kSparkEndColour, at(params, 10));
    p.set_u16(kSparkLife, wrapping_cast<uint16_t>(life));
    p.set_u16(kSparkTrail, wrapping_cast<uint16_t>(at(params, 14)));
    p.set_u32(kSparkStartSize, at(params, 8));
    return true;
}

void particle_type15_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed) {
    Particle& p = at(ps.particles, slot);
    if (smoke::count_down_releases(ps, slot)) return;
    const float t = static_cast<float>(p.frames());
    const float life = static_cast<float>(p.i16(kSparkLife));
    // Shrinks linearly: with a life of 40 and 10 frames left the size is a quarter of the start
    // size.
    drift::set_hf(p, 12, drift::hf(p, kSparkStartSize) * t / life);
    p.set_u32(4, rgba_lerp_ps2(Ps2Float::from_host(t / life), p.u32(kSparkEndColour), p.u32(kSparkStartColour)));
    drift::add_xyz(p, 16, 32);
    const float vx = drift::hf(p, 32), vy = drift::hf(p, 36);
    // Gravity is applied after the move, so it first affects the position on the next update.
    const float d = ps.step_squared.to_host() * -14.6f + drift::hf(p, 40);
    if ((ps.frame_number & 1u) != 0 && p.u16(kSparkTrail) != 0) {
        drift::set_hf(p, 40, d);
        // Copied by value because the shed writes to the pool that p refers into.
        const Particle parent = p;
        spark15_shed(ps, seed, parent, vx, vy, d);
        // A frame that sheds stores the gravity but skips the drag below, so a trailing spark is
        // slowed only on even frames.
        return;
    }
    drift::set_hf(p, 32, vx * 0.96f);
    drift::set_hf(p, 36, vy * 0.96f);
    drift::set_hf(p, 40, d * 0.96f);
}

bool GameParticleRoutines::particle_type15_spawn(ParticleSystem& ps, uint32_t& seed, const ParticleWords& record) {
    return qz::game::particle_type15_spawn(ps, seed, record);
}

}  // namespace qz::game
