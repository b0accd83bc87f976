// The list widget on a page built in code: the highlight counters, close and
// back, the choice of each entry kind on Cross, the moves with their ends,
// wraps and neighbours, and the drawn column of shadowed texts.
#include <gtest/gtest.h>

#include <string>

#include "qz-game/src/menus/pause/list.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game {
namespace {

// Exercises a list widget through its update and its draw, on a menu whose maps are filled by
// hand. The update takes the pad, moves the cursor, raises or lowers the brightness counter in
// each entry's param_b, and leaves its wishes on the menu (pending page, pending focus, close
// command) or in the output (sounds, command, suspension). The draw reads the same payload and
// counters and appends texts, each shadow before its text. Flags, neighbours and cursor live in
// payload words, so a test picks a behaviour by setting bits in list_menu.
constexpr uint32_t kListPage = 0x1B6000, kListWidget = 0x1B6100, kListAbove = 0x1B6200, kListBelow = 0x1B6300;
constexpr uint32_t kListLink = 0x1B6400;

using ListTableEntry = formats::MenuTableEntry;

// A focused list of `entries` with the cursor at `cursor`, highlight cap 4,
// shadow (1, 2), a rectangle 100 x 80.
PauseMenu list_menu(std::vector<ListTableEntry> entries, int32_t cursor, uint32_t flags = 0) {
    // Both neighbours are set whatever the flags, so a move that leaves the list has somewhere to
    // go and shows up as pending_focus. The rectangle's first two words are not set here; the
    // expected text positions count from 0.
    PauseMenu m;
    m.current_page = kListPage;
    m.page_map[kListPage].focus = kListWidget;
    WidgetEntry w;
    w.kind = 0;
    w.table = std::move(entries);
    w.payload[kListFlagsWord] = flags;
    w.payload[kListUpWord] = kListAbove;
    w.payload[kListDownWord] = kListBelow;
    // Payload words are unsigned, so the signed cursor is stored by its bits and list_cursor_of
    // reads it back the same way.
    w.payload[kListCursorWord] = std::bit_cast<uint32_t>(cursor);
    w.payload[kPayloadRect + 2] = 100;
    w.payload[kPayloadRect + 3] = 80;
    m.widget_map[kListWidget] = w;
    m.style.highlight_cap = 4;
    m.style.shadow_dx = 1;
    m.style.shadow_dy = 2;
    return m;
}
const WidgetEntry& list_of(const PauseMenu& m) { return m.widget_map.at(kListWidget); }
int32_t list_cursor_of(const PauseMenu& m) { return std::bit_cast<int32_t>(list_of(m).payload[kListCursorWord]); }

// Entries: a page opener, a closer, a label, a page opener.
std::vector<ListTableEntry> list_entries() {
    // The label at index 2 is what the move tests turn on: Down from 1 meets it, and Up from 3
    // lands on it. The text ids 10 to 13 match the messages in list_context.
    return {{0x1B7000, 10, 3, 0, 0}, {0x20, 11, 7, 0, 0}, {0, 12, 0, 0, 0}, {0x1B7100, 13, 3, 0, 0}};
}

MenuPadInput list_pad(uint16_t pressed, uint16_t repeat2 = 0) {
    MenuPadInput in;
    in.pressed = pressed;
    in.repeat2 = repeat2;
    return in;
}

// Value k is 100 + k, so the remembered selection tells which cursor position it was taken from.
const std::vector<uint32_t> kListValues = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109,
                                           110, 111, 112, 113, 114, 115, 116, 117, 118, 119};

