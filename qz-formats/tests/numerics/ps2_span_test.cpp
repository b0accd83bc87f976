// The point between two bounds at an integer step against the console
// operations written out: for every step n of a 15-bit and a 12-bit field
// (the whole state a draw reads), over bounds of every shape the faster
// path treats apart.
#include "qz-formats/src/numerics/ps2_span.hpp"

#include <algorithm>
#include <cfenv>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::formats {
namespace {

using test::W;
using Rng = test::SplitMix;

// a + ((b - a) * n) * 2^-k, one console operation at a time; the scale is
// the console multiply by the power of two.
template <uint32_t k>
Ps2Float written_out(Ps2Float a, Ps2Float b, uint32_t n) {
    const Ps2Float scale = W((127u - k) << 23);
    return a + ((b - a) * ps2_int_to_float(int32_t(n))) * scale;
}

static_assert(ps2_span_point<15>(W(0xC0400000), W(0x40A00000), 16384).bits == 0x3F800000);  // -3 + 8/2
static_assert(ps2_span_point<12>(W(0x3F800000), W(0x40000000), 2048).bits == 0x3FC00000);   // 1 + 1/2

uint32_t word(uint32_t sign, uint32_t exponent, uint32_t fraction) {
    return sign << 31 | exponent << 23 | (fraction & 0x7FFFFFu);
}

struct BoundShape {
    const char* name;
    // Draws a pair of bounds of the shape.
    void (*draw)(Rng&, uint32_t&, uint32_t&);
};

const BoundShape kShapes[] = {
    {"opposite signs, near exponents",
     [](Rng& r, uint32_t& a, uint32_t& b) {
         const uint32_t e = 100 + r.below(60);
         a = word(1, e, uint32_t(r.next()));
         b = word(0, e + r.below(9) - 4, uint32_t(r.next()));
     }},
    {"opposite signs, short fractions (the cut may drop nothing)",
     [](Rng& r, uint32_t& a, uint32_t& b) {
         const uint32_t e = 100 + r.below(40), s = r.below(2);
         a = word(s, e, uint32_t(r.next()) & (0x7FFFFFu << r.below(24)));
         b = word(1 - s, e + r.below(41) - 20, uint32_t(r.next()) & (0x7FFFFFu << r.below(24)));
     }},
    {"one sign, a below b",
     [](Rng& r, uint32_t& a, uint32_t& b) {
         const uint32_t e = 100 + r.below(60);
         a = word(0, e, uint32_t(r.next()));
         b = word(0, e + r.below(4), uint32_t(r.next()));
     }},
    {"one sign, a above b (the span against a)",
     [](Rng& r, uint32_t& a, uint32_t& b) {
         const uint32_t e = 100 + r.below(60), s = r.below(2);
         a = word(s, e + r.below(4), uint32_t(r.next()));
         b = word(s, e, uint32_t(r.next()));
     }},
    {"close bounds: a span far below a",
     [](Rng& r, uint32_t& a, uint32_t& b) {
         a = uint32_t(r.next()) & 0x807FFFFFu;
         a |= (60 + r.below(120)) << 23;
         b = a + r.below(64) - 32;
     }},
    {"every exponent distance",
     [](Rng& r, uint32_t& a, uint32_t& b) {
         const uint32_t e = 40 + r.below(170);
         a = word(r.below(2), e, uint32_t(r.next()));
         b = word(r.below(2), std::clamp<uint32_t>(e + r.below(61) - 30, 1, 254), uint32_t(r.next()));
     }},
    {"zero bounds with stray fractions",
     [](Rng& r, uint32_t& a, uint32_t& b) {
         a = word(r.below(2), 0, uint32_t(r.next()) >> r.below(24));
         b = word(r.below(2), 20 + r.below(230), uint32_t(r.next()));
         if (r.below(2) == 0) std::swap(a, b);
         if (r.below(8) == 0) b = word(r.below(2), 0, uint32_t(r.next()));
     }},
    {"spans near the scale's floor and the product's ceiling",
     [](Rng& r, uint32_t& a, uint32_t& b) {
         const bool low = r.below(2) == 0;
         const uint32_t e = low ? 1 + r.below(20) : 236 + r.below(19);
         a = word(r.below(2), e, uint32_t(r.next()));
         b = word(r.below(2), e, uint32_t(r.next()));
     }},
    {"the exponent 255",
     [](Rng& r, uint32_t& a, uint32_t& b) {
         a = word(r.below(2), 255, uint32_t(r.next()));
         b = word(r.below(2), 250 + r.below(6), uint32_t(r.next()));
         if (r.below(2) == 0) std::swap(a, b);
     }},
    {"anything",
     [](Rng& r, uint32_t& a, uint32_t& b) {
         a = uint32_t(r.next());
         b = uint32_t(r.next());
     }},
};

template <uint32_t k>
void check_every_step(uint32_t a, uint32_t b, std::vector<std::string>& mismatches) {
    for (uint32_t n = 0; n < (1u << (k == 15 ? 15 : 12)); ++n) {
        const uint32_t got = ps2_span_point<k>(W(a), W(b), n).bits;
        const uint32_t want = written_out<k>(W(a), W(b), n).bits;
        if (got != want && mismatches.size() < 10)
            mismatches.push_back(fmt::format("k {} ({:#010x}, {:#010x}) n {}: {:#010x}, console {:#010x}", k, a, b,
                                             n, got, want));
    }
}

TEST(Ps2SpanPoint, EveryStepOfEveryShapeIsTheConsoleChain) {
    for (const BoundShape& shape : kShapes) {
        Rng r{0x5BA9u + uint64_t(shape.name[0]) * 131 + uint64_t(shape.name[5])};
        std::vector<std::string> mismatches;
        for (int pair = 0; pair < 60; ++pair) {
            uint32_t a = 0, b = 0;
            shape.draw(r, a, b);
            check_every_step<15>(a, b, mismatches);
            check_every_step<12>(a, b, mismatches);
        }
        for (const auto& m : mismatches) ADD_FAILURE() << shape.name << ": " << m;
    }
}

// Bounds where single steps meet the edges: a sum that cancels to +0, a
// product that saturates, a scale that vanishes, sums that reach the
// exponent 255, a span of 0, zero bounds of both signs.
TEST(Ps2SpanPoint, EdgesOfTheExactSteps) {
    struct Case {
        const char* name;
        uint32_t a, b;
    };
    const Case cases[] = {
        {"1 + (-2 n / 2^15): 0 at n = 2^14", 0x3F800000, 0xBF800000},
        {"-3 to 5", 0xC0400000, 0x40A00000},
        {"0 to 1", 0x00000000, 0x3F800000},
        {"-0 to -1", 0x80000000, 0xBF800000},
        {"1 to -0", 0x3F800000, 0x80000000},
        {"-0 to +0", 0x80000000, 0x00000000},
        {"equal bounds", 0x40500000, 0x40500000},
        {"span exponent 16 (just above the scale)", 0x00000000, 0x08000000},
        {"span exponent 15 (the scale vanishes)", 0x00000000, 0x07800000},
        {"span exponent 240 (the product just fits)", 0x00000000, 0x78000000},
        {"span exponent 241 (the product saturates)", 0x00000000, 0x78800000},
        {"sums at the exponent 255", 0x7F7FFFFF, 0x7F800000},
        {"a of exponent 255", 0x7FFFFFFF, 0x00000000},
        {"the largest magnitudes", 0xFFFFFFFF, 0x7FFFFFFF},
        {"smallest normals of opposite signs", 0x00800000, 0x80800001},
    };
    for (const Case& c : cases) {
        std::vector<std::string> mismatches;
        check_every_step<15>(c.a, c.b, mismatches);
        check_every_step<12>(c.a, c.b, mismatches);
        for (const auto& m : mismatches) ADD_FAILURE() << c.name << ": " << m;
    }
    EXPECT_EQ(ps2_span_point<15>(W(0x3F800000), W(0xBF800000), 16384).bits, 0x00000000u);
    // The saturated product, scaled: the largest magnitude 15 exponents down.
    EXPECT_EQ(ps2_span_point<15>(W(0x00000000), W(0x7F000000), 32767).bits, 0x787FFFFFu);
}

// Every host step is exact, so the host's rounding mode changes nothing.
TEST(Ps2SpanPoint, TheSameInEveryRoundingMode) {
    const std::pair<uint32_t, uint32_t> bounds[] = {
        {0xC0400000, 0x40A00000}, {0x3F000000, 0x3FA00000}, {0x3F800000, 0xBF800000}, {0xC2C80000, 0xC2480000}};
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        const int old = std::fegetround();
        ASSERT_EQ(std::fesetround(mode), 0);
        std::vector<std::string> mismatches;
        for (const auto& [a, b] : bounds) {
            // Volatile bounds keep the steps at run time, in the mode set.
            volatile uint32_t va = a, vb = b;
            check_every_step<15>(va, vb, mismatches);
        }
        std::fesetround(old);
        for (const auto& m : mismatches) ADD_FAILURE() << "mode " << mode << ": " << m;
    }
}

}  // namespace
}  // namespace qz::formats
