/*
 * Pins the exact text of the formatting helpers: quoted strings with escapes, lists, the display
 * and debug forms of 32-bit floats, and the renderings of an error chain. The expected values are
 * literals, so a change in output shows up here even where the meaning stays the same.
 */
#include "core/src/error.hpp"
#include "core/src/text_format.hpp"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(DebugForms, Strings) {
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "\"abc\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\there\nnl\r", "\"tab\\there\\nnl\\r\""},
        {"\x1b[0m", "\"\\u{1b}[0m\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"bad\xff", "\"bad\\xff\""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(debug_str(in), want);
    // The explicit length keeps the NUL inside the view; without it the text would end after "a".
    EXPECT_EQ(debug_str(std::string_view("a\0b", 3)), "\"a\\0b\"");
}

TEST(DebugForms, Lists) {
    const uint8_t bg[3] = {12, 0, 255};
    EXPECT_EQ(debug_list(bg), "[12, 0, 255]");
    EXPECT_EQ(debug_list(std::vector<std::string>{"a", "b c"}), "[\"a\", \"b c\"]");
    EXPECT_EQ(debug_list(std::vector<int>{}), "[]");
}

TEST(FloatForms, DisplayAndDebugMatchTheTemplates) {
    struct Case {
        float v;
        const char* display;
        const char* debug;
    };
    // The display form writes all digits and never an exponent. The debug form adds ".0" to whole
    // numbers and turns to an exponent for 1e16 and for 1.5e-5, but not for 0.0001. Negative zero
    // keeps its sign in both.
    const Case cases[] = {
        {1.0f, "1", "1.0"},
        {0.1f, "0.1", "0.1"},
        {-2.5f, "-2.5", "-2.5"},
        {0.0f, "0", "0.0"},
        {-0.0f, "-0", "-0.0"},
        {1e20f, "100000000000000000000", "1e20"},
        {1e16f, "10000000000000000", "1e16"},
        {1.5e-5f, "0.000015", "1.5e-5"},
        {0.0001f, "0.0001", "0.0001"},
        {123456.78f, "123456.78", "123456.78"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(display_f32(c.v), c.display) << c.display;
        EXPECT_EQ(debug_f32(c.v), c.debug) << c.debug;
    }
}

TEST(ErrorChain, RendersAlternateAndDebugForms) {
    Error one("inner");
    EXPECT_EQ(one.debug(), "inner");
    Error two = Error("inner").context("outer");
    EXPECT_EQ(two.alternate(), "outer: inner");
    EXPECT_EQ(two.debug(), "outer\n\nCaused by:\n    inner");
    Error three = Error("c").context("b").context("a");
    EXPECT_EQ(three.message(), "a");
    // With two or more causes they are numbered from 0, outermost first; a single cause stands
    // without a number.
    EXPECT_EQ(three.debug(), "a\n\nCaused by:\n    0: b\n    1: c");
}

TEST(ErrorChain, ContextOnResults) {
    Result<int, Error> ok = 4;
    // A success passes through with its value, and the context text is dropped.
    EXPECT_EQ(*with_context(std::move(ok), "never"), 4);
    // Offers message() alone, which is enough for with_context() to build an Error.
    struct Failing {
        std::string message() const { return "short file"; }
    };
    Result<int, Failing> bad = Err{Failing{}};
    auto r = with_context(std::move(bad), "levels/01/core");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().alternate(), "levels/01/core: short file");
}

}  // namespace
}  // namespace qz
