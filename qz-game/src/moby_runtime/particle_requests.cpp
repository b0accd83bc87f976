/*
 * Fills the shared random parameter records from the caller's seed. Each draw advances that seed,
 * so the order of the statements is part of the result: moving, adding or dropping one changes
 * every value drawn after it.
 */
#include "qz-game/src/moby_runtime/particle_requests.hpp"

#include "qz-game/src/rng/rng.hpp"

namespace qz::game {
namespace {

Ps2Float from_host(float v) { return Ps2Float::from_host(v); }
// Bits 16 to 30 of one draw, a value from 0 to 32767.
uint32_t field15(uint32_t& seed) { return (rand_next(seed) >> 16) & 0x7FFF; }

}  // namespace

SparkParams& random_spark_params(SparkParams& out, uint32_t& seed) {
    out.size = ps2_rand_float(seed, from_host(0.75f), from_host(1.25f));
    // Gives -10 to 10: a field of 20 becomes 10, and 21 wraps round to -10.
    out.shade = static_cast<int32_t>(field15(seed) % 21) - 10;
    out.life = static_cast<int32_t>(field15(seed) % 71) + 70;
    out.angle = ps2_rand_angle(seed);
    out.turn = ps2_rand_float(seed, from_host(0.029088823f), from_host(0.11635529f));
    out.rate = ps2_rand_float(seed, from_host(0.008333334f), from_host(0.023333333f));
    return out;
}

FlameParams& random_flame_params(FlameParams& out, uint32_t& seed, uint32_t flags) {
    const bool large = (flags & 1) != 0;
    out.size = large ? ps2_rand_float(seed, from_host(25.0f), from_host(35.0f))
                     : ps2_rand_float(seed, from_host(20.0f), from_host(30.0f));
    out.unit_a = ps2_rand_float(seed, from_host(0.0f), from_host(1.0f));
    out.unit_b = ps2_rand_float(seed, from_host(0.0f), from_host(1.0f));
    // The small flame takes one draw more here than the large one, so the two leave different
    // seeds behind.
    out.variant = large ? 0 : static_cast<int32_t>((rand_next(seed) >> 16) & 7);
    out.tone = static_cast<uint8_t>(field15(seed) % 255);
    out.spin = ps2_rand_signed(seed, from_host(1.0f), from_host(4.0f));
    return out;
}

}  // namespace qz::game
