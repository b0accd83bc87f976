// The icon column on a page built in code: Up and Down with the window that
// follows the cursor, the icons with their frame and arrows, and the two
// entry routines that list the owned items with their text ids.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "qz-game/src/menus/pause/icon_column.hpp"
#include "qz-game/src/menus/pause/rules.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game {
namespace {

// Builds a page with an icon column in code and checks how the cursor moves the window, what is
// drawn and how the entry routines fill the cells. The column keeps its cursor, first shown icon
// and scroll as words of its widget's payload; update and the entry routines change them there,
// and the draw and the tests read them back. Scroll and icon positions are in sixteenths of a
// pixel: an icon is 512 high and the next one starts 608 further down.
constexpr uint32_t kIconPage = 0x1B8000, kIconColumn = 0x1B8100, kIconColumn2 = 0x1B8200, kIconList = 0x1B8300;
// The same 16 bits as kMenuArtSequence, read as a signed number because cells hold int16_t;
// icon_items stores the unsigned form.
constexpr int16_t kIconArt = static_cast<int16_t>(kMenuArtSequence - 65536);

// The cells are numbered from 0 in their second value, which picks the icon's art. The default
// height of 160 pixels is 2560 sixteenths: four icons reach 96 + 4 * 608 = 2528 and fit, a fifth
// would reach 3136.
PauseMenu icon_menu(size_t entries, int32_t height = 160) {
    PauseMenu m;
    m.current_page = kIconPage;
    m.page_map[kIconPage].focus = kIconColumn;
    m.page_map[kIconPage].slots[0] = kIconColumn;
    WidgetEntry w;
    w.kind = kWidgetIconColumn;
    for (size_t k = 0; k < entries; ++k) w.cells.push_back({kIconArt, static_cast<int16_t>(k), 0, 0, 0});
    set_widget_word(w, kPayloadRect + 2, 60);
    set_widget_word(w, kPayloadRect + 3, height);
    m.widget_map[kIconColumn] = w;
    m.style.menu_colour = 0x80123456;
    return m;
}
int32_t icon_word(const PauseMenu& m, size_t word) { return widget_word(m.widget_map.at(kIconColumn), word); }

// Six icons in 160 pixels: 4 fit, so the window follows the cursor two
// behind it going down and one ahead of it going up.
TEST(IconColumn, TheWindowFollowsTheCursor) {
    PauseMenu m = icon_menu(6);
    struct Step {
        uint16_t pressed;
        int32_t cursor, first, scroll;
        bool sound;
    };
    // The menu is carried from step to step, so the order counts. The scroll here is 400 - 608 *
    // first: with icon 3 first it is -1424, which puts that icon at 400. At either end the cursor
    // stays and no sound is made. With Up and Down together Down is taken: nothing happens at 5,
    // and at 0 the cursor moves to 1.
    const Step steps[] = {
        {kPadDown, 1, 0, 400, true},       {kPadDown, 2, 0, 400, true},     {kPadDown, 3, 1, -208, true},
        {kPadDown, 4, 2, -816, true},      {kPadDown, 5, 3, -1424, true},   {kPadDown, 5, 3, -1424, false},
        {kPadUp | kPadDown, 5, 3, -1424, false},
        {kPadUp, 4, 3, -1424, true},       {kPadUp, 3, 2, -816, true},      {kPadUp, 2, 1, -208, true},
        {kPadUp, 1, 0, 400, true},         {kPadUp, 0, 0, 400, true},       {kPadUp, 0, 0, 400, false},
        {kPadUp | kPadDown, 1, 0, 400, true},
    };
    for (size_t k = 0; k < std::size(steps); ++k) {
        const Step& s = steps[k];
        PauseMenuOutput out;
        MenuPadInput in;
        in.pressed = s.pressed;
        EXPECT_FALSE(icon_column_update(m, kIconColumn, in, out)) << k;
        EXPECT_EQ(icon_word(m, kIconCursor), s.cursor) << k;
        EXPECT_EQ(icon_word(m, kIconFirstShown), s.first) << k;
        EXPECT_EQ(icon_word(m, kIconScrollY), s.scroll) << k;
        EXPECT_EQ(out.sound_events, s.sound ? std::vector<uint8_t>{1} : std::vector<uint8_t>{}) << k;
    }
    // A list that fits starts 6 pixels down; Start closes; Triangle follows the link.
    m = icon_menu(4);
    PauseMenuOutput out;
    MenuPadInput in;
    in.pressed = kPadDown;
    icon_column_update(m, kIconColumn, in, out);
    EXPECT_EQ(icon_word(m, kIconScrollY), 96);
    in.pressed = kPadStart;
    EXPECT_TRUE(icon_column_update(m, kIconColumn, in, out));
    m.page_map[kIconPage].link = 0x1B8800;
    // Triangle sets the pending page but does not cancel the Down pressed with it, so the cursor
    // still goes from 1 to 2.
    in.pressed = kPadTriangle | kPadDown;
    EXPECT_FALSE(icon_column_update(m, kIconColumn, in, out));
    EXPECT_EQ(m.pending_page, 0x1B8800u);
    EXPECT_EQ(icon_word(m, kIconCursor), 2);
}

TEST(IconColumn, IconsFramesAndArrows) {
    const HudData source = test::menu_fixture_data();
    using Sprite = menu_draw::FineSprite;
    // 60 wide: icons from x = (960 - 512) / 2; three fit from y = 96.
    PauseMenu m = icon_menu(3);
    set_widget_word(m.widget_map.at(kIconColumn), kIconScrollY, 96);
    set_widget_word(m.widget_map.at(kIconColumn), kIconCursor, 1);
    MenuDrawList list;
    EXPECT_EQ(icon_column_draw(m, kIconColumn, source, 0, list), 2);
    // The cursor's frame is two rectangles listed just before icon 1, in whole pixels. The pulsing
    // one spans x 11 to 49 and the menu-coloured one x 13 to 47, which leaves a rim two pixels
    // wide.
    const MenuDrawList want = {
        Sprite{40, 224, 96, 736, 608, 0, 0, 256, 256, 0x80, 0},
        menu_draw::FilledRect{(224 - 48) >> 4, (704 - 48) >> 4, (224 + 560) >> 4, (704 + 560) >> 4,
                              menu_pulse_colour(0)},
        menu_draw::FilledRect{(224 - 16) >> 4, (704 - 16) >> 4, (224 + 528) >> 4, (704 + 528) >> 4, 0x80123456},
        Sprite{41, 224, 704, 736, 1216, 0, 0, 512, 128, 0x80, 0},
        Sprite{42, 224, 1312, 736, 1824, 0, 0, 256, 256, 0x80, 0},
    };
    EXPECT_EQ(list, want);

    // Scrolled down one: the arrows above and below (art entry 6).
    m = icon_menu(6);
    set_widget_word(m.widget_map.at(kIconColumn), kIconScrollY, -208);
    // Matches no icon, so the frame's two rectangles are left out. Six icons and two items for
    // each of the two arrows make the 10 below.
    set_widget_word(m.widget_map.at(kIconColumn), kIconCursor, -1);
    list.clear();
    icon_column_draw(m, kIconColumn, source, 0, list);
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list[6], MenuDrawItem(menu_draw::FilledRect{0, 0, 60, 20, 0x80123456}));
    // The arrow is centred in a strip of 60 by 20: (60 - 32) / 2 = 14 and (20 - 16) / 2 = 2. The
    // lower strip starts at 140, hence 142.
    EXPECT_EQ(list[7], MenuDrawItem(HudItem{hud_item::Sprite{46, 14, 2, 32, 16, 128, 0}}));
    EXPECT_EQ(list[8], MenuDrawItem(menu_draw::FilledRect{0, 140, 60, 160, 0x80123456}));
    EXPECT_EQ(list[9], MenuDrawItem(HudItem{hud_item::Sprite{46, 14, 142, 32, 16, 128, 1}}));
    // The last icon ending at the bottom hides nothing below.
    m = icon_menu(4);
    // An icon counts with its full step of 608: from 128 four of them end at 2560, the column's
    // height, and no arrow is added. From 129 they end at 2561, and the lower arrow brings two
    // more items.
    set_widget_word(m.widget_map.at(kIconColumn), kIconScrollY, 2560 - 4 * 608);
    set_widget_word(m.widget_map.at(kIconColumn), kIconCursor, -1);
    list.clear();
    icon_column_draw(m, kIconColumn, source, 0, list);
    EXPECT_EQ(list.size(), 4u);
    // One sixteenth lower, the last one is cut off.
    set_widget_word(m.widget_map.at(kIconColumn), kIconScrollY, 2561 - 4 * 608);
    list.clear();
    icon_column_draw(m, kIconColumn, source, 0, list);
    EXPECT_EQ(list.size(), 6u);
    m.widget_map.at(kIconColumn).kind = 0;
    EXPECT_EQ(icon_column_draw(m, kIconColumn, source, 0, list), 1);
}

