// The planet select page built in code: the star map's backdrop, scrolling
// overlay, planets that show steadily or blink, the selected planet's leader,
// underline and name; the destination list's layout, colours, check boxes,
// second texts and the scroll that keeps the selected entry in the box; and
// both drawings reached through the draw hub.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "qz-game/src/menus/pause/dispatch.hpp"
#include "qz-game/src/menus/pause/planet_select.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game {
namespace {

constexpr uint32_t kStarPage = 0x1B7800, kStarWidget = 0x1B7900, kDestWidget = 0x1B7A00;
constexpr int64_t kStarFirst = 100;  // the map group's first image
constexpr int32_t kStarAdvance = 6;  // font 0's advance

// The map group (16 images from 100, or `images`), images of 8 x 4 texels,
// font 0 six pixels a character, and the planets' names.
HudData star_data(uint16_t images = 16) {
    HudData d = test::menu_fixture_data({test::menu_message(501, "Alpha"), test::menu_message(502, "Beta"),
                                         test::menu_message(40, "Dock"), test::menu_message(41, "Moon"),
                                         test::menu_message(42, "\x09Ring"), test::menu_message(43, "Far")});
    d.sequences.insert(d.sequences.begin(), {std::bit_cast<int16_t>(kStarMapImageGroup), images,
                                             static_cast<uint16_t>(kStarFirst), 0});
    d.frame_sizes.assign(130, HudFrameSize{8, 4});
    for (size_t c = 0; c < formats::kGlyphCount; ++c) d.fonts[0][4 * c + 3] = kStarAdvance;
    return d;
}

// A star map 200 x 150 with planets 1 (at (100, 80), label (30, -40)) and
// 2 (at (50, 60), label (-20, 0)); the others have no quad.
PauseMenu star_menu() {
    PauseMenu m;
    WidgetEntry w;
    w.kind = 24;
    w.payload[kPayloadRect + 2] = 200;
    w.payload[kPayloadRect + 3] = 150;
    m.widget_map[kStarWidget] = w;
    m.level_quads.assign(19, {0, 0, 0, 0});
    m.level_quads[0] = {100, 80, 30, std::bit_cast<uint32_t>(-40)};
    m.level_quads[1] = {50, 60, std::bit_cast<uint32_t>(-20), 0};
    m.level_texts.assign(20, {0, 0});
    m.level_texts[1] = {0, 501};
    m.level_texts[2] = {0, 502};
    m.selection = 0;
    return m;
}

MenuGameView star_game(std::vector<uint8_t> reached, std::array<uint8_t, 20> known = {}) {
    MenuGameView g;
    g.level_reached = std::move(reached);
    g.planet_known = known;
    return g;
}

HudItem star_sprite(int64_t image, int32_t x, int32_t y, int32_t size) {
    return HudItem{hud_item::Sprite{image, x, y, size, size, 128, 0}};
}

TEST(StarMap, TheBackdropAndTheTwoSpritesOverTheWidget) {
    const PauseMenu m = star_menu();
    MenuDrawList list;
    EXPECT_EQ(star_map_draw(m, kStarWidget, star_data(), star_game({}), 0x1234, false, list), 2);
    const MenuDrawList want{
        menu_draw::FilledRect{0, 0, 512, 448, 0x80000000},
        menu_draw::FineSprite{kStarFirst + 14, 0, 0, 3200, 2400, 0, 0, 128, 64, 128, 0},
        menu_draw::FineSprite{kStarFirst + 15, 0, 0, 3200, 2400, 0x234, 0, 128 + 0x234, 64, 128, 1}};
    EXPECT_EQ(list, want) << "no planet is reached or known";

    // A group with too few images gives image 0 for what it lacks.
    list.clear();
    EXPECT_EQ(star_map_draw(m, kStarWidget, star_data(15), star_game({}), 7, false, list), 2);
    EXPECT_EQ(std::get<menu_draw::FineSprite>(list.at(1)).image, uint64_t{kStarFirst + 14});
    EXPECT_EQ(std::get<menu_draw::FineSprite>(list.at(2)).image, 0u);

    list.clear();
    EXPECT_EQ(star_map_draw(m, kStarWidget + 4, star_data(), star_game({}), 0, false, list), 1);
    EXPECT_TRUE(list.empty());
}

TEST(StarMap, ReachedPlanetsShowAndKnownOnesBlink) {
    struct Case {
        const char* what;
        std::vector<uint8_t> reached;
        uint8_t known = 0;
        uint32_t frame = 0;
        bool shown = false;
    };
    const Case cases[] = {
        {"reached", {0, 1}, 0, 25, true},
        {"neither", {0, 0}, 0, 0, false},
        {"reached list ends before it", {0}, 0, 0, false},
        {"known, frame 0", {}, 1, 0, true},
        {"known, frame 21", {}, 1, 21, true},
        {"known, frame 22", {}, 1, 22, false},
        {"known, frame 29", {}, 1, 29, false},
        {"known, frame 30", {}, 1, 30, true},
        {"known and reached, frame 25", {0, 1}, 1, 25, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<uint8_t, 20> known{};
        known[1] = c.known;
        MenuDrawList list;
        star_map_draw(star_menu(), kStarWidget, star_data(), star_game(c.reached, known), c.frame, false, list);
        ASSERT_EQ(list.size(), c.shown ? 4u : 3u);
        if (c.shown) {
            EXPECT_EQ(list[3], MenuDrawItem{star_sprite(kStarFirst + 12, 95, 75, 10)});
        }
    }
    // A quad whose x is 0 is no planet, reached or not.
    PauseMenu m = star_menu();
    m.level_quads[0][0] = 0;
    MenuDrawList list;
    star_map_draw(m, kStarWidget, star_data(), star_game({1, 1, 1}), 0, false, list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[3], MenuDrawItem{star_sprite(kStarFirst + 12, 45, 55, 10)});
}

HudItem star_text(std::string s, int32_t x, int32_t y, uint32_t colour) {
    return HudItem{hud_item::Text{HudText(s.begin(), s.end()), x, y, colour, 0}};
}

TEST(StarMap, TheSelectedPlanetsLeaderUnderlineNameAndRing) {
    // Planet 1 at (100, 80), label (30, -40): L = 50000, k = 42000; the leader
    // starts at (130 - 25, 40 + 33) (quotients toward zero); "Alpha" is 30
    // pixels wide; the name sits 9 above the label point.
    PauseMenu m = star_menu();
    m.selection = 1;
    m.planet_label_offset = 9;
    MenuDrawList list;
    EXPECT_EQ(star_map_draw(m, kStarWidget, star_data(), star_game({0, 1}), 0, false, list), 2);
    const MenuDrawList want_label{
        star_sprite(kStarFirst + 12, 95, 75, 10),      menu_draw::Line{106, 74, 131, 41, 0x80000000},
        menu_draw::Line{131, 41, 161, 41, 0x80000000}, star_text("Alpha", 131, 32, 0x80000000),
        menu_draw::Line{105, 73, 130, 40, 0x80F0F0F0}, menu_draw::Line{130, 40, 160, 40, 0x80F0F0F0},
        star_text("Alpha", 130, 31, 0x80F0F0F0),       star_sprite(kStarFirst + 13, 90, 70, 20),
    };
    EXPECT_EQ(MenuDrawList(list.begin() + 3, list.end()), want_label);

    // Planet 2's label is to its left: the underline and the name run left
    // of the label point (30, 60), the leader from 8 pixels off the planet.
    m.selection = 2;
    list.clear();
    star_map_draw(m, kStarWidget, star_data(), star_game({0, 1, 1}), 0, false, list);
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list[5], (MenuDrawItem{menu_draw::Line{43, 61, 31, 61, 0x80000000}}));
    EXPECT_EQ(list[6], (MenuDrawItem{menu_draw::Line{31, 61, 7, 61, 0x80000000}}));
    EXPECT_EQ(list[7], MenuDrawItem{star_text("Beta", 7, 52, 0x80000000)});
    EXPECT_EQ(list[10], MenuDrawItem{star_text("Beta", 6, 51, 0x80F0F0F0)});
}

TEST(StarMap, LabelEdgesAndTheTallerScreen) {
    // A label at the planet itself: the icon alone. A blinking planet in its
    // off phase: nothing, the selection's label neither.
    PauseMenu m = star_menu();
    m.selection = 1;
    m.level_quads[0][2] = m.level_quads[0][3] = 0;
    MenuDrawList list;
    star_map_draw(m, kStarWidget, star_data(), star_game({0, 1}), 0, false, list);
    EXPECT_EQ(list.size(), 4u);
    std::array<uint8_t, 20> known{};
    known[1] = 1;
    list.clear();
    star_map_draw(star_menu(), kStarWidget, star_data(), star_game({}, known), 25, false, list);
    EXPECT_EQ(list.size(), 3u);

    // 448 lines: y = 80 x 448 / 416 = 86 (the label's y with it).
    m = star_menu();
    m.selection = 1;
    list.clear();
    star_map_draw(m, kStarWidget, star_data(), star_game({0, 1}), 0, true, list);
    EXPECT_EQ(list[3], MenuDrawItem{star_sprite(kStarFirst + 12, 95, 81, 10)});
    EXPECT_EQ(list[8], (MenuDrawItem{menu_draw::Line{130, 46, 160, 46, 0x80F0F0F0}}));

    // Offsets whose products pass 32 bits: dx = 2,000,000 gives L =
    // 2,000,000,000; the leader starts 8 pixels right of the planet.
    m = star_menu();
    m.selection = 1;
    m.level_quads[0] = {100, 80, 2'000'000, 0};
    list.clear();
    star_map_draw(m, kStarWidget, star_data(), star_game({0, 1}), 0, false, list);
    EXPECT_EQ(list[4], (MenuDrawItem{menu_draw::Line{109, 81, 2'000'101, 81, 0x80000000}}));
}

// ---- the destination list

// A focused list 120 x 100 with the cursor at `cursor`.
PauseMenu dest_menu(std::vector<formats::MenuTableEntry> table, int32_t cursor, uint32_t flags = 0) {
    PauseMenu m;
    m.current_page = kStarPage;
    m.page_map[kStarPage].focus = kDestWidget;
    WidgetEntry w;
    w.kind = 0;
    w.table = std::move(table);
    w.payload[kListFlagsWord] = flags;
    w.payload[kListCursorWord] = std::bit_cast<uint32_t>(cursor);
    w.payload[kPayloadRect + 2] = 120;
    w.payload[kPayloadRect + 3] = 100;
    m.widget_map[kDestWidget] = w;
    m.check_box_colour = 0x80101010;
    return m;
}

menus::MenuContext dest_context() {
    menus::MenuContext c;
    c.tables = star_data();
    return c;
}

std::vector<formats::MenuTableEntry> dest_entries() {
    return {{0, 40, 0, 0, 0}, {7, 41, 3, 0, 0}, {9, 42, 3, 0, 0}};
}

// The wrapped-text items of a drawn list, in order.
std::vector<hud_item::CaptionText> dest_texts(const MenuDrawList& list) {
    std::vector<hud_item::CaptionText> out;
    for (const MenuDrawItem& item : list)
        if (const auto* h = std::get_if<HudItem>(&item))
            if (const auto* c = std::get_if<hud_item::CaptionText>(h)) out.push_back(*c);
    return out;
}

int32_t dest_scroll(const PauseMenu& m) {
    return std::bit_cast<int32_t>(m.widget_map.at(kDestWidget).payload[kDestinationScrollWord]);
}

TEST(DestinationList, TextsInTheirBoxesOneUnderTheOther) {
    PauseMenu m = dest_menu(dest_entries(), 1);
    MenuDrawList list;
    EXPECT_EQ(destination_list_draw(m, kDestWidget, dest_context(), MenuGameView{}, list), 2);
    const auto texts = dest_texts(list);
    ASSERT_EQ(texts.size(), 3u);
    ASSERT_EQ(list.size(), 3u);
    // Spacing 100 / 4 = 25, font 0 of 12 lines: the first at y = 25 - 6; one
    // line of 14 and 8 more between texts.
    const int16_t ys[] = {19, 41, 63};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(texts[k].layout, (std::array<int16_t, 8>{4, 96, 0, 118, 4, ys[k], 0, 0}));
        EXPECT_EQ(texts[k].size, 14);
        EXPECT_EQ(texts[k].style, 0);
        EXPECT_EQ(texts[k].font, 0);
    }
    EXPECT_EQ(texts[0].colour, 0x80303030u) << "a label";
    EXPECT_EQ(texts[1].colour, 0x8020FFFFu) << "selected";
    EXPECT_EQ(texts[2].colour, 0x80FFA888u);
    EXPECT_EQ(texts[2].text, (HudText{9, 'R', 'i', 'n', 'g'})) << "keeps its colour codes";

