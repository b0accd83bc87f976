// The item grid on a page of linked grids built in code: the moves inside a
// grid, across its links (with the column mapping between 5 and 3 columns)
// and around its edges; the walk past grids switched off on this level; the
// equipment Cross changes; the cells laid out in the slot's box.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "qz-game/src/menus/pause/dispatch.hpp"
#include "qz-game/src/menus/pause/grid.hpp"
#include "qz-game/src/menus/pause/rules.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game {
namespace {

// These numbers act only as keys into the page and widget maps. kGridPageLink gets no entry in
// either map, because the Triangle check only compares it with the pending page.
constexpr uint32_t kGridPage = 0x1B7000, kGridA = 0x1B7100, kGridB = 0x1B7200, kGridC = 0x1B7300,
                   kGridList = 0x1B7400, kGridPageLink = 0x1B7500, kGridD = 0x1B7600, kGridE = 0x1B7700;

// A link of 0 stands for no link on that side, so a plain grid_widget(c, r) has to wrap or stop at
// its edges. The cursor and the flags keep their defaults, which the tests below count as cell 0
// and no flags.
WidgetEntry grid_widget(int32_t columns, int32_t rows, uint32_t up = 0, uint32_t down = 0, uint32_t left = 0,
                        uint32_t right = 0) {
    WidgetEntry w;
    w.kind = kWidgetGrid;
    set_widget_word(w, kGridColumns, columns);
    set_widget_word(w, kGridRows, rows);
    w.payload[kGridLinkUp] = up, w.payload[kGridLinkDown] = down;
    w.payload[kGridLinkLeft] = left, w.payload[kGridLinkRight] = right;
    return w;
}

// Grid A (5 x 2) under grid B (3 x 2), over grid C (3 x 1), a list left of A;
// apart, grid E (4 x 1) over grid D (2 x 1).
PauseMenu grid_menu() {
    // The links B-A-C and E-D run both ways, so a column can be checked going up and going down.
    // The list has kind 0, so a move onto it changes the focus but there is no grid cursor to map.
    // Focus starts on A, and tests that drive another grid must move it first.
    PauseMenu m;
    m.current_page = kGridPage;
    m.page_map[kGridPage].focus = kGridA;
    m.widget_map[kGridA] = grid_widget(5, 2, kGridB, kGridC, kGridList, 0);
    m.widget_map[kGridB] = grid_widget(3, 2, 0, kGridA);
    m.widget_map[kGridC] = grid_widget(3, 1, kGridA, 0);
    m.widget_map[kGridList].kind = 0;
    m.widget_map[kGridE] = grid_widget(4, 1, 0, kGridD);
    m.widget_map[kGridD] = grid_widget(2, 1, kGridE, 0);
    m.style.menu_colour = 0x80102030;
    return m;
}
// Uses at(), so a wrong widget key throws instead of quietly adding an empty widget to the map.
int32_t grid_cursor(const PauseMenu& m, uint32_t w) { return widget_word(m.widget_map.at(w), kGridCursor); }

MenuPadInput grid_pad(uint16_t pressed) {
    MenuPadInput in;
    in.pressed = pressed;
    return in;
}

// A cursor is row * columns + column. Crossing a link between grids of unequal width shifts the
// column by one and clamps it: 5 to 3 columns takes 0,1,2,3,4 to 0,0,1,2,2, and 3 to 5 takes 0 to
// 1 and 2 to 3. Going up enters the bottom row, so column 3 of A lands on 1 * 3 + 2 = 5 in B;
// going down enters the top row. The cursor of the grid being left stays as it was.
TEST(ItemGrid, MovesStayInsideOrFollowTheLinks) {
    struct Case {
        const char* what;
        uint32_t grid;
        int32_t cursor;
        uint16_t pressed;
        uint32_t flags;
        int32_t want_cursor;
        // 0 means the move stayed in the grid and no focus change was requested.
        uint32_t want_focus;    // the page's pending focus
        // -1 leaves the check out, for a target that is not a grid.
        int32_t linked_cursor;  // the cursor of the focus it moved to
        // Sound follows from a real change: C has one row, so Down wraps cursor 1 onto itself and
        // stays silent.
        bool sound;
    };
    // Up and Left in one press are both applied: from 6 (row 1, column 1) Up gives 1, then Left
    // gives 0, with a single sound for the two. Wrapping stays within the row or column, so Right
    // from 9 returns to 5, the start of row 1, and not to 0.
    const Case cases[] = {
        {"up a row", kGridA, 7, kPadUp, 0, 2, 0, 0, true},
        {"up from column 0 into the 3 columns", kGridA, 0, kPadUp, 0, 0, kGridB, 3, true},
        {"up from column 1", kGridA, 1, kPadUp, 0, 1, kGridB, 3, true},
        {"up from column 3", kGridA, 3, kPadUp, 0, 3, kGridB, 5, true},
        {"up from column 4", kGridA, 4, kPadUp, 0, 4, kGridB, 5, true},
        {"down into the 3 columns from column 0", kGridA, 5, kPadDown, 0, 5, kGridC, 0, true},
        {"down from column 2", kGridA, 7, kPadDown, 0, 7, kGridC, 1, true},
        {"down from column 4", kGridA, 9, kPadDown, 0, 9, kGridC, 2, true},
        {"down from 3 columns into 5", kGridB, 3, kPadDown, 0, 3, kGridA, 1, true},
        {"down from 3 columns, column 2", kGridB, 5, kPadDown, 0, 5, kGridA, 3, true},
        {"up from 1 row of 3 into 5", kGridC, 2, kPadUp, 0, 2, kGridA, 8, true},
        {"down from 4 columns into 2, column 3", kGridE, 3, kPadDown, 0, 3, kGridD, 1, true},
        {"left out of column 0 by the link", kGridA, 5, kPadLeft, 0, 5, kGridList, -1, true},
        {"left inside", kGridA, 6, kPadLeft, 0, 5, 0, 0, true},
        {"right past the last column wraps", kGridA, 9, kPadRight, 0, 5, 0, 0, true},
        {"right without wrap", kGridA, 9, kPadRight, grid_flag::kNoWrap, 9, 0, 0, false},
        {"up on top without a link wraps", kGridB, 1, kPadUp, 0, 4, 0, 0, true},
        {"up on top without a link or wrap", kGridB, 1, kPadUp, grid_flag::kNoWrap, 1, 0, 0, false},
        {"down at the bottom without a link wraps", kGridC, 1, kPadDown, 0, 1, 0, 0, false},
        {"left in column 0 without a link wraps", kGridB, 3, kPadLeft, 0, 5, 0, 0, true},
        {"up and left together", kGridA, 6, kPadUp | kPadLeft, 0, 0, 0, 0, true},
        {"nothing", kGridA, 6, 0, 0, 6, 0, 0, false},
    };
    for (const Case& c : cases) {
        // A fresh menu for each case, since a move leaves a pending focus and a changed cursor in
        // the linked grid that would carry over into the next one.
        PauseMenu m = grid_menu();
        // The grid under test must be the page's focus, or its update would ignore the buttons.
        m.page_map[kGridPage].focus = c.grid;
        WidgetEntry& g = m.widget_map.at(c.grid);
        set_widget_word(g, kGridCursor, c.cursor);
        g.payload[kGridFlags] = c.flags;
        PauseMenuOutput out;
        EXPECT_FALSE(grid_update(m, c.grid, grid_pad(c.pressed), {}, out)) << c.what;
        EXPECT_EQ(grid_cursor(m, c.grid), c.want_cursor) << c.what;
        EXPECT_EQ(m.page_map[kGridPage].pending_focus, c.want_focus) << c.what;
        if (c.want_focus != 0 && c.linked_cursor >= 0) {
            EXPECT_EQ(grid_cursor(m, c.want_focus), c.linked_cursor) << c.what;
        }
        EXPECT_EQ(out.sound_events, c.sound ? std::vector<uint8_t>{1} : std::vector<uint8_t>{}) << c.what;
    }

    // A grid of 0 columns moves as one column.
    PauseMenu m = grid_menu();
    // With no links and four rows, Down from 0 steps by the column count used for the move;
    // counted as one column, that gives 1, where a step of 0 would leave the cursor in place.
    m.widget_map[kGridA] = grid_widget(0, 4);
    PauseMenuOutput out;
    grid_update(m, kGridA, grid_pad(kPadDown), {}, out);
    EXPECT_EQ(grid_cursor(m, kGridA), 1);
    // Only the focus takes the buttons; Start closes it.
    m = grid_menu();
    // A holds the focus here, so B must ignore both buttons: Down leaves its cursor at 0 and Start
    // does not make the update return true.
    EXPECT_FALSE(grid_update(m, kGridB, grid_pad(kPadDown | kPadStart), {}, out));
    EXPECT_EQ(grid_cursor(m, kGridB), 0);
    EXPECT_TRUE(grid_update(m, kGridA, grid_pad(kPadStart), {}, out));
    // Triangle goes to the page's link and the moves still run.
    m.page_map[kGridPage].link = kGridPageLink;
    // The update returns false although a page change is now pending: true is the answer to Start,
    // while Triangle reports through pending_page. Right in the same press still takes the cursor
    // from 0 to 1.
    EXPECT_FALSE(grid_update(m, kGridA, grid_pad(kPadTriangle | kPadRight), {}, out));
    EXPECT_EQ(m.pending_page, kGridPageLink);
    EXPECT_EQ(grid_cursor(m, kGridA), 1);
}

// A chain of grids each switched off on the level of the first flag.
TEST(ItemGrid, TheLinkWalkPassesSkippedGridsForAtMostSixteenLinks) {
    PauseMenu m;
    m.level_flag_a = 1;
    // Grids 0 to 17 are switched off, 18 and 19 are not, and 19 has no up link. The skipped run is
    // longer than 16 links, so a walk from grid 0 reaches the limit before it finds a usable grid.
    for (uint32_t k = 0; k < 20; ++k) {
        WidgetEntry w = grid_widget(1, 1, k < 19 ? 0x1C0000 + 0x10 * (k + 1) : 0);
        w.payload[kGridFlags] = k < 18 ? grid_flag::kSkipFirst : 0;
        m.widget_map[0x1C0000 + 0x10 * k] = w;
    }
    const auto grid_at = [](uint32_t k) { return 0x1C0000 + 0x10 * k; };
    // The last argument picks the direction, true for the up links and false for the down links.
    // From 16 the walk passes 17 and stops at 18.
    EXPECT_EQ(widget_link_walk(m, grid_at(16), true), grid_at(18)) << "the first one not skipped";
    EXPECT_EQ(widget_link_walk(m, grid_at(0), true), grid_at(16)) << "the 16th link's, though skipped";
    EXPECT_EQ(widget_link_walk(m, grid_at(18), true), grid_at(18)) << "not skipped: the start";
    EXPECT_EQ(widget_link_walk(m, grid_at(17), false), grid_at(17)) << "no down link: where it is";
    // A key with no widget counts as not skipped, so the walk from 15 goes over 16 and 17 and
    // returns the absent key itself. A caller can therefore be handed a key that is not in the
    // widget map.
    m.widget_map.at(grid_at(17)).payload[kGridLinkUp] = 0x1D0000;  // absent
    EXPECT_EQ(widget_link_walk(m, grid_at(15), true), 0x1D0000u);
    // A link of 0 ends the walk on the last grid reached, even though 17 is itself switched off; 0
    // is not returned as a target.
    m.widget_map.at(grid_at(17)).payload[kGridLinkUp] = 0;
    EXPECT_EQ(widget_link_walk(m, grid_at(15), true), grid_at(17));

    // Which flag switches a grid off.
    struct Case {
        uint32_t flags;
        uint8_t a, b;
        bool skipped;
    };
    // Each skip flag answers to its own level flag: the first to level_flag_a, the second to
    // level_flag_b. The crossed pairs, such as kSkipFirst with only b set, must leave the grid on.
    for (const Case& c : {Case{grid_flag::kSkipFirst, 1, 0, true}, Case{grid_flag::kSkipFirst, 0, 1, false},
                          Case{grid_flag::kSkipSecond, 0, 1, true}, Case{grid_flag::kSkipSecond, 1, 0, false},
                          Case{grid_flag::kSkipFirst | grid_flag::kSkipSecond, 1, 1, true}, Case{0, 1, 1, false}}) {
        PauseMenu n = grid_menu();
        n.widget_map.at(kGridA).payload[kGridFlags] = c.flags;
        n.level_flag_a = c.a, n.level_flag_b = c.b;
        EXPECT_EQ(grid_skipped(n, kGridA), c.skipped) << c.flags << " " << int{c.a} << int{c.b};
    }
    EXPECT_FALSE(grid_skipped(m, 0x1D0000));

    // On page entry a skipped grid hands the focus up its links; on a focus
    // entry it does not.
    PauseMenu n = grid_menu();
    n.level_flag_b = 1;
    n.widget_map.at(kGridC).payload[kGridFlags] = grid_flag::kSkipSecond;
    n.widget_map.at(kGridA).payload[kGridFlags] = grid_flag::kSkipSecond;
    // The last argument is 1 for a focus entry and 0 for a page entry. The order of these three
    // calls matters, as they share one menu: the two that must leave the pending focus at 0 come
    // before the one that sets it.
    grid_enter(n, kGridC, 1);
    EXPECT_EQ(n.page_map[kGridPage].pending_focus, 0u);
    grid_enter(n, kGridB, 0);
    EXPECT_EQ(n.page_map[kGridPage].pending_focus, 0u) << "not skipped";
    grid_enter(n, kGridC, 0);
    EXPECT_EQ(n.page_map[kGridPage].pending_focus, kGridB) << "C -> A (skipped) -> B";
}

// Builds a table of 30 records, writing the slot word of the listed items. Items not listed keep a
// zero word, which reads as slot 0, so they count as equippable there unless another rule refuses
// them.
std::shared_ptr<const std::vector<MenuItemRecord>> grid_items(std::initializer_list<std::pair<size_t, uint32_t>> slots) {
    std::vector<MenuItemRecord> items(30);
    for (const auto& [item, slot] : slots) std::memcpy(items.at(item).data() + kMenuItemSlot, &slot, 4);
    return std::make_shared<const std::vector<MenuItemRecord>>(std::move(items));
}

// Cross works as a toggle: an item already in its slot is taken out, leaving 0, except in slot 0,
// which keeps its item. Sound 0 marks an accepted press and 2 a refused one. Item 24 is accepted
// without touching the equipment, and sets out.item24 when the menu state is 3.
TEST(ItemGrid, CrossPutsTheItemIntoItsEquipmentSlot) {
    // A table of 30 items: 3 in slot 1, 5 in slot 0, 2 in slot 2, 24 in
    // slot 3, 7 not equippable, 29 (the last) in slot 0.
    const auto items = grid_items({{3, 1}, {5, 0}, {2, 2}, {24, 3}, {7, 9}, {29, 0}});
    struct Case {
        const char* what;
        int16_t item;
        std::array<uint32_t, 4> before;
        uint32_t state;
        std::array<uint32_t, 4> after;
        uint8_t sound;
        uint8_t item24;
    };
    // The table's bound is its length: item 29 is the last index of 30 records and is equipped,
    // while 30 is refused. Item 7 is inside the table, but its slot 9 is none of the four
    // equipment slots.
    const Case cases[] = {
        {"into slot 1", 3, {0, 0, 0, 0}, 0, {0, 3, 0, 0}, 0, 0},
        {"replacing slot 1", 3, {0, 9, 0, 0}, 0, {0, 3, 0, 0}, 0, 0},
        {"slot 1 emptied", 3, {0, 3, 0, 0}, 0, {0, 0, 0, 0}, 0, 0},
        {"slot 2 emptied", 2, {0, 0, 2, 0}, 0, {0, 0, 0, 0}, 0, 0},
        {"slot 0 kept", 5, {5, 0, 0, 0}, 0, {5, 0, 0, 0}, 0, 0},
        {"item 24 in state 3", 24, {0, 0, 0, 0}, 3, {0, 0, 0, 0}, 0, 1},
        {"item 24 otherwise", 24, {0, 0, 0, 0}, 0, {0, 0, 0, 0}, 0, 0},
        {"item 24 equipped, state 3", 24, {0, 0, 0, 24}, 3, {0, 0, 0, 24}, 0, 1},
        {"not equippable", 7, {0, 0, 0, 0}, 0, {0, 0, 0, 0}, 2, 0},
        {"item 0", 0, {0, 0, 0, 0}, 0, {0, 0, 0, 0}, 2, 0},
        {"item 37", 37, {0, 0, 0, 0}, 0, {0, 0, 0, 0}, 2, 0},
        {"item 36 past the table", 36, {0, 0, 0, 0}, 0, {0, 0, 0, 0}, 2, 0},
        {"item 29, the table's last", 29, {0, 0, 0, 0}, 0, {29, 0, 0, 0}, 0, 0},
        {"item 30, the table's length: not in it", 30, {0, 0, 0, 0}, 0, {0, 0, 0, 0}, 2, 0},
        {"not owned", 6, {0, 0, 0, 0}, 0, {0, 0, 0, 0}, 2, 0},
    };
    for (const Case& c : cases) {
        PauseMenu m = grid_menu();
        m.item_table = items;
        m.equipment = c.before;
        m.menu_state = c.state;
        // The fourth field of a cell is the item. It sits in cell 1 with the cursor on 1, and cell
        // 0 holds item 0, so reading the wrong cell would give a refusal.
        m.widget_map.at(kGridA).cells = {{0, 0, 0, 0, 0}, {0, 0, 0, c.item, 0}};
        set_widget_word(m.widget_map.at(kGridA), kGridCursor, 1);
        MenuGameView game;
        // Everything is owned except item 6, so the other refusals come from the item number or
        // its slot and not from ownership.
        game.owned.fill(1);
        game.owned[6] = 0;
        PauseMenuOutput out;
        EXPECT_FALSE(grid_update(m, kGridA, grid_pad(kPadCross), game, out)) << c.what;
        EXPECT_EQ(m.equipment, c.after) << c.what;
        EXPECT_EQ(out.sound_events, std::vector<uint8_t>{c.sound}) << c.what;
        EXPECT_EQ(out.item24, c.item24) << c.what;
    }
    // Without an item table, with Cross ignored, past the cells.
    MenuGameView game;
    game.owned.fill(1);
    PauseMenu m = grid_menu();
    m.widget_map.at(kGridA).cells = {{0, 0, 0, 3, 0}};
    PauseMenuOutput out;
    // This menu has no item table yet, so even an owned item in a valid cell is refused with sound
    // 2.
    grid_update(m, kGridA, grid_pad(kPadCross), game, out);
    EXPECT_EQ(out.sound_events, std::vector<uint8_t>{2});
    m.item_table = items;
    // With this flag the press is ignored altogether, which differs from a refusal: no sound is
    // queued, not even 2.
    m.widget_map.at(kGridA).payload[kGridFlags] = grid_flag::kNoCross;
    out = {};
    grid_update(m, kGridA, grid_pad(kPadCross), game, out);
    EXPECT_TRUE(out.sound_events.empty());
    m.widget_map.at(kGridA).payload[kGridFlags] = 0;
    set_widget_word(m.widget_map.at(kGridA), kGridCursor, -3);
    grid_update(m, kGridA, grid_pad(kPadCross), game, out);
    EXPECT_EQ(m.equipment[1], 3u) << "a negative cursor takes cell 0";
    // The single cell has index 0, so cursor 1 is the first one past it and 4 is further out,
    // though both lie inside the 5 x 2 grid. The equipment is cleared each time because the step
    // before left item 3 in slot 1, which would hide a wrongly equipped item.
    for (const int32_t cursor : {4, 1}) {
        m.equipment = {};
        set_widget_word(m.widget_map.at(kGridA), kGridCursor, cursor);
        out = {};
        grid_update(m, kGridA, grid_pad(kPadCross), game, out);
        EXPECT_EQ(out.sound_events, std::vector<uint8_t>{2}) << "past the cells (one): item 0, cursor " << cursor;
        EXPECT_EQ(m.equipment[1], 0u) << cursor;
    }
}

// Slot 2's box is 10 x 6 frame units; the grid 3 x 2, margins 1 and 0.5,
// cells 2 x 2, in a 100 x 60 rectangle: 160 sixteenths a unit.
PauseMenu grid_draw_menu(std::array<float, 3> width_end = {10, 0, 0}) {
    PauseMenu m = grid_menu();
    ModelPreviewBoxes boxes;
    boxes.boxes[2] = {{{1, 2, 3}, {1 + width_end[0], 2 + width_end[1], 3 + width_end[2]}, {1, 8, 3}}};
    m.preview_boxes = boxes;
    WidgetEntry& g = m.widget_map.at(kGridA);
    g = grid_widget(3, 2);
    g.slot = 2;
    // Payload entries are 32-bit words, so the float sizes are stored by their bit patterns;
    // assigning the floats directly would convert 0.5 to 0.
    g.payload[kGridMarginX] = std::bit_cast<uint32_t>(1.0f);
    g.payload[kGridMarginY] = std::bit_cast<uint32_t>(0.5f);
    g.payload[kGridCellW] = std::bit_cast<uint32_t>(2.0f);
    g.payload[kGridCellH] = std::bit_cast<uint32_t>(2.0f);
    set_widget_word(g, kPayloadRect + 2, 100);
    set_widget_word(g, kPayloadRect + 3, 60);
    // Taking off 65536 leaves the low 16 bits alone, so the signed cell field carries the
    // constant's own bit pattern.
    const int16_t art = static_cast<int16_t>(kMenuArtSequence - 65536);
    // Owned, equipped, upgraded, not owned, a level flag, a level flag unset.
    g.cells = {{art, 0, 0, 1, 0}, {art, 0, 0, 3, 0}, {art, 1, 0, 4, 0},
               {art, 0, 0, 6, 0}, {art, 2, 1, 100, 0}, {art, 0, 1, 101, 0}};
    m.item_table = grid_items({{3, 1}});
    m.equipment = {0, 3, 0, 0};
    // No widget has the focus, so the cells are drawn without the cursor's frame unless a test
    // sets the focus back.
    m.page_map[kGridPage].focus = 0;
    return m;
}
// Item 3 is both upgraded and, in the menu above, equipped, which lets the tests see which of the
// two variants wins. Item 6 and level flag 101 stay unset, so their cells show nothing.
MenuGameView grid_draw_game() {
    MenuGameView game;
    game.owned[1] = game.owned[3] = game.owned[4] = 1;
    game.upgraded[3] = game.upgraded[4] = 1;
    game.level_flags[100] = 1;
    return game;
}

TEST(ItemGrid, TheCellsAreLaidOutInTheSlotsBox) {
    const HudData source = test::menu_fixture_data();
    const MenuGameView game = grid_draw_game();
    // Columns from 1 every (10 - 2 - 6) / 2 + 2 = 3; rows from 0.5 every
    // (6 - 1 - 4) + 2 = 3; times 160. The art's frames are 40 on (41 is 32 x 8).
    using Sprite = menu_draw::FineSprite;
    // Cell 1 starts at (1 + 3) * 160 = 640 and is 2 * 160 = 320 wide, so it ends at 960. The image
    // is 40 + entry + variant, with 0 for owned, 1 for equipped and 4 for upgraded. Equipped wins
    // over upgraded: item 3 is both and shows 41.
    const std::vector<MenuDrawItem> want = {
        Sprite{40, 160, 80, 480, 400, 0, 0, 256, 256, 0x80, 0},       // owned
        Sprite{41, 640, 80, 960, 400, 0, 0, 512, 128, 0x80, 0},       // equipped: variant 1
        Sprite{45, 1120, 80, 1440, 400, 0, 0, 256, 256, 0x80, 0},     // upgraded: entry 1 + 4
        Sprite{42, 640, 560, 960, 880, 0, 0, 256, 256, 0x80, 0},      // the level flag, entry 2
    };
    // All three edges are 10 long (6, 8 and 10 make a right triangle), so the layout must come
    // from the edge's length in space and not from its x part, which is 0 in the last one.
    for (const std::array<float, 3> edge : {std::array<float, 3>{10, 0, 0}, {6, 8, 0}, {0, 6, 8}}) {
        PauseMenu m = grid_draw_menu(edge);
        MenuDrawList list;
        EXPECT_EQ(grid_draw(m, kGridA, source, game, 0, list), 2);
        EXPECT_EQ(list, want) << edge[0] << " " << edge[1];
    }

    // Focused on cell 4: the pulse frame and the menu's frame round it first.
    PauseMenu m = grid_draw_menu();
    m.page_map[kGridPage].focus = kGridA;
    set_widget_word(m.widget_map.at(kGridA), kGridCursor, 4);
    MenuDrawList list;
    grid_draw(m, kGridA, source, game, 32, list);
    // Four visible cells and two rectangles. The rectangles come just before the sprite of the
    // cursor's cell, after cells 0 to 2, which puts them at 3 and 4.
    ASSERT_EQ(list.size(), 6u);
    // Edges are widened in sixteenths and then shifted down to whole pixels: left 607 >> 4 = 37
    // and right 1023 >> 4 = 63. The inner rectangle runs from 639 >> 4 = 39 to 991 >> 4 = 61, so
    // the pulse shows as a border of two pixels.
    EXPECT_EQ(list[3], MenuDrawItem(menu_draw::FilledRect{(640 - 33) >> 4, (560 - 33) >> 4, (960 + 63) >> 4,
                                                          (880 + 63) >> 4, menu_pulse_colour(32)}));
    EXPECT_EQ(list[4], MenuDrawItem(menu_draw::FilledRect{(640 - 1) >> 4, (560 - 1) >> 4, (960 + 31) >> 4,
                                                          (880 + 31) >> 4, 0x80102030}));
    // The frame's edges on a cell 1/16 pixel past a whole pixel: 256
    // sixteenths a unit, the first column at 1 + 1/256.
    {
        PauseMenu n = grid_draw_menu();
        n.page_map[kGridPage].focus = kGridA;
        WidgetEntry& g = n.widget_map.at(kGridA);
        g.payload[kGridMarginX] = std::bit_cast<uint32_t>(1.00390625f);
        // The height stays at 60, yet Y is also scaled by 256: one scale, here the width's 160 /
        // 10 * 16, serves both axes.
        set_widget_word(g, kPayloadRect + 2, 160);
        MenuDrawList frame;
        grid_draw(n, kGridA, source, game, 0, frame);
        ASSERT_GE(frame.size(), 3u);
        // X = 257, Y = 128, cells 512 across.
        EXPECT_EQ(frame[0], MenuDrawItem(menu_draw::FilledRect{14, 5, 52, 43, menu_pulse_colour(0)}));
        EXPECT_EQ(frame[1], MenuDrawItem(menu_draw::FilledRect{16, 7, 50, 41, 0x80102030}));
        EXPECT_EQ(std::get<Sprite>(frame[2]).x0, 257);
    }
    // The frame is drawn for a cursor cell that shows nothing too.
    set_widget_word(m.widget_map.at(kGridA), kGridCursor, 3);
    list.clear();
    grid_draw(m, kGridA, source, game, 0, list);
    EXPECT_EQ(list.size(), 6u);

    // Switched off on this level: owned cells in variant 2, level flags as they are.
    m = grid_draw_menu();
    m.widget_map.at(kGridA).payload[kGridFlags] = grid_flag::kSkipFirst;
    m.level_flag_a = 1;
    list.clear();
    grid_draw(m, kGridA, source, game, 0, list);
    ASSERT_EQ(list.size(), 4u);
    // Variant 2 replaces both the equipped and the upgraded variant: entries 0, 0 and 1 give 42,
    // 42 and 43. The last 42 is the level flag's own entry 2 with no variant added.
    EXPECT_EQ(std::get<Sprite>(list[0]).image, 42);
    EXPECT_EQ(std::get<Sprite>(list[1]).image, 42);
    EXPECT_EQ(std::get<Sprite>(list[2]).image, 43);
    EXPECT_EQ(std::get<Sprite>(list[3]).image, 42);
    // An item whose slot is not an equipment slot is never the equipped one.
    m = grid_draw_menu();
    // Slot 4 is one past the four equipment slots, so it must not be used as an index into them.
    // Cell 0 then shows the plain owned image.
    m.item_table = grid_items({{3, 1}, {1, 4}});
    list.clear();
    grid_draw(m, kGridA, source, game, 0, list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(std::get<Sprite>(list[0]).image, 40);
    // Never the equipped variant with bit 5; a fixed row pitch of 2.15.
    m = grid_draw_menu();
    m.widget_map.at(kGridA).payload[kGridFlags] = grid_flag::kNoEquipped | grid_flag::kFixedRowPitch;
    list.clear();
    grid_draw(m, kGridA, source, game, 0, list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(std::get<Sprite>(list[1]).image, 44) << "upgraded instead";
    // The second row moves up from 3.5 to 2.65 units. The expected value repeats the float
    // arithmetic, since 2.65 has no exact float and the cast cuts off the fraction, so a
    // hand-written 424 could be off by one.
    EXPECT_EQ(std::get<Sprite>(list[3]).y0, static_cast<int32_t>(160.0f * (0.5f + (2.0f + 0.15f))));
}

// The result tells two kinds of empty drawing apart: 1 when the widget has no usable box or is not
// a grid, 2 when the grid was handled but had nothing it could lay out.
TEST(ItemGrid, AGridWithoutABoxOrCellsDrawsNothing) {
    const HudData source = test::menu_fixture_data();
    const MenuGameView game = grid_draw_game();
    struct Case {
        const char* what;
        void (*change)(PauseMenu&);
        int32_t result;
    };
    const Case cases[] = {
        {"no boxes", [](PauseMenu& m) { m.preview_boxes.reset(); }, 1},
        {"hidden boxes", [](PauseMenu& m) { m.preview_boxes->hidden = true; }, 1},
        {"slot 14", [](PauseMenu& m) { m.widget_map.at(kGridA).slot = 14; }, 1},
        {"another kind", [](PauseMenu& m) { m.widget_map.at(kGridA).kind = 0; }, 1},
        {"no columns", [](PauseMenu& m) { set_widget_word(m.widget_map.at(kGridA), kGridColumns, 0); }, 2},
        {"no rows", [](PauseMenu& m) { set_widget_word(m.widget_map.at(kGridA), kGridRows, -1); }, 2},
        // A box of no size gives an infinite scale.
        {"a zero box", [](PauseMenu& m) { m.preview_boxes->boxes[2] = {}; }, 2},
    };
    for (const Case& c : cases) {
        PauseMenu m = grid_draw_menu();
        c.change(m);
        MenuDrawList list;
        EXPECT_EQ(grid_draw(m, kGridA, source, game, 0, list), c.result) << c.what;
        EXPECT_TRUE(list.empty()) << c.what;
    }
    // One column and one row are centred in the box.
    PauseMenu m = grid_draw_menu();
    // With a single column there is no gap to share out, so the margin is not used: (10 - 2) / 2 =
    // 4 units across and (6 - 2) / 2 = 2 down. Only cell 0 fits, hence one sprite.
    WidgetEntry& g = m.widget_map.at(kGridA);
    set_widget_word(g, kGridColumns, 1);
    set_widget_word(g, kGridRows, 1);
    MenuDrawList list;
    grid_draw(m, kGridA, source, game, 0, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::get<menu_draw::FineSprite>(list[0]).x0, 160 * 4);
    EXPECT_EQ(std::get<menu_draw::FineSprite>(list[0]).y0, 160 * 2);
}

// Runs the grid through the shared widget entry points, which pick the routine from the ids in
// on_enter, on_update and on_draw, and checks that they pass on the same arguments as a direct
// call.
TEST(ItemGrid, TheHubsRunTheGridsRoutines) {
    const HudData source = test::menu_fixture_data();
    PauseMenu m = grid_draw_menu();
    WidgetEntry& g = m.widget_map.at(kGridA);
    g.on_enter = kGridEnter, g.on_update = kGridUpdate, g.on_draw = kGridDraw;
    m.page_map[kGridPage].focus = kGridA;
    g.payload[kGridFlags] = grid_flag::kSkipFirst;
    // B carries no skip flag, so the walk from the switched-off A ends there on page entry.
    g.payload[kGridLinkUp] = kGridB;
    m.level_flag_a = 1;
    MenuGameView game = grid_draw_game();
    SavesPageWithoutGame saves;
    MenuFrameContext context{game, saves};
    widget_enter(m, kGridA, 0, context);
    EXPECT_EQ(m.page_map[kGridPage].pending_focus, kGridB);
    m.page_map[kGridPage].pending_focus = 0;
    context.input.pressed = kPadRight;
    PauseMenuOutput out;
    EXPECT_FALSE(widget_update(m, kGridA, out, context));
    EXPECT_EQ(grid_cursor(m, kGridA), 1);
    MenuDrawList list;
    // Drawing needs the text data for its art. Without it the hub returns 1, adds nothing to the
    // list and counts the draw event as unhandled.
    EXPECT_EQ(widget_draw(m, kGridA, context, list), 1) << "without the menus' texts";
    EXPECT_EQ(m.unhandled_events[kEventDraw], 1u);
    context.pages.text = &source;
    // The grid gets the low byte of the frame count, 0x120 & 0xFF = 0x20. A has the focus, so its
    // pulse colour is in the list and a wrong frame value can show up in the comparison.
    context.frame_count = 0x120;
    MenuDrawList want;
    grid_draw(m, kGridA, source, game, 0x20, want);
    EXPECT_EQ(widget_draw(m, kGridA, context, list), 2);
    EXPECT_EQ(list, want);
    // Still the one entry from the draw without texts: enter, update and the second draw were all
    // handled.
    EXPECT_EQ(m.unhandled_events.size(), 1u);
}

// The item table made from the item definitions: each field where the
// grids, icon columns and previews read it (a negative icon group keeps its
// bits), the last two bytes zero, one record per definition.
TEST(ItemGrid, TheItemTableRecordsHoldTheDefinitionsFieldsWhereTheReadersLook) {
    ItemDefinition a;
    // The six words fill bytes 0 to 23 in order, so the slot read below is words[2], the 3 at byte
    // 8. The half-words follow from byte 24.
    a.words = {0x11223344, 0x55667788, 3, 0x0A0B0C0D, 479, 0xFFFFFFFF};
    a.half56 = -2, a.half58 = 0x1234;
    a.half64 = 20100, a.half66 = 20101, a.half68 = 0xBEEF;
    const ItemDefinition none;
    const std::vector<MenuItemRecord> t = menu_item_records(std::vector<ItemDefinition>{a, none});
    ASSERT_EQ(t.size(), 2u);
    // Puts the value together from single bytes, low byte first, so the check fixes the byte order
    // in the record; -2 must read back as 0xFFFE.
    const auto half = [](const MenuItemRecord& r, size_t o) { return uint32_t{r.at(o)} | uint32_t{r.at(o + 1)} << 8; };
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(menu_item_word(t[0], 4 * k), a.words[k]) << k;
    EXPECT_EQ(menu_item_word(t[0], kMenuItemSlot), 3u);
    const std::pair<size_t, uint32_t> halves[] = {{24, 0xFFFE}, {26, 0x1234}, {28, 20100}, {30, 20101}, {32, 0xBEEF}, {34, 0}};
    for (const auto& [o, v] : halves) EXPECT_EQ(half(t[0], o), v) << o;
    EXPECT_EQ(t[1], MenuItemRecord{});
    EXPECT_TRUE(menu_item_records({}).empty());
}

}  // namespace
}  // namespace qz::game
