// The console sum, product and integer conversion against plain models of the
// unit written step by step, on operands of every kind: zeros with stray
// fractions, the exponent 255, every exponent distance, both signs, equal
// magnitudes, cancellation to zero and to underflow, and the integers around
// the 2^24 limit of exact conversion.
#include "qz-formats/src/numerics/ps2_add32.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace qz::formats {
namespace {

using test::SplitMix;

// ---- The models ------------------------------------------------------------

uint32_t exponent_of(uint32_t w) { return (w >> 23) & 0xFF; }
uint64_t significand_of(uint32_t w) { return (w & 0x7FFFFF) | 0x800000; }
bool negative(uint32_t w) { return (w >> 31) != 0; }

// The sum: a zero-exponent operand is zero; the operand of the larger
// exponent is kept whole, the other loses every bit more than one below the
// first one's last bit; the exact signed sum is truncated to 24 bits.
uint32_t model_add(uint32_t a, uint32_t b) {
    const uint32_t ea = exponent_of(a), eb = exponent_of(b);
    if (ea == 0 && eb == 0) return a & b & 0x80000000u;
    if (ea == 0) return b;
    if (eb == 0) return a;
    uint32_t big = a, small = b;
    if (eb > ea) std::swap(big, small);
    const uint32_t d = exponent_of(big) - exponent_of(small);
    if (d > 24) return big;
    if (d >= 2) small &= ~((1u << (d - 1)) - 1);
    int64_t x = int64_t(significand_of(big)) << d;
    int64_t y = int64_t(significand_of(small));
    if (negative(big)) x = -x;
    if (negative(small)) y = -y;
    int64_t s = x + y;
    if (s == 0) return 0;
    const uint32_t sign = s < 0 ? 0x80000000u : 0;
    if (s < 0) s = -s;
    int top = 0;
    while ((int64_t(1) << (top + 1)) <= s) ++top;
    uint64_t fraction = uint64_t(s);
    if (top > 23) fraction >>= (top - 23);
    else fraction <<= (23 - top);
    const int64_t e = int64_t(exponent_of(small)) + top - 23;
    if (e > 255) return sign | 0x7FFFFFFFu;
    if (e <= 0) return sign;
    return sign | uint32_t(e) << 23 | (uint32_t(fraction) & 0x7FFFFF);
}

// The product: the product of the two significands cut to 24 bits.
uint32_t model_mul(uint32_t a, uint32_t b) {
    const uint32_t sign = (a ^ b) & 0x80000000u;
    if (exponent_of(a) == 0 || exponent_of(b) == 0) return sign;
    uint64_t p = significand_of(a) * significand_of(b);  // 2^46 .. 2^48
    int64_t e = int64_t(exponent_of(a)) + exponent_of(b) - 127;
    if (p >= (uint64_t(1) << 47)) {
        p >>= 24;
        ++e;
    } else {
        p >>= 23;
    }
    if (e > 255) return sign | 0x7FFFFFFFu;
    if (e < 1) return sign;
    return sign | uint32_t(e) << 23 | (uint32_t(p) & 0x7FFFFF);
}

// An integer: its magnitude's top 24 bits, the rest cut away.
uint32_t model_int(int32_t n) {
    if (n == 0) return 0;
    uint64_t m = n < 0 ? uint64_t(-int64_t(n)) : uint64_t(n);
    int top = 0;
    while ((uint64_t(1) << (top + 1)) <= m) ++top;
    if (top > 23) m >>= (top - 23);
    else m <<= (23 - top);
    return (n < 0 ? 0x80000000u : 0) | uint32_t(127 + top) << 23 | (uint32_t(m) & 0x7FFFFF);
}

// ---- Operands --------------------------------------------------------------

// A pair of words of one of the shapes the operations treat apart.
std::pair<uint32_t, uint32_t> draw_pair(SplitMix& r) {
    const uint32_t a = uint32_t(r.next());
    uint32_t b = uint32_t(r.next());
    const uint32_t ea = exponent_of(a);
    switch (r.below(6)) {
        case 0: break;  // anything, zero exponents and 255 included
        case 1: {       // every distance around the 24-bit window
            const int32_t e = std::clamp(int32_t(ea) + int32_t(r.below(61)) - 30, 0, 255);
            b = (b & 0x807FFFFFu) | uint32_t(e) << 23;
            break;
        }
        case 2:  // the same magnitude, or one fraction bit apart
            b = (b & 0x80000000u) | ((a & 0x7FFFFFFFu) ^ (r.below(2) << r.below(23)));
            break;
        case 3:  // close exponents at the bottom of the range: results that underflow
            b = (b & 0x807FFFFFu) | (1 + r.below(3)) << 23;
            return {(a & 0x807FFFFFu) | (1 + r.below(3)) << 23, b};
        case 4:  // at the top: results that saturate
            b = (b & 0x807FFFFFu) | (252 + r.below(4)) << 23;
            return {(a & 0x807FFFFFu) | (252 + r.below(4)) << 23, b};
        default:  // a zero exponent with a stray fraction on one side or both
            b &= 0x807FFFFFu;
            if (r.below(2) == 0) return {a & 0x807FFFFFu, b};
            break;
    }
    return {a, b};
}

TEST(Ps2Model, SumsAndProductsOfEveryShape) {
    SplitMix r{0xADD5EED};
    std::vector<std::string> mismatches;
    for (int i = 0; i < 4'000'000 && mismatches.size() < 10; ++i) {
        const auto [a, b] = draw_pair(r);
        const uint32_t sum = ps2_add(Ps2Float{a}, Ps2Float{b}).bits;
        const uint32_t difference = ps2_sub(Ps2Float{a}, Ps2Float{b}).bits;
        const uint32_t product = ps2_mul(Ps2Float{a}, Ps2Float{b}).bits;
        if (sum != model_add(a, b))
            mismatches.push_back(fmt::format("add({:#010x}, {:#010x}) = {:#010x}, model {:#010x}", a, b, sum,
                                             model_add(a, b)));
        if (difference != model_add(a, b ^ 0x80000000u))
            mismatches.push_back(fmt::format("sub({:#010x}, {:#010x}) = {:#010x}, model {:#010x}", a, b,
                                             difference, model_add(a, b ^ 0x80000000u)));
        if (product != model_mul(a, b))
            mismatches.push_back(fmt::format("mul({:#010x}, {:#010x}) = {:#010x}, model {:#010x}", a, b, product,
                                             model_mul(a, b)));
    }
    for (const auto& m : mismatches) ADD_FAILURE() << m;
}

// The 32-bit sum and difference against the console sum, word for word:
// every pair of exponents with fractions at both ends of their range and
// both signs, then tens of millions of drawn pairs of every shape.
TEST(Ps2Model, NarrowSumMatchesOnEveryExponentPair) {
    const uint32_t fractions[] = {0x000000u, 0x000001u, 0x400000u, 0x7FFFFEu, 0x7FFFFFu, 0x2AAAAAu};
    std::vector<std::string> mismatches;
    for (uint32_t ea = 0; ea < 256; ++ea)
        for (uint32_t eb = 0; eb < 256; ++eb)
            for (const uint32_t fa : fractions)
                for (const uint32_t fb : fractions)
                    for (uint32_t signs = 0; signs < 4; ++signs) {
                        const uint32_t a = (signs & 1) << 31 | ea << 23 | fa;
                        const uint32_t b = (signs & 2) << 30 | eb << 23 | fb;
                        const uint32_t got = ps2_add32(Ps2Float{a}, Ps2Float{b}).bits;
                        const uint32_t want = ps2_add(Ps2Float{a}, Ps2Float{b}).bits;
                        if (got != want && mismatches.size() < 10)
                            mismatches.push_back(fmt::format("add32({:#010x}, {:#010x}) = {:#010x}, add {:#010x}",
                                                             a, b, got, want));
                    }
    for (const auto& m : mismatches) ADD_FAILURE() << m;
}

TEST(Ps2Model, NarrowSumMatchesOnDrawnPairs) {
    SplitMix r{0x5EED32};
    std::vector<std::string> mismatches;
    for (int i = 0; i < 24'000'000 && mismatches.size() < 10; ++i) {
        auto [a, b] = draw_pair(r);
        // One pair in four: b a few units away from -a or a (near cancellation
        // with a borrow across the leading bit).
        if (r.below(4) == 0) b = ((a & 0x7FFFFFFFu) + uint32_t(r.below(9)) - 4u) | (uint32_t(r.next()) & 0x80000000u);
        const uint32_t sum = ps2_add32(Ps2Float{a}, Ps2Float{b}).bits;
        const uint32_t difference = ps2_sub32(Ps2Float{a}, Ps2Float{b}).bits;
        const uint32_t want_sum = ps2_add(Ps2Float{a}, Ps2Float{b}).bits;
        const uint32_t want_difference = ps2_sub(Ps2Float{a}, Ps2Float{b}).bits;
        if (sum != want_sum)
            mismatches.push_back(
                fmt::format("add32({:#010x}, {:#010x}) = {:#010x}, add {:#010x}", a, b, sum, want_sum));
        if (difference != want_difference)
            mismatches.push_back(fmt::format("sub32({:#010x}, {:#010x}) = {:#010x}, sub {:#010x}", a, b,
                                             difference, want_difference));
        // Both against the step-by-step model as well.
        if (sum != model_add(a, b))
            mismatches.push_back(fmt::format("add32({:#010x}, {:#010x}) = {:#010x}, model {:#010x}", a, b, sum,
                                             model_add(a, b)));
    }
    for (const auto& m : mismatches) ADD_FAILURE() << m;
}

TEST(Ps2Model, IntegersOfEverySize) {
    std::vector<int32_t> values{0, 1, -1, (1 << 24) - 1, -(1 << 24) + 1, 1 << 24, -(1 << 24), (1 << 24) + 1,
                                -(1 << 24) - 1, (1 << 25) + 3, std::numeric_limits<int32_t>::max(),
                                std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min() + 1};
    SplitMix r{0x1277};
    for (int i = 0; i < 1'000'000; ++i) {
        const uint32_t shift = r.below(32);
        values.push_back(int32_t(uint32_t(r.next()) >> shift));
    }
    for (const int32_t n : values) {
        ASSERT_EQ(ps2_int_to_float(n).bits, model_int(n)) << n;
    }
}

}  // namespace
}  // namespace qz::formats
