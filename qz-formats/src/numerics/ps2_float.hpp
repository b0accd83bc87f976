// A console float: the 32-bit word of the console's floating-point unit.
//
// It is deliberately not a host float, so the compiler can never fold, fuse or
// quieten a value that the game logic depends on bit for bit. Arithmetic goes
// through the console-exact operations (ps2_add, ps2_mul, ...) only.
//
// The unit's rules, which differ from IEEE: the exponent field 0 means zero
// whatever the fraction holds (no denormals); the exponent 255 is an ordinary
// exponent (no infinities or NaNs; the largest magnitude is 0x7FFFFFFF);
// results are truncated, never rounded; overflow saturates to the largest
// magnitude and underflow gives a signed zero. Every operation here is done
// in integers (or by a host conversion that is exact), so the result does not
// depend on the host's rounding mode.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "core/src/checked.hpp"

namespace qz::formats {

struct Ps2Float {
    uint32_t bits = 0;

    static constexpr Ps2Float from_bits(uint32_t b) { return Ps2Float{b}; }
    // For constants and tests: the host float's bit pattern, taken as is.
    static constexpr Ps2Float from_host(float f) { return Ps2Float{std::bit_cast<uint32_t>(f)}; }
    // For the engine side (rendering) only: the word read as an IEEE single.
    // Pass it through ps2_to_ieee first when it may carry the exponent 255.
    constexpr float to_host() const { return std::bit_cast<float>(bits); }

    constexpr uint32_t exponent() const { return (bits >> 23) & 0xFFu; }
    constexpr bool negative() const { return (bits & 0x80000000u) != 0; }
    // The 24-bit significand of a non-zero value (the hidden bit made explicit).
    constexpr uint32_t significand() const { return (bits & 0x7FFFFFu) | 0x800000u; }
    // Zero as the unit sees it: the exponent alone decides.
    constexpr bool is_zero() const { return exponent() == 0; }

    friend constexpr bool operator==(Ps2Float a, Ps2Float b) { return a.bits == b.bits; }
};

// A vector of console floats; the three-float operations carry w unchanged.
struct Ps2Vec {
    Ps2Float x, y, z, w;

    // Lane by index (0 = x .. 3 = w), for the matrix formulas; any other
    // index stops the program.
    constexpr Ps2Float operator[](int i) const { return const_cast<Ps2Vec&>(*this)[i]; }
    constexpr Ps2Float& operator[](int i) {
        switch (i) {
            case 0: return x;
            case 1: return y;
            case 2: return z;
            case 3: return w;
        }
        index_out_of_bounds(4, static_cast<std::size_t>(i));
    }