TEST(ListWidget, TheSelectedEntryBrightensWhileFocusedAndTheOthersFade) {
    std::vector<ListTableEntry> e = list_entries();
    // With a cap of 4 the counters 3, 7, 0 and 2 cover the cases: the selected one rises to 4, 7
    // is first cut to 4 and then fades to 3, 0 stays at 0, and 2 fades to 1.
    e[0].param_b = 3, e[1].param_b = 7, e[2].param_b = 0, e[3].param_b = 2;
    PauseMenu m = list_menu(e, 0);
    PauseMenuOutput out;
    EXPECT_FALSE(list_widget_update(m, kListWidget, list_pad(0), 1, kListValues, out));
    const auto counters = [&] {
        std::vector<int16_t> c;
        for (const ListTableEntry& x : list_of(m).table) c.push_back(x.param_b);
        return c;
    };
    EXPECT_EQ(counters(), (std::vector<int16_t>{4, 3, 0, 1})) << "7 is held at the cap first";
    m.page_map[kListPage].focus = kListAbove;
    // Down, Cross and Start are all pressed to show that an unfocused list ignores them; its
    // counters still fade, the one under the cursor included.
    EXPECT_FALSE(list_widget_update(m, kListWidget, list_pad(kPadDown | kPadCross | kPadStart), 1, kListValues, out));
    EXPECT_EQ(counters(), (std::vector<int16_t>{3, 2, 0, 0}));
    EXPECT_EQ(list_cursor_of(m), 0) << "an unfocused list does nothing more";
    EXPECT_TRUE(out.sound_events.empty());
    EXPECT_EQ(m.pending_page, 0u);
}

TEST(ListWidget, TheMovesStopAtLabelsWrapOrHandTheFocusOn) {
    struct Case {
        const char* what;
        uint32_t flags;
        int32_t cursor;
        MenuPadInput pad;
        int32_t cursor_after;
        uint32_t focus_after;
        bool sound;
    };
    using namespace list_flag;
    // In focus_after a 0 means that no change of focus was asked for. A label blocks only the way
    // down: Down from 1 stays at 1 and hands the focus on, or wraps to 0 with the flag, whereas Up
    // from 3 stops on the label at 2. In "pressed only" Up is handled before Down: at cursor 0 it
    // hands the focus above, then Down moves to 1. The other order would end at 0 with no focus
    // change. Both moves together still make one sound.
    const Case cases[] = {
        {"down", 0, 0, list_pad(kPadDown), 1, 0, true},
        {"down onto a label: the focus goes below", 0, 1, list_pad(kPadDown), 1, kListBelow, true},
        {"down past the end wraps", kWraps, 3, list_pad(kPadDown), 0, 0, true},
        {"down onto a label wraps", kWraps, 1, list_pad(kPadDown), 0, 0, true},
        {"up over a label", 0, 3, list_pad(kPadUp), 2, 0, true},
        {"up at the top: the focus goes above", 0, 0, list_pad(kPadUp), 0, kListAbove, true},
        {"up at the top wraps", kWraps, 0, list_pad(kPadUp), 3, 0, true},
        {"L1 with the shoulders", kShoulders, 1, list_pad(0x0004), 0, 0, true},
        {"L1 without", 0, 1, list_pad(0x0004), 1, 0, false},
        {"R1 with the shoulders", kShoulders, 0, list_pad(0x0008), 1, 0, true},
        {"the second repeat mask", kSecondRepeat, 0, list_pad(kPadUp, kPadDown), 1, 0, true},
        {"pressed only", 0, 0, list_pad(kPadUp | kPadDown, 0), 1, kListAbove, true},
        {"nothing", 0, 0, list_pad(0), 0, 0, false},
    };
    for (const Case& c : cases) {
        PauseMenu m = list_menu(list_entries(), c.cursor, c.flags | kRemember);
        // The starting 7 is not among the list values, so a selection that was left alone can be
        // told from one that was stored.
        m.selection = 7;
        PauseMenuOutput out;
        EXPECT_FALSE(list_widget_update(m, kListWidget, c.pad, 1, kListValues, out)) << c.what;
        EXPECT_EQ(list_cursor_of(m), c.cursor_after) << c.what;
        EXPECT_EQ(m.page_map[kListPage].pending_focus, c.focus_after) << c.what;
        EXPECT_EQ(out.sound_events, c.sound ? std::vector<uint8_t>{1} : std::vector<uint8_t>{}) << c.what;
        // A press that hands the focus on stores the value too, taken at the unmoved cursor: Down
        // at 1 onto the label gives 101.
        EXPECT_EQ(m.selection, c.sound ? kListValues[size_t(c.cursor_after)] : 7u) << c.what;
    }
    // Without the remember flag the selection stays; past the 20 values it is 0.
    PauseMenu plain = list_menu(list_entries(), 0);
    PauseMenuOutput out;
    list_widget_update(plain, kListWidget, list_pad(kPadDown), 1, kListValues, out);
    EXPECT_EQ(plain.selection, 0u);
    std::vector<ListTableEntry> long_list(22, ListTableEntry{0, 1, 3, 0, 0});
    PauseMenu far = list_menu(long_list, 19, list_flag::kRemember);
    // Starting from 5 shows that the selection is really overwritten with 0. Cursor 20 is a valid
    // entry of the 22, but the values end at index 19.
    far.selection = 5;
    list_widget_update(far, kListWidget, list_pad(kPadDown), 1, kListValues, out);
    EXPECT_EQ(list_cursor_of(far), 20);
    EXPECT_EQ(far.selection, 0u);
}

