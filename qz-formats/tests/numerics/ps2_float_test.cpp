/*
 * Pins the console's single-precision arithmetic to exact 32-bit words. Fixed tables cover the
 * edge cases: signed zeros, saturation, truncation and stray fractions under a zero exponent. A
 * parameterised test then runs random operands through both the console function and the host FPU,
 * and compares the words where the two number systems agree. The last tests tie the overloaded
 * operators to the named functions, so the tables vouch for both. The host rounding mode is the
 * one piece of global state: it changes inside a single scope and must be back to nearest
 * afterwards.
 */
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "core/src/text_format.hpp"

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::formats {
namespace {

using test::SplitMix;
using test::W;

// Operands and result are raw words, not floats: a float comparison would take +0 and -0 for equal
// and could not match words that a host reads as NaN.
struct Binary {
    uint32_t a, b, want;
};

// The width of 10 includes the 0x, so each word prints with eight digits, zero as 0x00000000.
// Comparing these texts instead of the integers makes a failure show both words in hex.
std::string hex(uint32_t v) { return fmt::format("{:#010x}", v); }

// Runs each row through op and compares the bits. EXPECT rather than ASSERT lets the remaining
// rows run after a mismatch, and the streamed operands tell which row failed, since all rows
// report the same source line.
void check_binary(const char* name, Ps2Float (*op)(Ps2Float, Ps2Float),
                  std::initializer_list<Binary> cases) {
    for (const auto& c : cases)
        EXPECT_EQ(hex(op(W(c.a), W(c.b)).bits), hex(c.want))
            << name << "(" << hex(c.a) << ", " << hex(c.b) << ")";
}

// The compile-time path (integer root by bits) gives the same words.
static_assert(ps2_sqrt(W(0x40000000)).bits == 0x3FB504F3);
// 0x34400000 is 1.5 units in the last place of 1.0, so the sum lies halfway between two words and
// truncation keeps the lower.
static_assert(ps2_add(W(0x3F800000), W(0x34400000)).bits == 0x3F800001);
static_assert(ps2_div(W(0x3F800000), W(0x40400000)).bits == 0x3EAAAAAA);

// A sum of two zeros is -0 only when both are negative; mixed zeros and exact cancellation give
// +0. Many rows appear again with the operands swapped, because the function has to treat the
// larger operand alike in either place.
TEST(Ps2Add, FiguresAndSignsOfZero) {
    check_binary("add", ps2_add,
                 {
                     {0x3F800000, 0xBF800000, 0x00000000},  // 1 + -1 is +0
                     {0x80000000, 0x80000000, 0x80000000},  // -0 + -0
                     {0x00000000, 0x80000000, 0x00000000},
                     {0x80000000, 0x00000000, 0x00000000},
                     {0xBF800000, 0x3F800000, 0x00000000},
                     // A fraction under a zero exponent is still zero.
                     {0x80000005, 0x80400000, 0x80000000},
                     {0x80000005, 0x00400000, 0x00000000},
                     {0x007FFFFF, 0x3F800000, 0x3F800000},
                     {0x3F800000, 0x807FFFFF, 0x3F800000},
                     {0x80000000, 0xC0000000, 0xC0000000},
                     // Truncation, and the guard bit of the smaller operand.
                     {0x3F800000, 0x34400000, 0x3F800001},  // nearest gives ...02
                     {0x3F800000, 0x33C00000, 0x3F800000},
                     {0x3F800001, 0xBF800000, 0x34000000},
                     {0xBF800000, 0x3F800001, 0x34000000},
                     {0x3F800000, 0x3F800000, 0x40000000},
                     // Exponents 25 apart (or more): the larger, whatever its place.
                     {0x3F800000, 0x33000000, 0x3F800000},
                     {0x33000000, 0x3F800000, 0x3F800000},
                     {0x3F800000, 0xB3000000, 0x3F800000},
                     {0xB2FFFFFF, 0x3F800000, 0x3F800000},
                     {0x7FFFFFFF, 0x00800000, 0x7FFFFFFF},
                 });
}

// Exponent 255 holds ordinary numbers here: 2^128 + 2^127 is 1.5 * 2^128, the word 0x7FC00000.
// Only a result beyond that range becomes 0x7FFFFFFF or 0xFFFFFFFF. At the other end there are no
// subnormals: 0x00800001 - 0x00800000 would be 2^-149, so it becomes a zero that keeps its sign.
TEST(Ps2Add, SaturatesAndUnderflowsToSignedZero) {
    check_binary("add", ps2_add,
                 {
                     {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
                     {0xFF800000, 0xFF800000, 0xFFFFFFFF},
                     {0x7F800000, 0x7F000000, 0x7FC00000},  // exponent 255 is finite
                     {0x7F000000, 0x7F000000, 0x7F800000},
                     // Cancellation below the smallest exponent: the sign of the sum.
                     {0x00800001, 0x80800000, 0x00000000},
                     {0x80800001, 0x00800000, 0x80000000},
                     {0x00800000, 0x00800000, 0x01000000},
                 });
}

// Opposite signs: the bits of the smaller operand below its guard bit are
// dropped before the subtraction, so these differ from the host's
// round-towards-zero result (given on the right).
TEST(Ps2Add, OppositeSignsFollowTheGuardBit) {
    // The guard bit lies one place below the last bit of the larger operand. For 1.0 + 0xB3C00000
    // the smaller magnitude is 1.5 * 2^-24 and the guard bit is worth 2^-24, so the half is
    // dropped and 1 - 2^-24 = 0x3F7FFFFF remains. The host subtracts the full 1.5 and truncates to
    // 1 - 2 * 2^-24 = 0x3F7FFFFE.
    check_binary("add", ps2_add,
                 {
                     {0x3F800000, 0xB0800000, 0x3F800000},  // host 0x3F7FFFFF
                     {0x3F800000, 0xB3C00000, 0x3F7FFFFF},  // host 0x3F7FFFFE
                     {0x3F800000, 0xB4400001, 0x3F7FFFFD},  // host 0x3F7FFFFC
                     {0x40000000, 0xBF000001, 0x3FC00000},  // host 0x3FBFFFFF
                     {0xBF000001, 0x40000000, 0x3FC00000},
                     {0xC0000000, 0x3F000001, 0xBFC00000},  // host 0xBFBFFFFF
                     // Exact differences agree with the host.
                     {0x40000000, 0xBF800001, 0x3F7FFFFE},
                     {0x3F800000, 0xB3800000, 0x3F7FFFFF},
                 });
}

// Negating the second operand explains the zeros: -0 - +0 becomes -0 + -0, which is -0, while +0 -
// +0 becomes +0 + -0, which is +0. The row 2.0 - 0x3F000001 shows that the guard bit rule carries
// over.
TEST(Ps2Add, SubIsAddOfTheNegation) {
    check_binary("sub", ps2_sub,
                 {
                     {0x3F800000, 0x3F800000, 0x00000000},
                     {0x80000000, 0x00000000, 0x80000000},
                     {0x00000000, 0x00000000, 0x00000000},
                     {0x40000000, 0x3F000001, 0x3FC00000},
                     {0x3F800000, 0xBF800000, 0x40000000},
                 });
}

// The first row squares 1 + 2^-23: the exact product 1 + 2^-22 + 2^-46 loses its last term. A zero
// exponent on either side wins over everything else, so even zero times the largest word is a
// zero, with the XOR of the signs.
TEST(Ps2Mul, FiguresSaturationAndZeros) {
    check_binary("mul", ps2_mul,
                 {
                     {0x3F800001, 0x3F800001, 0x3F800002},
                     {0x7F000000, 0x40000000, 0x7F800000},  // ordinary finite value
                     {0x7F800000, 0x7F800000, 0x7FFFFFFF},
                     {0xFF800000, 0x7F800000, 0xFFFFFFFF},
                     {0x7FFFFFFF, 0x3F800000, 0x7FFFFFFF},
                     {0xC0400000, 0xC0000000, 0x40C00000},
                     {0x3FC00000, 0xC0000000, 0xC0400000},
                     // Below the smallest exponent: zero with the XOR of the signs.
                     {0x00800000, 0x3F000000, 0x00000000},
                     {0x80800000, 0x3F000000, 0x80000000},
                     {0x80800000, 0xBF000000, 0x00000000},
                     {0x00800000, 0x3F800000, 0x00800000},
                     // A zero exponent on either side.
                     {0x80000000, 0x3F800000, 0x80000000},
                     {0x007FFFFF, 0xC0000000, 0x80000000},
                     {0x00000000, 0x7FFFFFFF, 0x00000000},
                     {0xFFFFFFFF, 0x80000000, 0x00000000},
                 });
    // Checks a product through the == of Ps2Float as well, not through the text of its bits.
    EXPECT_EQ(ps2_mul(W(0x3F800001), W(0x3F800001)), W(0x3F800002));
}

// The order of the zero checks shows in 0 / 0, which gives the largest magnitude and not zero. A
// divisor such as 0x00400000 counts as zero too, since its exponent field is 0.
TEST(Ps2Div, FiguresSaturationAndZeros) {
    check_binary("div", ps2_div,
                 {
                     {0x3F800000, 0x40400000, 0x3EAAAAAA},  // nearest gives ...AB
                     {0x3F800000, 0x3F800000, 0x3F800000},
                     {0xC0C00000, 0x40000000, 0xC0400000},
                     // A zero divisor comes first: the largest magnitude, signed.
                     {0xBF800000, 0x00000000, 0xFFFFFFFF},
                     {0x3F800000, 0x80000000, 0xFFFFFFFF},
                     {0x00000000, 0x00000000, 0x7FFFFFFF},
                     {0x80000000, 0x00000000, 0xFFFFFFFF},
                     {0xBF800000, 0x00400000, 0xFFFFFFFF},
                     // A zero dividend: zero with the XOR of the signs.
                     {0x00000000, 0x40A00000, 0x00000000},
                     {0x00000001, 0xC0A00000, 0x80000000},
                     // Exponent 255 is reached, beyond it saturates; below 1 is zero.
                     {0x7F000000, 0x3F000000, 0x7F800000},
                     {0x7F800000, 0x3F000000, 0x7FFFFFFF},
                     {0xFF800000, 0x3F000000, 0xFFFFFFFF},
                     {0x00800000, 0x40000000, 0x00000000},
                     {0x80800000, 0x40000000, 0x80000000},
                 });
}

// Halving the exponent needs it to be even, so an odd one lends a factor of two to the fraction.
// 0x01000000 is 2^-125 = 2 * 2^-126, and its root is sqrt(2) * 2^-63 = 0x203504F3. The row
// 0x7FFFFFFF shows truncation: its root lies just under the word ending in F3 and comes out as F2.
TEST(Ps2Sqrt, FiguresAndRange) {
    struct Case {
        uint32_t a, want;
    };
    const Case cases[] = {
        {0x40000000, 0x3FB504F3},
        {0xC0800000, 0x40000000},  // the sign is ignored
        {0x40800000, 0x40000000},
        {0x3F800000, 0x3F800000},
        {0x00000000, 0x00000000},
        {0x80000000, 0x00000000},
        {0x007FFFFF, 0x00000000},
        {0x80400000, 0x00000000},
        {0x7FFFFFFF, 0x5FB504F2},
        {0x7F800000, 0x5F800000},
        {0x00800000, 0x20000000},
        {0x01000000, 0x203504F3},  // odd negative power: the exponent rounds down
        {0x3F000000, 0x3F3504F3},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(ps2_sqrt(W(c.a)).bits), hex(c.want)) << hex(c.a);
}

// The first operand is divided by the root of the second. The sign of the second plays no part,
// even for zero: -2 over the root of -0 stays negative, where an XOR of the signs would give a
// positive result. The last row takes its expected word from ps2_div by the already truncated root
// of 2, so it fixes the result as two truncating steps and not one.
TEST(Ps2Sqrt, ReciprocalRoot) {
    check_binary("rsqrt", ps2_rsqrt,
                 {
                     {0x3F800000, 0x00000000, 0x7FFFFFFF},
                     {0xC0000000, 0x00000000, 0xFFFFFFFF},
                     {0xC0000000, 0x80000000, 0xFFFFFFFF},
                     {0x00000000, 0x40800000, 0x00000000},
                     {0x80000000, 0x40800000, 0x80000000},
                     {0x3F800000, 0x40800000, 0x3F000000},
                     {0x3F800000, 0xC0800000, 0x3F000000},
                     {0x40400000, 0x40000000, ps2_div(W(0x40400000), W(0x3FB504F3)).bits},
                 });
}

// A single holds 24 significant bits, so 16777217 = 2^24 + 1 loses its last bit. 16777219 is the
// telling row: truncation gives 16777218, the word 0x4B800001, while round-to-nearest would go up
// to 0x4B800002. INT32_MIN needs care because its magnitude, 2^31, does not fit an int32_t.
TEST(Ps2Convert, IntToFloatTruncates) {
    struct Case {
        int32_t n;
        uint32_t want;
    };
    const Case cases[] = {
        {0, 0x00000000},           {1, 0x3F800000},           {-1, 0xBF800000},
        {16777215, 0x4B7FFFFF},    {16777216, 0x4B800000},    {16777217, 0x4B800000},
        {16777219, 0x4B800001},    {-16777217, 0xCB800000},   {INT32_MAX, 0x4EFFFFFF},
        {INT32_MIN, 0xCF000000},   {-3, 0xC0400000},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(ps2_int_to_float(c.n).bits), hex(c.want)) << c.n;
}

// Fractions are cut towards zero, so values just inside 1 and -1 both give 0. 0x4F000000 is 2^31,
// one more than INT32_MAX, and saturates; 0xCF000000 is exactly INT32_MIN. The words just below
// these in magnitude convert exactly, to 2147483520 and its negative.
TEST(Ps2Convert, FloatToIntTruncatesAndSaturates) {
    struct Case {
        uint32_t x;
        int32_t want;
    };
    const Case cases[] = {
        {0x3F7FBE77, 0},           {0xBF7FBE77, 0},           {0x4F000000, INT32_MAX},
        {0xD3800000, INT32_MIN},   {0xCF000000, INT32_MIN},   {0x4EFFFFFF, 2147483520},
        {0xCEFFFFFF, -2147483520}, {0x3F800000, 1},           {0xBFC00000, -1},
        {0x4B000001, 8388609},     {0x4B800001, 16777218},    {0x80400000, 0},
        {0x7FFFFFFF, INT32_MAX},   {0xFFFFFFFF, INT32_MIN},   {0x00000000, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ps2_float_to_int(W(c.x)), c.want) << hex(c.x);
}

// The half is added whatever the sign, and the conversion then truncates towards zero. At scale
// 1.0, 3 becomes 3.5 and gives 3, but -3 becomes -2.5 and gives -2, so negative counts do not come
// back unchanged even at unit scale.
TEST(Ps2Convert, ScaleFramesRoundsByAddingAHalf) {
    struct Case {
        uint32_t scale;
        int32_t n, want;
    };
    const Case cases[] = {
        {0x3F800000, 3, 3}, {0x3F800000, -3, -2}, {0x3F000000, 3, 2},
        {0x3F000000, -1, 0}, {0x3F800000, 0, 0},  {0x40000000, 7, 14},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ps2_scale_frames(W(c.scale), c.n), c.want) << hex(c.scale) << " " << c.n;
}

// Times four adds 2 to the exponent field and division by 1024 takes 10 from it, leaving the
// fraction alone. For 1.0 the field 127 becomes 129 (0x40800000) or 117 (0x3A800000). A field of
// 253 still reaches 255, while 254 saturates; 11 still divides down to 1, while 10 leaves zero.
TEST(Ps2Exponent, PowersOfTwoOnTheExponentField) {
    struct Case {
        uint32_t x, times_four, div_1024;
    };
    const Case cases[] = {
        {0x3F800000, 0x40800000, 0x3A800000},
        {0x80000000, 0x80000000, 0x80000000},
        {0x00400000, 0x00000000, 0x00000000},  // a stray fraction drops too
        {0x7E800000, 0x7F800000, 0x79800000},
        {0x7F000000, 0x7FFFFFFF, 0x7A000000},
        {0xFF800000, 0xFFFFFFFF, 0xFA800000},
        {0x05000000, 0x06000000, 0x00000000},  // exponent 10: the sign alone
        {0x85000000, 0x86000000, 0x80000000},
        {0x05800000, 0x06800000, 0x00800000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(ps2_times_four(W(c.x)).bits), hex(c.times_four)) << hex(c.x);
        EXPECT_EQ(hex(ps2_div_1024(W(c.x)).bits), hex(c.div_1024)) << hex(c.x);
    }
}

TEST(Ps2Word, FlushOrderAndIeeeForms) {
    EXPECT_EQ(ps2_flush_zero(W(0x807FFFFF)), W(0x80000000));
    EXPECT_EQ(ps2_flush_zero(W(0x00000001)), W(0x00000000));
    EXPECT_EQ(ps2_flush_zero(W(0x00800001)), W(0x00800001));

    // The order value is the magnitude as an integer, negated for negative words, so both zeros
    // map to 0. It does not flush: 0x00000001 stays above zero here although the arithmetic counts
    // it as zero.
    EXPECT_EQ(ps2_order_value(W(0x80000000)), ps2_order_value(W(0x00000000)));
    EXPECT_EQ(ps2_order_value(W(0xBF800000)), -0x3F800000);
    EXPECT_NE(ps2_order_value(W(0x00000001)), 0);
    // Negative words run from the largest magnitude down, because their order is the reverse of
    // their unsigned bits. -0 is left out, as it would tie with +0 and break the strict comparison
    // of neighbours below.
    const uint32_t ascending[] = {0xFFFFFFFF, 0xFF800000, 0xBF800001, 0xBF800000, 0x80000001,
                                  0x00000000, 0x00000001, 0x3F800000, 0x7F800000, 0x7FFFFFFF};
    for (size_t i = 1; i < std::size(ascending); ++i)
        EXPECT_LT(ps2_order_value(W(ascending[i - 1])), ps2_order_value(W(ascending[i])))
            << hex(ascending[i]);

    // Exponent 255 means infinity or NaN to a host, so such words are capped to the largest finite
    // single, sign kept. Everything below passes unchanged, a subnormal pattern included.
    EXPECT_EQ(ps2_to_ieee(W(0x7F800000)), W(0x7F7FFFFF));
    EXPECT_EQ(ps2_to_ieee(W(0x7FFFFFFF)), W(0x7F7FFFFF));
    EXPECT_EQ(ps2_to_ieee(W(0xFFC00001)), W(0xFF7FFFFF));
    EXPECT_EQ(ps2_to_ieee(W(0x7F7FFFFF)), W(0x7F7FFFFF));
    EXPECT_EQ(ps2_to_ieee(W(0x00000001)), W(0x00000001));

    EXPECT_EQ(ps2_abs(W(0xBF800000)), W(0x3F800000));
    EXPECT_EQ(ps2_neg(W(0x00000000)), W(0x80000000));
}

TEST(Ps2Word, DebugText) {
    EXPECT_EQ(debug_ps2(W(0x3FC00000)), "1.5(0x3fc00000)");
    EXPECT_EQ(debug_ps2(W(0x3F800000)), "1.0(0x3f800000)");
    EXPECT_EQ(debug_ps2(W(0x80000000)), "-0.0(0x80000000)");
    // The printed number is the largest IEEE single, the same as for 0x7F7FFFFF; only the word in
    // brackets tells the two apart.
    EXPECT_EQ(debug_ps2(W(0x7FFFFFFF)), "3.4028235e38(0x7fffffff)");
    const std::vector<Ps2Float> list{W(0x3F800000), W(0xC0000000)};
    EXPECT_EQ(debug_list(list), "[1.0(0x3f800000), -2.0(0xc0000000)]");
}

// Differential check against the host FPU in round-towards-zero mode, where
// the two agree for products, quotients, roots and same-sign sums of normal
// values with normal results.

class RoundTowardZero {
  public:
    // The old mode is read in the initialiser, before the body changes it; the other way round the
    // destructor would restore truncation.
    RoundTowardZero() : old_(std::fegetround()) { std::fesetround(FE_TOWARDZERO); }
    ~RoundTowardZero() { std::fesetround(old_); }
    // A copy would restore the mode a second time, at the end of its own lifetime.
    RoundTowardZero(const RoundTowardZero&) = delete;
    RoundTowardZero& operator=(const RoundTowardZero&) = delete;

  private:
    int old_;
};

// Volatile operands and results keep the host operation at run time, after the
// mode change and in its own instruction.
float host_add(float a, float b) {
    volatile float x = a, y = b;
    volatile float r = x + y;
    return r;
}
float host_mul(float a, float b) {
    volatile float x = a, y = b;
    volatile float r = x * y;
    return r;
}
float host_div(float a, float b) {
    volatile float x = a, y = b;
    volatile float r = x / y;
    return r;
}
// The unused second parameter gives this the two-operand signature that DiffCase::host expects.
float host_sqrt(float a, float) {
    volatile float x = a;
    volatile float r = std::sqrt(x);
    return r;
}

// The fraction is masked, so callers may pass a whole random word. Sign and exponent are not: they
// must be 0 or 1 and 0..255, or they spill into other fields. For example, (1, 127, 0) gives
// 0xBF800000.
constexpr uint32_t make_word(uint32_t sign, uint32_t exponent, uint32_t fraction) {
    return sign << 31 | exponent << 23 | (fraction & 0x7FFFFFu);
}

struct DiffCase {
    // Labels the failures, becomes part of the test's name, and gives the random seed through its
    // first letter.
    const char* name;
    float (*host)(float, float);
    Ps2Float (*console)(Ps2Float, Ps2Float);
    // Draws two operands whose exact result is a normal, finite single.
    void (*draw)(SplitMix&, uint32_t&, uint32_t&);
};

// Adapts the one-operand root to the two-operand pointer in DiffCase.
Ps2Float console_sqrt(Ps2Float a, Ps2Float) { return ps2_sqrt(a); }

const DiffCase kDiffCases[] = {
    {"mul", host_mul, ps2_mul,
     [](SplitMix& r, uint32_t& a, uint32_t& b) {
         const uint64_t v = r.next(), u = r.next();
         // Both exponents lie in 64..190, so the product's lies in 64 + 64 - 127 = 1 to 190 + 190
         // - 127 = 253, or one more when the fractions multiply to 2 or above. That never leaves
         // 1..254.
         a = make_word(v >> 63, 64 + uint32_t(v >> 23) % 127, uint32_t(v));
         b = make_word(u >> 63, 64 + uint32_t(u >> 23) % 127, uint32_t(u));
     }},
    {"div", host_div, ps2_div,
     [](SplitMix& r, uint32_t& a, uint32_t& b) {
         const uint64_t v = r.next(), u = r.next();
         // The quotient's exponent runs from 64 - 190 + 127 = 1 to 253, less one when the fraction
         // of a is below that of b. The lowest pair can therefore reach 0, a subnormal on the
         // host, and the loop passes over it.
         a = make_word(v >> 63, 64 + uint32_t(v >> 23) % 127, uint32_t(v));
         b = make_word(u >> 63, 64 + uint32_t(u >> 23) % 127, uint32_t(u));
     }},
    {"sqrt", host_sqrt, console_sqrt,
     [](SplitMix& r, uint32_t& a, uint32_t& b) {
         const uint64_t v = r.next();
         // The sign is fixed at 0 because the console ignores it, while the host root of a
         // negative number is NaN.
         a = make_word(0, 1 + uint32_t(v >> 23) % 254, uint32_t(v));
         b = 0;
     }},
    {"same-sign add", host_add, ps2_add,
     [](SplitMix& r, uint32_t& a, uint32_t& b) {
         // Mostly close exponents, where the sum keeps bits of both.
         const uint64_t v = r.next(), u = r.next();
         // One sign serves both operands: with opposite signs the guard bit rule makes the console
         // differ from the host.
         const uint32_t sign = uint32_t(v >> 63);
         // Stopping at 253 leaves room for the carry: two operands of exponent 253 add up to 254,
         // still finite on the host.
         const int32_t ea = 1 + int32_t((v >> 23) % 253);
         // The offset is -30..30, wide enough to pass the distance of 25 at which the smaller
         // operand no longer counts. The cast to a signed type comes before the subtraction, and
         // the clamp keeps both operands normal.
         const int32_t eb = std::clamp(ea + int32_t((v >> 40) % 61) - 30, 1, 253);
         a = make_word(sign, uint32_t(ea), uint32_t(v));
         b = make_word(sign, uint32_t(eb), uint32_t(u));
     }},
};

class Ps2Differential : public ::testing::TestWithParam<DiffCase> {};

TEST_P(Ps2Differential, AgreesWithHostRoundingTowardZero) {
    const DiffCase& c = GetParam();
    constexpr int kOperands = 10'000'000;
    // A fixed seed makes each run draw the same operands, so a reported mismatch can be repeated.
    SplitMix rng{0x5EED0000u + uint64_t(c.name[0])};
    std::vector<std::string> mismatches;
    int compared = 0;
    {
        // The braces around this limit truncation to the loop; the checks after it run with the
        // old mode restored.
        RoundTowardZero mode;
        for (int i = 0; i < kOperands; ++i) {
            uint32_t a, b;
            // The draw has to set both words, as neither is initialised; that is why the root's
            // draw stores a 0 in b.
            c.draw(rng, a, b);
            const uint32_t host =
                std::bit_cast<uint32_t>(c.host(std::bit_cast<float>(a), std::bit_cast<float>(b)));
            const uint32_t exponent = (host >> 23) & 0xFF;
            // Both draws keep results normal; this only guards the comparison.
            if (exponent == 0 || exponent == 255) continue;
            ++compared;
            const uint32_t mine = c.console(W(a), W(b)).bits;
            // Ten examples are enough to see a pattern; without the cap a broken operation could
            // build millions of strings.
            if (mine != host && mismatches.size() < 10)
                mismatches.push_back(fmt::format("{}({:#010x}, {:#010x}) = {:#010x}, host {:#010x}",
                                                 c.name, a, b, mine, host));
        }
    }
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    // At least 9,990,000 of the pairs must really have been compared, so the skip above cannot
    // quietly empty the test.
    EXPECT_GE(compared, kOperands - kOperands / 1000) << c.name;
    for (const auto& m : mismatches) ADD_FAILURE() << m;
}

// The operators are the console operations, one call each, in the order the
// expression is written.
TEST(Ps2Operators, AreTheConsoleOperationsInWrittenOrder) {
    SplitMix rng{0x0A11CEu};
    for (int i = 0; i < 100'000; ++i) {
        // Any 32-bit pattern may come up, including exponents 0 and 255, since both sides here are
        // console operations and no host result is involved.
        const Ps2Float a = W(uint32_t(rng.next())), b = W(uint32_t(rng.next())), c = W(uint32_t(rng.next()));
        // ASSERT stops at the first mismatch instead of repeating it for up to 100,000 draws.
        ASSERT_EQ(a + b, ps2_add(a, b));
        ASSERT_EQ(a - b, ps2_sub(a, b));
        ASSERT_EQ(a * b, ps2_mul(a, b));
        ASSERT_EQ(a / b, ps2_div(a, b));
        ASSERT_EQ(-a, ps2_neg(a));
        ASSERT_EQ(a * b + c, ps2_add(ps2_mul(a, b), c));
        ASSERT_EQ(a - b * c, ps2_sub(a, ps2_mul(b, c)));
        ASSERT_EQ(a + b + c, ps2_add(ps2_add(a, b), c));
        Ps2Float x = a;
        // The compound forms work on one running x, and each expected value is rebuilt from a, b
        // and c, so an operator that failed to store its result would show at the next step.
        x += b;
        ASSERT_EQ(x, ps2_add(a, b));
        x -= c;
        ASSERT_EQ(x, ps2_sub(ps2_add(a, b), c));
        x *= a;
        ASSERT_EQ(x, ps2_mul(ps2_sub(ps2_add(a, b), c), a));
        x /= b;
        ASSERT_EQ(x, ps2_div(ps2_mul(ps2_sub(ps2_add(a, b), c), a), b));
        ASSERT_EQ(a < b, ps2_order_value(a) < ps2_order_value(b));
        ASSERT_EQ(a <= b, ps2_order_value(a) <= ps2_order_value(b));
    }
    // The product is truncated before the sum: a fused multiply-add would keep
    // the low bits and round up.
    const Ps2Float a = W(0x3F800003);
    // With a = 1 + 3 * 2^-23 the square is 1 + 6 * 2^-23 + 9 * 2^-46. Truncation drops the last
    // term, and subtracting 1 leaves 6 * 2^-23 = 0x35400000. The fused form keeps it, worth 2.25
    // units in the last place of the result, hence the word ending in 2 below.
    EXPECT_EQ(hex((a * a + W(0xBF800000)).bits), hex(0x35400000));
    EXPECT_EQ(hex(std::bit_cast<uint32_t>(std::fmaf(a.to_host(), a.to_host(), -1.0f))), hex(0x35400002));
}

TEST(Ps2Operators, CompareByOrderValue) {
    struct Case {
        uint32_t a, b;
        bool less, greater;
    };
    const Case cases[] = {
        {0x00000000, 0x80000000, false, false},  // +0 and -0 are one value
        {0xBF800000, 0x3F800000, true, false},
        {0xC0000000, 0xBF800000, true, false},  // -2 < -1
        {0x00000001, 0x00000000, false, true},  // a stray fraction counts
        {0x80000001, 0x80000000, true, false},
        {0x7FFFFFFF, 0x7F800000, false, true},  // the exponent 255 is finite
        {0xFFFFFFFF, 0x80000000, true, false},
        {0x3F800000, 0x3F800000, false, false},
    };
    for (const auto& c : cases) {
        const Ps2Float a = W(c.a), b = W(c.b);
        const auto name = hex(c.a) + " vs " + hex(c.b);
        EXPECT_EQ(a < b, c.less) << name;
        EXPECT_EQ(a > b, c.greater) << name;
        // No word is unordered, unlike a host NaN, so <= is exactly the opposite of > and the
        // table needs only two flags.
        EXPECT_EQ(a <= b, !c.greater) << name;
        EXPECT_EQ(a >= b, !c.less) << name;
        EXPECT_EQ(b < a, c.greater) << name;
    }
    // == stays the identity of the words.
    EXPECT_FALSE(W(0x00000000) == W(0x80000000));
}

INSTANTIATE_TEST_SUITE_P(Ops, Ps2Differential, ::testing::ValuesIn(kDiffCases),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so "same-sign add" becomes same_sign_add. The
                             // names must also stay distinct after this replacement.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == ' ' || ch == '-') ch = '_';
                             return n;
                         });

}  // namespace
}  // namespace qz::formats
