// The text panel on a page built in code: where its text comes from under
// each source flag, the fade between an old and a new selection, the rules
// that change the text, and the loop of a text taller than its box.
#include <gtest/gtest.h>

#include <string>

#include "qz-game/src/menus/pause/list.hpp"
#include "qz-game/src/menus/pause/rules.hpp"
#include "qz-game/src/menus/pause/text_panel.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"
#include "qz-game/tests/support/menu_overlay.hpp"

namespace qz::game {
namespace {

// Builds a pause page in memory, has text_panel_draw add captions to a draw list, and compares
// those captions with values worked out by hand. The menu, the game view, the message tables and
// the overlay image come from small builders, and panel_texts turns the draw list back into plain
// records. The panel keeps its fade, scroll and scrolling flag in its own widget payload, so a
// test that draws the same PauseMenu again sees the next frame. Tests of a single frame therefore
// build a new menu for each case, while the fade and scroll tests keep one and depend on the order
// of their draws.
constexpr uint32_t kPanelPage = 0x1B6000, kPanelWidget = 0x1B6500, kPanelList = 0x1B6100, kPanelGrid = 0x1B6200;
constexpr uint32_t kPanelTable = 0x300000;  // ids 100 + s at stride 8; ids 200 + s for flag 1

// A page whose focus is a list of entries with ids 10, 11, 12 (cursor 0)
// and a grid beside it, and the text panel: 120 x 60, highlight cap 4,
// shadow (1, 2), panel words 5 and 10.
PauseMenu panel_menu(uint32_t flags, uint32_t table = kPanelTable) {
    PauseMenu m;
    m.current_page = kPanelPage;
    m.page_map[kPanelPage].focus = kPanelList;
    WidgetEntry list;
    list.kind = 0;
    list.table = {{0, 10, 3, 0, 0}, {0, 11, 3, 0, 0}, {0, 12, 3, 0, 0}};
    m.widget_map[kPanelList] = list;
    WidgetEntry grid;
    // The third number of a cell chooses where ownership is looked up: 0 reads game.owned and 1
    // reads game.level_flags. The fourth is the index into that array.
    grid.kind = kWidgetGrid;
    // Rows: item 5 plain, item 7 plain, item 100 of the level flags, item 40 plain.
    grid.cells = {{0, 0, 0, 5, 0}, {0, 0, 0, 7, 0}, {0, 0, 1, 100, 0}, {0, 0, 0, 40, 0}};
    m.widget_map[kPanelGrid] = grid;
    WidgetEntry p;
    p.kind = 1;
    p.payload[kPanelFlagsWord] = flags;
    p.payload[kPanelIdTable] = table;
    p.payload[kPanelIdStride] = 8;
    // As a signed word this is -1, a panel not yet drawn. The first draw then starts the fade at
    // the cap, so the single-frame tests see their text at once and in full colour.
    p.payload[kPanelFadeWord] = 0xFFFFFFFF;
    p.payload[kPayloadRect + 2] = 120;
    p.payload[kPayloadRect + 3] = 60;
    m.widget_map[kPanelWidget] = p;
    // With a height of 60, the panel word 5 gives the clip from 5 to 55 that the tests expect, and
    // the word 10 is the line height checked in panel_texts.
    m.style = {1, 2, 4, 5, 10, 0x80204060};
    return m;
}
// Hands out a reference into the menu, so tests can change the payload before a draw and read back
// what the draw stored. at() throws if the panel is absent.
WidgetEntry& panel_of(PauseMenu& m) { return m.widget_map.at(kPanelWidget); }
void panel_focus_on(PauseMenu& m, uint32_t widget, int32_t cursor) {
    m.page_map[kPanelPage].focus = widget;
    // A grid keeps its cursor in payload word 12 and a list in kListCursorWord, so the word has to
    // follow the widget. The widget must already be in the map, since at() throws otherwise.
    set_widget_word(m.widget_map.at(widget), widget == kPanelGrid ? 12 : kListCursorWord, cursor);
}

menus::MenuContext panel_context() {
    menus::MenuContext c;
    // Byte 1 separates lines, so 110 has four lines and 111 has five. The literals are cut after
    // each \x01 because b, c, d and e are hex digits: written together, \x01b would be read as the
    // single byte 0x1B.
    c.tables = test::menu_fixture_data({
        test::menu_message(100, "first"), test::menu_message(101, "second"), test::menu_message(102, "third"),
        test::menu_message(103, "fourth"), test::menu_message(104, "fifth"), test::menu_message(105, "sixth"),
        test::menu_message(201, "second up"), test::menu_message(205, "sixth up"),
        test::menu_message(110, "a\x01" "b\x01" "c\x01" "d"), test::menu_message(111, "a\x01" "b\x01" "c\x01" "d\x01" "e"),
        test::menu_message(20172, "Item:"), test::menu_message(20178, "Bolts"), test::menu_message(20308, "locked"),
        test::menu_message(21054, "Welcome"),
    });
    for (size_t ch = 0; ch < formats::kGlyphCount; ++ch) c.tables.fonts[0][4 * ch + 3] = 6;
    return c;
}

// Holds the id table as the panel reads it: the word at 8 x s is the plain id of source s, and the
// word 4 bytes further is the id for an upgraded item.
formats::OverlayImage panel_image() {
    test::MenuOverlay o;
    test::MenuOverlaySection& s = o.section(kPanelTable, 0x100);
    for (uint32_t k = 0; k < 8; ++k) {
        s.u32(kPanelTable + 8 * k, 100 + k);
        s.u32(kPanelTable + 8 * k + 4, 200 + k);
    }
    // Level 5 reads source 4, so taking one from level 19 would lead here and show "fifth". The
    // level 19 case expects the missing-message text instead, which proves that this word is not
    // used for it.
    s.u32(kPanelTable + 0x90, 104);  // s = 18
    // Sources 8 and 9, at 8 x 8 = 0x40 and 9 x 8 = 0x48, are the four-line and five-line texts of
    // the scroll test.
    s.u32(kPanelTable + 0x40, 110);
    s.u32(kPanelTable + 0x48, 111);
    // A word a 32-bit wrap of the address would reach.
    test::MenuOverlaySection& low = o.section(0x80, 0x100);
    // 0xFFFFFFF0 + 0x100 is 0x1000000F0, which cut to 32 bits is 0xF0. An address that wrapped
    // would find id 100 here and show "first", so the case can tell the two apart.
    low.u32(0xF0, 100);
    return o.image();
}

// One caption reduced to what the tests compare. The defaulted comparison covers each field, and
// since font defaults to 0, expected values may leave it out.
struct PanelText {
    std::string text;
    int32_t x, y, clip_top, clip_bottom;
    uint32_t colour;
    int16_t style;
    uint8_t font = 0;
    friend bool operator==(const PanelText&, const PanelText&) = default;
};
std::vector<PanelText> panel_texts(const MenuDrawList& list) {
    std::vector<PanelText> out;
    for (const MenuDrawItem& item : list) {
        // std::get throws when the item holds another type, so a panel that drew anything but
        // captions would fail the test here.
        const auto& c = std::get<hud_item::CaptionText>(std::get<HudItem>(item));
        EXPECT_EQ(c.zero, 0);
        EXPECT_EQ(c.size, 10) << "the panel's line height";
        out.push_back({std::string(c.text.begin(), c.text.end()), c.layout[4], c.layout[5], c.layout[0], c.layout[1],
                       c.colour, c.style, c.font});
    }
    return out;
}
// The coloured copy's text, or "-" when nothing is drawn.
std::string panel_shown(PauseMenu& m, const MenuGameView& game, const formats::OverlayImage& image,
                        int32_t* result = nullptr) {
    MenuDrawList list;
    const int32_t r = text_panel_draw(m, kPanelWidget, game, panel_context(), &image, list);
    if (result) *result = r;
    if (list.empty()) return "-";
    return panel_texts(list).at(1).text;
}

TEST(TextPanel, EachSourceFlagFindsItsText) {
    const formats::OverlayImage image = panel_image();
    // The set functions are lambdas without captures, which lets them convert to plain function
    // pointers. In want, "-" means that nothing was drawn, while "" means that a caption was drawn
    // with no text in it.
    struct Case {
        const char* what;
        uint32_t flags;
        uint32_t table;
        void (*set)(PauseMenu&, MenuGameView&);
        std::string want;
    };
    // The flag yields a source s, and s picks the id: list cursor 2 gives s = 2 and id 102,
    // selection 4 gives s = 3 and id 103, and item 5 gives s = 5 and id 105, or 205 once upgraded.
    // For an owned row, s is the row and not the item, so item 7 in row 1 shows 101. A help pair
    // holds the focused entry's id in its high half and the message id in its low half.
    const Case cases[] = {
        {"the list cursor", panel_flag::kListCursor, kPanelTable,
         [](PauseMenu& m, MenuGameView&) { panel_focus_on(m, kPanelList, 2); }, "third"},
        {"without a focused list", panel_flag::kListCursor, kPanelTable,
         [](PauseMenu& m, MenuGameView&) { panel_focus_on(m, kPanelGrid, 0); }, "Paradox! This message does not exist"},
        {"level 5", panel_flag::kLevel, kPanelTable, [](PauseMenu&, MenuGameView& g) { g.current_level = 5; },
         "fifth"},
        {"level 19", panel_flag::kLevel, kPanelTable, [](PauseMenu&, MenuGameView& g) { g.current_level = 19; },
         "Paradox! This message does not exist"},
        {"selection 4", panel_flag::kSelection, kPanelTable, [](PauseMenu& m, MenuGameView&) { m.selection = 4; },
         "fourth"},
        {"the fixed id", panel_flag::kFixed, 102, [](PauseMenu&, MenuGameView&) {}, "third"},
        {"a fixed id of 0", panel_flag::kFixed, 0, [](PauseMenu&, MenuGameView&) {}, "-"},
        {"an empty id table", panel_flag::kListCursor, 0, [](PauseMenu&, MenuGameView&) {}, "default"},
        {"the owned item, not upgraded", 0, kPanelTable,
         [](PauseMenu& m, MenuGameView& g) { panel_focus_on(m, kPanelGrid, 0); g.owned[5] = 1; }, "sixth"},
        {"the owned item, upgraded", 0, kPanelTable,
         [](PauseMenu& m, MenuGameView& g) { panel_focus_on(m, kPanelGrid, 0); g.owned[5] = g.upgraded[5] = 1; },
         "sixth up"},
        {"an item not owned", 0, kPanelTable, [](PauseMenu& m, MenuGameView&) { panel_focus_on(m, kPanelGrid, 0); },
         ""},
        {"an item past 36", 0, kPanelTable, [](PauseMenu& m, MenuGameView&) { panel_focus_on(m, kPanelGrid, 3); },
         ""},
        {"no item focused", 0, kPanelTable, [](PauseMenu&, MenuGameView&) {}, "-"},
        {"the owned row", panel_flag::kOwnedRow, kPanelTable,
         [](PauseMenu& m, MenuGameView& g) { panel_focus_on(m, kPanelGrid, 1); g.owned[7] = 1; }, "second"},
        {"a row not owned", panel_flag::kOwnedRow, kPanelTable,
         [](PauseMenu& m, MenuGameView& g) { panel_focus_on(m, kPanelGrid, 1); g.level_flags[7] = 1; }, ""},
        {"a row of the level flags", panel_flag::kOwnedRow, kPanelTable,
         [](PauseMenu& m, MenuGameView& g) { panel_focus_on(m, kPanelGrid, 2); g.level_flags[100] = 1; }, "third"},
        {"the owned row of an icon column", panel_flag::kOwnedRow, kPanelTable,
         [](PauseMenu& m, MenuGameView& g) {
             WidgetEntry& column = m.widget_map[0x1B6300];
             column.kind = kWidgetIconColumn;
             column.cells = {{0, 0, 0, 9, 0}, {0, 0, 0, 5, 0}};
             // An icon column keeps its cursor in word 7, not 12. Row 1 holds the owned item 5,
             // while row 0 holds item 9, which is not owned and would give an empty text.
             set_widget_word(column, 7, 1);
             m.page_map[kPanelPage].focus = 0x1B6300;
             g.owned[5] = 1;
         },
         "second"},
        {"a row past the cells", panel_flag::kOwnedRow, kPanelTable,
         [](PauseMenu& m, MenuGameView&) { panel_focus_on(m, kPanelGrid, 4); }, "-"},
        {"the help pair", panel_flag::kHelpPair, kPanelTable,
         [](PauseMenu& m, MenuGameView&) { panel_focus_on(m, kPanelList, 1); m.help_pairs = {12 << 16 | 100, 11 << 16 | 103}; },
         "fourth"},
        {"no help pair", panel_flag::kHelpPair, kPanelTable,
         [](PauseMenu& m, MenuGameView&) { m.help_pairs = {12 << 16 | 100}; }, "-"},
        {"a help pair of 0", panel_flag::kHelpPair, kPanelTable,
         [](PauseMenu& m, MenuGameView&) { panel_focus_on(m, kPanelList, 1); m.help_pairs = {11 << 16}; },
         "Paradox! This message does not exist"},
        {"a help pair of 0xFFFF", panel_flag::kHelpPair, kPanelTable,
         [](PauseMenu& m, MenuGameView&) { m.help_pairs = {10 << 16 | 0xFFFF}; }, "-"},
        {"the panel's own ids", panel_flag::kListCursor, kPanelTable,
         [](PauseMenu& m, MenuGameView&) {
             panel_focus_on(m, kPanelList, 1);
             // Three places could answer for cursor 1: the widget's own ids say 104, the page's
             // ids 101 and the table 101. Expecting "fifth" shows that the widget's own ids come
             // first.
             panel_of(m).text_ids = std::vector<uint32_t>{105, 104};
             m.panel_texts[kPanelWidget] = {100, 101};
         },
         "fifth"},
        {"the page's ids for the panel", panel_flag::kListCursor, kPanelTable,
         [](PauseMenu& m, MenuGameView&) {
             panel_focus_on(m, kPanelList, 1);
             // Without ids of its own the panel takes the page's, here 105, ahead of the table's
             // 101. The next case puts the cursor past these two ids, and the table's 102 answers
             // instead.
             m.panel_texts[kPanelWidget] = {100, 105};
         },
         "sixth"},
        {"past the page's ids", panel_flag::kListCursor, kPanelTable,
         [](PauseMenu& m, MenuGameView&) {
             panel_focus_on(m, kPanelList, 2);
             m.panel_texts[kPanelWidget] = {100, 105};
         },
         "third"},
        // 0xFFFFFFF0 + 2 x 0x80 lies past 32 bits: unreadable, not the word at 0xF0.
        {"an address past 32 bits", panel_flag::kListCursor, 0xFFFFFFF0,
         [](PauseMenu& m, MenuGameView&) {
             panel_focus_on(m, kPanelList, 2);
             m.widget_map.at(kPanelWidget).payload[kPanelIdStride] = 0x80;
         },
         "Paradox! This message does not exist"},
    };
    for (const Case& c : cases) {
        PauseMenu m = panel_menu(c.flags, c.table);
        MenuGameView game;
        c.set(m, game);
        int32_t result = 0;
        EXPECT_EQ(panel_shown(m, game, image, &result), c.want) << c.what;
        // The result follows whether something was drawn, so an empty caption still returns 2.
        EXPECT_EQ(result, c.want == "-" ? 1 : 2) << c.what;
    }
    // Without the level's program every table word reads 0.
    {
        // The table address is not 0, so this is not the "default" case: the id is looked up,
        // reads as 0, and message 0 does not exist.
        PauseMenu m = panel_menu(panel_flag::kListCursor);
        MenuDrawList list;
        text_panel_draw(m, kPanelWidget, {}, panel_context(), nullptr, list);
        EXPECT_EQ(panel_texts(list).at(1).text, "Paradox! This message does not exist");
    }
    // Neither another kind nor an absent widget draws.
    PauseMenu m = panel_menu(panel_flag::kFixed, 100);
    // The fixed id 100 would draw "first" if the kind were not checked, so the empty list below is
    // due to the kind alone.
    panel_of(m).kind = 0;
    MenuDrawList list;
    EXPECT_EQ(text_panel_draw(m, kPanelWidget, {}, panel_context(), &image, list), 1);
    EXPECT_EQ(text_panel_draw(m, 0x1234, {}, panel_context(), &image, list), 1);
    EXPECT_TRUE(list.empty());
}

// Cap 4: the base colour is halfway between the menu's 0x80204060 and the
// text colour, 0x808F7474; a fade f of the way on gives these.
TEST(TextPanel, ANewSelectionWaitsForTheOldTextToFadeOut) {
    const formats::OverlayImage image = panel_image();
    PauseMenu m = panel_menu(panel_flag::kListCursor);
    MenuGameView game;
    struct Step {
        int32_t cursor;
        int32_t fade;
        const char* shown;
        uint32_t colour;
    };
    // The steps are consecutive frames of one panel. A change of cursor first cuts the fade to the
    // cap and then takes 3 off: 9 becomes 4, then 1. When another 3 would go below 0, the new text
    // starts at 0 and gains 3 a frame. The cursor leaves entry 1 before the old text is gone, so
    // "second" never appears. At fade 1 of 4, red is 0x8F + (0xFF - 0x8F) / 4 = 0xAB.
    const Step steps[] = {
        {0, 7, "first", kMenuTextColour},  // restarted: at the cap, then 3 up
        {1, 1, "first", 0x80AB8179},       // 4 at the cap, 3 down, still the old text
        {2, 0, "third", 0x808F7474},       // below 4: the newest selection from 0
        {2, 3, "third", 0x80E39B83},
        {2, 6, "third", kMenuTextColour},
        {2, 9, "third", kMenuTextColour},
        {0, 1, "third", 0x80AB8179},
        {0, 0, "first", 0x808F7474},
    };
    for (size_t k = 0; k < std::size(steps); ++k) {
        const Step& s = steps[k];
        panel_focus_on(m, kPanelList, s.cursor);
        MenuDrawList list;
        ASSERT_EQ(text_panel_draw(m, kPanelWidget, game, panel_context(), &image, list), 2);
        const std::vector<PanelText> t = panel_texts(list);
        ASSERT_EQ(t.size(), 2u) << k;
        EXPECT_EQ(t[1].text, s.shown) << k;
        EXPECT_EQ(t[1].colour, s.colour) << k;
        // The shadow keeps its colour at every step; the fade touches the second caption only.
        EXPECT_EQ(t[0].colour, 0x80000000u) << k;
        EXPECT_EQ(widget_word(panel_of(m), kPanelFadeWord), s.fade) << k;
    }
    // A fixed text is capped at once and keeps source 0; a cap of 0 is full.
    m = panel_menu(panel_flag::kFixed, 100);
    // A cap of 0 would be the divisor of the fade, so this case pins that the text then has its
    // full colour.
    m.style.highlight_cap = 0;
    EXPECT_EQ(panel_shown(m, game, image), "first");
    MenuDrawList list;
    // The second draw matters: a fade that was not cut to the cap again would have gone from 3 to
    // 6.
    text_panel_draw(m, kPanelWidget, game, panel_context(), &image, list);
    EXPECT_EQ(panel_texts(list).at(1).colour, kMenuTextColour);
    EXPECT_EQ(widget_word(panel_of(m), kPanelFadeWord), 3) << "min(3, 0) + 3";
}

TEST(TextPanel, TheFlagRulesPrefixReplaceAndCentreTheText) {
    const formats::OverlayImage image = panel_image();
    struct Case {
        const char* what;
        uint32_t flags, table;
        int32_t cursor;
        std::string text;
        int32_t x, y;
        int16_t style;
        uint8_t font = 0;
    };
    // The "locked" text goes to the middle of the 120 x 60 panel, (60, 30), while the centred
    // 21054 keeps to the top at y = 12. When both font flags are set, font 1 wins.
    const Case cases[] = {
        {"plain", panel_flag::kListCursor, kPanelTable, 1, "second", 4, 4, 0x0C},
        {"prefixed", panel_flag::kListCursor | panel_flag::kPrefixed, kPanelTable, 1, "Item: second", 4, 4, 0x0C},
        {"20178 is not prefixed", panel_flag::kFixed | panel_flag::kPrefixed, 20178, 0, "Bolts", 4, 4, 0x0C},
        {"an unearned skill point", panel_flag::kListCursor | panel_flag::kSkillPoint, kPanelTable, 2, "locked", 60,
         30, 0x0F},
        {"an earned one", panel_flag::kListCursor | panel_flag::kSkillPoint, kPanelTable, 1, "second", 4, 4, 0x0C},
        {"21054 centred", panel_flag::kFixed | panel_flag::kCentredFixed, 21054, 0, "Welcome", 60, 12, 0x0D},
        {"21054 without the flag", panel_flag::kFixed, 21054, 0, "Welcome", 4, 4, 0x0C},
        {"font 1", panel_flag::kListCursor | panel_flag::kFont1 | panel_flag::kFont2, kPanelTable, 1, "second", 4, 4,
         0x0C, 1},
        {"font 2", panel_flag::kListCursor | panel_flag::kFont2, kPanelTable, 1, "second", 4, 4, 0x0C, 2},
        {"centring needs a fixed text", panel_flag::kListCursor | panel_flag::kCentredFixed, kPanelTable, 0, "first",
         4, 4, 0x0C},
    };
    for (const Case& c : cases) {
        PauseMenu m = panel_menu(c.flags, c.table);
        panel_focus_on(m, kPanelList, c.cursor);
        MenuGameView game;
        // Source 1 is the one earned point, so cursor 1 keeps its text and cursor 2 is replaced by
        // message 20308.
        game.skill_points[1] = 1;
        MenuDrawList list;
        ASSERT_EQ(text_panel_draw(m, kPanelWidget, game, panel_context(), &image, list), 2) << c.what;
        const std::vector<PanelText> t = panel_texts(list);
        ASSERT_EQ(t.size(), 2u) << c.what;
        EXPECT_EQ(t[1], (PanelText{c.text, c.x, c.y, 5, 55, kMenuTextColour, c.style, c.font})) << c.what;
        // The shadow's clip moves down by the same 2 as its text, from 5..55 to 7..57.
        EXPECT_EQ(t[0], (PanelText{c.text, c.x + 1, c.y + 2, 7, 57, 0x80000000u, c.style, c.font})) << c.what;
    }
    // Sources of 32 and above are never replaced by the skill-point text.
    PauseMenu m = panel_menu(panel_flag::kSelection | panel_flag::kSkillPoint, 0);
    // The source is the selection less one, so 33 gives source 32, just past the limit, and 32
    // gives source 31, the last that can be replaced. The table address 0 makes "default" the text
    // when no replacement happens.
    m.selection = 33;
    EXPECT_EQ(panel_shown(m, {}, image), "default");
    m = panel_menu(panel_flag::kSelection | panel_flag::kSkillPoint, 0);
    m.selection = 32;
    EXPECT_EQ(panel_shown(m, {}, image), "locked");
}

TEST(TextPanel, TheGlobalTextsWhileTheAlternateTextStateIsTwo) {
    const formats::OverlayImage image = panel_image();
    menus::MenuContext context = panel_context();
    // Id 102 exists in both sets with different texts, so the text shown tells which set was
    // searched.
    context.global_messages = {test::menu_message(102, "global")};
    for (const int32_t state : {0, 1, 2, 3}) {
        PauseMenu m = panel_menu(panel_flag::kFixed, 102);
        m.alt_text_state = state;
        MenuDrawList list;
        ASSERT_EQ(text_panel_draw(m, kPanelWidget, {}, context, &image, list), 2) << state;
        EXPECT_EQ(panel_texts(list).at(1).text, state == 2 ? "global" : "third") << state;
    }
}

// Lines 10 high in a box from 5 to 55: four lines (44 with the margin)
// fit, five (54) scroll.
TEST(TextPanel, ATextTallerThanItsBoxScrollsInALoop) {
    const formats::OverlayImage image = panel_image();
    PauseMenu m = panel_menu(panel_flag::kListCursor);
    // Entries 8 and 9 of the table are the tall texts.
    m.widget_map.at(kPanelList).table.resize(10, {0, 14, 3, 0, 0});
    MenuGameView game;
    // Each call is one frame on the same m, captured by reference, so it also follows the later
    // assignments to m. The check is EXPECT because GoogleTest's ASSERT macros need a function
    // that returns void.
    const auto frame = [&] {
        MenuDrawList list;
        EXPECT_EQ(text_panel_draw(m, kPanelWidget, game, panel_context(), &image, list), 2);
        return panel_texts(list);
    };
    panel_focus_on(m, kPanelList, 8);
    EXPECT_EQ(frame().size(), 2u) << "four lines fit";
    EXPECT_EQ(panel_of(m).payload[kPanelFlagsWord] & panel_flag::kScrolling, 0u);

    m = panel_menu(panel_flag::kListCursor);
    m.widget_map.at(kPanelList).table.resize(10, {0, 14, 3, 0, 0});
    panel_focus_on(m, kPanelList, 9);
    // The first frame starts the scroll half a panel down (-8 x 60) and draws
    // the loop's second copy 50 + 3 x 10 lower.
    std::vector<PanelText> t = frame();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[1].y, 4);
    EXPECT_EQ(t[3].y, 84);
    EXPECT_EQ(t[2], (PanelText{t[3].text, 5, 86, 7, 57, 0x80000000u, 0x0C}));
    // The scroll counts sixteenths of a pixel: -8 x 60 = -480 is 30 pixels, and the frame's own
    // step of 3 makes it -477. The text was still drawn at 4, so the offset first shows in the
    // next frame.
    EXPECT_EQ(widget_word(panel_of(m), kPanelScrollWord), -477);
    t = frame();
    EXPECT_EQ(t[1].y, 4 + 30) << "-477 / 16 rounded down";
    EXPECT_EQ(t[3].y, 34 + 80);
    EXPECT_EQ(t[1].clip_top, 5) << "the clip stays";
    // 3 a frame, looping at 16 x 80.
    for (int k = 0; k < 585; ++k) frame();
    EXPECT_EQ(widget_word(panel_of(m), kPanelScrollWord), 1);
    EXPECT_EQ(frame()[1].y, 4);