TEST(ListWidget, CloseAndBack) {
    struct Case {
        const char* what;
        uint16_t pressed;
        uint32_t link;
        uint8_t quick;
        bool close;
        uint32_t pending;
    };
    const Case cases[] = {
        {"start closes", kPadStart, 0, 0, true, 0},
        {"select closes", kPadSelect, kListLink, 0, true, 0},
        {"not from the quick menu", kPadStart, 0, 1, false, 0},
        {"triangle goes to the link", kPadTriangle, kListLink, 0, false, kListLink},
        {"triangle without a link closes", kPadTriangle, 0, 0, true, 0},
        {"... unless from the quick menu", kPadTriangle, 0, 1, false, 0},
        {"triangle and cross: the choice replaces the page", kPadTriangle | kPadCross, kListLink, 0, false, 0x1B7000},
    };
    for (const Case& c : cases) {
        PauseMenu m = list_menu(list_entries(), 0, list_flag::kRemember);
        m.page_map[kListPage].link = c.link;
        m.open_from_quick_menu = c.quick;
        m.selection = 9;
        PauseMenuOutput out;
        // The 5 passed here is the value that closing or going back puts into the selection, in
        // place of the 9 set above.
        EXPECT_EQ(list_widget_update(m, kListWidget, list_pad(c.pressed), 5, kListValues, out), c.close) << c.what;
        // In the last row Triangle first asks for the link, then Cross on entry 0 writes its own
        // target over it, so the order of the two checks decides the page.
        EXPECT_EQ(m.pending_page, c.pending) << c.what;
        // Start from the quick menu leaves the selection at 9, but Triangle stores 5 even there,
        // hence the extra Triangle term in the expectation below.
        const bool stored = (c.pressed & (kPadBackOrClose | kPadTriangle)) != 0 && c.quick == 0;
        EXPECT_EQ(m.selection, stored || (c.pressed & kPadTriangle) != 0 ? 5u : 9u) << c.what;
    }
}

