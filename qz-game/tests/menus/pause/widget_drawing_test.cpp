// The pause pages' widget routines on widgets read from overlay words: the globe's
// frame and corners (boxes of every shape, worked by hand), the text column, the
// 3D widget, the goal list and the text wrapping.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/widget_drawing.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"
#include "qz-game/tests/support/widget_overlay.hpp"

namespace qz::game {
namespace {

using MenuQuad = menu_draw::HudImageQuad;
using MenuRect = menu_draw::FilledRect;

constexpr uint32_t kDrawnWidget = 0x1B9000;

std::string widget_test_str(const HudText& t) { return std::string(t.begin(), t.end()); }

PauseMenu widget_test_globe_menu(int32_t w, int32_t h, int32_t planet) {
    PauseMenu m;
    m.widget_map[kDrawnWidget] = test::drawn_widget_from_overlay({.draw = kDrawPlanetGlobe}, 30, 40, w, h);
    m.page_data.globe_planet = planet;
    m.page_data.globe_pictures = {101u, 102u, 103u};
    m.page_data.globe_set = 5;
    return m;
}

std::vector<MenuQuad> widget_test_quads(const MenuDrawList& list) {
    std::vector<MenuQuad> out;
    for (const auto& item : list) out.push_back(std::get<MenuQuad>(item));
    return out;
}

TEST(WidgetFrame, PowersOfTwoAndTheTexelLimit) {
    struct Case {
        int32_t w, h;
        std::optional<WidgetFrame> frame;
    };
    const int32_t big = 1 << 30;
    const Case cases[] = {
        {300, 200, WidgetFrame{512, 256}},   // 131072 texels is allowed
        {600, 400, WidgetFrame{1024, 128}},  // 1024 x 512 is not
        {100, 100, WidgetFrame{128, 128}},   {128, 129, WidgetFrame{128, 256}},
        {129, 1024, WidgetFrame{256, 512}},  {-5, 0, WidgetFrame{128, 128}},
        {big, 1, WidgetFrame{big, 128}},     {1, big, WidgetFrame{128, 1024}},
        {big + 1, 1, std::nullopt},          {1, INT32_MAX, std::nullopt},
        {INT32_MAX, INT32_MAX, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(widget_frame(c.w, c.h), c.frame) << c.w << " x " << c.h;
}

TEST(PlanetGlobe, FitsTheBoxAspectIntoTheFrame) {
    // 300 x 200: dh = 256, dw = 384, ox = 64, scales 0.78125; inset 16.
    PauseMenu m = widget_test_globe_menu(300, 200, 2);
    m.page_data.globe_insets[2] = 16;
    MenuDrawList list;
    EXPECT_EQ(draw_planet_globe(m, kDrawnWidget, 100, list), 4);
    const auto q = widget_test_quads(list);
    ASSERT_EQ(q.size(), 3u);
    const std::array<MenuPoint, 4> corners = {{{-49, 1}, {349, 1}, {-49, 199}, {349, 199}}};
    for (size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(q[n].corners, corners) << n;
        EXPECT_EQ(q[n].image, (game::menus::MenuHudImage{-1, 0x676C6F6200000014u | n})) << "a handed-in picture";
        EXPECT_EQ(q[n].colour, 0x80808080u);
        EXPECT_EQ(q[n].flag_b, 1);
    }
    // The first layer turns: (2 x 683 + 100) & 0x7FF, and wraps.
    EXPECT_EQ(q[0].uv, (std::array<MenuPoint, 4>{{{1466, 0}, {3514, 0}, {1466, 2048}, {3514, 2048}}}));
    EXPECT_EQ(q[0].flag_a, 1);
    EXPECT_EQ(q[1].uv, (std::array<MenuPoint, 4>{{{0, 0}, {2048, 0}, {0, 2048}, {2048, 2048}}}));
    EXPECT_EQ(q[1].flag_a, 0);
    EXPECT_EQ(q[2].flag_a, 0);
}

TEST(PlanetGlobe, CornersRoundHalfAwayFromZero) {
    // 50 x 64: frame 128 x 128, dw = 100, dh = 128, ox = 14, scales 0.5; an
    // inset of 16 puts every corner on a half.
    PauseMenu m = widget_test_globe_menu(50, 64, 3);
    m.page_data.globe_insets[3] = 16;
    MenuDrawList list;
    draw_planet_globe(m, kDrawnWidget, 0, list);
    EXPECT_EQ(widget_test_quads(list).at(1).corners, (std::array<MenuPoint, 4>{{{-7, 1}, {57, 1}, {-7, 64}, {57, 64}}}));
}

TEST(PlanetGlobe, CornersOfBoxesOfEveryShape) {
    // The box's power-of-two frame (at most 131072 texels), the picture
    // fitted into it across its width or its height, the inset (sixteenths
    // of a texel) taken off every side, the frame's corners brought back to
    // the box's scale. Worked by hand: frame pw x ph, fitted dw x dh, offsets
    // ox = (pw - dw) / 2 and oy = (ph - dh) / 2, scales w / dw and h / dh.
    struct Case {
        const char* what;
        int32_t w, h;
        uint32_t inset;
        std::array<MenuPoint, 4> corners;
    };
    const Case cases[] = {
        // 128 x 128 into 128 x 128: texel for pixel.
        {"a square frame", 128, 128, 0, {{{0, 0}, {128, 0}, {0, 128}, {128, 128}}}},
        {"a square frame, inset two texels", 128, 128, 32, {{{2, 2}, {126, 2}, {2, 126}, {126, 126}}}},
        // Frame 128 x 128, fitted 128 x 64, oy = 32, scales 0.78125.
        {"wide: fitted across the width", 100, 50, 0, {{{0, -25}, {100, -25}, {0, 75}, {100, 75}}}},
        // Fitted 64 x 128, ox = 32.
        {"tall: fitted across the height", 50, 100, 0, {{{-25, 0}, {75, 0}, {-25, 100}, {75, 100}}}},
        // Frame 512 x 256, fitted 512 x 220 (66048 / 300), oy = 18, scale
        // 129 / 220: -18 x 0.58636 = -10.55 and 238 x 0.58636 = 139.55.
        {"a fitted height that is not a power of two", 300, 129, 0, {{{0, -11}, {300, -11}, {0, 140}, {300, 140}}}},
        // 1024 x 512 is over the limit: the frame is 1024 x 128, fitted 192 x
        // 128, ox = 416, scales 3.125.
        {"the texel limit cuts the height", 600, 400, 0, {{{-1300, 0}, {1900, 0}, {-1300, 400}, {1900, 400}}}},
        // Frame 2048 x 128 (2048 x 128 fits; 131072 / 2048 = 64 is raised to
        // 128), fitted 1920 x 128, ox = 64, scales 0.78125; inset 2.5:
        // -61.5, 1981.5 and 125.5 x 0.78125 round to -48, 1548 and 98.
        {"the least height at the limit, inset", 1500, 100, 40, {{{-48, 2}, {1548, 2}, {-48, 98}, {1548, 98}}}},
        // Scales 0 (w over 128, h over at least 1): every corner at the origin.
        {"an empty box", 0, 0, 0, {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}},
        // -128 x 100: fitted -163 x 128 (-16384 / 100), ox = 291 / 2 = 145,
        // the width's scale -128 over a divisor of at least 1.
        {"a negative width", -128, 100, 0, {{{18560, 0}, {2176, 0}, {18560, 100}, {2176, 100}}}},
    };
    for (const Case& c : cases) {
        PauseMenu m = widget_test_globe_menu(c.w, c.h, 0);
        m.page_data.globe_insets[0] = c.inset;
        MenuDrawList list;
        EXPECT_EQ(draw_planet_globe(m, kDrawnWidget, 0, list), 4) << c.what;
        const auto q = widget_test_quads(list);
        ASSERT_EQ(q.size(), 3u) << c.what;
        for (const MenuQuad& layer : q) EXPECT_EQ(layer.corners, c.corners) << c.what;
    }
}

TEST(PlanetGlobe, BlinkingLevelsShowTheirLayersByTheFrameCounter) {
    struct Case {
        uint32_t frame;
        std::vector<uint64_t> layers;
    };
    const Case cases[] = {{0, {0, 1, 2}},  {39, {0, 1, 2}}, {40, {0, 2}},    {59, {0, 2}},
                          {60, {0, 1, 2}}, {89, {0, 1, 2}}, {90, {0, 1}},    {95, {0, 1}},
                          {149, {0, 1}},   {150, {0, 1, 2}}, {100, {0}}};
    for (int32_t planet : {6, 13, 17})
        for (const Case& c : cases) {
            PauseMenu m = widget_test_globe_menu(128, 128, planet);
            m.page_data.globe_insets[planet] = 8;  // not used by these levels
            MenuDrawList list;
            EXPECT_EQ(draw_planet_globe(m, kDrawnWidget, c.frame, list), 4);
            std::vector<uint64_t> layers;
            for (const MenuQuad& q : widget_test_quads(list)) {
                layers.push_back(q.image.entry & 3);
                EXPECT_EQ(q.corners, (std::array<MenuPoint, 4>{{{0, 0}, {128, 0}, {0, 128}, {128, 128}}}));
                EXPECT_EQ(q.uv[0], (MenuPoint{0, 0}));
                EXPECT_EQ(q.flag_a, 0);
            }
            EXPECT_EQ(layers, c.layers) << "planet " << planet << " frame " << c.frame;
        }
}

// The blinking levels' three layers cover the whole frame, like the others'
// first layer without inset: on a 51 x 64 box the origin (13, 0) at scale
// 0.5 puts the left edge on -6.5 and the right on 57.5, which round away
// from zero; on a 64 x 51 box the top and bottom edges.
TEST(PlanetGlobe, BlinkingLevelsLayersShareTheFramesCorners) {
    struct Case {
        int32_t w, h;
        std::array<MenuPoint, 4> corners;
    };
    const Case cases[] = {
        {51, 64, {{{-7, 0}, {58, 0}, {-7, 64}, {58, 64}}}},
        {64, 51, {{{0, -7}, {64, -7}, {0, 58}, {64, 58}}}},
        // Fitted 94 x 128, ox = 17, scale 37 / 94: -6.69 and 43.69.
        {37, 50, {{{-7, 0}, {44, 0}, {-7, 50}, {44, 50}}}},
        // Frame 512 x 256, fitted 384 x 256, ox = 64, scales 0.78125.
        {300, 200, {{{-50, 0}, {350, 0}, {-50, 200}, {350, 200}}}},
        // Frame 256 x 256, fitted 256 x 165, oy = 45, scale 129 / 165:
        // -35.18 and 164.96.
        {200, 129, {{{0, -35}, {200, -35}, {0, 165}, {200, 165}}}},
    };
    for (const Case& c : cases)
        for (int32_t planet : {6, 13, 17}) {
            PauseMenu m = widget_test_globe_menu(c.w, c.h, planet);
            MenuDrawList list;
            EXPECT_EQ(draw_planet_globe(m, kDrawnWidget, 0, list), 4);
            const auto quads = widget_test_quads(list);
            ASSERT_EQ(quads.size(), 3u);
            for (const MenuQuad& q : quads)
                EXPECT_EQ(q.corners, c.corners)
                    << c.w << " x " << c.h << " planet " << planet << " layer " << (q.image.entry & 3);
        }
}

TEST(PlanetGlobe, NothingIsDrawnWithoutAPlanetAWidgetOrAPicture) {
    MenuDrawList list;
    EXPECT_EQ(draw_planet_globe(widget_test_globe_menu(100, 100, -1), kDrawnWidget, 0, list), 0);
    EXPECT_EQ(draw_planet_globe(widget_test_globe_menu(100, 100, 2), kDrawnWidget + 4, 0, list), 0);
    EXPECT_TRUE(list.empty());
    PauseMenu m = widget_test_globe_menu(100, 100, 18);
    m.page_data.globe_insets.resize(5);  // planet 18 has no inset: 0
    m.page_data.globe_pictures[1].reset();
    EXPECT_EQ(draw_planet_globe(m, kDrawnWidget, 0, list), 4);
    const auto q = widget_test_quads(list);
    ASSERT_EQ(q.size(), 2u) << "layer 1 has no picture";
    EXPECT_EQ(q[1].image.entry & 3, 2u);
    EXPECT_EQ(q[0].corners[3], (MenuPoint{100, 100}));
    EXPECT_EQ(q[0].uv[0].x, (18 * 683) & 0x7FF);
}

TEST(PlanetGlobe, ABoxBeyondTwoToTheThirtyDrawsAsAnAbsentWidget) {
    for (const auto& [w, h] : {std::pair{(1 << 30) + 1, 100}, std::pair{100, INT32_MAX}}) {
        MenuDrawList list;
        EXPECT_EQ(draw_planet_globe(widget_test_globe_menu(w, h, 2), kDrawnWidget, 0, list), 0);
        EXPECT_TRUE(list.empty());
    }
    MenuDrawList list;
    EXPECT_EQ(draw_planet_globe(widget_test_globe_menu(1 << 30, 100, 2), kDrawnWidget, 0, list), 4);
    EXPECT_EQ(list.size(), 3u);
}

std::vector<hud_item::Text> widget_test_texts(const MenuDrawList& list) {
    std::vector<hud_item::Text> out;
    for (const auto& item : list)
        if (const auto* h = std::get_if<HudItem>(&item))
            if (const auto* t = std::get_if<hud_item::Text>(h)) out.push_back(*t);
    return out;
}

TEST(CentredTextList, SixTextsWithAPlanetFiveWithout) {
    const HudData source = test::menu_fixture_data();
    struct Case {
        int32_t planet, w, h;
        std::vector<std::string> shown;
        int32_t left;
        std::vector<int32_t> ys;
    };
    // The widest text is "Quit game", 72 pixels.
    const Case cases[] = {
        {1, 200, 140, {"Goals", "Map", "Items", "Options", "Save", "Quit game"}, 64, {14, 34, 54, 74, 94, 114}},
        {0, 200, 140, {"Goals", "Items", "Options", "Save", "Quit game"}, 64, {17, 40, 63, 86, 109}},
        {1, 78, 70, {"Goals", "Map", "Items", "Options", "Save", "Quit game"}, 3, {4, 14, 24, 34, 44, 54}},
        {0, 77, 6, {"Goals", "Items", "Options", "Save", "Quit game"}, 2, {-5, -4, -3, -2, -1}},
        {0, -100, 0, {"Goals", "Items", "Options", "Save", "Quit game"}, 2, {-6, -6, -6, -6, -6}},
    };
    for (const Case& c : cases) {
        PauseMenu m = widget_test_globe_menu(c.w, c.h, 0);
        MenuDrawList list;
        EXPECT_EQ(draw_centred_text_list(m, kDrawnWidget, source, MenuInput{c.planet}, list), 2);
        const auto t = widget_test_texts(list);
        ASSERT_EQ(t.size(), c.shown.size());
        for (size_t k = 0; k < t.size(); ++k) {
            EXPECT_EQ(widget_test_str(t[k].text), c.shown[k]);
            EXPECT_EQ(t[k].x, c.left) << c.w;
            EXPECT_EQ(t[k].y, c.ys[k]) << c.h << " text " << k;
            EXPECT_EQ(t[k].colour, 0x80FFA888u);
            EXPECT_EQ(t[k].font, 1);
        }
    }
    MenuDrawList list;
    EXPECT_EQ(draw_centred_text_list(PauseMenu{}, kDrawnWidget, source, MenuInput{1}, list), 2);
    EXPECT_TRUE(list.empty());
}

TEST(WidgetPreview, OnlyAPictureWidgetWithASettledPhaseAndAPicture) {
    // A picture widget of list 5 (P0 is kept less 0x137B80) at (11, 12),
    // 90 x 70; a planet selector beside it.
    const WidgetEntry picture = test::drawn_widget_from_overlay(
        {.update = 0x293398, .draw = kDrawWidgetPreview, .p = {0x137B85}}, 11, 12, 90, 70);
    const WidgetEntry selector = test::drawn_widget_from_overlay({.update = 0x28FEC8, .draw = kDrawWidgetPreview}, 11, 12, 90, 70);
    ASSERT_EQ(picture.kind, 10);
    ASSERT_EQ(selector.kind, 9);
    struct Case {
        bool picture;
        int32_t phase, current;
        int32_t result;
    };
    const Case cases[] = {{true, 2, 0, 16}, {true, 3, 6, 16}, {false, 2, 0, 0}, {true, 1, 0, 0},
                          {true, 2, -1, 0}, {true, -1, 3, 0}};
    for (const Case& c : cases) {
        PauseMenu m;
        WidgetEntry e = c.picture ? picture : selector;
        set_widget_word(e, kPicturePhase, c.phase);
        set_widget_word(e, kPictureCurrent, c.current);
        m.widget_map[kDrawnWidget] = e;
        MenuDrawList list;
        EXPECT_EQ(draw_widget_preview(m, kDrawnWidget, list), c.result) << c.phase << " " << c.current;
        if (c.result == 0) {
            EXPECT_TRUE(list.empty());
            continue;
        }
        ASSERT_EQ(list.size(), 1u);
        // Over the widget's box, texel for pixel, the panel's origin being the widget's place.
        EXPECT_EQ(
            std::get<menu_draw::HudImageRect>(list[0]),
            (menu_draw::HudImageRect{{5, static_cast<uint64_t>(c.current)}, 0, 0, 90, 70, 0, 0, 90, 70, 0x80808080}));
    }
    {
        // A negative list names no section: nothing is drawn, though the widget drew.
        PauseMenu m;
        WidgetEntry e = test::drawn_widget_from_overlay(
            {.update = 0x293398, .draw = kDrawWidgetPreview, .p = {0x137B70}}, 11, 12, 90, 70);
        set_widget_word(e, kPicturePhase, 2);
        set_widget_word(e, kPictureCurrent, 3);
        m.widget_map[kDrawnWidget] = e;
        MenuDrawList list;
        EXPECT_EQ(draw_widget_preview(m, kDrawnWidget, list), 16);
        EXPECT_TRUE(list.empty());
    }
    PauseMenu built;
    built.widget_map[kDrawnWidget] = picture;  // phase and picture -1 as read
    MenuDrawList list;
    EXPECT_EQ(draw_widget_preview(built, kDrawnWidget, list), 0);
    EXPECT_EQ(draw_widget_preview(PauseMenu{}, kDrawnWidget, list), 0);
}

GoalEntry widget_test_goal(uint16_t text, uint16_t flags, uint16_t state) {
    GoalEntry g;
    g.text_id = text;
    g.flags = flags;
    g.state = state;
    return g;
}

PauseMenu widget_test_goal_menu(uint8_t kind) {
    PauseMenu m;
    // A planet selector (kind 9) or a text panel (kind 1); a line width of
    // 83 from x 16.
    const test::OverlayWidget layout = kind == 9 ? test::OverlayWidget{.update = 0x28FEC8, .draw = kDrawGoalList}
                                               : test::OverlayWidget{.draw = 0x28DD30};
    WidgetEntry e = test::drawn_widget_from_overlay(layout, 8, 8, 100, 150);
    EXPECT_EQ(e.kind, kind);
    for (size_t p = 0; p < 20; ++p) set_widget_word(e, p, p == 2 ? 1 : -1);
    m.widget_map[kDrawnWidget] = e;
    m.planet = 2;
    m.check_box_colour = 0x80112233;
    m.page_data.current_goals = {widget_test_goal(30, 0, 1), widget_test_goal(31, 2, 1), widget_test_goal(32, 1, 2), widget_test_goal(33, 0, 2), widget_test_goal(34, 0, 0)};
    return m;
}

MenuDrawItem widget_test_text(int32_t x, int32_t y, uint32_t colour, uint8_t font, std::string_view s) {
    return HudItem{hud_item::Text{HudText(s.begin(), s.end()), x, y, colour, font}};
}

std::vector<MenuDrawItem> widget_test_check_box(int32_t x, int32_t y, bool ticked) {
    std::vector<MenuDrawItem> out = {MenuRect{x - 5, y - 5, x + 5, y + 5, 0x80FFA888},
                                     MenuRect{x - 4, y - 4, x + 4, y + 4, 0x80112233}};
    if (ticked) out.push_back(HudItem{hud_item::Sprite{41, x - 13, y - 18, 32, 8, 128, 0}});
    return out;
}

TEST(GoalList, ListsOpenAndCompletedGoalsWithTheirCheckBoxes) {
    const HudData source = test::menu_fixture_data();
    PauseMenu m = widget_test_goal_menu(9);
    MenuDrawList list;
    EXPECT_EQ(draw_goal_list(m, kDrawnWidget, source, list), 2);
    MenuDrawList expected = {widget_test_text(4, 4, 0x80FFA888, 2, "GOALS"), widget_test_text(16, 24, 0x80FFA888, 1, "Go")};
    for (auto& i : widget_test_check_box(9, 34, false)) expected.push_back(i);
    // "Find all bolts" breaks before "bolts"; the selected line is the second.
    expected.push_back(widget_test_text(16, 40, 0x8020FFFF, 1, "Find all "));
    expected.push_back(widget_test_text(16, 56, 0x8020FFFF, 1, "bolts"));
    for (auto& i : widget_test_check_box(9, 56, true)) expected.push_back(i);
    EXPECT_EQ(list, expected) << "goal 34 is not shown (state 0) and keeps the list open";

    // With every goal done or never listed, the closing caption follows at
    // the last line's y + 8.
    m.page_data.current_goals = {widget_test_goal(30, 0, 2), widget_test_goal(31, 2, 1), widget_test_goal(34, 1, 2)};
    list.clear();
    draw_goal_list(m, kDrawnWidget, source, list);
    expected = {widget_test_text(4, 4, 0x80FFA888, 2, "GOALS"), widget_test_text(16, 24, 0x80FFA888, 1, "Go")};
    for (auto& i : widget_test_check_box(9, 34, true)) expected.push_back(i);
    hud_item::CaptionText caption;
    caption.text = test::menu_fixture_data().messages[7].text;
    caption.layout = {0, 150, 0, 100, 75, 48, 0, 0};
    caption.size = 16;
    caption.style = 1;
    caption.colour = 0x8020FFFF;
    caption.font = 1;
    expected.push_back(HudItem{caption});
    EXPECT_EQ(list, expected);
}

TEST(GoalList, TheSelectionNeedsAPlanetSelectorAndAPlanetUpTo19) {
    const HudData source = test::menu_fixture_data();
    struct Case {
        uint8_t kind;
        int32_t planet;
        int32_t selected_at;  // which selection slot is read, -1 none
    };
    const Case cases[] = {{9, 2, 2}, {1, 2, -1}, {9, 19, 19}, {9, 20, -1}, {9, -4, 0}};
    for (const Case& c : cases) {
        PauseMenu m = widget_test_goal_menu(c.kind);
        m.planet = c.planet;
        WidgetEntry& e = m.widget_map[kDrawnWidget];
        for (size_t p = 0; p < 20; ++p) set_widget_word(e, p, -1);
        if (c.selected_at >= 0) set_widget_word(e, size_t(c.selected_at), 0);
        if (c.planet >= 0 && c.planet <= 19 && c.selected_at < 0) set_widget_word(e, size_t(c.planet), 0);
        MenuDrawList list;
        draw_goal_list(m, kDrawnWidget, source, list);
        const auto t = widget_test_texts(list);
        ASSERT_GE(t.size(), 2u);
        EXPECT_EQ(t[1].colour, c.selected_at >= 0 ? 0x8020FFFFu : 0x80FFA888u) << int(c.kind) << " " << c.planet;
    }
}

TEST(GoalList, AnEmptyListStillShowsTheClosingCaption) {
    const HudData source = test::menu_fixture_data();
    PauseMenu m = widget_test_goal_menu(9);
    m.page_data.current_goals.clear();
    MenuDrawList list;
    EXPECT_EQ(draw_goal_list(m, kDrawnWidget, source, list), 2);
    ASSERT_EQ(list.size(), 2u);
    const auto& caption = std::get<hud_item::CaptionText>(std::get<HudItem>(list[1]));
    EXPECT_EQ(caption.layout[5], 32);
    EXPECT_EQ(widget_test_str(caption.text), "All done");
    MenuDrawList none;
    EXPECT_EQ(draw_goal_list(PauseMenu{}, kDrawnWidget, source, none), 2);
    EXPECT_TRUE(none.empty());
}

std::vector<std::string> widget_test_lines(const WrappedText& w) {
    std::vector<std::string> out;
    for (const auto& l : w.lines) out.push_back(widget_test_str(l.text));
    return out;
}

TEST(WrapMenuText, SplitsAtWordsDropsColourCodesAndStopsAtTheLimit) {
    const HudData source = test::menu_fixture_data();
    struct Case {
        std::string text;
        int32_t width, limit;
        std::vector<std::string> lines;
        int32_t height;
    };
    const Case cases[] = {
        {"ab cd", 100, 1000, {"ab cd"}, 16},
        {"ab cd", 32, 1000, {"ab ", "cd"}, 32},     // "cd" would end at 48
        {"ab  c", 16, 1000, {"ab ", "c"}, 32},      // a space past the edge starts a line and goes
        {"ab \x03" "c", 16, 1000, {"ab ", "c"}, 32},  // so does a code
        {"ab\x03" "c", 16, 1000, {"ab\x03", "c"}, 32},  // a code at the edge itself is kept
        {"a\x09" "b\x03" "c", 100, 1000, {"ab\x03" "c"}, 16},
        {"a\x08" "b\x07" "c", 100, 1000, {"ab\x07" "c"}, 16},  // 8 is the lowest code dropped, 7 the highest kept
        {"a~b", 100, 1000, {"ab"}, 16},             // zero width: dropped
        {"\x10" "a\x0f", 100, 1000, {"\x10" "a"}, 16},  // 16 is the lowest byte of a word, 15 a code
        {std::string("ab\0cd", 5), 100, 1000, {"ab"}, 16},
        {"", 100, 1000, {""}, 16},
        {"abcdef", 40, 16, {"", ""}, 32},           // one line allowed: the word never fits
        {"ab", 16, 0, {""}, 16},                    // no room for a line at all
    };
    for (const Case& c : cases) {
        const auto w = wrap_menu_text(source, 10, 100,  c.width, c.limit,
                                      std::span(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()));
        EXPECT_EQ(widget_test_lines(w), c.lines) << c.text;
        EXPECT_EQ(w.height, c.height) << c.text;
        for (size_t k = 0; k < w.lines.size(); ++k) EXPECT_EQ(w.lines[k].y, int32_t(100 + 16 * k));
    }
}

TEST(WrapMenuText, AWordWiderThanTheWidthRunsToTheHeightLimit) {
    const HudData source = test::menu_fixture_data();
    const std::string t = "abcdefghij";
    const auto w = wrap_menu_text(source, 16, 0, 40, 1000, std::span(reinterpret_cast<const uint8_t*>(t.data()), t.size()));
    EXPECT_EQ(w.lines.size(), 63u);
    EXPECT_EQ(w.lines.back().y, 992);
    EXPECT_EQ(w.height, 1008);
    for (const auto& l : w.lines) EXPECT_TRUE(l.text.empty());
}

TEST(MenuText, ThePortPagesOwnTextsAndMessagesForTheRest) {
    // The texts the installed page names (its link, its list and its
    // description); the page's rows and values are checked as it draws them.
    const HudData source = test::menu_fixture_data();
    struct Case {
        int32_t id;
        std::string text;
    };
    const Case cases[] = {
        {-256, "Port Options"},
        {-257, "Port Options"},
        {-258, "Settings of this port that the original game does not have"},
        {30, "Go"},
        {-300, "Paradox! This message does not exist"},
        {-1, "Paradox! This message does not exist"},
    };
    for (const Case& c : cases) EXPECT_EQ(widget_test_str(port_menu_text(source, c.id)), c.text) << c.id;
}

TEST(MenuText, PushedTextsLoseTheirColourCodes) {
    MenuDrawList list;
    const std::vector<uint8_t> t = {'a', 7, 8, 'b', 15, 16, 0};
    push_menu_text(list, 2, -3, 4, 0x80FFA888, t);
    EXPECT_EQ(list, (MenuDrawList{HudItem{hud_item::Text{{'a', 7, 'b', 16, 0}, -3, 4, 0x80FFA888, 2}}}));
}

// The menus round halves away from zero on both sides, and a value just
// below one half (where adding a half would round up) goes down.
TEST(MenuRound, HalvesGoAwayFromZeroAndInfinitiesAndNaNStay) {
    const std::pair<float, float> cases[] = {
        {2.5f, 3.0f},          {2.4999998f, 2.0f}, {-2.5f, -3.0f},       {-2.4999998f, -2.0f},
        {0.49999997f, 0.0f},   {-0.5f, -1.0f},     {-0.49999997f, -0.0f}, {8388607.5f, 8388608.0f},
        {-7.0f, -7.0f},        {0.0f, 0.0f},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(menu_round(in), want) << in;
    EXPECT_EQ(menu_round(INFINITY), INFINITY);
    EXPECT_EQ(menu_round(-INFINITY), -INFINITY);
    EXPECT_TRUE(std::isnan(menu_round(NAN)));
}

TEST(CheckBox, TheTickIsTheArtSequencesSecondFrameOrFrameZero) {
    MenuDrawList list;
    draw_check_box(test::menu_fixture_data(), 0x80112233, 9, 34, true, list);
    MenuDrawList expected;
    for (auto& i : widget_test_check_box(9, 34, true)) expected.push_back(i);
    EXPECT_EQ(list, expected);
    HudData one = test::menu_fixture_data();
    one.sequences[0].count = 1;
    list.clear();
    draw_check_box(one, 0x80112233, 0, 0, true, list);
    EXPECT_EQ(std::get<hud_item::Sprite>(std::get<HudItem>(list.at(2))).frame, 0);
}

TEST(ItemPageHelpers, BoxedTextAndTheNumberUnderline) {
    const HudData source = test::menu_fixture_data();
    MenuDrawList list;
    push_boxed_text(40, -7, source, list, 30, 12, 3);
    const auto& c = std::get<hud_item::CaptionText>(std::get<HudItem>(list.at(0)));
    EXPECT_EQ(c.layout, (std::array<int16_t, 8>{0, 40, 0, -7, -3, 12, 0, 0}));
    EXPECT_EQ(c.style, 3);
    EXPECT_EQ(c.size, 16);
    EXPECT_EQ(c.zero, 0);
    EXPECT_EQ(c.font, 1);
    EXPECT_EQ(c.colour, 0x80F0F0F0u);
    EXPECT_EQ(widget_test_str(c.text), "Go");
    list.clear();
    push_number_underline(list, 20);
    ASSERT_EQ(list.size(), 7u);
    for (int32_t k = 0; k < 7; ++k)
        EXPECT_EQ(std::get<MenuRect>(list[size_t(k)]),
                  (MenuRect{97 + k, 109, 123 - k, 112, uint32_t(0x20 + 0x10 * k) << 24 | 0x959544u}));
}

}  // namespace
}  // namespace qz::game
