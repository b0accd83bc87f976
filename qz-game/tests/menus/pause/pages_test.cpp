/*
 * Checks the pause menu's page widgets: list fillers run on enter, the description box, the
 * scripted text panel, the picture viewers and the moves picture. The tests build a small
 * PauseMenu by hand, poke a widget's payload words, call the enter, update or draw function and
 * compare the widget's new state or the MenuDrawList it filled. Widgets find one another through
 * the menu's maps: the current page names the focus address, and the widget under test takes its
 * selection from the widget stored there. State lives in the payload between frames, so order
 * matters: enter before update, and update before draw. Several tests go through widget_enter,
 * widget_update and widget_draw instead, to check that the handler addresses reach the same
 * functions and that the frame context supplies their data.
 */
#include "qz-game/src/menus/pause/pages.hpp"

#include <bit>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/menus/pause/dispatch.hpp"
#include "qz-game/src/menus/pause/rules.hpp"
#include "qz-game/src/menus/pause/text_panel.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game {
namespace {

// Keys of page_map and widget_map. They must differ from one another, because the widget under
// test, the focus and the label share one map and an equal key would merge two of them.
constexpr uint32_t kPagesPage = 0x1B5000, kPagesWidget = 0x1B5100, kPagesFocus = 0x1B5200, kPagesLabel = 0x1B5300;

// Arguments follow the entry's first three fields; the last two stay 0. In the tests below the
// target picks a description pair, while the id mostly serves to tell entries apart.
formats::MenuTableEntry pages_entry(uint32_t target, int16_t id, int16_t kind = 3) { return {target, id, kind, 0, 0}; }

// One page whose focus is kPagesFocus; the widget under test is kPagesWidget.
PauseMenu pages_menu(uint8_t kind) {
    PauseMenu m;
    WidgetEntry e;
    e.kind = kind;
    e.address = kPagesWidget;
    // A marker entry. A filler that replaces the table removes it, and one that leaves the list
    // alone keeps it, so the tests can tell an emptied table from an untouched one.
    e.table = {pages_entry(7, 70)};
    m.widget_map[kPagesWidget] = e;
    PageEntry p;
    p.address = kPagesPage;
    // Only the address is set here. No widget exists at kPagesFocus until a test adds one, which
    // is how the cases without a focused list are made.
    p.focus = kPagesFocus;
    p.slots[0] = kPagesWidget;
    m.page_map[kPagesPage] = p;
    m.current_page = kPagesPage;
    return m;
}

// The rectangle is four consecutive payload words: x, y, width, height. Signed values are stored
// through set_widget_word, so a negative size can be tested too.
void pages_rect(WidgetEntry& e, int32_t x, int32_t y, int32_t w, int32_t h) {
    set_widget_word(e, kPayloadRect, x);
    set_widget_word(e, kPayloadRect + 1, y);
    set_widget_word(e, kPayloadRect + 2, w);
    set_widget_word(e, kPayloadRect + 3, h);
}

// A focused list of the given entries with its cursor.
WidgetEntry& pages_focus_list(PauseMenu& m, std::vector<formats::MenuTableEntry> table, int32_t cursor) {
    // operator[] creates the focus widget on first use, so this both adds a list and replaces the
    // one already there.
    WidgetEntry& f = m.widget_map[kPagesFocus];
    f.kind = 0;
    f.address = kPagesFocus;
    f.table = std::move(table);
    // Word 4 is the cursor of a list (kind 0). It is written unchecked, so a test can place it
    // before or past the table.
    set_widget_word(f, 4, cursor);
    return f;
}

// The menu texts with font 0 six pixels a glyph.
HudData pages_text() {
    // Message 0 has a visible text on purpose: a lookup that falls back to id 0 shows "zero" and
    // can be told from the "none" message, 20505.
    HudData d = test::menu_fixture_data({test::menu_message(20505, "none"), test::menu_message(31, "first"),
                                         test::menu_message(32, "second line"), test::menu_message(0, "zero"),
                                         test::menu_message(41, "A"), test::menu_message(42, "BB BB BB"),
                                         test::menu_message(20693, "heading")});
    // A glyph takes four bytes and the fourth is its width. With 6 for all of them a text's width
    // is 6 times its length: "BB BB BB" is 48 wide, so centred on 100 it starts at 76.
    for (size_t c = 0; c < formats::kGlyphCount; ++c) d.fonts[0][4 * c + 3] = 6;
    return d;
}

std::string pages_string(const std::vector<uint8_t>& t) { return std::string(t.begin(), t.end()); }

// ---- list fillers

struct HelpCase {
    const char* name;
    int32_t count;
    std::vector<uint8_t> history;  // the first messages stored; the rest 0
    size_t pairs;                  // help pairs, pair m pairing id 100 + m (id 0 for m = 2)
    std::vector<int16_t> ids;      // the list's ids, in order
};

TEST(ListFillers, TheHelpHistoryNewestFirstWithoutGaps) {
    std::vector<int16_t> all(150);
    // Entry k of the expected list is the message stored at 149 - k. The first is message 149 % 10
    // = 9, so id 109. A digit of 2 becomes 3 here and in tens, since pair 2 has id 0 and would
    // drop out, leaving fewer than 150 entries.
    for (size_t k = 0; k < 150; ++k) all[k] = static_cast<int16_t>(100 + ((149 - k) % 10 == 2 ? 3 : (149 - k) % 10));
    std::vector<uint8_t> tens(150);
    for (size_t k = 0; k < 150; ++k) tens[k] = static_cast<uint8_t>(k % 10 == 2 ? 3 : k % 10);
    // The filler walks back from count - 1 to 0 and skips ids of 0. With count 4 and history {4,
    // 2, 1, 2} it meets 2 (skipped), 1, 2 (skipped) and 4, which gives {101, 104}. With 5 pairs,
    // message 9 has no pair and is skipped the same way. Count 151 is cut to 150, the size of the
    // history.
    const HelpCase cases[] = {
        {"newest first", 3, {4, 1, 5}, 150, {105, 101, 104}},
        {"a message whose id is 0 leaves no gap", 4, {4, 2, 1, 2}, 150, {101, 104}},
        {"a message past the pairs has id 0", 3, {1, 9, 0}, 5, {100, 101}},
        {"a negative count shows none", -1, {4, 1}, 150, {}},
        {"none heard", 0, {4}, 150, {}},
        {"a count above 150 shows 150", 151, tens, 150, all},
    };
    for (const HelpCase& c : cases) {
        SCOPED_TRACE(c.name);
        PauseMenu m = pages_menu(0);
        std::array<uint8_t, 150> history{};
        std::copy(c.history.begin(), c.history.end(), history.begin());
        std::vector<int32_t> pairs;
        // The id sits in the upper 16 bits of a pair. The lower half holds 0x7000 + k, so a filler
        // that read the wrong half would give ids far from the expected ones.
        for (size_t k = 0; k < c.pairs; ++k)
            pairs.push_back(std::bit_cast<int32_t>((k == 2 ? 0u : uint32_t(100 + k)) << 16 | uint32_t(0x7000 + k)));
        enter_help_history(m, kPagesWidget, c.count, history, pairs);
        const auto& table = m.widget_map.at(kPagesWidget).table;
        std::vector<int16_t> ids;
        for (const auto& e : table) {
            ids.push_back(e.id);
            // Everything but the id is fixed in a history entry: target 0, kind 1 and two zeros.
            EXPECT_EQ(e, (formats::MenuTableEntry{0, e.id, 1, 0, 0}));
        }
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(ListFillers, OnlyAListIsRefilled) {
    // Kind 0 is the list; these three kinds stand for widgets that are not lists.
    for (const uint8_t kind : {1, 13, 23}) {
        SCOPED_TRACE(int(kind));
        PauseMenu m = pages_menu(kind);
        // The three fillers all have something to copy here, so an unchanged widget comes from the
        // kind test and not from an empty source.
        m.menu_tables = {{pages_entry(1, 11)}};
        m.saves_page.tables[0] = {pages_entry(2, 22)};
        // A copy of the whole widget, not a reference, so the comparison after the calls covers
        // the payload and handlers as well as the table.
        const WidgetEntry before = m.widget_map.at(kPagesWidget);
        std::array<uint8_t, 150> history{1};
        const std::vector<int32_t> pairs{0x00050000, 0x00060000};
        enter_help_history(m, kPagesWidget, 1, history, pairs);
        enter_level_table(m, kPagesWidget, 0);
        enter_saves_table(m, kPagesWidget, 0);
        EXPECT_EQ(m.widget_map.at(kPagesWidget), before);
    }
}

TEST(ListFillers, TheLevelTableWrapsEveryNineteenLevels) {
    struct Case {
        uint32_t level;
        size_t tables;
        std::optional<int16_t> id;  // the one entry's id; none: empty
    };
    // The table used is level % 19, taken unsigned: 0xFFFFFFFF gives remainder 5 and so id 1005.
    // The modulus stays 19 however many tables are loaded, so level 5 with only five tables points
    // past the end.
    const Case cases[] = {{0, 19, 1000}, {5, 19, 1005}, {18, 19, 1018}, {19, 19, 1000}, {37, 19, 1018},
                          {0xFFFFFFFF, 19, int16_t(1000 + 0xFFFFFFFFu % 19)}, {5, 5, std::nullopt}, {4, 5, 1004}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        PauseMenu m = pages_menu(0);
        for (size_t k = 0; k < c.tables; ++k) m.menu_tables.push_back({pages_entry(uint32_t(k), int16_t(1000 + k))});
        enter_level_table(m, kPagesWidget, c.level);
        const auto& table = m.widget_map.at(kPagesWidget).table;
        if (!c.id) {
            // A missing level table empties the list, marker entry included. The saves filler
            // differs: it leaves the list as it was.
            EXPECT_TRUE(table.empty());
        } else {
            ASSERT_EQ(table.size(), 1u);
            EXPECT_EQ(table[0].id, *c.id);
        }
    }
}

TEST(ListFillers, TheSavesTableByTheCardsListByte) {
    for (const uint8_t byte : {0, 1, 2}) {
        SCOPED_TRACE(int(byte));
        PauseMenu m = pages_menu(0);
        WidgetEntry& e = m.widget_map.at(kPagesWidget);
        e.on_enter = kEnterSavesTable;
        // The two tables differ in length and entry kind, so taking the wrong one cannot pass.
        m.saves_page.tables[0] = {pages_entry(2, 22), pages_entry(3, 23)};
        m.saves_page.tables[1] = {pages_entry(4, 24, 4)};
        m.saves_page.card.menu_list_select = byte;
        MenuGameView game;
        SavesPageWithoutGame saves;
        MenuFrameContext context{game, saves};
        // Goes through on_enter rather than calling the filler, so the table has to be picked from
        // the card state inside the menu.
        widget_enter(m, kPagesWidget, 0, context);
        const auto& table = m.widget_map.at(kPagesWidget).table;
        if (byte < 2) EXPECT_EQ(table, m.saves_page.tables[byte]);
        else EXPECT_EQ(table, (std::vector{pages_entry(7, 70)})) << "a third table does not exist: left alone";
        // The handler counts as handled for byte 2 as well, although nothing was copied.
        EXPECT_TRUE(m.unhandled_events.empty());
    }
}

TEST(ListFillers, TheHubsLendTheHelpPairsAndReadTheGame) {
    PauseMenu m = pages_menu(0);
    m.widget_map.at(kPagesWidget).on_enter = kEnterHelpHistory;
    // The ids are the upper halves: 0x11, 0x22 and 0x33. The history {2, 0} with count 2 is read
    // backwards, so message 0 (0x11) comes before message 2 (0x33).
    m.help_pairs = {0x00110000, 0x00220000, 0x00330000};
    MenuGameView game;
    game.help_count = 2;
    game.help_history[0] = 2;
    game.help_history[1] = 0;
    SavesPageWithoutGame saves;
    MenuFrameContext context{game, saves};
    widget_enter(m, kPagesWidget, 0, context);
    const auto& table = m.widget_map.at(kPagesWidget).table;
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].id, 0x11);
    EXPECT_EQ(table[1].id, 0x33);
    // The pairs are a member of the same menu that the filler changes. They must still be there
    // after the call, or the next enter would find an empty history.
    EXPECT_EQ(m.help_pairs.size(), 3u) << "given back";

    m.widget_map.at(kPagesWidget).on_enter = kEnterLevelTable;
    m.menu_tables.assign(19, {});
    m.menu_tables[2] = {pages_entry(9, 99)};
    // 21 % 19 = 2, the only one of the 19 tables with an entry in it.
    game.current_level = 21;
    widget_enter(m, kPagesWidget, 0, context);
    EXPECT_EQ(m.widget_map.at(kPagesWidget).table, m.menu_tables[2]);
    EXPECT_TRUE(m.unhandled_events.empty());
}

// ---- the description box

struct DescriptionCase {
    const char* name;
    std::optional<std::vector<formats::MenuTableEntry>> list;  // none: the focus is not a list
    int32_t cursor;
    std::vector<std::pair<std::string, std::array<int32_t, 2>>> texts;
};

// The focused entry's target, not its id, picks the pair in level_texts, and the pair's two
// message ids give the two lines. When there is no usable entry a single line is drawn instead.
TEST(DescriptionBox, TheFocusedEntrysTwoTextsOrTheNoneMessage) {
    // The box is 200 x 90: texts at y 22 and 52, or 37 alone; x = 100 - width / 2.
    const auto none = std::pair<std::string, std::array<int32_t, 2>>{"none", {100 - 12, 37}};
    // The positions are relative to the box, so its own 5, 6 does not appear in them. The target
    // is read as signed: 0xFFFFFFF0 is -16 and is raised to pair 0, while -1 alone means none.
    // Target 1 picks {41, 42}: "A" is 6 wide, so x = 100 - 3 = 97.
    const DescriptionCase cases[] = {
        {"the focused entry's pair", {{pages_entry(0, 1), pages_entry(1, 2)}}, 1,
         {{"A", {97, 22}}, {"BB BB BB", {76, 52}}}},
        {"a target past the 20 pairs: id 0 on both lines", {{pages_entry(20, 1)}}, 0,
         {{"zero", {88, 22}}, {"zero", {88, 52}}}},
        {"a negative target reads pair 0", {{pages_entry(0xFFFFFFF0u, 1)}}, 0,
         {{"first", {85, 22}}, {"second line", {67, 52}}}},
        {"a target of -1 is none", {{pages_entry(0xFFFFFFFFu, 1)}}, 0, {none}},
        {"a selection past the table", {{pages_entry(1, 1)}}, 1, {none}},
        {"a negative selection", {{pages_entry(1, 1)}}, -1, {none}},
        {"the focus is not a list", std::nullopt, 0, {none}},
    };
    const HudData text = pages_text();
    for (const DescriptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        PauseMenu m = pages_menu(23);
        // Twenty pairs make 19 the last valid target. Target 20 must not read past the vector, and
        // yields message id 0 on both lines.
        m.level_texts.assign(20, {0, 0});
        m.level_texts[0] = {31, 32};
        m.level_texts[1] = {41, 42};
        pages_rect(m.widget_map.at(kPagesWidget), 5, 6, 200, 90);
        if (c.list) {
            pages_focus_list(m, *c.list, c.cursor);
        } else {
            WidgetEntry& f = m.widget_map[kPagesFocus];
            // The focus exists but has another kind, which must give the none message just as a
            // bad cursor does.
            f.kind = 13;
        }
        MenuDrawList list;
        // The draw returns 2 both for a pair of texts and for the none message, so the result is
        // no count of the items pushed.
        EXPECT_EQ(description_box_draw(m, kPagesWidget, text, list), 2);
        ASSERT_EQ(list.size(), c.texts.size());
        for (size_t k = 0; k < list.size(); ++k) {
            const auto& t = std::get<hud_item::Text>(std::get<HudItem>(list[k]));
            EXPECT_EQ(pages_string(t.text), c.texts[k].first);
            EXPECT_EQ((std::array{t.x, t.y}), c.texts[k].second) << k;
            EXPECT_EQ(t.colour, kMenuTextColour);
            EXPECT_EQ(t.font, 0);
        }
    }
}

TEST(DescriptionBox, AnOddBoxDividesDownAndTheHubNeedsTheTexts) {
    PauseMenu m = pages_menu(23);
    WidgetEntry& e = m.widget_map.at(kPagesWidget);
    e.on_draw = kDescriptionBoxDraw;
    pages_rect(e, 0, 0, 31, 17);
    const HudData text = pages_text();
    MenuGameView game;
    SavesPageWithoutGame saves;
    MenuFrameContext context{game, saves};
    MenuDrawList list;
    // Without the texts the widget cannot be drawn: the hub returns 1 and counts a draw event as
    // unhandled.
    EXPECT_EQ(widget_draw(m, kPagesWidget, context, list), 1);
    EXPECT_EQ(m.unhandled_events.at(kEventDraw), 1u) << "no texts";
    // The context holds a plain pointer, so the HudData has to outlive the draws made with this
    // context.
    context.pages.text = &text;
    EXPECT_EQ(widget_draw(m, kPagesWidget, context, list), 2);
    // The list is not cleared between the two draws, so a size of 1 also proves that the first
    // draw pushed nothing. There is no focus widget in this test, hence the none message.
    ASSERT_EQ(list.size(), 1u);
    const auto& t = std::get<hud_item::Text>(std::get<HudItem>(list[0]));
    EXPECT_EQ((std::array{t.x, t.y}), (std::array{15 - 12, 0})) << "31 / 2 = 15, 17 / 2 - 8 = 0";
}

// ---- the scripted text panel

struct ScriptRig {
    // Kind 11 is the scripted panel. The rig adds a label widget beside it, because the sequence
    // writes its caption's message id into that other widget.
    PauseMenu menu = pages_menu(11);
    HudData text = pages_text();
    ScriptRig(bool locked = false) {
        WidgetEntry& e = widget();
        e.payload[kScriptSingle] = 1;
        pages_rect(e, 10, 20, 300, 100);
        WidgetEntry label;
        label.kind = 1;
        label.address = kPagesLabel;
        menu.widget_map[kPagesLabel] = label;
        // The menu finds the label by this address; the id then goes to the label's kPanelIdTable
        // word, which label() reads.
        menu.script_label = kPagesLabel;
        // This flag is the lock: when set, Start and Triangle are ignored unless the unlock
        // combination is held, and the sequence closes the menu by itself at its end.
        menu.opened_in_35 = locked ? 1 : 0;
    }
    WidgetEntry& widget() { return menu.widget_map.at(kPagesWidget); }
    int32_t word(size_t n) { return widget_word(widget(), n); }
    uint32_t label() { return menu.widget_map.at(kPagesLabel).payload[kPanelIdTable]; }
    // One frame of the game: update, then draw. Draw sets the end byte that lets a scrolling step
    // finish at the next update, so leaving out the draw would keep a scrolling step from ending.
    bool frame(uint16_t held = 0, uint16_t pressed = 0) {
        MenuPadInput in;
        in.held = held;
        in.pressed = pressed;
        const bool close = scripted_text_update(menu, kPagesWidget, in);
        MenuDrawList list;
        scripted_text_draw(menu, kPagesWidget, text, list);
        return close;
    }
};

TEST(ScriptedText, TheSequenceStepsAndCaptionsWithoutLists) {
    // No list is in the text-list map: each scrolling step ends the frame
    // after it starts. (frame, step, label, single text or list key, timer)
    struct Change {
        int frame;
        int32_t step;
        uint32_t label;
        uint32_t text;
        int32_t timer;
    };
    // A timed step lasts as many frames as its timer, and the frame that starts it does not count
    // down. Step 1 starts at frame 1 with 180, so step 2 starts at 181. Step 2 scrolls, has timer
    // 0 and ends after one frame; step 3 runs from 182 to 362, then step 4's 240 frames lead to
    // 602.
    const Change changes[] = {
        {1, 1, 20649, 0x1B9618, 180}, {181, 2, 20649, 0x1B9618, 0},   {182, 3, 20649, 0x1B9618, 180},
        {362, 4, 20692, 20693, 240},  {602, 5, 20694, 0x1B96C8, 180}, {782, 6, 20694, 0x1B96C8, 0},
        {783, 7, 20694, 0x1B96C8, 180}, {963, 8, 20742, 0x1B9788, 240}, {1203, 9, 20742, 0x1B9788, 0},
        {1204, 10, 20742, 0x1B9788, 180}, {1384, 11, 20790, 20791, 240}, {1624, 12, 20792, 0x1B9818, 180},
        {1804, 13, 20792, 0x1B9818, 0}, {1805, 14, 20792, 0x1B9818, 180}, {1985, 15, 0, 20803, 240},
        {2225, 16, 20804, 0x1B9830, 180}, {2405, 17, 20804, 0x1B9830, 0}, {2406, 18, 20804, 0x1B9830, 180},
        {2586, 19, 0, 20853, 300},
    };
    // The lock changes neither the steps nor their timing, only what happens when the last timer
    // runs out.
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        ScriptRig r(locked);
        size_t next = 0;
        int closed_at = 0;
        for (int f = 1; f <= 3000; ++f) {
            const int32_t before = r.word(kScriptStep);
            // Keeps the first closing frame only, as later frames may ask to close again. Step 19
            // starts at 2586 with 300 frames, which gives 2886.
            if (r.frame() && closed_at == 0) closed_at = f;
            if (r.word(kScriptStep) == before) continue;
            // Stops the test on a change too many, before the table is read past its end.
            ASSERT_LT(next, std::size(changes)) << f;
            const Change& c = changes[next++];
            EXPECT_EQ(f, c.frame) << "step " << c.step;
            EXPECT_EQ(r.word(kScriptStep), c.step);
            EXPECT_EQ(r.label(), c.label) << "step " << c.step;
            EXPECT_EQ(r.widget().payload[kScriptText], c.text) << "step " << c.step;
            // The size of the value tells the two meanings apart in this table: the small ones are
            // message ids shown alone, the large ones are keys of a text list.
            EXPECT_EQ(r.widget().payload[kScriptSingle], c.text < 0x100000 ? 1u : 0u) << "step " << c.step;
            EXPECT_EQ(r.word(kScriptTimer), c.timer) << "step " << c.step;
        }
        EXPECT_EQ(next, std::size(changes));
        EXPECT_EQ(r.word(kScriptStep), 19) << "stays";
        EXPECT_EQ(closed_at, locked ? 2886 : 0) << "a locked sequence closes the menu when step 19's timer runs out";
    }
}

