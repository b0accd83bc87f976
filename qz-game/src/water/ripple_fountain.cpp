/*
 * Places one emitter and a random handful of droplets for a frame, then stores the updated result
 * in the container. In any other zone it returns at once, with the seed and the stored result
 * untouched. The draws run in a fixed order through the one seed, so moving one changes every
 * later value.
 */
#include "qz-game/src/water/ripple_fountain.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/particles/type56.hpp"
#include "qz-game/src/particles/type57.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

Ps2Float native(float v) { return Ps2Float::from_host(v); }

}  // namespace

bool FountainParticlesPool::particle_type56_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float speed,
                                                  const Ps2Vec& position, const Ps2Vec& vector) {
    // The qualified name reaches the free function; unqualified, the call would find this member
    // and recurse without end.
    return qz::game::particle_type56_spawn(ps, seed, speed, position, vector);
}

bool FountainParticlesPool::particle_type57_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float a, Ps2Float size,
                                                  const Ps2Vec& position, const Ps2Vec& vector) {
    return qz::game::particle_type57_spawn(ps, seed, a, size, position, vector);
}

void ripple_fountain(WaterBodies& w, WaterLastResult result, uint32_t& seed, uint64_t frame,
                     ParticleSystem* particles, FountainParticles& routines) {
    if (result.active_zone != 5) return;
    const uint64_t k = frame % 20;
    const float h = k < w.fountain_heights.size() ? static_cast<float>(w.fountain_heights[k]) : 0.0f;

    // The emitter, in plain single precision.
    const float x = ps2_rand_float(seed, native(-0.6f), native(0.6f)).to_host() + 177.0f;
    // Table heights 0 to 20 map to y 176 down to 165: a height of 10 gives 10 / -20 * 11 + 176 =
    // 170.5, before the jitter.
    const float y = ps2_rand_float(seed, native(-0.1f), native(0.1f)).to_host() + (h / -20.0f * 11.0f + 176.0f);
    const Ps2Float size = ps2_rand_float(seed, native(0.4f), native(0.5f));
    const Ps2Vec emitter{native(x), native(y), native(39.0f), ps2::kZero};
    const Ps2Vec drift{native(0.02f), ps2::kZero, ps2::kZero, ps2::kZero};
    if (particles) {
        routines.particle_type57_spawn(*particles, seed, ps2::kOne, size, emitter, drift);
    } else {
        // Stands in for the draws of a successful emitter spawn, so the droplets below see the
        // same seed with or without particles.
        rand_next(seed);
        ps2_rand_float(seed, ps2::kZero, native(256.0f));
    }

    const Ps2Float step = native(0.05f);
    // For non-negative floats the bit patterns sort like the values, so this runs while e is below
    // 1. The sum uses console addition, whose rounding decides the last pass.
    for (Ps2Float e = ps2::kZero; e.bits < 0x3f800000u; e = formats::ps2_add(e, step)) {
        // Drawn on every pass, droplet or not. Five bits must be zero, about one chance in 32.
        if ((rand_next(seed) & 0x1f0000u) == 0) {
            const float dx = ps2_rand_float(seed, native(-0.6f), native(0.6f)).to_host();
            const float dy = ps2_rand_float(seed, native(-0.1f), native(0.1f)).to_host();
            const float dz = ps2_rand_float(seed, native(-0.2f), ps2::kZero).to_host();
            const Ps2Float speed = ps2_rand_float(seed, native(4.0f), native(10.0f));
            const Ps2Vec at{native(178.0f + dx), native((e.to_host() * -11.0f + 176.0f) + dy), native(39.0f + dz),
                            ps2::kZero};
            if (particles) {
                routines.particle_type56_spawn(*particles, seed, speed, at, Ps2Vec{});
            } else {
                rand_next(seed);
                rand_next(seed);
            }
            result.fountain_droplets = strict_add(result.fountain_droplets, 1);
        }
    }
    w.last_result = result;
}

}  // namespace qz::game
