// Four console sums, differences or products at once, in the SSE2 integer
// and float units that every x86-64 processor has: lane for lane the words
// of ps2_add32, ps2_sub32 and ps2_mul.
//
// The sum keeps ps2_add32's plan (the larger magnitude leads, both terms in
// units of the smaller operand's guard bit) with two steps done by exact
// float conversions, since SSE2 has neither a per-lane shift nor a count of
// leading zeros:
// - the smaller significand, doubled, has 24 significant bits, so it is
//   exact as a float; times 2^-d it stays exact, and the truncating
//   conversion back gives the shift right by d;
// - the sum m (below 2^26) loses the bits below its 24 leading ones, as the
//   scalar normalisation drops them, and is then exact as a float: the
//   float's exponent is the leading bit's place and its fraction field is
//   the result's fraction.
// No step rounds, so the words do not depend on the host's rounding mode.
//
// One sum here is a chain of about 40 dependent steps, against about 15 for
// ps2_add32, whose branches are well predicted in the collision queries: the
// lanes pay where four independent operations are wanted at once (four
// triangles' side tests, say), not for the x, y and z of one vector inside a
// chain of vector operations (the query helpers formed that way made the
// chicken tick about 8% slower).
//
// Hosts without SSE2 get no lanes (QZ_PS2_LANES undefined); callers keep
// the scalar operations there.
#pragma once

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#define QZ_PS2_LANES 1
#endif

#if defined(__GNUC__)
#define QZ_PS2_LANES_INLINE [[gnu::always_inline]] inline
#else
#define QZ_PS2_LANES_INLINE inline
#endif

