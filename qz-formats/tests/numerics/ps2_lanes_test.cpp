// The four-lane sum, difference and product against the scalar console
// operations, lane for lane: every exponent pair with fractions at both ends
// of their range and both signs, drawn pairs of every shape, and the same
// under each host rounding mode (the lanes use float conversions that must
// never round).
#include "qz-formats/src/numerics/ps2_lanes.hpp"

#include "qz-formats/src/numerics/ps2_add32.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

#include <cfenv>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace qz::formats {
namespace {

#ifdef QZ_PS2_LANES

using test::SplitMix;

// Pairs are checked four at a time, one pair per lane.
struct LanePairs {
    uint32_t a[4]{}, b[4]{};
    int count = 0;
};

struct LaneChecker {
    std::vector<std::string> mismatches;
    LanePairs pending;

    void push(uint32_t a, uint32_t b) {
        pending.a[pending.count] = a;
        pending.b[pending.count] = b;
        if (++pending.count == 4) flush();
    }

    void flush() {
        if (pending.count == 0) return;
        const LanePairs& p = pending;
        const auto va = ps2_lanes::from_words(p.a[0], p.a[1], p.a[2], p.a[3]);
        const auto vb = ps2_lanes::from_words(p.b[0], p.b[1], p.b[2], p.b[3]);
        uint32_t sum[4], difference[4], product[4];
        store(ps2_lanes::add(va, vb), sum);
        store(ps2_lanes::sub(va, vb), difference);
        store(ps2_lanes::mul(va, vb), product);
        for (int i = 0; i < p.count; ++i) {
            const Ps2Float a{p.a[i]}, b{p.b[i]};
            check("add", i, a, b, sum[i], ps2_add32(a, b).bits);
            check("sub", i, a, b, difference[i], ps2_sub32(a, b).bits);
            check("mul", i, a, b, product[i], ps2_mul(a, b).bits);
        }
        pending = {};
    }

    static void store(ps2_lanes::Lanes v, uint32_t out[4]) {
        out[0] = ps2_lanes::lane<0>(v);
        out[1] = ps2_lanes::lane<1>(v);
        out[2] = ps2_lanes::lane<2>(v);
        out[3] = ps2_lanes::lane<3>(v);
    }

    void check(const char* op, int lane, Ps2Float a, Ps2Float b, uint32_t got, uint32_t want) {
        if (got != want && mismatches.size() < 12)
            mismatches.push_back(fmt::format("{} lane {} ({:#010x}, {:#010x}) = {:#010x}, scalar {:#010x}", op, lane,
                                             a.bits, b.bits, got, want));
    }

    void report() {
        flush();
        for (const auto& m : mismatches) ADD_FAILURE() << m;
    }
};

void every_exponent_pair(LaneChecker& c) {
    const uint32_t fractions[] = {0x000000u, 0x000001u, 0x400000u, 0x7FFFFEu, 0x7FFFFFu, 0x2AAAAAu};
    for (uint32_t ea = 0; ea < 256; ++ea)
        for (uint32_t eb = 0; eb < 256; ++eb)
            for (const uint32_t fa : fractions)
                for (const uint32_t fb : fractions)
                    for (uint32_t signs = 0; signs < 4; ++signs)
                        c.push((signs & 1) << 31 | ea << 23 | fa, (signs & 2) << 30 | eb << 23 | fb);
}

// Pairs of every shape: anything, every distance around the 24-bit window,
// equal or nearly equal magnitudes (cancellation), underflow and saturation
// at the ends of the exponent range, zero exponents with stray fractions.
void drawn_pairs(LaneChecker& c, uint64_t seed, int count) {
    SplitMix r{seed};
    for (int i = 0; i < count; ++i) {
        uint32_t a = r.u32(), b = r.u32();
        const uint32_t ea = (a >> 23) & 0xFF;
        switch (r.below(6)) {
            case 0: break;
            case 1: {
                const int32_t e = int32_t(ea) + int32_t(r.below(61)) - 30;
                b = (b & 0x807FFFFFu) | uint32_t(e < 0 ? 0 : e > 255 ? 255 : e) << 23;
                break;
            }
            case 2: b = ((a & 0x7FFFFFFFu) + r.below(9) - 4u) | (b & 0x80000000u); break;
            case 3:
                a = (a & 0x807FFFFFu) | (1 + r.below(3)) << 23;
                b = (b & 0x807FFFFFu) | (1 + r.below(3)) << 23;
                break;
            case 4:
                a = (a & 0x807FFFFFu) | (252 + r.below(4)) << 23;
                b = (b & 0x807FFFFFu) | (252 + r.below(4)) << 23;
                break;
            default: b &= 0x807FFFFFu; break;
        }
        c.push(a, b);
    }
}

TEST(Ps2Lanes, MatchTheScalarOperationsOnEveryExponentPair) {
    LaneChecker c;
    every_exponent_pair(c);
    c.report();
}

TEST(Ps2Lanes, MatchTheScalarOperationsOnDrawnPairs) {
    LaneChecker c;
    drawn_pairs(c, 0x1A4E5, 4'000'000);
    c.report();
}

// The float conversions inside the lanes are exact, so no rounding mode can
// change a word.
TEST(Ps2Lanes, NoRoundingModeChangesAWord) {
    const int saved = std::fegetround();
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO, FE_TONEAREST}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        LaneChecker c;
        drawn_pairs(c, 0xF00D + uint64_t(mode), 500'000);
        // Sums whose leading bit lands at 2^24 and 2^25 with low bits set
        // (the bits the normalisation drops), where a rounding conversion
        // would carry into the fraction.
        for (uint32_t f = 0x7FFFF0u; f <= 0x7FFFFFu; ++f)
            for (uint32_t g = 0x7FFFF0u; g <= 0x7FFFFFu; ++g) {
                c.push(0x3F800000u | f, 0x3F800000u | g);
                c.push(0x3F800000u | f, 0x3F000000u | g);
                c.push(0x3F800000u | f, 0xBE800000u | g);
            }
        c.report();
    }
    std::fesetround(saved);
}

#else

TEST(Ps2Lanes, MatchTheScalarOperationsOnEveryExponentPair) { GTEST_SKIP() << "no SSE2 lanes on this host"; }

#endif

}  // namespace
}  // namespace qz::formats