    // A new selection that fits stops the scroll once the old text is gone.
    panel_focus_on(m, kPanelList, 8);
    EXPECT_EQ(frame().size(), 4u) << "the old text still fades out";
    EXPECT_EQ(frame().size(), 2u);
    EXPECT_EQ(widget_word(panel_of(m), kPanelScrollWord), 0);
    EXPECT_EQ(panel_of(m).payload[kPanelFlagsWord] & panel_flag::kScrolling, 0u);

    // Never with 0x2000; to the panel's bottom with 0x10000 the five lines fit.
    for (const uint32_t extra : {panel_flag::kNoScroll, panel_flag::kFullHeight}) {
        m = panel_menu(panel_flag::kListCursor | extra);
        m.widget_map.at(kPanelList).table.resize(10, {0, 14, 3, 0, 0});
        panel_focus_on(m, kPanelList, 9);
        // For the full-height case panel_a drops to 1, which puts the clip's bottom at 60 - 1 =
        // 59. The kNoScroll case keeps 5 and a bottom of 55, so there the flag alone stops the
        // scroll.
        m.style.panel_a = extra == panel_flag::kFullHeight ? 1 : 5;
        t = frame();
        EXPECT_EQ(t.size(), 2u) << extra;
        EXPECT_EQ(t[1].clip_bottom, extra == panel_flag::kFullHeight ? 59 : 55) << extra;
        EXPECT_EQ(widget_word(panel_of(m), kPanelScrollWord), 0) << extra;
    }
}

}  // namespace
}  // namespace qz::game
