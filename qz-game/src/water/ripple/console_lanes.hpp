// Console sums and products four at a time, for the water's hot loops.
//
// A lane holds a console value as the double of the same value: the sign,
// the exponent moved by 896 (1023 - 127) and the 23 fraction bits at the top
// of the double's fraction; a console zero is a double zero of its sign.
// Two such values sum and multiply exactly in double precision (at most 49
// and 48 significant bits), so the console's results follow from the exact
// ones by the console's own rules: the smaller addend keeps one guard bit
// below the larger one's precision before the sum, the result is truncated
// to 24 bits, an exponent past 255 saturates and one below 1 gives a zero of
// its sign. No step rounds, so the host's rounding mode plays no part.
//
// The lanes are built for AVX2 hosts only (`water_lanes_available`); the
// functions here are inlined into AVX2 functions and nowhere else.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QZ_WATER_LANES 1
#include <immintrin.h>
#define QZ_WATER_LANES_FN __attribute__((target("avx2")))
#define QZ_WATER_LANE __attribute__((target("avx2"), always_inline)) inline
#define QZ_WATER_LANE_LAMBDA __attribute__((target("avx2"), always_inline))
#else
#define QZ_WATER_LANES 0
#endif

namespace qz::game::water_lanes {

// Whether this host runs the lanes (an x86-64 with AVX2).
bool water_lanes_available();

#if QZ_WATER_LANES

using U64x4 = uint64_t __attribute__((vector_size(32)));
using I64x4 = int64_t __attribute__((vector_size(32)));
using F64x4 = double __attribute__((vector_size(32)));
using U32x4 = uint32_t __attribute__((vector_size(16)));

inline constexpr uint64_t kLaneSign = uint64_t{1} << 63;
inline constexpr uint64_t kLaneBias = 896;
inline constexpr uint64_t kLaneTopExponent = kLaneBias + 255;
inline constexpr uint64_t kLaneLowBits = (uint64_t{1} << 29) - 1;  // below the console's fraction

// Where `m` is all ones, a; else b.
QZ_WATER_LANE U64x4 lanes_pick(I64x4 m, U64x4 a, U64x4 b) {
    return __builtin_bit_cast(U64x4, _mm256_blendv_epi8(__builtin_bit_cast(__m256i, b), __builtin_bit_cast(__m256i, a),
                                                        __builtin_bit_cast(__m256i, m)));
}

// x << n lane by lane; a count past 63 (a negative one among them) gives 0.
QZ_WATER_LANE U64x4 lanes_shift_left(U64x4 x, I64x4 n) {
    return __builtin_bit_cast(U64x4, _mm256_sllv_epi64(__builtin_bit_cast(__m256i, x), __builtin_bit_cast(__m256i, n)));
}

QZ_WATER_LANE I64x4 lanes_signed(U64x4 x) { return __builtin_bit_cast(I64x4, x); }
QZ_WATER_LANE U64x4 lanes_exponent(U64x4 x) { return (x >> 52) & 0x7FFu; }

QZ_WATER_LANE U64x4 lanes_broadcast(uint64_t x) { return U64x4{x, x, x, x}; }

// Four console words as lanes; a zero exponent gives a zero of the sign.
QZ_WATER_LANE U64x4 lanes_from_words(const uint32_t* words) {
    U32x4 w;
    std::memcpy(&w, words, sizeof w);
    const U64x4 x = __builtin_convertvector(w, U64x4);
    const U64x4 e = (x >> 23) & 0xFFu;
    const U64x4 sign = (x >> 31) << 63;
    const U64x4 value = sign | (e + kLaneBias) << 52 | (x & 0x7FFFFFu) << 29;
    return lanes_pick(lanes_signed(e) == 0, sign, value);
}

QZ_WATER_LANE uint64_t lane_of_word(uint32_t word) {
    const uint64_t x = word, e = (x >> 23) & 0xFFu, sign = (x >> 31) << 63;
    return e == 0 ? sign : sign | (e + kLaneBias) << 52 | (x & 0x7FFFFFu) << 29;
}

// The console words of four lanes.
QZ_WATER_LANE U32x4 lanes_words(U64x4 x) {
    const U64x4 e = lanes_exponent(x);
    const U64x4 sign = (x >> 63) << 31;
    const U64x4 word = sign | (e - kLaneBias) << 23 | ((x >> 29) & 0x7FFFFFu);
    return __builtin_convertvector(lanes_pick(lanes_signed(e) == 0, sign, word), U32x4);
}

QZ_WATER_LANE void lanes_store_words(uint32_t* words, U64x4 x) {
    const U32x4 w = lanes_words(x);
    std::memcpy(words, &w, sizeof w);
}

// An exact double result brought to the console's: truncated to 24 bits,
// saturated above the exponent 255, a zero of its sign below 1.
QZ_WATER_LANE U64x4 lanes_narrow(U64x4 r) {
    const I64x4 e = lanes_signed(lanes_exponent(r));
    const U64x4 sign = r & kLaneSign;
    const U64x4 largest = sign | kLaneTopExponent << 52 | uint64_t{0x7FFFFF} << 29;
    U64x4 out = r & ~kLaneLowBits;
    out = lanes_pick(e > static_cast<int64_t>(kLaneTopExponent), largest, out);
    return lanes_pick(e <= static_cast<int64_t>(kLaneBias), sign, out);
}

QZ_WATER_LANE U64x4 lanes_bits(F64x4 x) { return __builtin_bit_cast(U64x4, x); }
QZ_WATER_LANE F64x4 lanes_double(U64x4 x) { return __builtin_bit_cast(F64x4, x); }

// The console sum a + b. Each operand is cut one bit below the other's
// precision, which leaves the larger one whole (its low 29 bits are clear)
// and gives the smaller one its guard bit; operands more than 24 exponents
// apart give the larger one alone (a zero operand among them).
QZ_WATER_LANE U64x4 lanes_add(U64x4 a, U64x4 b) {
    const I64x4 d = lanes_signed(lanes_exponent(a)) - lanes_signed(lanes_exponent(b));
    const U64x4 ones = lanes_broadcast(~uint64_t{0});
    const U64x4 kept_a = a & lanes_shift_left(ones, 28 - d);
    const U64x4 kept_b = b & lanes_shift_left(ones, 28 + d);
    const U64x4 r = lanes_bits(lanes_double(kept_a) + lanes_double(kept_b));
    U64x4 out = lanes_narrow(r);
    // An exact zero: a negative zero only from two negative zeros.
    out = lanes_pick(lanes_signed(r << 1) == 0, a & b & kLaneSign, out);
    out = lanes_pick(d > 24, a, out);
    return lanes_pick(d < -24, b, out);
}

QZ_WATER_LANE U64x4 lanes_neg(U64x4 a) { return a ^ kLaneSign; }

// The console product a x b.
QZ_WATER_LANE U64x4 lanes_mul(U64x4 a, U64x4 b) {
    return lanes_narrow(lanes_bits(lanes_double(a) * lanes_double(b)));
}

// The console quotient a / b: a zero divisor gives the largest magnitude of
// the two signs' product, a zero dividend a zero of it. The exact quotient
// of two 24-bit significands lies at least 2^-49 of itself from every
// 24-bit cut, and the double quotient within 2^-53 of it, so truncating the
// double truncates the exact quotient.
QZ_WATER_LANE U64x4 lanes_div(U64x4 a, U64x4 b) {
    const U64x4 sign = (a ^ b) & kLaneSign;
    const U64x4 largest = sign | kLaneTopExponent << 52 | uint64_t{0x7FFFFF} << 29;
    const U64x4 q = lanes_narrow(lanes_bits(lanes_double(a) / lanes_double(b)));
    return lanes_pick(lanes_signed(lanes_exponent(b)) == 0, largest, q);
}

// The console square root of the magnitude (a zero gives +0): the double
// root of a value of 24 significant bits lies at least 2^-25 of a unit of
// the root's 24th bit from every cut, so truncating it gives the integer
// root the console takes.
QZ_WATER_LANE U64x4 lanes_sqrt(U64x4 a) {
    const U64x4 magnitude = a & ~kLaneSign;
    return lanes_narrow(lanes_bits(F64x4(_mm256_sqrt_pd(__m256d(lanes_double(magnitude))))));
}

// The console sum a + a: the exponent one higher (the largest magnitude past
// 255), a zero kept with its sign.
QZ_WATER_LANE U64x4 lanes_twice(U64x4 a) {
    const I64x4 e = lanes_signed(lanes_exponent(a));
    const U64x4 sign = a & kLaneSign;
    const U64x4 largest = sign | kLaneTopExponent << 52 | uint64_t{0x7FFFFF} << 29;
    const U64x4 out = lanes_pick(e >= static_cast<int64_t>(kLaneTopExponent), largest, a + (uint64_t{1} << 52));
    return lanes_pick(e == 0, a, out);
}

// a divided by 2^k on the exponent: an exponent of k or less gives a zero
// of the sign.
template <unsigned k>
QZ_WATER_LANE U64x4 lanes_scale_down(U64x4 a) {
    const I64x4 e = lanes_signed(lanes_exponent(a));
    return lanes_pick(e <= static_cast<int64_t>(kLaneBias + k), a & kLaneSign, a - (uint64_t{k} << 52));
}

QZ_WATER_LANE U64x4 lanes_load(const uint64_t* p) {
    U64x4 x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

QZ_WATER_LANE void lanes_store(uint64_t* p, U64x4 x) { std::memcpy(p, &x, sizeof x); }

#endif

}  // namespace qz::game::water_lanes
