// A point between two console floats at an integer step: the console's
// a + ((b - a) n) 2^-k for an integer n below 2^15, the chain of a random
// draw between two bounds (a subtract, a multiply by the converted integer, a
// scale by a power of two and an add).
//
// The chain's subtract and its branches depend on the bounds alone, so they
// are taken once per pair of bounds (at compile time for constant bounds);
// the point of each n then takes a few host double operations, each exact:
// - the product (b - a) n has at most 24 + 15 significant bits, and cutting
//   the exact double to its top 24 bits is the console multiply's truncation;
// - the console sum keeps the operand of the larger exponent whole and cuts
//   the other below one guard bit past the first one's last bit, so the
//   exact sum of the two spans at most 26 bits; cut to 24 bits it is the
//   console sum. Operands of one sign need no cut at all: the bits it drops
//   lie below half the sum's last bit, so they never reach it. Nor do bounds
//   whose bits all lie near enough to the larger operand's exponent, whatever
//   n (as with short fractions: -3 and 5): the cut then drops nothing;
// - a sum of operands of one sign lies between a and b, so it never leaves
//   the exponent range.
// Exact operations do not depend on the host's rounding mode. Where a step
// could leave these ranges (a bound with the exponent 255, a span whose
// product or scale could leave the exponent range, n = 0, a sum that is zero
// or whose exponent is 255) the point is the console operations' own chain.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::formats {

// The chain as the console operations give it, for any bounds and n below 2^31.
template <uint32_t k>
[[gnu::noinline]] constexpr Ps2Float ps2_span_point_chain(Ps2Float a, Ps2Float b, uint32_t n) {
    const Ps2Float scale = Ps2Float::from_bits((127u - k) << 23);  // 2^-k
    return ps2_add(a, ps2_mul(ps2_mul(ps2_sub(b, a), ps2_int_to_float(int32_t(n))), scale));
}

namespace span_detail {

// The low 29 bits of a double: below a single's 24-bit significand.
inline constexpr uint64_t kBelowSingle = (uint64_t(1) << 29) - 1;
inline constexpr int32_t kExponentBias = 1023 - 127;

constexpr double value(uint64_t bits) { return std::bit_cast<double>(bits); }
constexpr uint64_t bits_of(double x) { return std::bit_cast<uint64_t>(x); }
// The console exponent of a double's bits (negative for a zero).
constexpr int32_t exponent(uint64_t bits) { return int32_t((bits >> 52) & 0x7FF) - kExponentBias; }
// The exponent of a non-zero console word's lowest set bit.
constexpr int32_t lowest_bit(Ps2Float x) {
    return int32_t(x.exponent()) - 23 + std::countr_zero((x.bits & 0x7FFFFFu) | 0x800000u);
}

// A console word with a non-zero exponent (255 included) as a double's bits;
// a zero exponent gives the signed zero.
constexpr uint64_t double_bits(Ps2Float x) {
    const uint64_t sign = uint64_t(x.bits & ps2::kSign) << 32;
    if (x.is_zero()) return sign;
    return sign | ((uint64_t(x.bits & ps2::kMagnitude) << 29) + (uint64_t(kExponentBias) << 52));
}

// What the bounds alone decide.
struct Span {
    Ps2Float a, b;
    uint64_t from = 0;        // a as a double (a zero as its signed zero)
    uint64_t width = 0;       // b - a as a double
    int32_t from_exponent = 0;
    bool exact = false;       // the double steps hold for every n in 1 .. 2^15 - 1
    bool same_sign = false;   // a zero, or a and b - a of one sign: the sum stays in range
    bool uncut = false;       // the cut of the sum's smaller operand drops nothing, for every n
};

template <uint32_t k>
[[gnu::always_inline]] constexpr Span span_of(Ps2Float a, Ps2Float b) {
    Span s{a, b};
    const Ps2Float width = ps2_sub(b, a);
    s.from = double_bits(a);
    s.width = double_bits(width);
    s.from_exponent = int32_t(a.exponent());
    // For n in 1 .. 2^15 - 1 the product's exponent lies in e .. e + 15 for
    // the span's exponent e: it must neither saturate (e + 15 <= 255) nor
    // vanish in the scale (e > k).
    const uint32_t e = width.exponent();
    s.exact = a.exponent() != 255 && b.exponent() != 255 && e > k && e + 15 <= 255;
    s.same_sign = a.is_zero() || a.negative() == width.negative();
    s.uncut = s.same_sign;
    if (!s.uncut && s.exact) {
        // The cut keeps the smaller operand's bits down to 24 exponents below
        // the larger one, which is at most a's exponent or the product's
        // highest (e + 15 - k); the product's lowest bit is at least the span's.
        const int32_t highest = std::max(int32_t(a.exponent()), int32_t(e) + 15 - int32_t(k));
        const int32_t lowest = std::min(lowest_bit(a), lowest_bit(width) - int32_t(k));
        s.uncut = lowest >= highest - 24;
    }
    return s;
}

}  // namespace span_detail

// The chain's result, bit for bit, for n below 2^15. Always inlined: with
// constant bounds the part they decide folds away.
template <uint32_t k>
[[gnu::always_inline]] constexpr Ps2Float ps2_span_point(Ps2Float a, Ps2Float b, uint32_t n) {
    using namespace span_detail;
    static_assert(k >= 1 && k <= 52);
    const Span s = span_of<k>(a, b);
    if (!s.exact || n == 0 || n >= 0x8000u) [[unlikely]]
        return ps2_span_point_chain<k>(a, b, n);
    // The product cut to 24 bits, then scaled: its exponent is above k.
    const uint64_t product = bits_of(value(s.width) * double(int32_t(n))) & ~kBelowSingle;
    const uint64_t y = product - (uint64_t(k) << 52);
    uint64_t from = s.from;
    uint64_t term = y;
    if (!s.uncut) {
        // The operand of the smaller exponent keeps one bit below the other's
        // last bit; more than 24 exponents apart it is lost altogether.
        const int32_t d = s.from_exponent - exponent(y);
        const uint64_t from_smaller = uint64_t(d < 0);
        const int32_t distance = d < 0 ? -d : d;
        const uint64_t cut = ~uint64_t(0) << (distance > 24 ? 63 : 28 + distance);
        from &= cut | (from_smaller - 1);
        term &= cut | (uint64_t(0) - from_smaller);
    }
    const uint64_t sum = bits_of(value(from) + value(term)) & ~kBelowSingle;
    const int32_t e = exponent(sum);
    if (!s.same_sign && uint32_t(e - 1) > 253u) [[unlikely]] return ps2_span_point_chain<k>(a, b, n);
    return Ps2Float::from_host(float(value(sum)));
}

}  // namespace qz::formats
