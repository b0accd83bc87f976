// The console sum formed in 32-bit integers, for the hot loops of the
// collision queries.
//
// Word for word the result of ps2_add for every pair of words (zeros with
// stray fractions, the exponent 255, every exponent distance, cancellation):
// the larger magnitude leads, and both terms are counted in units of the
// smaller operand's guard bit, so the exact sum fits in 26 bits and no 64-bit
// shift, negation or absolute value is needed.
#pragma once

#include <bit>
#include <cstdint>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::formats {

constexpr Ps2Float ps2_add32(Ps2Float a, Ps2Float b) {
    const uint32_t ea = a.exponent(), eb = b.exponent();
    if (ea == 0) return eb == 0 ? Ps2Float{a.bits & b.bits & ps2::kSign} : b;
    if (eb == 0) return a;
    // Between equal exponents the choice of the leading operand cannot
    // change the sum; ordering by magnitude makes the leading term the
    // larger one, so the sum takes its sign and is never negative.
    uint32_t big = a.bits, small = b.bits;
    if ((small & ps2::kMagnitude) > (big & ps2::kMagnitude)) {
        big = b.bits;
        small = a.bits;
    }
    const uint32_t e_big = (big >> 23) & 0xFFu;
    const uint32_t d = e_big - ((small >> 23) & 0xFFu);
    if (d > 24) return {big};
    // The smaller operand keeps one guard bit beyond the larger one's
    // precision; what lies below it is lost before the sum is formed.
    const uint32_t tb = ((big & 0x7FFFFFu) | 0x800000u) << 1;
    const uint32_t ts = (((small & 0x7FFFFFu) | 0x800000u) << 1) >> d;
    const uint32_t m = ((big ^ small) & ps2::kSign) != 0 ? tb - ts : tb + ts;
    if (m == 0) return ps2::kZero;
    const uint32_t sign = big & ps2::kSign;
    const int lz = std::countl_zero(m);
    const int32_t e = int32_t(e_big) + 7 - lz;
    const uint32_t fraction = ((m << lz) >> 8) & 0x7FFFFFu;
    if (e > 255) return {sign | ps2::kMagnitude};
    if (e <= 0) return {sign};
    return {sign | uint32_t(e) << 23 | fraction};
}

constexpr Ps2Float ps2_sub32(Ps2Float a, Ps2Float b) { return ps2_add32(a, ps2_neg(b)); }

}  // namespace qz::formats