// Makes records 0 to 36 whose texts can be told apart: for item 3 they are 1003, 2003 when
// upgraded, and 3003. The bytes not written stay zero, so the art entry of a plain item is 0.
std::shared_ptr<const std::vector<MenuItemRecord>> icon_items() {
    std::vector<MenuItemRecord> items(37);
    for (size_t k = 0; k < items.size(); ++k) {
        const auto half = [&](size_t offset, uint16_t v) { std::memcpy(items[k].data() + offset, &v, 2); };
        half(24, static_cast<uint16_t>(kMenuArtSequence));
        half(28, static_cast<uint16_t>(1000 + k));
        half(30, static_cast<uint16_t>(2000 + k));
        half(32, static_cast<uint16_t>(3000 + k));
    }
    return std::make_shared<const std::vector<MenuItemRecord>>(std::move(items));
}

TEST(IconColumn, TheEntryRoutinesListTheOwnedItems) {
    PauseMenu m = icon_menu(0);
    m.page_map[kIconPage].slots[3] = kIconColumn2;
    m.page_map[kIconPage].slots[4] = kIconList;
    WidgetEntry second = m.widget_map.at(kIconColumn);
    // One cursor lies below zero and the other past the end, so both sides of the clamp are tried:
    // -4 becomes 0, and 9 becomes 2 in a list of three.
    set_widget_word(second, kIconCursor, -4);
    m.widget_map[kIconColumn2] = second;
    set_widget_word(m.widget_map.at(kIconColumn), kIconCursor, 9);
    // Sits in a slot of the page but is no icon column, so the routine has to pass it by.
    m.widget_map[kIconList].kind = 0;
    m.item_table = icon_items();
    m.item_text_keys = {0xA1, 0xA2, 0xA3};
    // Items 5, 3 and 36 are owned. Item 7 is not, and -1, 37 and 40 have no record in icon_items;
    // these four leave no cell. A cell's last value is the item's place in this list, so gaps
    // remain: 0, 2, 4.
    m.column10 = {5, 40, 3, -1, 36, 37, 7};
    m.grouped_column10 = {7, 3, 5};
    MenuGameView game;
    game.owned[3] = game.owned[5] = game.owned[36] = 1;
    game.upgraded[3] = 1;
    enter_item_list_a(m, game);
    const std::vector<formats::OverlayRow10> a = {
        {kIconArt, 0, 0, 5, 0}, {kIconArt, 4, 0, 3, 2}, {kIconArt, 0, 0, 36, 4}};
    EXPECT_EQ(m.widget_map.at(kIconColumn).cells, a);
    EXPECT_EQ(m.widget_map.at(kIconColumn2).cells, a);
    EXPECT_TRUE(m.widget_map.at(kIconList).cells.empty());
    EXPECT_EQ(icon_word(m, kIconCursor), 2) << "clamped to the last entry";
    EXPECT_EQ(widget_word(m.widget_map.at(kIconColumn2), kIconCursor), 0);
    EXPECT_EQ(m.panel_texts[0xA1], (std::vector<uint32_t>{1005, 2003, 1036})) << "the upgraded text of item 3";

    // This routine takes its order from grouped_column10 and writes two text lists. Item 3 gets
    // its plain text 1003 and art entry 0 here although it is upgraded, where the first routine
    // gave 2003 and 4.
    enter_item_list_b(m, game);
    const std::vector<formats::OverlayRow10> b = {{kIconArt, 0, 0, 3, 1}, {kIconArt, 0, 0, 5, 2}};
    EXPECT_EQ(m.widget_map.at(kIconColumn).cells, b);
    EXPECT_EQ(m.panel_texts[0xA2], (std::vector<uint32_t>{1003, 1005}));
    EXPECT_EQ(m.panel_texts[0xA3], (std::vector<uint32_t>{3003, 3005}));
    EXPECT_EQ(m.panel_texts[0xA1], (std::vector<uint32_t>{1005, 2003, 1036})) << "kept";

    // Nothing owned, no item table, the page still changing: the pending
    // page's columns get an empty list at cursor 0.
    m.current_page = 0;
    m.pending_page = kIconPage;
    m.item_table.reset();
    enter_item_list_a(m, MenuGameView{});
    EXPECT_TRUE(m.widget_map.at(kIconColumn).cells.empty());
    EXPECT_EQ(icon_word(m, kIconCursor), 0);
    EXPECT_TRUE(m.panel_texts[0xA1].empty());
    game.owned[5] = 1;
    // Owned items still get their cells without a table: the item number and its place are kept,
    // and the art reads 0.
    enter_item_list_a(m, game);
    EXPECT_EQ(m.widget_map.at(kIconColumn).cells.at(0), (formats::OverlayRow10{0, 0, 0, 5, 0}))
        << "a missing record reads 0";
}

}  // namespace
}  // namespace qz::game
