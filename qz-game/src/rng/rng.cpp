#include "qz-game/src/rng/rng.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/rng/field_angle.hpp"

namespace qz::game {
namespace {

// The scale by a power of two is the console multiply by it.
static_assert(ps2_scale_down<15>(ps2::kOne) == ps2::kOne * Ps2Float::from_bits(0x38000000u));
static_assert(ps2_scale_down<12>(Ps2Float::from_bits(0x86000001u)) ==
              Ps2Float::from_bits(0x86000001u) * Ps2Float::from_bits(0x39800000u));
static_assert(ps2_scale_down<11>(Ps2Float::from_bits(0x85800000u)) ==
              Ps2Float::from_bits(0x85800000u) * Ps2Float::from_bits(0x3A000000u));
static_assert(ps2_scale_down<11>(Ps2Float::from_bits(0x05FFFFFFu)) ==
              Ps2Float::from_bits(0x05FFFFFFu) * Ps2Float::from_bits(0x3A000000u));

}  // namespace

int32_t ps2_randi(uint32_t& seed, int32_t n) {
    const int32_t x = narrow<int32_t>(rand_field15(rand_next(seed)));
    if (n == 0) fatal("randi(0): division by zero (break 7 on the PS2)");
    // x is never negative, so the truncating remainder is x mod |n| (and 0
    // for n = -1, where the division itself cannot overflow).
    return strict_rem(x, n);
}

int32_t ps2_rand_range(uint32_t& seed, int32_t a, int32_t b) {
    const int32_t x = narrow<int32_t>(rand_field15(rand_next(seed)));
    const int32_t d = wrapping_add(wrapping_sub(b, a), 1);
    if (d == 0) fatal("rand_range: division by zero (break 7 on the PS2)");
    return wrapping_add(a, strict_rem(x, d));
}

// The console operations of a draw are inlined into it: a call of each costs
// as much as the operation.
[[gnu::flatten]] Ps2Float ps2_rand_angle(uint32_t& seed) {
    return ps2_field_angle(rand_field12(rand_next(seed)), ps2::kPi);
}

uint32_t ps2_rand_angle_bits(uint32_t& seed) { return ps2_rand_angle(seed).bits; }

void ps2_rand_direction(uint32_t& seed, Ps2Float a, Ps2Float b, Ps2Vec& out) {
    const Ps2Float len = ps2_rand_float(seed, a, b);
    const Ps2Float theta = ps2_rand_angle(seed);
    const Ps2Float phi = ps2_rand_angle(seed);
    const formats::Ps2SinCos t = formats::ps2_sincos(theta);
    const formats::Ps2SinCos p = formats::ps2_sincos(phi);
    out.x = t.cos * p.sin * len;
    out.y = p.sin * t.sin * len;
    out.z = p.cos * len;
}

int32_t ps2_rand_bool(uint32_t& seed) { return rand_bit16(rand_next(seed)) ? 0 : 2; }

}  // namespace qz::game