    // Selected, the colour codes go.
    m = dest_menu(dest_entries(), 2);
    list.clear();
    destination_list_draw(m, kDestWidget, dest_context(), MenuGameView{}, list);
    EXPECT_EQ(dest_texts(list).at(2).text, (HudText{'R', 'i', 'n', 'g'}));
}

TEST(DestinationList, ColoursFontsAndPlaces) {
    struct Case {
        const char* what;
        uint32_t flags = 0;
        int32_t cursor = 0;
        bool focused = true;
        std::array<uint32_t, 3> colours{};
        int16_t x = 4, style = 0, line = 14, first_y = 19;
        uint8_t font = 0;
    };
    const Case cases[] = {
        {"label selected", 0, 0, true, {0x80006060, 0x80FFA888, 0x80FFA888}},
        {"not focused", 0, 1, false, {0x80303030, 0x80FFA888, 0x80FFA888}},
        {"plain", 0x0002, 1, true, {0x80FFA888, 0x80FFA888, 0x80FFA888}},
        {"font 1", 0x0008, 2, true, {0x80303030, 0x80FFA888, 0x8020FFFF}, 4, 0, 12, 20, 1},
        {"font 2", 0x0004, 2, true, {0x80303030, 0x80FFA888, 0x8020FFFF}, 4, 0, 16, 18, 2},
        {"tight", 0x0010, 2, true, {0x80303030, 0x80FFA888, 0x8020FFFF}, 4, 0, 14, 9},
        {"centred", 0x0400, 2, true, {0x80303030, 0x80FFA888, 0x8020FFFF}, 60, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PauseMenu m = dest_menu(dest_entries(), c.cursor, c.flags);
        if (!c.focused) m.page_map[kStarPage].focus = 0;
        MenuDrawList list;
        destination_list_draw(m, kDestWidget, dest_context(), MenuGameView{}, list);
        const auto texts = dest_texts(list);
        ASSERT_EQ(texts.size(), 3u);
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(texts[k].colour, c.colours[k]) << k;
        EXPECT_EQ(texts[0].layout[4], c.x);
        EXPECT_EQ(texts[0].layout[5], c.first_y);
        EXPECT_EQ(texts[0].style, c.style);
        EXPECT_EQ(texts[0].size, c.line);
        EXPECT_EQ(texts[0].font, c.font);
    }
}

TEST(DestinationList, CheckBoxesAndSecondTexts) {
    MenuGameView g;
    g.skill_points[1] = 1;
    std::vector<formats::MenuTableEntry> e = dest_entries();
    e[2].param_a = 43;
    PauseMenu m = dest_menu(e, 5, 0x0200);
    MenuDrawList list;
    destination_list_draw(m, kDestWidget, dest_context(), g, list);
    // Per entry its text, then the box (two rectangles, the tick when set);
    // the second text after the third entry's box.
    ASSERT_EQ(list.size(), 3u + 2 + 3 + 2 + 1);
    EXPECT_EQ(list[1], (MenuDrawItem{menu_draw::FilledRect{10, 23, 20, 33, kMenuTextColour}})) << "at (15, y + 9)";
    EXPECT_EQ(list[2], (MenuDrawItem{menu_draw::FilledRect{11, 24, 19, 32, 0x80101010}}));
    EXPECT_TRUE(std::holds_alternative<HudItem>(list[6])) << "entry 1's byte is set";
    const auto texts = dest_texts(list);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].layout[4], 32);
    EXPECT_EQ(texts[3].text, (HudText{'F', 'a', 'r'}));
    EXPECT_EQ(texts[3].layout[4], 20);
    EXPECT_EQ(texts[3].layout[5], 63 + 14) << "under the first text";

    // Skill points 0 to 31 only: entry 31's box reads byte 31, entry 32's none.
    g.skill_points[31] = 1;
    m = dest_menu(std::vector<formats::MenuTableEntry>(33, formats::MenuTableEntry{0, 41, 3, 0, 0}), 99, 0x0210);
    list.clear();
    destination_list_draw(m, kDestWidget, dest_context(), g, list);
    ASSERT_EQ(list.size(), 33u * 3 + 2) << "entries 1 and 31 ticked";
    EXPECT_TRUE(std::holds_alternative<HudItem>(list[31 * 3 + 1 + 3])) << "entry 31 ticked";
    EXPECT_TRUE(std::holds_alternative<HudItem>(list[32 * 3 + 2])) << "entry 32: its text, then an unticked box";
    EXPECT_TRUE(std::holds_alternative<menu_draw::FilledRect>(list.back()));

    // The second kind ticks the entry whose target is the marked value; a
    // second text moves the next entry down by one more spacing.
    e = dest_entries();
    e[0].param_a = 43;
    m = dest_menu(e, 5, 0x0800);
    m.list_marked_value = 9;
    list.clear();
    destination_list_draw(m, kDestWidget, dest_context(), g, list);
    const auto marked = dest_texts(list);
    ASSERT_EQ(marked.size(), 4u);
    EXPECT_EQ(marked[2].layout[5], 19 + 14 + 8 + 25);
    ASSERT_EQ(list.size(), 4u + 2 + 2 + 3);
    EXPECT_TRUE(std::holds_alternative<HudItem>(list.back())) << "only the entry with target 9";
}

