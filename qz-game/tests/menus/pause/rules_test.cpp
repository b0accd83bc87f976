// The widget routines' shared rules on records built in code: the focused
// widget's selected item, message numbers, colour codes, the pulse colour,
// the button images, the shadowed text box and runs of program words.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qz-game/src/menus/pause/rules.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game {
namespace {

// Keys of the one page and the one widget the rules are tried on. kRulesFocus + 4 is used further
// down as a focus that has no widget behind it.
constexpr uint32_t kRulesPage = 0x1B5000, kRulesFocus = 0x1B5100;

std::string rules_str(const HudText& t) { return std::string(t.begin(), t.end()); }
HudText rules_text(std::string_view s) { return HudText(s.begin(), s.end()); }

// A page whose focus is a widget of `kind` with cursor `cursor` in the
// kind's word and three cells whose item ids are 11, -2 (65534) and 13.
PauseMenu rules_menu(uint8_t kind, int32_t cursor, size_t word) {
    PauseMenu m;
    m.current_page = kRulesPage;
    m.page_map[kRulesPage].focus = kRulesFocus;
    WidgetEntry w;
    w.kind = kind;
    // `word` is chosen by the caller so that a case can put the cursor where the kind does not
    // look for it.
    w.payload[word] = std::bit_cast<uint32_t>(cursor);
    w.cells = {{0, 0, 0, 11, 0}, {0, 0, 0, -2, 0}, {0, 0, 0, 13, 0}};
    m.widget_map[kRulesFocus] = w;
    return m;
}

// A found item is {true, id}. The id is read as an unsigned halfword, so -2 becomes 65536 - 2 =
// 65534. A cursor past the three cells still counts as found but gives id 0. With the grid's
// cursor written to word 7, word 12 stays zero and the first cell's 11 is the answer. Kind 0 gives
// no item, but focused_list_entry returns its entry.
TEST(MenuRules, TheFocusedGridOrIconColumnGivesItsSelectedItem) {
    struct Case {
        const char* what;
        uint8_t kind;
        int32_t cursor;
        size_t word;
        FocusedItem want;
        bool list;
    };
    const Case cases[] = {
        {"icon column, word 7", kWidgetIconColumn, 2, 7, {true, 13}, false},
        {"grid, word 12", kWidgetGrid, 1, 12, {true, 65534}, false},
        {"a negative cursor takes entry 0", kWidgetGrid, -5, 12, {true, 11}, false},
        {"past the last entry", kWidgetIconColumn, 3, 7, {true, 0}, false},
        {"the grid's cursor is not word 7", kWidgetGrid, 2, 7, {true, 11}, false},
        {"a list", 0, 1, 7, {false, 0}, true},
        {"a text panel", 1, 1, 7, {false, 0}, false},
    };
    for (const Case& c : cases) {
        const PauseMenu m = rules_menu(c.kind, c.cursor, c.word);
        EXPECT_EQ(focused_item(m), c.want) << c.what;
        EXPECT_EQ(focused_list_entry(m) != nullptr, c.list) << c.what;
    }
    PauseMenu no_page = rules_menu(kWidgetGrid, 1, 12);
    no_page.current_page = 0;
    EXPECT_EQ(focused_item(no_page), FocusedItem{});
    // Kind 0 is used here because a list would be found by focused_list_entry if the focus were
    // valid; the null therefore comes from the missing widget and not from the kind.
    PauseMenu no_focus = rules_menu(0, 1, 12);
    no_focus.page_map[kRulesPage].focus = kRulesFocus + 4;
    EXPECT_EQ(focused_item(no_focus), FocusedItem{});
    EXPECT_EQ(focused_list_entry(no_focus), nullptr);
}

TEST(MenuRules, MessageNumbersAndColourCodes) {
    const HudData source = test::menu_fixture_data(
        {test::menu_message(1, "%d of %d"), test::menu_message(2, "%d, %d, %d!"), test::menu_message(3, "50%"),
         test::menu_message(4, "%x %%d")});
    struct Case {
        int32_t id, first, second;
        const char* want;
    };
    // Just the pair "%d" is replaced, from left to right, and a third one gets 0. There is no "%%"
    // escape: in "%%d" the first '%' stays and the "%d" after it becomes 5. Message -256 is not in
    // the source, yet it has a text of its own.
    const Case cases[] = {
        {1, 3, 7, "3 of 7"},       {2, -12, 2147483647, "-12, 2147483647, 0!"}, {3, 1, 2, "50%"},
        {4, 5, 6, "%x %5"},        {-256, 1, 2, "Port Options"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rules_str(format_message_numbers(source, c.id, c.first, c.second)), c.want) << c.id;

    // Bytes 0x08 to 0x0F are the colour codes, with 0x07 and 0x10 as the nearest ones kept. The
    // literals are split because a hex escape takes in every hex digit that follows, so "\x09b"
    // would be one character.
    const std::pair<std::string, std::string> strips[] = {
        {"\x08\x0f", ""}, {"a\x09" "b\x10" "c\x07", "ab\x10" "c\x07"}, {"", ""}};
    for (const auto& [in, want] : strips) EXPECT_EQ(rules_str(strip_colour_codes(rules_text(in))), want);
}

TEST(MenuRules, ThePulseColourIsATriangleOverSixtyFourFrames) {
    // With d the distance of frame % 64 from 32, the colour is 0x80, 0x40 + d, then 0x80 + 2d
    // twice. Frame 16 has d = 16 and gives 0x50 and 0xA0; frame 0xFFFFFFFF is frame 63, so d = 31
    // gives 0x5F and 0xBE.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0x8060C0C0}, {64, 0x8060C0C0}, {32, 0x80408080}, {16, 0x8050A0A0},
        {48, 0x8050A0A0}, {31, 0x80418282}, {33, 0x80418282}, {0xFFFFFFFF, 0x805FBEBEu},
    };
    for (const auto& [frame, want] : cases) EXPECT_EQ(menu_pulse_colour(frame), want) << frame;
}

// The button images share the group of the menu's small art.
TEST(MenuRules, TheButtonImagesComeFromTheirGroup) {
    // Not const, because the group is erased below to reach the case where it is missing.
    HudData source = test::menu_fixture_data();
    EXPECT_EQ(menu_button_image(source, 0), test::menu_fixture::kArtFirst);
    EXPECT_EQ(menu_button_image(source, 7), test::menu_fixture::kArtFirst + 7);
    EXPECT_EQ(menu_button_image(source, 8), 0) << "past its count";
    source.sequences.erase(source.sequences.begin());
    EXPECT_EQ(menu_button_image(source, 0), 0) << "no group: the end entry";
}

// Font 1 is 8 pixels a character: a short text is one line of 16, longer
// ones two or three, the block centred in the box.
TEST(MenuRules, TheShadowedTextBoxIsCentredAndDrawnTwice) {
    const HudData source = test::menu_fixture_data();
    struct Case {
        const char* text;
        int16_t y;
    };
    // The y is the shadow's, (60 - 16 * lines) / 2. "aaaa bbbb" is 72 wide and fits in 100, so the
    // third word makes a second line and y is 14. "aaaaaa bbbbbb" is 104 wide and does not fit,
    // which makes three lines and y 6.
    const Case cases[] = {{"ab cd", 22}, {"aaaa bbbb cccc", 14}, {"aaaaaa bbbbbb cccccc", 6}};
    for (const Case& c : cases) {
        MenuDrawList list;
        draw_shadowed_text_box(list, source, 100, 60, rules_text(c.text));
        ASSERT_EQ(list.size(), 2u) << c.text;
        const auto& shadow = std::get<hud_item::CaptionText>(std::get<HudItem>(list[0]));
        const auto& front = std::get<hud_item::CaptionText>(std::get<HudItem>(list[1]));
        // The layout runs top, bottom, left, right, centre x, first line's y. The shadow is the
        // front moved by one pixel both ways and comes first, so the front covers it.
        EXPECT_EQ(shadow.layout, (std::array<int16_t, 8>{1, 61, 1, 101, 50, c.y, 0, 0})) << c.text;
        EXPECT_EQ(front.layout, (std::array<int16_t, 8>{0, 60, 0, 100, 49, int16_t(c.y - 1), 0, 0})) << c.text;
        EXPECT_EQ(shadow.colour, 0x80000000u);
        EXPECT_EQ(front.colour, kMenuTextColour);
        for (const auto* t : {&shadow, &front}) {
            EXPECT_EQ(rules_str(t->text), c.text);
            EXPECT_EQ(t->font, 1);
            EXPECT_EQ(t->size, 16);
            EXPECT_EQ(t->style, 1);
            EXPECT_EQ(t->zero, 0);
        }
    }
}

TEST(MenuRules, WordRunsReadTheProgramAtTheirStride) {
    formats::OverlayImage image;
    std::vector<uint8_t> data(64);
    for (uint32_t k = 0; k < 16; ++k) {
        // The value gives the word's index away: 0x106 can only have come from word 6, byte offset
        // 24.
        const uint32_t v = 0x100 + k;
        std::memcpy(data.data() + 4 * k, &v, 4);
    }
    image.overlay.sections = {formats::OverlaySection{data, 0x200000, 1, 0}};
    struct Case {
        uint32_t stride;
        int64_t first, end;
        std::vector<uint32_t> want;
    };
    // Entry k is the word at k * stride rounded down to a multiple of 4, for k from `first` up to
    // but not including `end`. Stride 10 thus reads offset 8 for k = 1. An offset past the 64
    // bytes gives 0 and still takes its place in the run; `first` at or beyond `end` gives an
    // empty run.
    const Case cases[] = {
        {4, 1, 4, {0x101, 0x102, 0x103}},
        {24, 0, 3, {0x100, 0x106, 0x10C}},
        {10, 0, 5, {0x100, 0x102, 0x105, 0x107, 0x10A}},  // offsets 0, 8, 20, 28, 40
        {24, 2, 4, {0x10C, 0}},                          // 72 lies past the words
        {4, 3, 3, {}},
        {4, 5, 1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overlay_word_run(image, 0x200000, c.stride, c.first, c.end), c.want) << c.stride << " " << c.first;
}

}  // namespace
}  // namespace qz::game