TEST(ScriptedText, TheShouldersDoubleTheSpeed) {
    struct Case {
        uint16_t held;
        int32_t timer, scroll;  // after one frame of step 2 (timer 5) and one of step 1 (timer 5)
    };
    // Normal speed takes 1 from the timer and adds 10 to the scroll; with the shoulders held it is
    // 2 and 20. Holding 0x0007 is not enough, and with 0xFFFF the other buttons do not get in the
    // way.
    const Case cases[] = {{0, 4, 10}, {kPadShoulders, 3, 20}, {0x0007, 4, 10}, {0xFFFF, 3, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        ScriptRig r;
        set_widget_word(r.widget(), kScriptStep, 2);
        set_widget_word(r.widget(), kScriptTimer, 5);
        set_widget_word(r.widget(), kScriptScroll, 100);
        MenuPadInput in;
        in.held = c.held;
        scripted_text_update(r.menu, kPagesWidget, in);
        EXPECT_EQ(r.word(kScriptScroll), 100 + c.scroll);
        EXPECT_EQ(r.word(kScriptTimer), c.timer) << "the timer runs in every step";
        set_widget_word(r.widget(), kScriptStep, 1);
        scripted_text_update(r.menu, kPagesWidget, in);
        EXPECT_EQ(r.word(kScriptScroll), 100 + c.scroll) << "only a scrolling step scrolls";
        // The second update takes off the same amount again: 5, 4, 3 at normal speed (2 * 4 - 5 =
        // 3) and 5, 3, 1 at double speed (2 * 3 - 5 = 1).
        EXPECT_EQ(r.word(kScriptTimer), 2 * c.timer - 5);
    }
    ScriptRig r;
    set_widget_word(r.widget(), kScriptStep, 3);
    // At double speed a timer of 1 would pass to -1. It has to count as run out, or the step would
    // never see its end.
    set_widget_word(r.widget(), kScriptTimer, 1);
    r.widget().payload[kScriptEndReached] = 0x12345601;
    MenuPadInput in;
    in.held = kPadShoulders;
    scripted_text_update(r.menu, kPagesWidget, in);
    EXPECT_EQ(r.word(kScriptStep), 4) << "the timer stops at 0 and the step moves on";
    EXPECT_EQ(r.widget().payload[kScriptEndReached], 0x12345601u) << "the end byte kept, the three above it too";
}

TEST(ScriptedText, TheLockKeepsTheButtonsAway) {
    struct Case {
        const char* name;
        bool locked;
        uint16_t held, pressed;
        bool close;
        uint32_t pending;
    };
    constexpr uint32_t kLinkPage = 0x1B5400;
    // Start asks to close through the return value, while Triangle sets pending_page and returns
    // false. Under the lock the combination is tested on the held buttons and Start on the pressed
    // ones; with kPadUp missing from the combination the press does nothing.
    const Case cases[] = {
        {"Start closes an open sequence", false, kPadStart, kPadStart, true, 0},
        {"Triangle goes to the link", false, kPadTriangle, kPadTriangle, false, kLinkPage},
        {"Start is ignored while locked", true, kPadStart, kPadStart, false, 0},
        {"Triangle is ignored while locked", true, kPadTriangle, kPadTriangle, false, 0},
        {"the combination lets Start through", true, kScriptUnlockCombo | kPadStart, kPadStart, true, 0},
        {"part of the combination does not", true, kScriptUnlockCombo & ~kPadUp, kPadStart, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptRig r(c.locked);
        r.menu.page_map.at(kPagesPage).link = kLinkPage;
        // A timed step with 50 frames left cannot end in this one update, so a close or a page
        // change can only come from the buttons.
        set_widget_word(r.widget(), kScriptStep, 5);
        set_widget_word(r.widget(), kScriptTimer, 50);
        MenuPadInput in;
        in.held = c.held;
        in.pressed = c.pressed;
        EXPECT_EQ(scripted_text_update(r.menu, kPagesWidget, in), c.close);
        EXPECT_EQ(r.menu.pending_page, c.pending);
    }
}

TEST(ScriptedText, TheTextsScrollUpThroughThePanel) {
    ScriptRig r;
    r.menu.panel_texts[0x1B9618] = {41, 42, 31};
    WidgetEntry& e = r.widget();
    e.payload[kScriptSingle] = 0;
    // With the single flag at 0 this word is a key into panel_texts, whose value lists the message
    // ids drawn below one another.
    e.payload[kScriptText] = 0x1B9618;
    e.payload[kScriptEndReached] = 0xABCD00;
    set_widget_word(e, kScriptStep, 2);
    // The scroll counts sixteenths of a pixel: 37 is 2 whole pixels, and the remainder is dropped.
    set_widget_word(e, kScriptScroll, 37);
    MenuDrawList list;
    EXPECT_EQ(scripted_text_draw(r.menu, kPagesWidget, r.text, list), 2);
    ASSERT_EQ(list.size(), 3u);
    // Y = 20 + 4 - 37 / 16 = 22, then each block's height (12 a line) plus 10.
    const int16_t ys[] = {22, 44, 66};
    const char* texts[] = {"A", "BB BB BB", "first"};
    for (size_t k = 0; k < 3; ++k) {
        const auto& c = std::get<hud_item::CaptionText>(std::get<HudItem>(list[k]));
        EXPECT_EQ(pages_string(c.text), texts[k]);
        // The layout follows from the panel 10, 20, 300, 100: rows 24 to 116 (4 inside the top and
        // bottom), columns 10 to 310, centre 160, then the block's Y.
        EXPECT_EQ(c.layout, (std::array<int16_t, 8>{24, 116, 10, 310, 160, ys[k], 0, 0})) << k;
        EXPECT_EQ(c.size, 12);
        EXPECT_EQ(c.style, kTextBoxCentreX);
        EXPECT_EQ(c.zero, 2) << "(37 / 16) mod 16";
        EXPECT_EQ(c.colour, kMenuTextColour);
        EXPECT_EQ(c.font, 0);
    }
    EXPECT_EQ(e.payload[kScriptEndReached], 0xABCD01u) << "Y = 88: 88 + 24 < 120; the other bytes kept";

    // Lower down the last text is not yet in: the end is Y + 66 after the
    // first text's Y.
    e.payload[kScriptEndReached] = 0;
    // A negative scroll puts the texts lower: 24 + 20 = 44 for the first. Three blocks of 22 make
    // the 66 added to find the end.
    set_widget_word(e, kScriptScroll, -16 * 20);
    list.clear();
    scripted_text_draw(r.menu, kPagesWidget, r.text, list);
    EXPECT_EQ(e.payload[kScriptEndReached], 0u) << "Y = 44 + 66 = 110: 134 is not below 120";
    // Exactly at the edge: Y + 24 = 120 is not below y + h.
    set_widget_word(e, kScriptScroll, -16 * 6);
    scripted_text_draw(r.menu, kPagesWidget, r.text, list);
    EXPECT_EQ(e.payload[kScriptEndReached], 0u) << "Y = 30 + 66 = 96";
    set_widget_word(e, kScriptScroll, -16 * 5);
    scripted_text_draw(r.menu, kPagesWidget, r.text, list);
    EXPECT_EQ(e.payload[kScriptEndReached], 1u) << "Y = 95";

    // Scrolled past what a text box holds: the texts far above (or below)
    // the panel are not pushed, and the end is judged all the same.
    struct Far {
        int32_t scroll;
        size_t items;
        uint32_t end;
    };
    // A block's Y has to fit the layout's int16_t. Scroll 16 * 32793 puts the first at 24 - 32793
    // = -32769, one too low, so two remain. Scroll -16 * 32700 starts at 32724, then 32746, and
    // the third at 32768 is one too high. A scroll of 40000 pixels either way leaves none, yet the
    // end is still reached above the panel and not below it.
    const Far fars[] = {{16 * 32793, 2, 1}, {16 * 40000, 0, 1}, {-16 * 40000, 0, 0}, {-16 * 32700, 2, 0}};
    for (const Far& f : fars) {
        SCOPED_TRACE(f.scroll);
        e.payload[kScriptEndReached] = 0;
        set_widget_word(e, kScriptScroll, f.scroll);
        list.clear();
        scripted_text_draw(r.menu, kPagesWidget, r.text, list);
        EXPECT_EQ(list.size(), f.items);
        EXPECT_EQ(e.payload[kScriptEndReached], f.end);
    }
}

TEST(ScriptedText, WhatEachStepShows) {
    // (step, single_text, items, first Y)
    struct Case {
        int32_t step;
        uint32_t single;
        size_t items;
        int16_t y;
        bool end_reached;
    };
    // Two sorts of step show here. Steps 1, 3 and 18 draw from the panel's top (20 + 4 = 24) and
    // set the end byte; steps 4, 11 and 19 are captions, drawn at 52 only when the single word is
    // exactly 1, and leave the byte alone. Steps 0, 20 and -1 draw nothing.
    const Case cases[] = {{0, 1, 0, 0, false},  {1, 1, 1, 24, true},   {3, 0, 1, 24, true},   {4, 1, 1, 52, false},
                          {4, 0, 0, 0, false},  {11, 2, 0, 0, false},  {19, 1, 1, 52, false}, {18, 1, 1, 24, true},
                          {20, 1, 0, 0, false}, {-1, 1, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        ScriptRig r;
        r.menu.panel_texts[0x1B9618] = {41};
        WidgetEntry& e = r.widget();
        e.payload[kScriptSingle] = c.single;
        // The word's meaning follows the flag: a message id when it is set, a list key when it is
        // 0.
        e.payload[kScriptText] = c.single != 0 ? 20693 : 0x1B9618;
        set_widget_word(e, kScriptStep, c.step);
        MenuDrawList list;
        // The result is 2 even for a step that draws nothing; only a widget of another kind
        // returns 1.
        EXPECT_EQ(scripted_text_draw(r.menu, kPagesWidget, r.text, list), 2);
        ASSERT_EQ(list.size(), c.items);
        if (c.items != 0) {
            EXPECT_EQ(std::get<hud_item::CaptionText>(std::get<HudItem>(list[0])).layout[5], c.y);
        }
        EXPECT_EQ(e.payload[kScriptEndReached] & 1u, c.end_reached ? 1u : 0u);
    }
    ScriptRig other;
    other.widget().kind = 1;
    MenuDrawList list;
    EXPECT_EQ(scripted_text_draw(other.menu, kPagesWidget, other.text, list), 1);
    MenuPadInput in;
    EXPECT_FALSE(scripted_text_update(other.menu, kPagesWidget, in));
    EXPECT_EQ(other.word(kScriptStep), 0) << "another kind is left alone";
}

// ---- the picture viewers

TEST(SectionImages, CountsRunOverBackToBackSections) {
    // A count starts at the given section and goes on through the sections that follow directly,
    // until one ends somewhere other than the next one's start. So 3768 counts its own 9 pictures
    // and the 240 of 3840, 249 together. A key that starts no section, such as 713, counts 0.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {712, 631},   // help_moves up to irx, whose end is not the next section's start
        {3840, 240},  // irx alone
        {3768, 249},  // and the section before it
        {8, 719},     // the first section
        {5960, 110},  // the last three
        {6136, 88},   // the last
        {0x1AB8, 900},
        {713, 0},
        {0, 0},
    };
    for (const auto& [key, count] : cases) EXPECT_EQ(section_image_count(key), count) << key;
}

// With 88 pictures the valid numbers are 0 to 87, the edge the switching test uses.
constexpr uint32_t kPicturesSection = 6136;  // 88 pictures

struct PictureRig {
    PauseMenu menu = pages_menu(16);
    MenuGameView game;
    explicit PictureRig(uint32_t source) {
        WidgetEntry& e = widget();
        e.payload[kPicSection] = kPicturesSection;
        e.payload[kPicSource] = source;
        set_widget_word(e, kPicSize, 320);
        set_widget_word(e, kPicSize + 1, 240);
        // Nothing is wanted until a test says so; -1 is the value for no picture.
        set_widget_word(e, kPicFixed, -1);
        pages_rect(e, 3, 4, 200, 150);
        // Enter comes last, once the payload is complete, and leaves the viewer in state 0 with -1
        // in both buffers. A test that needs another state or frame count has to set it after the
        // constructor.
        picture_enter(menu, kPagesWidget);
    }
    WidgetEntry& widget() { return menu.widget_map.at(kPagesWidget); }
    int32_t word(size_t n) { return widget_word(widget(), n); }
    std::array<int32_t, 3> state() { return {word(kPicSwitch), word(kPicA), word(kPicB)}; }
    // The picture drawn, none when nothing is.
    std::optional<int64_t> shown() {
        MenuDrawList list;
        // Returns 1 when nothing is drawn and 16 when a picture is. Both results are checked
        // against the list, so the tests need only compare the picture number.
        const int32_t r = picture_draw(menu, kPagesWidget, game, list);
        if (r == 1) {
            EXPECT_TRUE(list.empty());
            return std::nullopt;
        }
        EXPECT_EQ(r, 16);
        EXPECT_EQ(list.size(), 1u);
        const auto& s = std::get<menu_draw::HudImageRect>(list.at(0));
        // The picture's own number is put into the expected value, so everything else is compared:
        // the section, the target rectangle at 0, 0 (not at the widget's 3, 4), the 320 x 240
        // source and the colour.
        EXPECT_EQ(s, (menu_draw::HudImageRect{
                         {int32_t{kPicturesSection}, s.image.entry}, 0, 0, 200, 150, 0, 0, 320, 240, 0x80808080}));
        return static_cast<int64_t>(s.image.entry);
    }
};

TEST(PictureViewer, TwoBuffersSwitchOnlyToLoadedPictures) {
    struct Step {
        int32_t wanted;
        std::array<int32_t, 3> state;  // switch state, A, B after the update
        std::optional<int64_t> shown;
    };
    // State 0 is empty and 1 loads A with nothing to show. States 2 and 4 show A and B. State 3
    // loads B behind A; 5 and 6 load A behind B, so that way takes one update more. Wanting 5
    // while A holds 3 gives {3, 3, 5} with 3 still shown, then {4, 3, 5} with 5 shown.
    const Step steps[] = {
        {-1, {0, -1, -1}, std::nullopt},  // nothing wanted: empty
        {3, {1, 3, -1}, std::nullopt},    // loading A
        {3, {2, 3, -1}, 3},
        {5, {3, 3, 5}, 3},                // loading B, A still shown
        {5, {4, 3, 5}, 5},
        {3, {2, 3, 5}, 3},                // the picture in the other buffer: at once
        {5, {4, 3, 5}, 5},
        {9, {5, 9, 5}, 5},                // after B: loading A, settling, B still shown
        {9, {6, 9, 5}, 5},
        {9, {2, 9, 5}, 9},
        {88, {2, 9, 5}, 9},               // past the section: kept
        {87, {3, 9, 87}, 9},
        {-1, {3, 9, 87}, 9},              // none wanted: only the frames advance
        {87, {4, 9, 87}, 87},
        {-7, {4, 9, 87}, 87},             // a negative picture is none
        {100, {4, 9, 87}, 87},
    };
    PictureRig r(picture_source::kFixed);
    int32_t frames = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.wanted);
        set_widget_word(r.widget(), kPicFixed, s.wanted);
        picture_update(r.menu, kPagesWidget, r.game);
        // The frame count goes up on every step of the table, also when the wanted picture is
        // refused.
        EXPECT_EQ(r.word(kPicFrames), ++frames);
        EXPECT_EQ(r.state(), s.state);
        EXPECT_EQ(r.shown(), s.shown);
    }
}