namespace qz::formats::ps2_lanes {

#ifdef QZ_PS2_LANES

using Lanes = __m128i;

namespace detail {
// mask ? x : y, lane by lane (mask lanes all ones or all zeros).
inline __m128i select(__m128i mask, __m128i x, __m128i y) {
    return _mm_or_si128(_mm_and_si128(mask, x), _mm_andnot_si128(mask, y));
}
inline __m128i exponents(__m128i v) { return _mm_and_si128(_mm_srli_epi32(v, 23), _mm_set1_epi32(0xFF)); }
// The 24-bit significand with the hidden bit made explicit.
inline __m128i significands(__m128i v) {
    return _mm_or_si128(_mm_and_si128(v, _mm_set1_epi32(0x7FFFFF)), _mm_set1_epi32(0x800000));
}
// The signed zero of a result that underflows, the largest magnitude of
// one that overflows, the word of one in range: e is the biased exponent.
inline __m128i pack(__m128i sign, __m128i e, __m128i fraction) {
    const __m128i word = _mm_or_si128(sign, _mm_or_si128(_mm_slli_epi32(e, 23), fraction));
    const __m128i over = _mm_cmpgt_epi32(e, _mm_set1_epi32(255));
    const __m128i under = _mm_cmpgt_epi32(_mm_set1_epi32(1), e);
    const __m128i r = select(over, _mm_or_si128(sign, _mm_set1_epi32(0x7FFFFFFF)), word);
    return select(under, sign, r);
}
}  // namespace detail

QZ_PS2_LANES_INLINE Lanes add(Lanes a, Lanes b) {
    using namespace detail;
    const __m128i zero = _mm_setzero_si128();
    const __m128i sign_bit = _mm_set1_epi32(int32_t(0x80000000u));
    const __m128i magnitude = _mm_set1_epi32(0x7FFFFFFF);
    const __m128i ea = exponents(a), eb = exponents(b);
    // Magnitudes are below 2^31, so the signed comparison orders them.
    const __m128i swap = _mm_cmpgt_epi32(_mm_and_si128(b, magnitude), _mm_and_si128(a, magnitude));
    const __m128i big = select(swap, b, a);
    const __m128i small = _mm_xor_si128(_mm_xor_si128(a, b), big);
    const __m128i e_big = exponents(big);
    const __m128i d = _mm_sub_epi32(e_big, exponents(small));
    const __m128i far = _mm_cmpgt_epi32(d, _mm_set1_epi32(24));
    // 2^-d as a float's word; a distant lane takes 2^0 (its sum is not used).
    const __m128i scale = _mm_sub_epi32(_mm_set1_epi32(127 << 23), _mm_slli_epi32(_mm_andnot_si128(far, d), 23));
    const __m128i tb = _mm_slli_epi32(significands(big), 1);
    const __m128i ts = _mm_cvttps_epi32(
        _mm_mul_ps(_mm_cvtepi32_ps(_mm_slli_epi32(significands(small), 1)), _mm_castsi128_ps(scale)));
    // tb - ts where the signs differ, tb + ts where they agree.
    const __m128i differ = _mm_srai_epi32(_mm_xor_si128(a, b), 31);
    const __m128i m = _mm_add_epi32(tb, _mm_sub_epi32(_mm_xor_si128(ts, differ), differ));
    // Only the 24 leading bits of m count: clear one bit below them from
    // 2^24 on and two from 2^25 on.
    const __m128i from24 = _mm_cmpgt_epi32(m, _mm_set1_epi32((1 << 24) - 1));
    const __m128i from25 = _mm_cmpgt_epi32(m, _mm_set1_epi32((1 << 25) - 1));
    const __m128i drop =
        _mm_or_si128(_mm_and_si128(from24, _mm_set1_epi32(1)), _mm_and_si128(from25, _mm_set1_epi32(2)));
    const __m128i f = _mm_castps_si128(_mm_cvtepi32_ps(_mm_andnot_si128(drop, m)));
    // The leading bit at place p gives the float's exponent p + 127 and the
    // result's exponent e_big + p - 24.
    const __m128i e = _mm_sub_epi32(_mm_add_epi32(e_big, _mm_srli_epi32(f, 23)), _mm_set1_epi32(151));
    __m128i r = pack(_mm_and_si128(big, sign_bit), e, _mm_and_si128(f, _mm_set1_epi32(0x7FFFFF)));
    r = _mm_andnot_si128(_mm_cmpeq_epi32(m, zero), r);
    r = select(far, big, r);
    // Zeros by the exponent alone: b alone is zero gives a; a zero gives b,
    // or, both zero, the sign both share.
    const __m128i a_zero = _mm_cmpeq_epi32(ea, zero), b_zero = _mm_cmpeq_epi32(eb, zero);
    r = select(b_zero, a, r);
    const __m128i both_signs = _mm_and_si128(_mm_and_si128(a, b), sign_bit);
    return select(a_zero, select(b_zero, both_signs, b), r);
}

QZ_PS2_LANES_INLINE Lanes sub(Lanes a, Lanes b) {
    return add(a, _mm_xor_si128(b, _mm_set1_epi32(int32_t(0x80000000u))));
}

QZ_PS2_LANES_INLINE Lanes mul(Lanes a, Lanes b) {
    using namespace detail;
    const __m128i zero = _mm_setzero_si128();
    const __m128i sign = _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi32(int32_t(0x80000000u)));
    const __m128i ea = exponents(a), eb = exponents(b);
    const __m128i sa = significands(a), sb = significands(b);
    // The 48-bit products of lanes 0, 2 and of lanes 1, 3, each shifted
    // down by 23 to below 2^25, put back in their lanes.
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(sa, sb), 23);
    const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(sa, 32), _mm_srli_epi64(sb, 32)), 23);
    const __m128i prod = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    // 1 where the product reached 2.0.
    const __m128i carry = _mm_srli_epi32(prod, 24);
    const __m128i fraction =
        _mm_and_si128(select(_mm_sub_epi32(zero, carry), _mm_srli_epi32(prod, 1), prod), _mm_set1_epi32(0x7FFFFF));
    const __m128i e = _mm_sub_epi32(_mm_add_epi32(_mm_add_epi32(ea, eb), carry), _mm_set1_epi32(127));
    const __m128i either_zero = _mm_or_si128(_mm_cmpeq_epi32(ea, zero), _mm_cmpeq_epi32(eb, zero));
    return select(either_zero, sign, pack(sign, e, fraction));
}

// Lane i of v (0 to 3).
template <int I>
inline uint32_t lane(Lanes v) {
    static_assert(I >= 0 && I < 4);
    return uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(v, I)));
}

inline Lanes from_words(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    return _mm_set_epi32(int32_t(w), int32_t(z), int32_t(y), int32_t(x));
}

#endif

}  // namespace qz::formats::ps2_lanes
