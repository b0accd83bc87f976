/*
 * Checks the text helpers at their edges: integer parsing at the limits of range, repair and
 * validation of UTF-8, trimming, and decimal parsing of 32-bit floats. A number that does not fit
 * or has stray characters yields an empty optional, not a clamped or partial value.
 */
#include "core/src/utf8.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace qz {
namespace {

TEST(TextHelpers, NumbersAndUtf8) {
    // The largest 64-bit value parses and the next one is refused; the second argument is an
    // inclusive maximum, so 255 passes and 256 does not.
    EXPECT_EQ(parse_unsigned("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(parse_unsigned("18446744073709551616"), std::nullopt);
    EXPECT_EQ(parse_unsigned("256", 255), std::nullopt);
    EXPECT_EQ(parse_unsigned("255", 255), 255u);
    EXPECT_EQ(parse_unsigned("6", 5), std::nullopt);
    EXPECT_EQ(parse_unsigned(" 1"), std::nullopt) << "callers trim; the parser does not";
    EXPECT_EQ(parse_signed("-0", -5, 5), 0);
    EXPECT_EQ(parse_signed("-6", -5, 5), std::nullopt);
    // One replacement character per maximal invalid part.
    EXPECT_EQ(utf8_lossy("a\xff" "b\xe2\x82"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    // 0xE2 opens a three-byte sequence but 0x28 cannot continue it, so E2 is replaced alone and
    // "(" survives; the stray 0xA1 gets a replacement of its own.
    EXPECT_EQ(utf8_lossy("\xe2\x28\xa1"), "\xEF\xBF\xBD(\xEF\xBF\xBD");
    EXPECT_TRUE(valid_utf8("\xc3\xa9\xf0\x9f\x98\x80"));
    EXPECT_FALSE(valid_utf8("\xed\xa0\x80")) << "surrogates are not UTF-8";
    EXPECT_FALSE(valid_utf8("\xc0\x80")) << "overlong forms are not UTF-8";
    // Trimming covers Unicode spaces: C2 A0 is the no-break space, E3 80 80 the ideographic space.
    EXPECT_EQ(trim_ws("\xc2\xa0 x \xe3\x80\x80"), "x");
    EXPECT_EQ(trim_ws(" \xc3\xa9 "), "\xc3\xa9");
}

TEST(TextHelpers, DecimalFloatsRoundLikeADecimalParse) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* text;
        std::optional<float> want;
    };
    // Out-of-range exponents are still numbers: too small gives a signed zero, too large a signed
    // infinity. Empty optionals are kept for text that is no decimal number.
    const Case cases[] = {
        {"1.5", 1.5f},
        {"+2", 2.0f},
        {"-0", -0.0f},
        {".25", 0.25f},
        {"3.", 3.0f},
        {"1e2", 100.0f},
        {"0.1", 0.1f},
        {"3.4028235e38", 3.4028235e38f},
        {"1e-50", 0.0f},
        {"-1e-50", -0.0f},
        {"1e-99999", 0.0f},
        {"1e50", inf},
        {"-1e99999", -inf},
        {"inf", inf},
        {"-infinity", -inf},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"1x", std::nullopt},
        {"1 ", std::nullopt},
        {"0x10", std::nullopt},
        {"e5", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<float> got = parse_decimal_f32(c.text);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (got) {
            // Compares bits, because 0.0f == -0.0f would let a lost sign pass.
            EXPECT_EQ(std::bit_cast<uint32_t>(*got), std::bit_cast<uint32_t>(*c.want)) << c.text;
        }
    }
    // NaN equals nothing, itself included, so it cannot sit in the table.
    const std::optional<float> nan = parse_decimal_f32("nan");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
}

}  // namespace
}  // namespace qz
