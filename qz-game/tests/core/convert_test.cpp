/*
 * Pins down three ways of turning a number into an integer type, which differ in what happens to a
 * value out of range. saturating_cast takes float or double and clamps, narrow ends the process
 * with a message, and wrapping_cast drops the high bits. The floating-point rules live in one
 * table, which check_row runs twice, once as float and once widened to double. Edges that only a
 * double can express are checked separately, and static assertions fix which source types
 * saturating_cast accepts.
 */
#include "qz-game/src/core/convert.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace qz::game {
namespace {

constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr double kNanD = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfD = std::numeric_limits<double>::infinity();

// One row per input: the result in each integer width, as the routines'
// "as i32" conversions give it (truncation toward zero, NaN 0, clamping).
struct FloatCase {
    // Every float is exactly representable as a double, so the same expected integers serve both
    // source types.
    float x;
    int8_t i8;
    uint8_t u8;
    int16_t i16;
    uint16_t u16;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    uint64_t u64;
};

// Each column clamps on its own: 40000 gives 127, 255 and 32767 in the first three, then fits in
// u16 and everything wider. Minimums are spelled as -2147483647 - 1 because C++ has no negative
// literals, and the positive half would not fit the signed type.
const FloatCase kFloatCases[] = {
    {0.0f, 0, 0, 0, 0, 0, 0, 0, 0},
    {-0.0f, 0, 0, 0, 0, 0, 0, 0, 0},
    {3.9f, 3, 3, 3, 3, 3, 3, 3, 3},
    {-3.9f, -3, 0, -3, 0, -3, 0, -3, 0},
    {-0.75f, 0, 0, 0, 0, 0, 0, 0, 0},
    {127.99f, 127, 127, 127, 127, 127, 127, 127, 127},
    {128.0f, 127, 128, 128, 128, 128, 128, 128, 128},
    {-128.5f, -128, 0, -128, 0, -128, 0, -128, 0},
    {-129.0f, -128, 0, -129, 0, -129, 0, -129, 0},
    {255.5f, 127, 255, 255, 255, 255, 255, 255, 255},
    {256.0f, 127, 255, 256, 256, 256, 256, 256, 256},
    {40000.0f, 127, 255, 32767, 40000, 40000, 40000, 40000, 40000},
    {-40000.0f, -128, 0, -32768, 0, -40000, 0, -40000, 0},
    {70000.0f, 127, 255, 32767, 65535, 70000, 70000, 70000, 70000},
    // The largest float below 2^31, then 2^31 itself.
    {2147483520.0f, 127, 255, 32767, 65535, 2147483520, 2147483520u, 2147483520, 2147483520u},
    {2147483648.0f, 127, 255, 32767, 65535, 2147483647, 2147483648u, 2147483648, 2147483648u},
    {-2147483648.0f, -128, 0, -32768, 0, -2147483647 - 1, 0, -2147483648, 0},
    {-2147483904.0f, -128, 0, -32768, 0, -2147483647 - 1, 0, -2147483904, 0},
    {4294967040.0f, 127, 255, 32767, 65535, 2147483647, 4294967040u, 4294967040, 4294967040u},
    {4294967296.0f, 127, 255, 32767, 65535, 2147483647, 4294967295u, 4294967296, 4294967296u},
    // The largest float below 2^63 and below 2^64, then 2^64.
    {9223371487098961920.0f, 127, 255, 32767, 65535, 2147483647, 4294967295u, 9223371487098961920,
     9223371487098961920u},
    {18446742974197923840.0f, 127, 255, 32767, 65535, 2147483647, 4294967295u, 9223372036854775807,
     18446742974197923840u},
    {18446744073709551616.0f, 127, 255, 32767, 65535, 2147483647, 4294967295u, 9223372036854775807,
     18446744073709551615u},
    {-9223372036854775808.0f, -128, 0, -32768, 0, -2147483647 - 1, 0, -9223372036854775807 - 1, 0},
    {kInfF, 127, 255, 32767, 65535, 2147483647, 4294967295u, 9223372036854775807, 18446744073709551615u},
    {-kInfF, -128, 0, -32768, 0, -2147483647 - 1, 0, -9223372036854775807 - 1, 0},
    {kNanF, 0, 0, 0, 0, 0, 0, 0, 0},
    {-kNanF, 0, 0, 0, 0, 0, 0, 0, 0},
};

// F selects the source type under test. The checks are EXPECT rather than ASSERT, so one wrong
// width does not hide the others in the row.
template <class F, class Case>
void check_row(F x, const Case& c, const std::string& name) {
    EXPECT_EQ(saturating_cast<int8_t>(x), c.i8) << name;
    EXPECT_EQ(saturating_cast<uint8_t>(x), c.u8) << name;
    EXPECT_EQ(saturating_cast<int16_t>(x), c.i16) << name;
    EXPECT_EQ(saturating_cast<uint16_t>(x), c.u16) << name;
    EXPECT_EQ(saturating_cast<int32_t>(x), c.i32) << name;
    EXPECT_EQ(saturating_cast<uint32_t>(x), c.u32) << name;
    EXPECT_EQ(saturating_cast<int64_t>(x), c.i64) << name;
    EXPECT_EQ(saturating_cast<uint64_t>(x), c.u64) << name;
}

TEST(SaturatingCast, FromFloat) {
    for (const auto& c : kFloatCases) check_row(c.x, c, std::to_string(c.x));
}

TEST(SaturatingCast, FromDoubleTheSameRowsAndItsOwnEdges) {
    for (const auto& c : kFloatCases) check_row(double(c.x), c, std::to_string(c.x) + " as double");
    // Values exact as doubles only.
    EXPECT_EQ(saturating_cast<int32_t>(2147483647.9), 2147483647);
    // The fraction is cut before the limit matters: this becomes -2147483648, exactly the minimum.
    // As a float the input would already have rounded to a whole number.
    EXPECT_EQ(saturating_cast<int32_t>(-2147483648.9), -2147483647 - 1);
    EXPECT_EQ(saturating_cast<int32_t>(-2147483647.9), -2147483647);
    EXPECT_EQ(saturating_cast<uint32_t>(4294967295.5), 4294967295u);
    // Doubles just below 2^63 are 1024 apart, so this is the last one that fits; the next, 2^63
    // itself, is one above the maximum and clamps.
    EXPECT_EQ(saturating_cast<int64_t>(9223372036854774784.0), 9223372036854774784);  // below 2^63
    EXPECT_EQ(saturating_cast<int64_t>(9223372036854775808.0), 9223372036854775807);
    EXPECT_EQ(saturating_cast<uint64_t>(18446744073709549568.0), 18446744073709549568u);
    EXPECT_EQ(saturating_cast<uint64_t>(kInfD), 18446744073709551615u);
    EXPECT_EQ(saturating_cast<int16_t>(kNanD), 0);
    EXPECT_EQ(saturating_cast<int16_t>(-32768.99), -32768);
}

// A console float goes through the console's own conversion, or through its
// IEEE reading when the routine says so; the cast alone does not compile.
template <class T>
concept SaturatingCastable = requires(T v) { saturating_cast<int32_t>(v); };
static_assert(SaturatingCastable<float>);
static_assert(SaturatingCastable<double>);
// For this to be false rather than a compile error, saturating_cast must reject the type in its
// declaration, not inside its body.
static_assert(!SaturatingCastable<formats::Ps2Float>);
static_assert(!SaturatingCastable<long double>);

TEST(Narrow, KeepsValuesThatFit) {
    EXPECT_EQ(narrow<uint8_t>(255), 255);
    EXPECT_EQ(narrow<int8_t>(-128), -128);
    EXPECT_EQ(narrow<uint16_t>(uint64_t(65535)), 65535);
    EXPECT_EQ(narrow<int32_t>(int64_t(-2147483648)), -2147483647 - 1);
    EXPECT_EQ(narrow<uint64_t>(int64_t(9223372036854775807)), 9223372036854775807u);
    EXPECT_EQ(narrow<int64_t>(uint32_t(4294967295u)), 4294967295);
}

// EXPECT_DEATH runs the statement in a child process and matches its stderr. The closing newline
// in each pattern makes the type name end the message.
TEST(NarrowDeathTest, StopsWhenTheValueDoesNotFit) {
    EXPECT_DEATH(narrow<uint8_t>(256), "^out of range integral type conversion attempted: 256 does not fit in u8\n");
    EXPECT_DEATH(narrow<uint8_t>(-1), "^out of range integral type conversion attempted: -1 does not fit in u8\n");
    EXPECT_DEATH(narrow<int8_t>(128), "does not fit in i8\n");
    EXPECT_DEATH(narrow<int16_t>(uint16_t(32768)), "32768 does not fit in i16\n");
    EXPECT_DEATH(narrow<uint32_t>(int64_t(-2147483648)), "-2147483648 does not fit in u32\n");
    // Same width, different signedness: 2^63 is one above the int64_t maximum.
    EXPECT_DEATH(narrow<int64_t>(uint64_t(9223372036854775808u)), "9223372036854775808 does not fit in i64\n");
    // A plain mixed comparison would turn -1 into 2^64 - 1 and find that it fits. The pattern also
    // needs the int8_t printed as a number, not as a character.
    EXPECT_DEATH(narrow<uint64_t>(int8_t(-1)), "-1 does not fit in u64\n");
}

TEST(WrappingCast, KeepsTheLowBits) {
    EXPECT_EQ(wrapping_cast<uint8_t>(0x1FF), 0xFF);
    EXPECT_EQ(wrapping_cast<uint8_t>(-1), 0xFF);
    EXPECT_EQ(wrapping_cast<int16_t>(0xFFFF), -1);
    // The low 16 bits are 0x8000, which read as signed is -32768.
    EXPECT_EQ(wrapping_cast<int16_t>(0x18000), -32768);
    EXPECT_EQ(wrapping_cast<uint32_t>(int64_t(-2)), 0xFFFFFFFEu);
    EXPECT_EQ(wrapping_cast<int64_t>(int8_t(-3)), -3);  // widening keeps the sign
    // The sign is extended to 64 bits before the unsigned reading, so the upper half is ones, not
    // zeros.
    EXPECT_EQ(wrapping_cast<uint64_t>(int32_t(-1)), 0xFFFFFFFFFFFFFFFFu);
}

}  // namespace
}  // namespace qz::game