TEST(PictureViewer, ASectionOfNoPicturesNeverLoads) {
    PictureRig r(picture_source::kSelection);
    // Changed after enter, so the count is read at the update. Picture 0 is already past a section
    // of 0 pictures, and the viewer stays empty.
    r.widget().payload[kPicSection] = 713;
    r.menu.selection = 0;
    for (int f = 0; f < 3; ++f) picture_update(r.menu, kPagesWidget, r.game);
    EXPECT_EQ(r.state(), (std::array<int32_t, 3>{0, -1, -1}));
}

TEST(PictureViewer, TheTimerShowsNineteenPicturesInTurn) {
    // The picture is frames / 300 % 19, with the frame counted first: 299 becomes 300 and gives 1.
    // 5699 becomes 5700 = 19 * 300 and wraps to 0, while 5698 still gives 18.
    const std::pair<int32_t, int32_t> cases[] = {{0, 0},     {298, 0},     {299, 1},  {599, 2},
                                                 {5698, 18}, {5699, 0},    {5999, 1}, {11399, 0}};
    for (const auto& [frames_before, picture] : cases) {
        SCOPED_TRACE(frames_before);
        PictureRig r(picture_source::kTimer);
        set_widget_word(r.widget(), kPicFrames, frames_before);
        picture_update(r.menu, kPagesWidget, r.game);
        EXPECT_EQ(r.word(kPicA), picture) << "frames " << frames_before + 1;
    }
}