TEST(ListWidget, CrossChoosesByTheEntrysKind) {
    struct Case {
        int16_t kind;
        uint32_t target;
        uint32_t close_command, command_value;
        int32_t return_state;
        int16_t level_word;
        std::vector<uint8_t> sounds;
        bool ends;  // no move after it
    };
    // Kind 6 packs two numbers into its target: 0x00050007 gives command value 7 from the low half
    // and level word 5 from the high half. The row with 0x0000FFFF checks that the low half is
    // read unsigned and does not spill over. Kind 11 passes 0 as its value although it has a
    // target. Kinds 2 and 12 give no close command, and the update goes on to the move.
    const Case cases[] = {
        {2, 0x10, 0, 0, -1, 0, {2}, false},
        {6, 0x00050007, 5, 7, 0, 5, {0}, true},
        {6, 0x0000FFFF, 5, 0xFFFF, 0, 0, {0}, true},
        {7, 0x20, 3, 0x20, 2, 0, {0}, true},
        {8, 0x21, 4, 0x21, 2, 0, {0}, true},
        {10, 0x22, 6, 0x22, 2, 0, {0}, true},
        {11, 0x23, 7, 0, 2, 0, {0}, true},
        {12, 0x24, 0, 0, -1, 0, {}, false},
    };
    for (const Case& c : cases) {
        std::vector<ListTableEntry> e = list_entries();
        e[0] = {c.target, 10, c.kind, 0, 0};
        PauseMenu m = list_menu(e, 0);
        // Kind 6 sets a return state of 0, so -1 is used to mark a menu whose return state was not
        // touched.
        m.return_state = -1;
        PauseMenuOutput out;
        // Down is pressed along with Cross to see whether the update goes on: if it does, the
        // cursor reaches 1 and the move's sound 1 follows the choice's own.
        EXPECT_FALSE(list_widget_update(m, kListWidget, list_pad(kPadCross | kPadDown), 1, kListValues, out))
            << c.kind;
        EXPECT_EQ(m.close_command, c.close_command) << c.kind;
        EXPECT_EQ(m.command_value, c.command_value) << c.kind;
        EXPECT_EQ(m.return_state, c.return_state) << c.kind;
        EXPECT_EQ(m.return_page, c.close_command != 0 ? int32_t(kListPage) : 0) << c.kind;
        EXPECT_EQ(m.level_word, c.level_word) << c.kind;
        std::vector<uint8_t> sounds = c.sounds;
        if (!c.ends) sounds.push_back(1);
        EXPECT_EQ(out.sound_events, sounds) << c.kind;
        EXPECT_EQ(list_cursor_of(m), c.ends ? 0 : 1) << c.kind;
    }
    // A command entry; the saves pages' entries open their page when the
    // card allows it, else suspend the menu with the request bit.
    PauseMenu nine = list_menu({{0x99, 10, 9, 0, 0}}, 0);
    PauseMenuOutput out9;
    // With one entry, Down would hand the focus below and add a sound, so an empty sound list
    // proves that the command stopped the update before the moves.
    list_widget_update(nine, kListWidget, list_pad(kPadCross | kPadDown), 1, kListValues, out9);
    EXPECT_EQ(nine.entry_value, 0x99u);
    EXPECT_TRUE(out9.command);
    EXPECT_EQ(out9.command_target, 0x99u);
    EXPECT_TRUE(out9.sound_events.empty()) << "the update ended";
    for (const int16_t kind : {int16_t{4}, int16_t{5}})
        for (const uint32_t mode : {0u, 1u, 16u}) {
            PauseMenu m = list_menu({{0x1B8000, 10, kind, 0, 0}}, 0);
            m.saves_page.menu_mode = mode;
            PauseMenuOutput out;
            list_widget_update(m, kListWidget, list_pad(kPadCross), 1, kListValues, out);
            // Mode 0 is the one that suspends; 1 and 16 both open the page. When suspended, the
            // target page travels in suspended_value, and the request bit is 2 for kind 4 and 4
            // for kind 5.
            const bool opens = mode != 0;
            EXPECT_EQ(m.pending_page, opens ? 0x1B8000u : 0u) << kind << " " << mode;
            EXPECT_EQ(m.saves_page.menu_requests, opens ? 0u : (kind == 4 ? 2u : 4u)) << kind << " " << mode;
            EXPECT_EQ(out.suspended, !opens);
            EXPECT_EQ(out.suspended_value, opens ? 0u : 0x1B8000u);
            EXPECT_EQ(out.sound_events, std::vector<uint8_t>{0});
        }
}

TEST(ListWidget, TheHighlightColourRisesToTheCap) {
    // Counts below 0 take the plain colour and counts above the cap the full one; 2 of 4 lies half
    // way between. A cap of 0 gives the full colour even at count -1, a case where count divided
    // by cap has no value.
    const std::tuple<int32_t, int32_t, uint32_t> cases[] = {
        {0, 4, kMenuTextColour}, {-3, 4, kMenuTextColour}, {2, 4, 0x808FD3C3u}, {4, 4, kMenuSelectedColour},
        {9, 4, kMenuSelectedColour}, {0, 0, kMenuSelectedColour}, {-1, 0, kMenuSelectedColour},
    };
    for (const auto& [c, cap, want] : cases) EXPECT_EQ(list_highlight_colour(c, cap), want) << c << " " << cap;
    PauseMenuStyle style;
    // The cap is not a plain copy of the style word: -3 comes back as -2, while 0, 4 and the
    // largest 32-bit number come back unchanged.
    for (const auto& [word, cap] : {std::pair{4, 4}, {0, 0}, {-3, -2}, {2147483647, 2147483647}}) {
        style.highlight_cap = word;
        EXPECT_EQ(list_highlight_cap(style), cap) << word;
    }
}

