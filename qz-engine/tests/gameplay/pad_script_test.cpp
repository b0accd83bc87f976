/*
 * Checks both outcomes of parse_pad_script, which returns either a list of steps or an error
 * message. Two helpers unwrap the result for the tests, one for each outcome, and the cases pin
 * the step layout, the button bits and the exact wording of the messages.
 */
#include "qz-engine/src/gameplay/pad_script.hpp"

#include <bit>

#include <gtest/gtest.h>

namespace qz::engine::gameplay {
namespace {

using Steps = std::vector<PadScriptStep>;

// A text that parses yields a fixed marker, so a case that expected an error fails with a readable
// difference.
std::string error_of(std::string_view text) {
    auto r = parse_pad_script(text);
    if (auto* e = std::get_if<std::string>(&r)) return *e;
    return "(parsed)";
}

// An unexpected error is reported with the text and its message, and an empty list is returned so
// that the test goes on.
Steps steps_of(std::string_view text) {
    auto r = parse_pad_script(text);
    if (auto* e = std::get_if<std::string>(&r)) {
        ADD_FAILURE() << text << ": " << *e;
        return {};
    }
    return std::get<Steps>(r);
}

// Stick steps keep x and y as the bit patterns of floats in the two value fields. Kind 0 is
// `stick` and 1 is `rstick`; a press is kind 2, with the button mask in the first value and 0 in
// the second.
PadScriptStep stick(uint64_t a, uint64_t b, uint32_t kind, float x, float y) {
    return {a, b, kind, std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y)};
}

TEST(PadScript, PiecesGiveStepsInTheTextsOrder) {
    // A lone tick such as 60 becomes a range with equal ends, while 0-59 includes both of its
    // ends.
    EXPECT_EQ(steps_of("0-59:stick 0 -127, 60:press x+square, 61-90:rstick -40.5 3"),
              (Steps{stick(0, 59, 0, 0.0f, -127.0f), {60, 60, 2, 0x0040 | 0x0080, 0},
                     stick(61, 90, 1, -40.5f, 3.0f)}));
    EXPECT_EQ(steps_of(""), Steps{});
    const Steps commas = steps_of(",, 3:press start ,,");
    EXPECT_EQ(commas, (Steps{{3, 3, 2, 0x0800, 0}})) << "empty pieces are skipped";
    EXPECT_EQ(pad_script_last_tick(commas), 3u);
    EXPECT_EQ(pad_script_last_tick(Steps{}), 0u);
    EXPECT_EQ(steps_of(" +4 - 6 :press l1"), (Steps{{4, 6, 2, 0x0004, 0}})) << "ticks are trimmed and take a plus";
    // This is the largest 64-bit tick; one more is refused as a bad tick in the malformed cases.
    const Steps longest = steps_of("0-18446744073709551615:press up");
    EXPECT_EQ(pad_script_last_tick(longest), UINT64_MAX);
    EXPECT_EQ(steps_of("1:press x, 1:press o")[1].a, 0x0020u) << "overlapping ranges are allowed";
}

TEST(PadScript, ButtonNamesAndTheirBits) {
    // Letter case is ignored in button names, and circle/O and cross/x are pairs that share a bit.
    const std::vector<std::pair<const char*, uint16_t>> cases = {
        {"L2", 0x0001},     {"r2", 0x0002},  {"L1", 0x0004},     {"R1", 0x0008},   {"Triangle", 0x0010},
        {"circle", 0x0020}, {"O", 0x0020},   {"cross", 0x0040},  {"x", 0x0040},    {"SQUARE", 0x0080},
        {"select", 0x0100}, {"L3", 0x0200},  {"R3", 0x0400},     {"Start", 0x0800}, {"up", 0x1000},
        {"RIGHT", 0x2000},  {"down", 0x4000}, {"left", 0x8000},
    };
    for (const auto& [name, mask] : cases) EXPECT_EQ(pad_button_mask(name), mask) << name;
    EXPECT_EQ(pad_button_mask("TRIANGLES"), std::nullopt);
    EXPECT_EQ(pad_button_mask(""), std::nullopt);
    EXPECT_EQ(steps_of("0:press L1+r1+UP")[0].a, 0x0004u | 0x0008u | 0x1000u);
}

TEST(PadScript, MalformedPiecesNameThemselves) {
    // The text is split at commas before a piece is read, so "1:rstick , 2" fails on the trimmed
    // piece "1:rstick". A leading minus reads as a range without its start, hence "a tick is
    // missing" for -5. Action words, unlike button names, must be in lower case.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"10-5:press x", "10-5:press x: empty range"},
        {"3 press x", "3 press x: expected range:action"},
        {"a:press x", "a:press x: bad tick a (ticks are numbers from 0, as in 5:press x or 10-200:stick 0 -127)"},
        {"-5:press x", "-5:press x: a tick is missing (ticks are numbers from 0, as in 5:press x or 10-200:stick 0 -127)"},
        {"+:press x", "+:press x: bad tick + (ticks are numbers from 0, as in 5:press x or 10-200:stick 0 -127)"},
        {"1-:press x", "1-:press x: a tick is missing (ticks are numbers from 0, as in 5:press x or 10-200:stick 0 -127)"},
        {"18446744073709551616:press x", "18446744073709551616:press x: bad tick 18446744073709551616 (ticks are numbers from 0, as in 5:press x or 10-200:stick 0 -127)"},
        {"1:press x+jump", "1:press x+jump: unknown button jump (buttons: L2, R2, L1, R1, TRIANGLE, CIRCLE, O, CROSS, X, SQUARE, SELECT, L3, R3, START, UP, RIGHT, DOWN, LEFT)"},
        {"1:press x+", "1:press x+: a button name is missing (buttons, joined by +: L2, R2, L1, R1, TRIANGLE, CIRCLE, O, CROSS, X, SQUARE, SELECT, L3, R3, START, UP, RIGHT, DOWN, LEFT)"},
        {"1:Press x", "1:Press x: expected `stick x y`, `rstick x y` or `press B[+B]`"},
        {"1:press", "1:press: expected `stick x y`, `rstick x y` or `press B[+B]`"},
        {"1:stick 1", "1:stick 1: expected `stick x y`, `rstick x y` or `press B[+B]`"},
        {"1:stick 1 2 3", "1:stick 1 2 3: expected `stick x y`, `rstick x y` or `press B[+B]`"},
        {"1:stick 1 up", "1:stick 1 up: bad number up"},
        {"1:rstick , 2", "1:rstick: expected `stick x y`, `rstick x y` or `press B[+B]`"},
        // Parsing stops at the first bad piece.
        {"0:press x, 9-1:press o, zz", "9-1:press o: empty range"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(error_of(text), want) << text;
}

}  // namespace
}  // namespace qz::engine::gameplay
