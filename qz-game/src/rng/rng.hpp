// The game's one pseudo-random sequence, as the console drew it.
//
// The state is a single 32-bit seed owned by the caller (the level's play
// state keeps it across a death reload; class code reaches it through its
// services context). Every draw first steps the seed, stores it, and only then
// reads a bit field of the new value, so a draw that stops the program (the
// console's divide trap) has still advanced the sequence.
//
// Bit fields of the stepped seed:
//   15-bit field  (seed >> 16) & 0x7fff   bits 16..30, 0..32767
//   12-bit field  (seed >> 16) & 0xfff    bits 16..27, 0..4095
//   sign bit      seed & 0x10000          bit 16 alone
// The number and order of draws of every routine is part of its behaviour:
// a draw whose value is thrown away still has to happen.
#pragma once

#include <cstdint>

#include "qz-formats/src/numerics/ps2_span.hpp"
#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint32_t kRandMultiplier = 1103515245u;
inline constexpr uint32_t kRandIncrement = 12345u;

// One step of the sequence, wrapping modulo 2^32.
constexpr uint32_t rand_step(uint32_t seed) {
    return wrapping_add(wrapping_mul(seed, kRandMultiplier), kRandIncrement);
}
// n steps of the sequence.
constexpr uint32_t rand_steps(uint32_t seed, int n) {
    for (int i = 0; i < n; ++i) seed = rand_step(seed);
    return seed;
}

constexpr uint32_t rand_field15(uint32_t seed) { return (seed >> 16) & 0x7fffu; }
constexpr uint32_t rand_field12(uint32_t seed) { return (seed >> 16) & 0xfffu; }
constexpr bool rand_bit16(uint32_t seed) { return (seed & 0x10000u) != 0; }

// Steps the seed in place and returns the new value: the inline form class
// code uses before taking one of the fields above.
inline uint32_t rand_next(uint32_t& seed) {
    seed = rand_step(seed);
    return seed;
}

// 15-bit field mod |n|: 0..|n|-1; n = -1 gives 0. n = 0 stops the program
// ("randi(0): division by zero (break 7 on the PS2)").
int32_t ps2_randi(uint32_t& seed, int32_t n);

// a + (15-bit field mod d) with d = b - a + 1, both in wrapping arithmetic:
// a..b for b >= a; d = -1 gives a; b = a - 1 stops the program
// ("rand_range: division by zero (break 7 on the PS2)").
int32_t ps2_rand_range(uint32_t& seed, int32_t a, int32_t b);

// a + ((b - a) * field15) / 32768 in console arithmetic: from a (field 0)
// towards b, never quite reaching it. Inline, so that the part the bounds
// alone decide is folded where they are constants.
[[gnu::always_inline]] inline Ps2Float ps2_rand_float(uint32_t& seed, Ps2Float a, Ps2Float b) {
    const uint32_t field = rand_field15(rand_next(seed));
    return formats::ps2_span_point<15>(a, b, field);
}

// (field12 - 2048) * pi / 2048: an angle in [-pi, pi).
Ps2Float ps2_rand_angle(uint32_t& seed);
// The same draw as its 32-bit pattern.
uint32_t ps2_rand_angle_bits(uint32_t& seed);

// a + ((b - a) * field12) / 4096, negated when bit 16 is set (so every odd
// field gives the negated value).
[[gnu::always_inline]] inline Ps2Float ps2_rand_signed(uint32_t& seed, Ps2Float a, Ps2Float b) {
    const uint32_t s = rand_next(seed);
    const Ps2Float r = formats::ps2_span_point<12>(a, b, rand_field12(s));
    return rand_bit16(s) ? formats::ps2_neg(r) : r;
}

// Three draws: a length from ps2_rand_float(a, b), then two angles theta and
// phi; writes x = (cos theta sin phi) len, y = (sin phi sin theta) len,
// z = cos phi len into out and leaves out.w alone.
void ps2_rand_direction(uint32_t& seed, Ps2Float a, Ps2Float b, Ps2Vec& out);

// 2 when bit 16 of the stepped seed is clear, 0 when it is set; class code
// draws it through its services context.
int32_t ps2_rand_bool(uint32_t& seed);
int32_t ps2_rand_bool(ServicesContext& ctx);

}  // namespace qz::game