menus::MenuContext list_context() {
    menus::MenuContext c;
    c.tables = test::menu_fixture_data({test::menu_message(10, "ab"), test::menu_message(11, "abcd"),
                                        test::menu_message(12, "x"), test::menu_message(13, "abcdef"),
                                        test::menu_message(20308, "empty"), test::menu_message(40, "more")});
    // The fourth byte of a glyph's four is its width. Setting it to 6 throughout font 0 makes
    // "abcd" 24 pixels wide, and the expected x values rest on that.
    for (size_t ch = 0; ch < formats::kGlyphCount; ++ch) c.tables.fonts[0][4 * ch + 3] = 6;
    return c;
}

struct ListText {
    std::string text;
    int32_t x, y;
    uint32_t colour;
    uint8_t font;
    friend bool operator==(const ListText&, const ListText&) = default;
};
std::vector<ListText> list_texts(const MenuDrawList& list) {
    std::vector<ListText> out;
    for (const MenuDrawItem& item : list) {
        // std::get throws on another kind of item, so this conversion also checks that the list
        // holds nothing but plain texts.
        const auto& t = std::get<hud_item::Text>(std::get<HudItem>(item));
        out.push_back({std::string(t.text.begin(), t.text.end()), t.x, t.y, t.colour, t.font});
    }
    return out;
}

// Font 0 is 6 pixels a character, the rectangle 100 x 80: four entries are
// 16 apart from y = 16 - 6 - 1, each centred and its shadow at (+1, +2).
TEST(ListWidget, TheColumnIsDrawnCentredWithShadows) {
    const menus::MenuContext context = list_context();
    std::vector<ListTableEntry> e = list_entries();
    // The colour follows the counter and not the cursor: entry 0 at 4 has the full colour although
    // the cursor is on the label. Entry 3 becomes kind 2, which here draws "empty" in place of its
    // own text 13.
    e[0].param_b = 4, e[1].param_b = 2, e[3].kind = 2;
    PauseMenu m = list_menu(e, 2);
    MenuDrawList list;
    EXPECT_EQ(list_widget_draw(m, kListWidget, context, list), 2);
    // The spacing is 80 / (4 + 1) = 16, so the texts stand at y = 9, 25, 41 and 57. For "ab", 12
    // pixels wide, x = 50 - 6 = 44 and the shadow is at 45, 11.
    const std::vector<ListText> want = {
        {"ab", 45, 11, 0x80000000u, 0},       {"ab", 44, 9, kMenuSelectedColour, 0},
        {"abcd", 39, 27, 0x80000000u, 0},     {"abcd", 38, 25, 0x808FD3C3u, 0},
        {"x", 48, 43, 0x80000000u, 0},        {"x", 47, 41, 0x80006060u, 0},
        {"empty", 36, 59, 0x80000000u, 0},    {"empty", 35, 57, kMenuTextColour, 0},
    };
    EXPECT_EQ(list_texts(list), want);

    // Unfocused, the label is grey; plain entries; a second line; the left edge.
    m.page_map[kListPage].focus = 0;
    WidgetEntry& w = m.widget_map[kListWidget];
    w.payload[kListFlagsWord] = list_flag::kPlain | list_flag::kLeft | list_flag::kTight | list_flag::kFont2;
    // The second entry carries text 40 as its second line, one spacing further down: 26 + 17 = 43.
    // Its counter of 4 has no effect because plain entries keep the text colour.
    w.table = {{0, 12, 0, 0, 0}, {0, 10, 3, 40, 4}};
    list.clear();
    EXPECT_EQ(list_widget_draw(m, kListWidget, context, list), 2);
    // Font 2: line 14, spacing 17, y from 17 - 7 - 1.
    const std::vector<ListText> plain = {
        {"x", 5, 11, 0x80000000u, 2},  {"x", 4, 9, 0x80303030u, 2},         {"ab", 5, 28, 0x80000000u, 2},
        {"ab", 4, 26, kMenuTextColour, 2}, {"more", 5, 45, 0x80000000u, 2}, {"more", 4, 43, kMenuTextColour, 2},
    };
    EXPECT_EQ(list_texts(list), plain);
    // Font 0: line 12, spacing 15, y from 15 - 6 - 1.
    w.payload[kListFlagsWord] = list_flag::kPlain | list_flag::kLeft | list_flag::kTight;
    list.clear();
    EXPECT_EQ(list_widget_draw(m, kListWidget, context, list), 2);
    const std::vector<ListText> font0 = list_texts(list);
    ASSERT_EQ(font0.size(), 6u);
    // Odd positions are the texts themselves, as each one's shadow comes just before it.
    EXPECT_EQ(font0[1].y, 8);
    EXPECT_EQ(font0[3].y, 8 + 15);
    EXPECT_EQ(font0[1].font, 0);
}

