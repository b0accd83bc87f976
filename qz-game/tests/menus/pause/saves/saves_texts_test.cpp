/*
 * Checks what the saves page draws: a slot's level texts or the empty message, and the boxed
 * result text of a card operation. save_texts_menu and save_texts_data build a small menu and its
 * strings, each case changes a few fields, and the drawing appends to a list that save_texts_lines
 * turns into text and position pairs. The result box is compared with a direct call of the shared
 * box drawing instead. The last test sends both drawings through widget_draw, first without texts
 * and then with them, and expects the same items as the direct calls.
 */
#include "qz-game/src/menus/pause/saves/saves_texts.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/menus/pause/dispatch.hpp"
#include "qz-game/src/menus/pause/rules.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game {
namespace {

// Keys of the page and widget maps. The tests below also use 0x1B7E00 and 0x1B7F00, which must
// stay out of the maps because they stand for a missing widget and a missing focus.
constexpr uint32_t kSaveTextsPage = 0x1B7000, kSaveTextsWidget = 0x1B7100, kSaveTextsFocus = 0x1B7200;

// One page of the saves page whose focus is the slot list kSaveTextsFocus;
// the widget under test is 200 x 90. The card is ready and every slot empty.
PauseMenu save_texts_menu() {
    PauseMenu m;
    WidgetEntry e;
    e.kind = 23;
    e.address = kSaveTextsWidget;
    // Words 2 and 3 of the rectangle are width and height. The expected positions further down are
    // worked out from 200 and 90, so changing either moves them all.
    set_widget_word(e, kPayloadRect + 2, 200);
    set_widget_word(e, kPayloadRect + 3, 90);
    m.widget_map[kSaveTextsWidget] = e;
    WidgetEntry f;
    f.kind = 10;
    f.address = kSaveTextsFocus;
    m.widget_map[kSaveTextsFocus] = f;
    PageEntry p;
    p.address = kSaveTextsPage;
    p.focus = kSaveTextsFocus;
    p.slots[0] = kSaveTextsWidget;
    m.page_map[kSaveTextsPage] = p;
    m.current_page = kSaveTextsPage;
    // Only the first and last of the 20 pairs get message ids. Level 19 thus proves the upper end
    // is still read, while level 20 has no pair.
    m.level_texts.assign(20, {0, 0});
    m.level_texts[0] = {31, 32};
    m.level_texts[19] = {41, 42};
    memcard::MemcardState& card = m.saves_page.card;
    card.card_type = 2;
    card.task_state = 2;
    // A negative request means none is waiting; 0 and up hold the slot text back.
    card.task_request = -1;
    // Level -1 marks an empty slot. Since all slots start empty, a case that reads the wrong slot
    // gets the empty message rather than its level texts.
    for (memcard::SlotSummary& s : card.summaries) s.level = -1;
    return m;
}

// Font 0 six pixels a glyph; the caption font eight (the fixture's).
HudData save_texts_data() {
    HudData d = test::menu_fixture_data({test::menu_message(21015, "empty"), test::menu_message(31, "first"),
                                         test::menu_message(32, "second line"), test::menu_message(41, "A"),
                                         test::menu_message(42, "BB BB BB"), test::menu_message(20403, "done"),
                                         test::menu_message(20405, "saving")});
    // Each glyph has four bytes in the font table, and the last is its width. One width for all
    // glyphs makes a text's width its length times six.
    for (size_t c = 0; c < formats::kGlyphCount; ++c) d.fonts[0][4 * c + 3] = 6;
    return d;
}

std::string save_texts_string(const std::vector<uint8_t>& t) { return std::string(t.begin(), t.end()); }

using SaveTextsLine = std::pair<std::string, std::array<int32_t, 2>>;

// Strips a draw list to what the cases compare, checking colour and font on the way. An item that
// is not a HUD text makes std::get throw, which fails the test.
std::vector<SaveTextsLine> save_texts_lines(const MenuDrawList& list) {
    std::vector<SaveTextsLine> lines;
    for (const MenuDrawItem& item : list) {
        const auto& t = std::get<hud_item::Text>(std::get<HudItem>(item));
        EXPECT_EQ(t.colour, kMenuTextColour);
        EXPECT_EQ(t.font, 0);
        lines.push_back({save_texts_string(t.text), {t.x, t.y}});
    }
    return lines;
}

struct SlotTextCase {
    const char* name;
    std::optional<int32_t> slot_word;  // none: the focus has no word 29 set (0)
    size_t slot;                       // where the level is put
    int32_t level;
    int32_t card_type, task_state, task_request;
    std::vector<SaveTextsLine> lines;
};

TEST(SaveSlotText, TheFocusedSlotsLevelTextsOrTheEmptyMessage) {
    // x = 100 - width / 2 with six pixels a glyph.
    const std::vector<SaveTextsLine> level0 = {{"first", {85, 4}}, {"second line", {67, 20}}};
    // The empty message is centred both ways: "empty" is 5 x 6 = 30 wide, so x = 100 - 15 = 85,
    // and y = 90 / 2 - 8 = 37. Level texts are centred only across, at fixed heights 4 and 20.
    const std::vector<SaveTextsLine> empty = {{"empty", {85, 37}}};
    // A case draws only with card type 2, no request waiting and the task not in state 3. The slot
    // word is then clamped to 0..4, and the level picks a pair, the empty message for -1, or
    // nothing when out of range.
    const SlotTextCase cases[] = {
        {"level 0 in slot 0", std::nullopt, 0, 0, 2, 2, -1, level0},
        {"level 19, the last pair", 3, 3, 19, 2, 2, -1, {{"A", {97, 4}}, {"BB BB BB", {76, 20}}}},
        {"an empty slot", 2, 2, -1, 2, 2, -1, empty},
        {"a level past the 20 pairs draws nothing", 1, 1, 20, 2, 2, -1, {}},
        {"level 25 draws nothing", 1, 1, 25, 2, 2, -1, {}},
        {"a negative level other than -1 draws nothing", 1, 1, -2, 2, 2, -1, {}},
        {"a slot word past 4 reads slot 4", 9, 4, 0, 2, 2, -1, level0},
        {"a negative slot word reads slot 0", -5, 0, 0, 2, 2, -1, level0},
        {"the card not checked", 0, 0, 0, 0, 2, -1, {}},
        {"card type 1 is not checked either", 0, 0, 0, 1, 2, -1, {}},
        {"the task running a sequence", 0, 0, 0, 2, 3, -1, {}},
        {"the task settled below state 2", 0, 0, 0, 2, 0, -1, level0},
        {"a request waiting", 0, 0, 0, 2, 2, 0, {}},
        {"any negative request word is none", 0, 0, 0, 2, 2, -7, level0},
        {"an empty slot waits for the card too", 0, 0, -1, 2, 2, 13, {}},
    };
    const HudData data = save_texts_data();
    for (const SlotTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        PauseMenu m = save_texts_menu();
        if (c.slot_word) set_widget_word(m.widget_map.at(kSaveTextsFocus), kSaveSlotWord, *c.slot_word);
        memcard::MemcardState& card = m.saves_page.card;
        // The level goes into the slot that should be read, which is not always the slot word:
        // word 9 must find it in slot 4 and word -5 in slot 0.
        card.summaries.at(c.slot).level = c.level;
        card.card_type = c.card_type;
        card.task_state = c.task_state;
        card.task_request = c.task_request;
        MenuDrawList list;
        // The result is 2 even for the cases that draw nothing; it says the widget was handled,
        // not that text appeared.
        EXPECT_EQ(save_slot_text_draw(m, kSaveTextsWidget, data, list), 2);
        EXPECT_EQ(save_texts_lines(list), c.lines);
    }
}

TEST(SaveSlotText, WithoutAFocusSlotZeroAndAnOddBoxDividesDown) {
    PauseMenu m = save_texts_menu();
    m.page_map.at(kSaveTextsPage).focus = 0x1B7F00;  // not in the map
    m.saves_page.card.summaries[0].level = -1;
    // Slot 1 holds a level, so reading it in place of slot 0 would give "first" and "second line"
    // instead of the empty message.
    m.saves_page.card.summaries[1].level = 0;
    set_widget_word(m.widget_map.at(kSaveTextsWidget), kPayloadRect + 2, 31);
    set_widget_word(m.widget_map.at(kSaveTextsWidget), kPayloadRect + 3, 17);
    MenuDrawList list;
    EXPECT_EQ(save_slot_text_draw(m, kSaveTextsWidget, save_texts_data(), list), 2);
    // 31 / 2 - 30 / 2 = 0, 17 / 2 - 8 = 0.
    EXPECT_EQ(save_texts_lines(list), (std::vector<SaveTextsLine>{{"empty", {0, 0}}}));
    // The list still holds the message from the first draw, which would spoil the check that an
    // unknown widget adds nothing.
    list.clear();
    EXPECT_EQ(save_slot_text_draw(m, 0x1B7E00, save_texts_data(), list), 1);
    EXPECT_TRUE(list.empty());
}

TEST(SaveResult, TheTextOfEachStateInAShadowedBox) {
    // States 0 to 2 share one text and 3 has its own. The values on both sides of that range, 4, 7
    // and -1, give "(error)", which is not among the messages passed to the fixture.
    const std::pair<int32_t, const char*> cases[] = {{0, "done"},   {1, "done"},    {2, "done"},
                                                     {3, "saving"}, {4, "(error)"}, {7, "(error)"},
                                                     {-1, "(error)"}};
    const HudData data = save_texts_data();
    for (const auto& [state, text] : cases) {
        SCOPED_TRACE(state);
        const PauseMenu m = save_texts_menu();
        MenuDrawList list, box;
        EXPECT_EQ(save_result_draw(m, kSaveTextsWidget, state, data, list), 2);
        const std::string s = text;
        // The expected items come from the shared box drawing with the widget's 200 x 90, so this
        // test covers the choice of text and the size passed on, not the layout of the box.
        draw_shadowed_text_box(box, data, 200, 90, std::vector<uint8_t>(s.begin(), s.end()));
        EXPECT_EQ(list, box);
        // This has to be an ASSERT: with fewer items, list[1] below would read past the end.
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(save_texts_string(std::get<hud_item::CaptionText>(std::get<HudItem>(list[1])).text), s);
    }
    MenuDrawList list;
    EXPECT_EQ(save_result_draw(save_texts_menu(), 0x1B7E00, 0, data, list), 1);
    EXPECT_TRUE(list.empty());
}

TEST(SaveResult, TheStateIsThreeWhileTheSavesPagesRunACardOperation) {
    PauseMenu m = save_texts_menu();
    // An idle saves page gives 0, shown as "done" in the test above; a busy one gives 3, shown as
    // "saving".
    EXPECT_EQ(saves_result_state(m), 0);
    m.saves_page.pages.saves_busy = 1;
    EXPECT_EQ(saves_result_state(m), 3);
}

TEST(SaveTextsDispatch, BothDrawingsByAddressOnceTheTextsAreThere) {
    const HudData data = save_texts_data();
    for (const uint32_t handler : {kSaveSlotTextDraw, kSaveResultDraw}) {
        SCOPED_TRACE(handler);
        PauseMenu m = save_texts_menu();
        m.widget_map.at(kSaveTextsWidget).on_draw = handler;
        // Both handlers get the same menu. The level gives the slot drawing something to show, and
        // the busy flag gives the result drawing its state 3.
        m.saves_page.card.summaries[0].level = 0;
        m.saves_page.pages.saves_busy = 1;
        MenuGameView game;
        SavesPageWithoutGame saves;
        MenuFrameContext context{game, saves};
        MenuDrawList list;
        // Without texts the hub returns 1 and counts the draw event as unhandled. The list is not
        // cleared afterwards, so the comparison below also shows that this first draw added
        // nothing.
        EXPECT_EQ(widget_draw(m, kSaveTextsWidget, context, list), 1);
        EXPECT_EQ(m.unhandled_events.at(kEventDraw), 1u) << "no texts";
        context.pages.text = &data;
        EXPECT_EQ(widget_draw(m, kSaveTextsWidget, context, list), 2);
        MenuDrawList direct;
        if (handler == kSaveSlotTextDraw) {
            save_slot_text_draw(m, kSaveTextsWidget, data, direct);
        } else {
            // State 3 is passed by hand here, while the hub has to derive it from saves_busy.
            save_result_draw(m, kSaveTextsWidget, 3, data, direct);
        }
        EXPECT_EQ(list, direct);
        EXPECT_TRUE(saves.calls.empty());
    }
}

}  // namespace
}  // namespace qz::game
