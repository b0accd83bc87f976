// The level map widget's step on a menu built in code: the buttons' order
// (the payload byte, close, back, exit, view another map) and the walk
// along the game's map ids.
#include <gtest/gtest.h>

#include "qz-game/src/menus/pause/list.hpp"
#include "qz-game/src/menus/pause/map_page/map_widget.hpp"
#include "qz-game/tests/support/widget_overlay.hpp"

namespace qz::game {
namespace {

// Stand for overlay addresses, but serve only as map keys and link values: nothing is read from an
// overlay at these places.
constexpr uint32_t kMapWidgetKey = 0x1B2000, kMapWidgetPage = 0x1B0000, kMapWidgetLink = 0x1B0100;

// The smallest menu the step can work on: one current page whose slot 0 holds the map widget, with
// a link for Triangle to follow. Tests break single parts of it to reach the other outcomes.
PauseMenu map_widget_menu(uint32_t selection) {
    PauseMenu m;
    m.widget_map[kMapWidgetKey] = test::widget_from_overlay({.update = 0x28F868});
    PageEntry page;
    page.address = kMapWidgetPage;
    page.slots[0] = kMapWidgetKey;
    page.link = kMapWidgetLink;
    m.page_map[kMapWidgetPage] = page;
    m.current_page = kMapWidgetPage;
    // The tests depend on two of these by value: entry 1, 0x1B3998, is the return page after
    // Circle, and entry 2, 0x1B3BF8, is the page Cross goes to.
    m.start_pages = {0x1B2A08, 0x1B3998, 0x1B3BF8, 0x1B6508, 0x1B6878, 0x1B7670, 0x1B6FB8, 0x1B8B48};
    m.selection = selection;
    return m;
}

MenuGameView map_widget_game() {
    MenuGameView g;
    g.map_ids = {3, 5, 8, 0, 9};  // the list ends at the 0
    return g;
}

// Most cases press two buttons to show which one ends the step. Circle with R1 gives only sound 0,
// so the walk is not reached, while Cross with R1 sets the pending page and still gives the walk's
// sound 1.
TEST(MapWidgetStep, ButtonsInTheirOrder) {
    // The defaults describe a press that does nothing on an ordinary page, so each case below
    // names only what it changes and what it expects.
    struct Case {
        const char* name;
        uint16_t pressed;
        uint32_t selection = 5;
        bool quick = false;
        int linked = 1;  // 0 no link, -1 the page is not in the page map
        uint32_t flag = 0;
        int32_t result = 0;
        uint32_t pending = 0;
        bool viewed = false;  // Circle's close command
        std::vector<uint8_t> sounds{};
    };
    // The results tell three ends apart: 1 for closing, -1 when Triangle finds no link or no page,
    // and 0 otherwise. Triangle from the quick menu has no link either but gives 0, so the quick
    // menu is looked at before the link.
    const Case cases[] = {
        {.name = "Start closes", .pressed = kPadStart, .result = 1},
        {.name = "the payload byte stops everything", .pressed = kPadStart | kPadCircle, .flag = 1},
        {.name = "Select from the quick menu goes on to Circle", .pressed = kPadSelect | kPadCircle, .quick = true,
         .viewed = true, .sounds = {0}},
        {.name = "Triangle follows the link", .pressed = kPadTriangle, .pending = kMapWidgetLink},
        {.name = "Triangle without a link", .pressed = kPadTriangle, .linked = 0, .result = -1},
        {.name = "Triangle off the page map", .pressed = kPadTriangle, .linked = -1, .result = -1},
        {.name = "Triangle from the quick menu", .pressed = kPadTriangle, .quick = true, .linked = 0},
        {.name = "Cross goes to the exit page", .pressed = kPadCross, .pending = 0x1B3BF8},
        {.name = "Circle views the chosen map", .pressed = kPadCircle, .viewed = true, .sounds = {0}},
        {.name = "Circle with selection 0 stays", .pressed = kPadCircle, .selection = 0},
        {.name = "Circle before R1", .pressed = kPadCircle | kPadR1, .viewed = true, .sounds = {0}},
        {.name = "Cross then R1", .pressed = kPadCross | kPadR1, .pending = 0x1B3BF8, .sounds = {1}},
    };
    for (const Case& c : cases) {
        PauseMenu m = map_widget_menu(c.selection);
        m.open_from_quick_menu = c.quick ? 1 : 0;
        // Word 0 of the payload is the byte that stops the step; even Start, which otherwise gives
        // 1, gives 0 when it is set.
        m.widget_map.at(kMapWidgetKey).payload[0] = c.flag;
        if (c.linked == 0) m.page_map.at(kMapWidgetPage).link = 0;
        // An address that is not a key of page_map, so the current page can't be looked up.
        if (c.linked < 0) m.current_page = 0x1BFFF0;
        PauseMenuOutput out;
        EXPECT_EQ(map_widget_step(m, kMapWidgetKey, {.pressed = c.pressed}, map_widget_game(), nullptr, out),
                  c.result)
            << c.name;
        // Expected in every case, also when the payload byte stops the buttons or Start closes:
        // the event is counted whatever the buttons do.
        EXPECT_EQ(m.unhandled_events.at(kMapStreamEvent), 1u) << c.name;
        EXPECT_EQ(m.pending_page, c.pending) << c.name;
        EXPECT_EQ(out.sound_events, c.sounds) << c.name;
        if (c.viewed) {
            EXPECT_EQ(m.command_value, c.selection) << c.name;
            EXPECT_EQ(m.return_page, 0x1B3998) << c.name << ": the map's own start page";
            EXPECT_EQ(m.return_state, 11) << c.name;
            EXPECT_EQ(m.close_command, 3u) << c.name;
        } else {
            // Also holds for Start: its closing shows in the result alone and leaves no close
            // command behind.
            EXPECT_EQ(m.close_command, 0u) << c.name;
            EXPECT_EQ(m.return_page, 0) << c.name;
        }
    }
}

// The walk looks the selection up in the map ids and moves to a neighbour. With 3, 5, 8, 0, 9 the
// list is three long, so 8 is the last id, and 9 counts as unknown and stays selected.
TEST(MapWidgetStep, R1AndL1WalkTheMapIdsUpToTheFirstZero) {
    struct Case {
        const char* name;
        uint32_t selection;
        uint16_t pressed;
        uint32_t want;
    };
    // In the last case R1 goes from 5 to 8 and L1 back to 5. The selection ends where it began,
    // and then neither a sound nor goals are expected.
    const Case cases[] = {
        {"R1 to the next id", 5, kPadR1, 8},
        {"R1 on the last id keeps it", 8, kPadR1, 8},
        {"L1 to the id before", 8, kPadL1, 5},
        {"L1 from the second id to the first", 5, kPadL1, 3},
        {"L1 on the first id keeps it", 3, kPadL1, 3},
        {"an id past the 0 is not found", 9, kPadL1, 9},
        {"an id not in the list", 4, kPadR1, 4},
        {"R1 then L1", 5, kPadR1 | kPadL1, 5},
    };
    GoalProgress progress;
    for (const Case& c : cases) {
        PauseMenu m = map_widget_menu(c.selection);
        // Maps 5 and 8 get lists of different lengths, so the size of current_goals tells which
        // map's goals were loaded. Map 3 has none and gives 0.
        m.page_data.tables.goals[5].resize(1);
        m.page_data.tables.goals[8].resize(2);
        PauseMenuOutput out;
        EXPECT_EQ(map_widget_step(m, kMapWidgetKey, {.pressed = c.pressed}, map_widget_game(), &progress, out), 0)
            << c.name;
        EXPECT_EQ(m.selection, c.want) << c.name;
        const bool moved = c.want != c.selection;
        EXPECT_EQ(out.sound_events, moved ? std::vector<uint8_t>{1} : std::vector<uint8_t>{}) << c.name;
        EXPECT_EQ(m.page_data.current_goals.size(), moved ? m.page_data.tables.goals[c.want].size() : 0u)
            << c.name << ": the new map's goals";
    }
    // Without the progress the selection still moves; no goals are loaded.
    PauseMenu m = map_widget_menu(3);
    m.page_data.tables.goals[5].resize(1);
    PauseMenuOutput out;
    map_widget_step(m, kMapWidgetKey, {.pressed = kPadR1}, map_widget_game(), nullptr, out);
    // A second step with nothing pressed: the selection must stay on 5 and not walk on.
    map_widget_step(m, kMapWidgetKey, {}, map_widget_game(), nullptr, out);
    EXPECT_EQ(m.selection, 5u);
    EXPECT_TRUE(m.page_data.current_goals.empty());
    EXPECT_EQ(m.unhandled_events.at(kMapStreamEvent), 2u) << "each call is counted";
    // A full list of 20 ids: R1 on the twentieth keeps it.
    MenuGameView full;
    // No 0 ends this list, so the walk has to stop at the array's own end; a step that looked only
    // for the 0 would read past it.
    for (size_t i = 0; i < 20; ++i) full.map_ids[i] = int32_t(i + 1);
    PauseMenu last = map_widget_menu(20);
    PauseMenuOutput none;
    map_widget_step(last, kMapWidgetKey, {.pressed = kPadR1}, full, nullptr, none);
    EXPECT_EQ(last.selection, 20u);
    EXPECT_TRUE(none.sound_events.empty());
}

// The map list's entry on a list holding stale rows, its flags and a stale
// cursor; six level text pairs, planet 3's texts wider than 16 bits.
TEST(MapListEnter, OneRowPerMapIdWithItsLevelTexts) {
    // Each stale value differs from what entering should leave: one row of sevens, cursor 7, and
    // flags without the bit 0x80.
    const auto list_menu = [](uint32_t selection) {
        PauseMenu m = map_widget_menu(selection);
        WidgetEntry& list = m.widget_map.at(kMapWidgetKey);
        list.table = {{7, 7, 7, 7, 7}};
        list.payload[kListFlagsWord] = 0x1001;
        list.payload[kListCursorWord] = 7;
        for (uint32_t n = 0; n < 6; ++n) m.level_texts.push_back({500 + 2 * n, 501 + 2 * n});
        // Cut to 16 bits, 0x00012345 becomes 0x2345, and 0xFFFF8001 becomes 0x8001, which is
        // -32767 as a signed number.
        m.level_texts[3] = {0x00012345, 0xFFFF8001};
        return m;
    };
    MenuGameView game;
    // With six text pairs, 0 to 5, the id 6 is the first one past them. The -2 must not index the
    // pairs, yet it still gets a row; only the 0 ends the list.
    game.map_ids = {3, 5, 6, -2, 0, 9};
    const std::vector<formats::MenuTableEntry> rows = {
        {0, 0x2345, 1, -32767, 0},  // truncated to 16 bits
        {0, 510, 1, 511, 0},
        {0, 0, 1, 0, 0},  // past the pairs
        {0, 0, 1, 0, 0},  // negative
    };
    // The selection is unsigned and the ids are signed, so 0xFFFFFFFE has to match -2 in row 3. A
    // selection that is not found puts the cursor on 0 and does not keep the stale 7.
    const struct {
        uint32_t selection;
        uint32_t cursor;
    } cases[] = {{3, 0}, {5, 1}, {6, 2}, {0xFFFFFFFE, 3}, {9, 0} /* after the 0 */, {4, 0}, {0, 0}};
    for (const auto& c : cases) {
        PauseMenu m = list_menu(c.selection);
        map_list_enter(m, kMapWidgetKey, game);
        const WidgetEntry& list = m.widget_map.at(kMapWidgetKey);
        EXPECT_EQ(list.table, rows) << c.selection;
        // 0x1001 with 0x80 added: the flags that were there are kept.
        EXPECT_EQ(list.payload[kListFlagsWord], 0x1081u) << c.selection;
        EXPECT_EQ(list.payload[kListCursorWord], c.cursor) << c.selection;
        EXPECT_EQ(m.selection, c.selection);
    }
    // A repeated id: the cursor is its first place. No ids: no rows.
    MenuGameView twice;
    // 5 stands at places 0 and 2, and the cursor must take 0. Both equal ids still get a row of
    // their own.
    twice.map_ids = {5, 3, 5};
    PauseMenu m = list_menu(5);
    map_list_enter(m, kMapWidgetKey, twice);
    EXPECT_EQ(m.widget_map.at(kMapWidgetKey).table.size(), 3u);
    EXPECT_EQ(m.widget_map.at(kMapWidgetKey).payload[kListCursorWord], 0u);
    // A 0 in the first place hides the ids behind it, and the rows of the call before must be
    // cleared too.
    twice.map_ids[0] = 0;
    map_list_enter(m, kMapWidgetKey, twice);
    EXPECT_TRUE(m.widget_map.at(kMapWidgetKey).table.empty());
    // Twenty ids, none 0: twenty rows, the last one's place found.
    MenuGameView full;
    for (size_t i = 0; i < 20; ++i) full.map_ids[i] = int32_t(i + 1);
    PauseMenu last = list_menu(20);
    map_list_enter(last, kMapWidgetKey, full);
    EXPECT_EQ(last.widget_map.at(kMapWidgetKey).table.size(), 20u);
    EXPECT_EQ(last.widget_map.at(kMapWidgetKey).payload[kListCursorWord], 19u);
}

}  // namespace
}  // namespace qz::game