TEST(ListWidget, TheWidestTextSetsTheColumnAndAListTooNarrowShrinks) {
    const menus::MenuContext context = list_context();
    PauseMenu m = list_menu(list_entries(), 0, list_flag::kWidestCentred | list_flag::kPlain);
    MenuDrawList list;
    EXPECT_EQ(list_widget_draw(m, kListWidget, context, list), 2);
    // The widest ("abcdef", 36 pixels) centred: x = 50 - 18 for every text.
    for (const ListText& t : list_texts(list)) EXPECT_EQ(t.x, t.colour == 0x80000000u ? 33 : 32) << t.text;

    // 100 < 36 + 6 is false; with a 41-pixel rectangle it shrinks to font 1 (8
    // pixels a character, 48 wide) and draws nothing this frame.
    m = list_menu(list_entries(), 0, list_flag::kWidestCentred | list_flag::kShrink);
    // The test is 41 < 36 + 6 = 42, so 41 is the widest rectangle that still shrinks this list.
    m.widget_map[kListWidget].payload[kPayloadRect + 2] = 41;
    list.clear();
    EXPECT_EQ(list_widget_draw(m, kListWidget, context, list), 1);
    EXPECT_TRUE(list.empty());
    // The smaller font is recorded in the widget's own flags, so it lasts into later frames;
    // without that the next draw would shrink again and never show the list.
    EXPECT_NE(list_of(m).payload[kListFlagsWord] & list_flag::kFont1, 0u);
    EXPECT_EQ(list_widget_draw(m, kListWidget, context, list), 2) << "font 1 does not shrink again";
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(std::get<hud_item::Text>(std::get<HudItem>(list[0])).font, 1);
    // With the widest at 48 > 41: x = 20 - 20.
    EXPECT_EQ(std::get<hud_item::Text>(std::get<HudItem>(list[1])).x, 0);

    // An empty list draws nothing; a widget of another kind neither.
    PauseMenu empty = list_menu({}, 0);
    list.clear();
    // An empty list counts as drawn and returns 2, whereas the wrong kind returns 1, the result
    // the shrinking frame also gives.
    EXPECT_EQ(list_widget_draw(empty, kListWidget, context, list), 2);
    empty.widget_map[kListWidget].kind = 1;
    EXPECT_EQ(list_widget_draw(empty, kListWidget, context, list), 1);
    EXPECT_TRUE(list.empty());
}

TEST(ListWidget, TheGlobalTextsWhileTheAlternateTextStateIsTwo) {
    menus::MenuContext context = list_context();
    // Both message sets have an id 10, so the text drawn shows which set was searched.
    context.global_messages = {test::menu_message(10, "global")};
    PauseMenu m = list_menu({{0, 10, 3, 0, 0}}, 0);
    for (const int32_t state : {0, 2}) {
        m.alt_text_state = state;
        MenuDrawList list;
        list_widget_draw(m, kListWidget, context, list);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list_texts(list)[1].text, state == 2 ? "global" : "ab");
    }
}

}  // namespace
}  // namespace qz::game