    friend constexpr bool operator==(const Ps2Vec&, const Ps2Vec&) = default;
};

namespace ps2 {
inline constexpr uint32_t kSign = 0x80000000u;
inline constexpr uint32_t kMagnitude = 0x7FFFFFFFu;

// Constants of the console code, as bit patterns.
inline constexpr Ps2Float kZero{0x00000000u};
inline constexpr Ps2Float kQuarter{0x3E800000u};
inline constexpr Ps2Float kHalf{0x3F000000u};
inline constexpr Ps2Float kOne{0x3F800000u};
inline constexpr Ps2Float kTwo{0x40000000u};
inline constexpr Ps2Float kHundredth{0x3C23D70Au};
inline constexpr Ps2Float kHalfPi{0x3FC90FDAu};
inline constexpr Ps2Float kPi{0x40490FDBu};
// One step below pi: the reflection constant of the sine reduction.
inline constexpr Ps2Float kPiReduce{0x40490FDAu};
inline constexpr Ps2Float kMinusPiReduce{0xC0490FDAu};
inline constexpr Ps2Float kTwoPi{0x40C90FDBu};
// A tenth of a degree.
inline constexpr Ps2Float kAngleTolerance{0x3AE4C389u};
}  // namespace ps2

constexpr Ps2Float ps2_abs(Ps2Float x) { return {x.bits & ps2::kMagnitude}; }
constexpr Ps2Float ps2_neg(Ps2Float x) { return {x.bits ^ ps2::kSign}; }

// The word with a zero exponent reduced to its sign (a stray fraction under a
// zero exponent would otherwise change comparisons and stores).
constexpr Ps2Float ps2_flush_zero(Ps2Float x) {
    return x.exponent() != 0 ? x : Ps2Float{x.bits & ps2::kSign};
}

// The comparison key: x < y exactly when ps2_order_value(x) < ps2_order_value(y).
constexpr int64_t ps2_order_value(Ps2Float x) {
    return x.negative() ? -int64_t(x.bits & ps2::kMagnitude) : int64_t(x.bits);
}

// For values handed to IEEE arithmetic (drawing, printing): the exponent 255,
// finite on the console, becomes the largest IEEE magnitude.
constexpr Ps2Float ps2_to_ieee(Ps2Float x) {
    if (x.exponent() != 255) return x;
    return {x.negative() ? 0xFF7FFFFFu : 0x7F7FFFFFu};
}

constexpr Ps2Float ps2_add(Ps2Float a, Ps2Float b) {
    const uint32_t ea = a.exponent(), eb = b.exponent();
    if (ea == 0) return eb == 0 ? Ps2Float{a.bits & b.bits & ps2::kSign} : b;
    if (eb == 0) return a;
    Ps2Float big = a, small = b;
    if (eb > ea) {
        big = b;
        small = a;
    }
    const uint32_t d = big.exponent() - small.exponent();
    if (d > 24) return big;
    // The smaller operand keeps one guard bit beyond the larger one's
    // precision; what lies below it is lost before the sum is formed.
    if (d >= 2) small.bits &= 0xFFFFFFFFu << (d - 1);
    const int64_t tb = int64_t(big.significand()) << d;
    const int64_t ts = int64_t(small.significand());
    const int64_t s = (big.negative() ? -tb : tb) + (small.negative() ? -ts : ts);
    if (s == 0) return ps2::kZero;
    const uint32_t sign = s < 0 ? ps2::kSign : 0u;
    const uint64_t m = uint64_t(s < 0 ? -s : s);
    const int p = 63 - std::countl_zero(m);
    const int32_t e = int32_t(small.exponent()) + p - 23;
    const uint32_t fraction = uint32_t(p >= 23 ? m >> (p - 23) : m << (23 - p)) & 0x7FFFFFu;
    if (e > 255) return {sign | ps2::kMagnitude};
    if (e <= 0) return {sign};
    return {sign | uint32_t(e) << 23 | fraction};
}

constexpr Ps2Float ps2_sub(Ps2Float a, Ps2Float b) { return ps2_add(a, ps2_neg(b)); }

constexpr Ps2Float ps2_mul(Ps2Float a, Ps2Float b) {
    const uint32_t sign = (a.bits ^ b.bits) & ps2::kSign;
    const uint32_t ea = a.exponent(), eb = b.exponent();
    if (ea == 0 || eb == 0) return {sign};
    const uint64_t prod = (uint64_t(a.significand()) * b.significand()) >> 23;
    const uint32_t carry = uint32_t(prod >> 24);  // 1 when the product reached 2.0
    const uint32_t fraction = uint32_t(prod >> carry) & 0x7FFFFFu;
    const int32_t e = int32_t(ea + eb + carry) - 127;
    if (e > 255) return {sign | ps2::kMagnitude};
    if (e < 1) return {sign};
    return {sign | uint32_t(e) << 23 | fraction};
}

constexpr Ps2Float ps2_div(Ps2Float n, Ps2Float d) {
    // A zero divisor wins over a zero dividend: 0 / 0 is the largest magnitude.
    if (d.exponent() == 0) return {(n.bits ^ d.bits) | ps2::kMagnitude};
    const uint32_t sign = (n.bits ^ d.bits) & ps2::kSign;
    if (n.exponent() == 0) return {sign};
    const uint64_t q = (uint64_t(n.significand()) << 24) / d.significand();
    const uint32_t top = uint32_t(q >> 24);  // 1 when the quotient is at least 1.0
    const uint32_t fraction = uint32_t(q >> top) & 0x7FFFFFu;
    const int32_t e = int32_t(n.exponent() + top + 126) - int32_t(d.exponent());
    if (e > 255) return {sign | ps2::kMagnitude};
    if (e < 1) return {sign};
    return {sign | uint32_t(e) << 23 | fraction};
}

// ---- Operators -------------------------------------------------------------
// Each operator is one plain call of the console operation, so an expression
// reads as the console code does and keeps its order: a * b + c is
// ps2_add(ps2_mul(a, b), c), evaluated in that order, and nothing can be fused
// or regrouped. There is no conversion from host floats: a constant is written
// Ps2Float::from_bits (or from_host) at its use.
//
// Comparisons follow the order value: +0 and -0 are neither less nor greater
// than each other, and a stray fraction under a zero exponent counts. == stays
// the identity of the 32-bit words (-0 == +0 is false); for "equal in value",
// compare the order values.

constexpr Ps2Float operator+(Ps2Float a, Ps2Float b) { return ps2_add(a, b); }
constexpr Ps2Float operator-(Ps2Float a, Ps2Float b) { return ps2_sub(a, b); }
constexpr Ps2Float operator*(Ps2Float a, Ps2Float b) { return ps2_mul(a, b); }
constexpr Ps2Float operator/(Ps2Float a, Ps2Float b) { return ps2_div(a, b); }
constexpr Ps2Float operator-(Ps2Float a) { return ps2_neg(a); }

constexpr Ps2Float& operator+=(Ps2Float& a, Ps2Float b) { return a = ps2_add(a, b); }
constexpr Ps2Float& operator-=(Ps2Float& a, Ps2Float b) { return a = ps2_sub(a, b); }
constexpr Ps2Float& operator*=(Ps2Float& a, Ps2Float b) { return a = ps2_mul(a, b); }
constexpr Ps2Float& operator/=(Ps2Float& a, Ps2Float b) { return a = ps2_div(a, b); }

constexpr bool operator<(Ps2Float a, Ps2Float b) { return ps2_order_value(a) < ps2_order_value(b); }
constexpr bool operator>(Ps2Float a, Ps2Float b) { return ps2_order_value(a) > ps2_order_value(b); }
constexpr bool operator<=(Ps2Float a, Ps2Float b) { return ps2_order_value(a) <= ps2_order_value(b); }
constexpr bool operator>=(Ps2Float a, Ps2Float b) { return ps2_order_value(a) >= ps2_order_value(b); }

namespace ps2 {
// The largest r with r * r <= x, for x below 2^48.
constexpr uint64_t isqrt48(uint64_t x) {
    uint64_t r = 0;
    if (std::is_constant_evaluated()) {
        for (uint64_t bit = uint64_t(1) << 24; bit != 0; bit >>= 1)
            if ((r + bit) * (r + bit) <= x) r += bit;
        return r;
    }
    // x is exact as a double and its root is within one of the estimate in
    // any rounding mode; the two corrections make it exact.
    r = uint64_t(std::sqrt(double(x)));
    if (r * r > x) --r;
    if ((r + 1) * (r + 1) <= x) ++r;
    return r;
}
}  // namespace ps2

// The square root of the magnitude; never negative.
constexpr Ps2Float ps2_sqrt(Ps2Float a) {
    const uint32_t e = a.exponent();
    if (e == 0) return ps2::kZero;
    const int32_t k = int32_t(e) - 127;
    const uint64_t x = uint64_t(a.significand()) << ((k & 1) ? 24 : 23);
    const uint32_t r = uint32_t(ps2::isqrt48(x));
    return {uint32_t((k >> 1) + 127) << 23 | (r & 0x7FFFFFu)};
}

// a divided by the square root of the magnitude of b; the sign of a.
constexpr Ps2Float ps2_rsqrt(Ps2Float a, Ps2Float b) { return ps2_div(a, ps2_sqrt(b)); }

// Exact below 2^24 in magnitude; larger values are truncated towards zero.
constexpr Ps2Float ps2_int_to_float(int32_t n) {
    // Below 2^24 the host's conversion is exact, whatever its rounding mode.
    if (n > -(1 << 24) && n < (1 << 24)) [[likely]]
        return Ps2Float::from_host(static_cast<float>(n));
    const uint32_t m = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    const int p = 31 - std::countl_zero(m);
    const uint32_t fraction = (p >= 23 ? m >> (p - 23) : m << (23 - p)) & 0x7FFFFFu;
    return {(n < 0 ? ps2::kSign : 0u) | uint32_t(127 + p) << 23 | fraction};
}

// Truncates towards zero and saturates at the int32 limits.
constexpr int32_t ps2_float_to_int(Ps2Float x) {
    const uint32_t e = x.exponent();
    if (e < 127) return 0;
    if (e >= 158) return x.negative() ? INT32_MIN : INT32_MAX;
    const uint32_t sig = x.significand();
    const int32_t v = int32_t(e >= 150 ? sig << (e - 150) : sig >> (150 - e));
    return x.negative() ? -v : v;
}

// A count of ticks scaled by the game's frame-scale factor, rounded by adding
// one half and truncating (so negative counts move up: -3 at 1.0 gives -2).
constexpr int32_t ps2_scale_frames(Ps2Float scale, int32_t n) {
    const Ps2Float half = ps2_add(ps2::kQuarter, ps2::kQuarter);
    return ps2_float_to_int(ps2_add(half, ps2_mul(ps2_int_to_float(n), scale)));
}

// x * 4 on the exponent field.
constexpr Ps2Float ps2_times_four(Ps2Float x) {
    const uint32_t e = x.exponent(), sign = x.bits & ps2::kSign;
    if (e == 0) return {sign};
    if (e >= 254) return {sign | ps2::kMagnitude};
    return {x.bits + (2u << 23)};
}

// x / 1024 on the exponent field.
constexpr Ps2Float ps2_div_1024(Ps2Float x) {
    if (x.exponent() <= 10) return {x.bits & ps2::kSign};
    return {x.bits - (10u << 23)};
}

// The debug text: the value as an IEEE single (through ps2_to_ieee) in its
// shortest form, then the original bits, as in "1.5(0x3fc00000)".
std::string debug_ps2(Ps2Float x);
inline std::string debug_item(Ps2Float x) { return debug_ps2(x); }

}  // namespace qz::formats