TEST(PictureViewer, TheSourcesInTheirOrder) {
    struct Case {
        const char* name;
        uint32_t source;
        std::function<void(PictureRig&)> setup;
        int32_t picture;  // picture A after one update (-1: nothing loaded)
    };
    // Returns a setup that copies the cursor and kind, as it runs long after this call has ended.
    // The kind is that of the second entry, the one cursor 1 selects.
    const auto list_focus = [](int32_t cursor, int16_t kind) {
        return [=](PictureRig& r) { pages_focus_list(r.menu, {pages_entry(0, 1, 3), pages_entry(0, 2, kind)}, cursor); };
    };
    const auto grid_focus = [](PictureRig& r) {
        WidgetEntry& g = r.menu.widget_map[kPagesFocus];
        g.kind = kWidgetGrid;
        g.cells = {{0, 0, 0, 4, 40}, {0, 0, 0, 5, 50}, {0, 0, 0, 6, 60}};
        // Word 12 is the grid's cursor and word 13 its row count. The rows must not be 0, or the
        // viewer takes the grid as empty.
        set_widget_word(g, 12, 2);
        set_widget_word(g, 13, 1);
    };
    // The source bits are tried in a fixed order, and with no bit set the focused list's cursor is
    // the picture. The base case adds up as 10 + offsets[2] = 10 + 8 = 18; entry value 3 is past
    // the three offsets and leaves 10. With kSkillPoint the chosen picture is shown only if it is
    // at most 31 and its point is earned; otherwise 30 takes its place.
    const Case cases[] = {
        {"the selection", picture_source::kSelection, [](PictureRig& r) { r.menu.selection = 7; }, 7},
        {"the fixed picture before the selection", picture_source::kFixed | picture_source::kSelection,
         [](PictureRig& r) {
             r.menu.selection = 7;
             set_widget_word(r.widget(), kPicFixed, 4);
         },
         4},
        {"the focused grid's cursor", picture_source::kCursor, grid_focus, 2},
        {"the cursor of no grid is 0", picture_source::kCursor, list_focus(1, 3), 0},
        {"the focused cell's fifth word", picture_source::kCellValue, grid_focus, 60},
        {"the list's selection", 0, list_focus(1, 3), 1},
        {"a negative selection reads 0", 0, list_focus(-4, 3), 0},
        {"a kind-2 entry shows 9", picture_source::kKindTwo, list_focus(1, 2), 9},
        {"kind 2 only with the bit", 0, list_focus(1, 2), 1},
        {"no focused list", 0, [](PictureRig&) {}, 0},
        {"the base and the entry's offset", picture_source::kBase,
         [](PictureRig& r) {
             r.widget().payload[kPicBaseKey] = 0x44;
             r.menu.picture_bases[0x44] = {10, {0, 4, 8}};
             r.menu.entry_value = 2;
         },
         18},
        {"an entry past the offsets adds 0", picture_source::kBase,
         [](PictureRig& r) {
             r.widget().payload[kPicBaseKey] = 0x44;
             r.menu.picture_bases[0x44] = {10, {0, 4, 8}};
             r.menu.entry_value = 3;
         },
         10},
        {"an absent base is 0", picture_source::kBase,
         [](PictureRig& r) {
             r.menu.picture_bases[0x45] = {10, {0}};
             r.menu.selection = 5;
         },
         0},
        {"an earned skill point", picture_source::kSkillPoint, [&](PictureRig& r) {
             // The focused list is set up first to make 1 the picture; then point 1 is earned, so
             // it is kept instead of 30.
             list_focus(1, 3)(r);
             r.game.skill_points[1] = 1;
         }, 1},
        {"a skill point not yet earned shows 30", picture_source::kSkillPoint, list_focus(1, 3), 30},
        {"a picture above 31 shows 30", picture_source::kSkillPoint | picture_source::kSelection,
         [](PictureRig& r) {
             r.menu.selection = 32;
             r.game.skill_points.fill(1);
         },
         30},
        {"picture 31 with its point", picture_source::kSkillPoint | picture_source::kSelection,
         [](PictureRig& r) {
             r.menu.selection = 31;
             r.game.skill_points[31] = 1;
         },
         31},
        {"no list: skill point 0 missing", picture_source::kSkillPoint, [](PictureRig&) {}, 30},
        {"no list: skill point 0 earned", picture_source::kSkillPoint,
         [](PictureRig& r) { r.game.skill_points[0] = 1; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureRig r(c.source);
        c.setup(r);
        picture_update(r.menu, kPagesWidget, r.game);
        EXPECT_EQ(r.word(kPicA), c.picture);
        EXPECT_EQ(r.word(kPicSwitch), c.picture >= 0 ? 1 : 0);
    }
}

TEST(PictureViewer, TheCellSourcesNeedAFocusedGridOrColumn) {
    PictureRig r(picture_source::kCellValue);
    set_widget_word(r.widget(), kPicFrames, 41);
    picture_update(r.menu, kPagesWidget, r.game);
    // Without a focused grid or column the update returns before it counts the frame.
    EXPECT_EQ(r.word(kPicFrames), 41) << "no grid: nothing changes, the frames neither";
    EXPECT_EQ(r.word(kPicSwitch), 0);

    WidgetEntry& g = r.menu.widget_map[kPagesFocus];
    g.kind = kWidgetGrid;
    g.cells = {{0, 0, 0, 4, 40}};
    set_widget_word(g, 13, 0);
    picture_update(r.menu, kPagesWidget, r.game);
    // An empty grid is a different case from no grid: the switch state becomes -1 and the frame is
    // counted, 41 to 42.
    EXPECT_EQ(r.word(kPicSwitch), -1) << "a grid of no rows";
    EXPECT_EQ(r.word(kPicFrames), 42);

    PictureRig c(picture_source::kCellValue);
    WidgetEntry& column = c.menu.widget_map[kPagesFocus];
    column.kind = kWidgetIconColumn;
    picture_update(c.menu, kPagesWidget, c.game);
    EXPECT_EQ(c.word(kPicSwitch), -1) << "an empty column";
    column.cells = {{0, 0, 0, 4, 40}, {0, 0, 0, 4, 41}};
    // A column keeps its cursor in word 7, not in word 12 as a grid does. Cursor 1 takes the fifth
    // word of the second cell, 41.
    set_widget_word(column, 7, 1);
    // Puts the viewer back to empty by hand, so the update starts from state 0 and not from the -1
    // just set.
    set_widget_word(c.widget(), kPicSwitch, 0);
    picture_update(c.menu, kPagesWidget, c.game);
    EXPECT_EQ(c.state(), (std::array<int32_t, 3>{1, 41, -1}));
}

TEST(PictureViewer, TheCursorPictureIsDrawnOnlyForAnOwnedCell) {
    struct Case {
        const char* name;
        formats::OverlayRow10 cell;
        bool owned, level_flag;
        bool drawn;
    };
    // The cell's third word says what the fourth means: 0 makes it an index into owned, at most
    // 36, and 1 an index into level_flags, at most 127. An index past its limit is not drawn even
    // with both arrays full of ones.
    const Case cases[] = {
        {"an owned item", {0, 0, 0, 5, 0}, true, false, true},
        {"an item not owned", {0, 0, 0, 5, 0}, false, true, false},
        {"a flag cell with its level flag", {0, 0, 1, 5, 0}, false, true, true},
        {"a flag cell without", {0, 0, 1, 5, 0}, true, false, false},
        {"an item past 36", {0, 0, 0, 37, 0}, true, true, false},
        {"a flag past 127", {0, 0, 1, 128, 0}, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureRig r(picture_source::kCursor);
        WidgetEntry& g = r.menu.widget_map[kPagesFocus];
        g.kind = kWidgetGrid;
        g.cells = {{0, 0, 0, 1, 0}, c.cell};
        set_widget_word(g, 12, 1);
        set_widget_word(g, 13, 1);
        if (c.owned) r.game.owned.fill(1);
        if (c.level_flag) r.game.level_flags.fill(1);
        picture_update(r.menu, kPagesWidget, r.game);
        // Two updates are needed, as the first only starts loading the picture and the second
        // makes it the one shown. Nothing would be drawn after one, whatever the cell.
        picture_update(r.menu, kPagesWidget, r.game);
        EXPECT_EQ(r.shown(), c.drawn ? std::optional<int64_t>(1) : std::nullopt);
    }
    {
        // Picture 0 is cell 0.
        PictureRig z(picture_source::kCursor);
        WidgetEntry& g = z.menu.widget_map[kPagesFocus];
        g.kind = kWidgetGrid;
        g.cells = {{0, 0, 0, 1, 0}};
        set_widget_word(g, 13, 1);
        // Word 12 is left alone, so the cursor is 0. The item is the cell's fourth word, 1, not
        // the cell's number; picture 0 must count as a real picture.
        z.game.owned[1] = 1;
        picture_update(z.menu, kPagesWidget, z.game);
        picture_update(z.menu, kPagesWidget, z.game);
        EXPECT_EQ(z.shown(), std::optional<int64_t>(0));
    }
    PictureRig r(picture_source::kCursor);
    WidgetEntry& g = r.menu.widget_map[kPagesFocus];
    g.kind = kWidgetGrid;
    g.cells = {{0, 0, 0, 1, 0}};
    set_widget_word(g, 12, 3);
    // The state is written by hand to show picture 3 while the grid has one cell. Everything is
    // owned, so only the missing cell can stop the drawing.
    set_widget_word(r.widget(), kPicSwitch, 2);
    set_widget_word(r.widget(), kPicA, 3);
    r.game.owned.fill(1);
    EXPECT_EQ(r.shown(), std::nullopt) << "a picture past the cells";
}

TEST(PictureViewer, TheSaveSlotsLevelOnceTheCardsListIsReady) {
    struct Case {
        const char* name;
        int32_t status, step, request;
        int32_t slot_word;
        int32_t state_before;
        std::array<int32_t, 3> after;
    };
    // The level is used only with status 2, a card step of at most 2 and a request of -1;
    // otherwise the state becomes -1 and nothing loads. The slot is clamped to 0 to 4, so -3 reads
    // level 10 and 9 reads 14. Slot 2 has level -1 and counts as empty.
    const Case cases[] = {
        {"ready", 2, 2, -1, 1, 0, {1, 11, -1}},
        {"the slot clamped below", 2, 0, -1, -3, 0, {1, 10, -1}},
        {"the slot clamped above", 2, 1, -1, 9, 0, {1, 14, -1}},
        {"an empty slot", 2, 2, -1, 2, 0, {-1, -1, -1}},
        {"from none again", 2, 2, -1, 1, -1, {1, 11, -1}},
        {"the status not settled", 1, 2, -1, 1, 0, {-1, -1, -1}},
        {"the card step past 2", 2, 3, -1, 1, 0, {-1, -1, -1}},
        {"a request waiting", 2, 2, 0, 1, 0, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cell bit is set as well although no grid is focused. Alone it would stop the update
        // before the frame count, so the save slot has to be looked at first.
        PictureRig r(picture_source::kSaveSlot | picture_source::kCellValue);
        memcard::MemcardState& card = r.menu.saves_page.card;
        card.status_code = c.status;
        card.card_step = c.step;
        card.task_request = c.request;
        for (int32_t k = 0; k < 5; ++k) card.summaries[size_t(k)].level = k == 2 ? -1 : 10 + k;
        WidgetEntry& f = r.menu.widget_map[kPagesFocus];
        f.kind = 10;
        set_widget_word(f, kPicSlotWord, c.slot_word);
        set_widget_word(r.widget(), kPicSwitch, c.state_before);
        picture_update(r.menu, kPagesWidget, r.game);
        EXPECT_EQ(r.state(), c.after);
        EXPECT_EQ(r.word(kPicFrames), 1);
    }
}

TEST(PictureViewer, TheHubsRouteTheViewer) {
    PictureRig r(picture_source::kSelection);
    WidgetEntry& e = r.widget();
    e.on_update = kPictureUpdate;
    e.on_draw = kPictureDraw;
    r.menu.selection = 6;
    SavesPageWithoutGame saves;
    MenuFrameContext context{r.game, saves};
    PauseMenuOutput out;
    // The first update starts the loading and the second shows the picture; neither asks to close
    // the menu.
    EXPECT_FALSE(widget_update(r.menu, kPagesWidget, out, context));
    EXPECT_FALSE(widget_update(r.menu, kPagesWidget, out, context));
    MenuDrawList list;
    EXPECT_EQ(widget_draw(r.menu, kPagesWidget, context, list), 16);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::get<menu_draw::HudImageRect>(list[0]).image.entry, 6u);
    EXPECT_TRUE(r.menu.unhandled_events.empty());
}

TEST(MovesPicture, TwoHalvesSideBySideInAPowerOfTwoBox) {
    struct Case {
        int32_t w, h;
        uint32_t state;
        int32_t result;
        int32_t x, y;
    };
    // Width and height go up to a power of two of at least 128, and the halves are centred in that
    // box: (300 - 512) / 2 = -106 and (200 - 256) / 2 = -28. If the box is too big only the height
    // is halved, never below 128: 600 x 300 gives 1024 x 128, so y = (300 - 128) / 2 = 86. Halves
    // round toward zero, as (129 - 256) / 2 = -63 shows. Only state 4 draws.
    const Case cases[] = {
        {300, 200, 4, 8, -106, -28},  // 512 x 256 fits
        {600, 300, 4, 8, -212, 86},   // 1024 x 512 halved twice to 128
        {2000, 100, 4, 8, -24, -14},  // 2048 x 128: no lower than 128
        {256, 129, 4, 8, 0, -63},     // 256 and 129 -> 256
        {128, 128, 4, 8, 0, 0},
        {0, -5, 4, 8, -64, -66},      // at least 128
        {300, 200, 3, 0, 0, 0},
        {300, 200, 0xFFFFFFFF, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " state " << c.state);
        PauseMenu m = pages_menu(17);
        m.entry_value = 3;
        WidgetEntry& e = m.widget_map.at(kPagesWidget);
        e.payload[0] = c.state;
        pages_rect(e, 1, 2, c.w, c.h);
        MenuDrawList list;
        EXPECT_EQ(moves_picture_draw(m, kPagesWidget, list), c.result);
        if (c.result == 0) {
            EXPECT_TRUE(list.empty());
            continue;
        }
        ASSERT_EQ(list.size(), 2u);
        // Both halves keep their 256 x 256 size whatever the box; the box only sets the corner.
        // Entry value 3 gives pictures 3 and 9 of section 712.
        EXPECT_EQ(std::get<menu_draw::HudImageRect>(list[0]),
                  (menu_draw::HudImageRect{{712, 3}, c.x, c.y, 256, 256, 0, 0, 256, 256, 0x80808080}));
        EXPECT_EQ(std::get<menu_draw::HudImageRect>(list[1]),
                  (menu_draw::HudImageRect{{712, 9}, c.x + 256, c.y, 256, 256, 0, 0, 256, 256, 0x80808080}));
    }
    // State 4 is right here, so the 0 comes from the kind: only 17 draws, not the viewer's 16.
    PauseMenu m = pages_menu(16);
    m.widget_map.at(kPagesWidget).payload[0] = 4;
    MenuDrawList list;
    EXPECT_EQ(moves_picture_draw(m, kPagesWidget, list), 0) << "not a two-half picture";
}

// A section's picture is the HUD image (section, picture) over its
// rectangle from the texel rectangle of its size; a negative picture is
// none.
TEST(SectionPicture, TheImageKeyAndANegativePictureDrawsNothing) {
    // The three pushes share one list, so the negative picture in the middle must leave no gap
    // between its neighbours. The x of -20 and the third colour show that both are passed on
    // unchanged.
    MenuDrawList list;
    push_section_picture(list, 2616, 7, {3, 4, 200, 100}, {512, 256}, 0x80808080);
    push_section_picture(list, 712, -1, {0, 0, 256, 256}, {256, 256}, 0x80808080);
    push_section_picture(list, 712, 9, {-20, 0, 256, 256}, {256, 256}, 0x80707070);
    const MenuDrawList want = {
        menu_draw::HudImageRect{{2616, 7}, 3, 4, 200, 100, 0, 0, 512, 256, 0x80808080},
        menu_draw::HudImageRect{{712, 9}, -20, 0, 256, 256, 0, 0, 256, 256, 0x80707070},
    };
    EXPECT_EQ(list, want);
}

}  // namespace
}  // namespace qz::game