TEST(DestinationList, TheSelectedEntryIsKeptInTheBox) {
    struct Case {
        const char* what;
        uint32_t flags = 0;
        int32_t cursor = 0;
        int32_t scroll = 0;
        int32_t result = 2;
        int32_t scroll_after = 0;
    };
    // Six entries of one line each 22 apart from y = 8: entry 5 ends at
    // 118 + 14 = 132, 36 past the box's bottom (96).
    const Case cases[] = {
        {"inside", 0, 2, 0, 2, 0},
        {"above the box", 0, 0, 8, 2, 4},
        {"at the top edge", 0, 0, 4, 2, 4},
        {"below the box", 0, 5, 0, 2, 4},
        {"below, all at once", 0x8000, 5, 0, 1, 36},
        {"never scrolls", 0x10000, 5, 0, 2, 0},
        {"never scrolls above", 0x10000, 0, 8, 2, 8},
    };
    std::vector<formats::MenuTableEntry> e(6, formats::MenuTableEntry{0, 41, 3, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PauseMenu m = dest_menu(e, c.cursor, c.flags);
        m.widget_map.at(kDestWidget).payload[kDestinationScrollWord] = std::bit_cast<uint32_t>(c.scroll);
        MenuDrawList list;
        EXPECT_EQ(destination_list_draw(m, kDestWidget, dest_context(), MenuGameView{}, list), c.result);
        EXPECT_EQ(dest_scroll(m), c.scroll_after);
        EXPECT_EQ(m.widget_map.at(kDestWidget).payload[kListFlagsWord], c.flags & ~0x8000u) << "0x8000 is cleared";
    }
    // A list scrolled above its box comes down 4 a frame until the entry is in.
    PauseMenu m = dest_menu(e, 0, 0);
    m.widget_map.at(kDestWidget).payload[kDestinationScrollWord] = std::bit_cast<uint32_t>(12);
    std::vector<int32_t> scrolls;
    for (int f = 0; f < 4; ++f) {
        MenuDrawList list;
        destination_list_draw(m, kDestWidget, dest_context(), MenuGameView{}, list);
        scrolls.push_back(dest_scroll(m));
    }
    EXPECT_EQ(scrolls, (std::vector<int32_t>{8, 4, 4, 4}));
}

TEST(DestinationList, AbsentOtherKindsAndEmptyTables) {
    PauseMenu m = dest_menu(dest_entries(), 0);
    MenuDrawList list;
    EXPECT_EQ(destination_list_draw(m, kDestWidget + 4, dest_context(), MenuGameView{}, list), 1);
    m.widget_map.at(kDestWidget).kind = 1;
    EXPECT_EQ(destination_list_draw(m, kDestWidget, dest_context(), MenuGameView{}, list), 1);
    m = dest_menu({}, 0);
    EXPECT_EQ(destination_list_draw(m, kDestWidget, dest_context(), MenuGameView{}, list), 2);
    m = dest_menu({}, 0, 0x8000);
    EXPECT_EQ(destination_list_draw(m, kDestWidget, dest_context(), MenuGameView{}, list), 1);
    EXPECT_TRUE(list.empty());
}

// Through the hub: the drawings of the routines called directly, unhandled
// without their texts.
TEST(PlanetSelectDispatch, BothDrawingsByAddress) {
    const menus::MenuContext texts = dest_context();
    for (const uint32_t draw : {kStarMapDraw, kDestinationListDraw}) {
        SCOPED_TRACE(draw);
        const bool star = draw == kStarMapDraw;
        PauseMenu m = star ? star_menu() : dest_menu(dest_entries(), 1);
        const uint32_t widget = star ? kStarWidget : kDestWidget;
        m.widget_map.at(widget).on_draw = draw;
        m.selection = 1;
        MenuGameView game = star_game({0, 1});
        SavesPageWithoutGame saves;
        MenuFrameContext context{game, saves};
        context.frame_count = 77;
        MenuDrawList list;
        EXPECT_EQ(widget_draw(m, widget, context, list), 1);
        EXPECT_EQ(m.unhandled_events[kEventDraw], 1u);
        m.unhandled_events.clear();
        context.pages.text = &texts.tables;
        context.pages.context = &texts;
        PauseMenu direct = m;
        MenuDrawList want;
        const int32_t result = star ? star_map_draw(direct, widget, texts.tables, game, 77, false, want)
                                    : destination_list_draw(direct, widget, texts, game, want);
        EXPECT_EQ(widget_draw(m, widget, context, list), result);
        EXPECT_EQ(list, want);
        EXPECT_EQ(list.size(), star ? 11u : 3u);
        EXPECT_TRUE(m.unhandled_events.empty());
    }
}

}  // namespace
}  // namespace qz::game
