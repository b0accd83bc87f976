/*
 * Checks how the engine reads its environment switches, as clamped integers and as trimmed or raw
 * text, and the number, float and UTF-8 helpers. The switch tests set variables through ScopedEnv
 * and read them back by name, so they touch process-wide state, while the helper tests pass their
 * strings straight in. Input that does not parse gives an empty optional, which the cases keep
 * apart from a parsed zero.
 */
#include "qz-engine/src/env.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using test_support::ScopedEnv;

TEST(Env, IntegerSwitchesAreClampedAndStrict) {
    struct Case {
        std::optional<std::string> value;
        std::optional<uint32_t> want;
    };
    // The text must first fit a signed 32-bit integer, and then the result is held to 0 to 1024:
    // -2147483648 parses and becomes 0, while 2147483648 is one too large and gives nothing rather
    // than 1024.
    const std::vector<Case> cases = {
        {"-5", 0},  {"2000", 1024}, {" 300 ", 300}, {"+7", 7}, {"0", 0}, {"-2147483648", 0},
        {"3.5", {}}, {"", {}},      {"+", {}},      {"-", {}}, {"+-1", {}}, {"2147483648", {}},
        {"1e3", {}}, {"\xff", {}},  {{}, {}},
    };
    for (const auto& c : cases) {
        ScopedEnv env({{"QZ_TEST_SWITCH", c.value}});
        EXPECT_EQ(env_int("QZ_TEST_SWITCH"), c.want) << c.value.value_or("(unset)");
    }
}

TEST(Env, TextSwitchesAndTheirComparisons) {
    // The literal for QZ_B is split because a hex escape takes in the hex digits that follow it,
    // and the 1 would become part of the last byte.
    ScopedEnv env({{"QZ_A", "  a b  "}, {"QZ_B", "\xe2\x80\x83" "1\t"}, {"QZ_C", "\xff"}, {"QZ_D", " 0"}});
    EXPECT_EQ(read_env_var("QZ_A"), "a b");
    EXPECT_TRUE(env_counts_as("QZ_B", "1")) << "Unicode white space is trimmed";
    EXPECT_FALSE(env_text("QZ_C")) << "a value that is not UTF-8 counts as unset";
    EXPECT_FALSE(env_counts_as("QZ_C", "\xff"));
    EXPECT_TRUE(env_counts_as("QZ_D", "0"));
    EXPECT_EQ(env_text("QZ_D"), " 0") << "raw reads keep the blanks (the cache's raw \"0\" test)";
    EXPECT_FALSE(read_env_var("QZ_UNSET_FOR_SURE"));
}

TEST(Env, NumberAndTextHelpers) {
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
    // E2 needs a continuation byte but meets 28, a plain parenthesis, so E2 alone is replaced, the
    // parenthesis stays, and the stray A1 gets its own replacement.
    EXPECT_EQ(utf8_lossy("\xe2\x28\xa1"), "\xEF\xBF\xBD(\xEF\xBF\xBD");
    EXPECT_TRUE(valid_utf8("\xc3\xa9\xf0\x9f\x98\x80"));
    EXPECT_FALSE(valid_utf8("\xed\xa0\x80")) << "surrogates are not UTF-8";
    EXPECT_FALSE(valid_utf8("\xc0\x80")) << "overlong forms are not UTF-8";
    EXPECT_EQ(trim_ws("\xc2\xa0 x \xe3\x80\x80"), "x");
    EXPECT_EQ(trim_ws(" \xc3\xa9 "), "\xc3\xa9");
}

TEST(Env, DecimalFloatsRoundLikeADecimalParse) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* text;
        std::optional<float> want;
    };
    // Values out of range still parse, to a signed zero or infinity; text left over after the
    // number, even one blank, refuses the whole.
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
            // Bits are compared because -0.0f == 0.0f holds, so a lost sign would pass unseen.
            EXPECT_EQ(std::bit_cast<uint32_t>(*got), std::bit_cast<uint32_t>(*c.want)) << c.text;
        }
    }
    const std::optional<float> nan = parse_decimal_f32("nan");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
}

}  // namespace
}  // namespace qz::engine
