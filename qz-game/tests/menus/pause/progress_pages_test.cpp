// The progress panels built in code: the totals with their caps, the
// statistics panel's lines, fonts and boxes, and the gold bolt page's
// description, totals, shadows, line and turning bolt request.
#include <gtest/gtest.h>

#include <bit>

#include "qz-game/src/menus/pause/dispatch.hpp"
#include "qz-game/src/menus/pause/progress_pages.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game {
namespace {

// The key prog_menu files its one widget under. The tests also ask for kProgWidget + 4, which has
// no entry: both draw routines must then answer 1 and leave the list empty.
constexpr uint32_t kProgWidget = 0x1B8800;

// Builds a menu holding a single widget of the given size at (3, 4). The off-zero corner shows up
// again in the bolt request's rectangle, while the drawn texts and boxes are expected relative to
// the widget, without the 3 and 4.
PauseMenu prog_menu(int32_t w, int32_t h) {
    PauseMenu m;
    WidgetEntry e;
    e.kind = 21;
    e.payload[kPayloadRect] = 3;
    e.payload[kPayloadRect + 1] = 4;
    // The payload is made of unsigned words, so the signed size goes in bit for bit.
    e.payload[kPayloadRect + 2] = std::bit_cast<uint32_t>(w);
    e.payload[kPayloadRect + 3] = std::bit_cast<uint32_t>(h);
    m.widget_map[kProgWidget] = e;
    m.style.menu_colour = 0x80402010;
    // The two offsets differ, so swapping x and y would show: every expected shadow below sits 1
    // right and 2 down of its front.
    m.style.shadow_dx = 1;
    m.style.shadow_dy = 2;
    return m;
}

// `bolts` gold bolt bytes set, four a level from level 0; the first
// `upgraded` items upgraded; `skills` skill points.
MenuGameView prog_game(int32_t bolts, int32_t upgraded, int32_t skills, size_t levels = 30) {
    MenuGameView g;
    g.level_gold_bolts.resize(levels);
    // Bolt b is byte b % 4 of level b / 4, so 13 bolts fill levels 0 to 2 and the first byte of
    // level 3. The at() throws if `bolts` needs more than `levels` records.
    for (int32_t b = 0; b < bolts; ++b) g.level_gold_bolts.at(static_cast<size_t>(b / 4))[static_cast<size_t>(b % 4)] = 1;
    for (int32_t k = 0; k < upgraded; ++k) g.upgraded.at(static_cast<size_t>(k)) = 1;
    for (int32_t k = 0; k < skills; ++k) g.skill_points.at(static_cast<size_t>(k)) = 1;
    return g;
}

// The three totals are found, spent and left. Spent is four for each upgraded item and left never
// drops below zero: 13 found with 2 upgrades gives 8 spent and 5 left, while 7 found with 3
// upgrades gives 12 spent and 0 left.
TEST(ProgressTotals, CountsAndTheirCaps) {
    struct Case {
        const char* what;
        MenuGameView game;
        GoldBoltTotals totals;
        int32_t upgraded, skills;
    };
    MenuGameView late = prog_game(0, 0, 0);
    late.level_gold_bolts[20] = {1, 1, 1, 1};  // the 21st level is not counted
    late.level_gold_bolts[19] = {0, 1, 0, 1};
    late.upgraded[37] = late.upgraded[39] = 1;  // past item 36
    // The caps are 40 bolts, 10 upgrades and 30 skill points, so 80, 12 and 32 come out as 40, 10
    // and 30. In `late` the two bytes of level 19 count and the four of level 20 do not. With two
    // records the count has to stop at the end of the vector.
    const Case cases[] = {
        {"nothing", prog_game(0, 0, 0), {0, 0, 0}, 0, 0},
        {"some", prog_game(13, 2, 5), {13, 8, 5}, 2, 5},
        {"more found than spent", prog_game(40, 10, 30), {40, 40, 0}, 10, 30},
        {"fewer found than spent", prog_game(7, 3, 0), {7, 12, 0}, 3, 0},
        {"caps", prog_game(80, 12, 32), {40, 40, 0}, 10, 30},
        {"the first 20 levels, ids 0 to 36", late, {2, 0, 2}, 0, 0},
        {"fewer records", prog_game(6, 0, 0, 2), {6, 0, 6}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gold_bolt_totals(c.game), c.totals);
        EXPECT_EQ(upgraded_count(c.game), c.upgraded);
        EXPECT_EQ(skill_point_count(c.game), c.skills);
    }
}

HudData prog_data() {
    HudData d = test::menu_fixture_data(
        {test::menu_message(21038, "Stats"), test::menu_message(21039, "Bolts %d/%d"),
         test::menu_message(21040, "Gold %d/%d"), test::menu_message(21041, "Skill %d/%d"),
         test::menu_message(20302, "Bolt-page text"), test::menu_message(20303, "Found"),
         test::menu_message(20304, "Spent"), test::menu_message(20305, "Left")});
    // The fourth byte of a glyph's four is its width. Setting it to 4 throughout font 0 makes text
    // widths plain arithmetic: "Stats" is 5 * 4 = 20 and "Skill 30/30" is 11 * 4 = 44.
    for (size_t c = 0; c < formats::kGlyphCount; ++c) d.fonts[0][4 * c + 3] = 4;
    return d;
}

HudItem prog_text(std::string_view s, int32_t x, int32_t y, uint32_t colour, uint8_t font) {
    return HudItem{hud_item::Text{HudText(s.begin(), s.end()), x, y, colour, font}};
}

TEST(StatisticsPanel, TitleAndThreeCountsWithTheirBoxes) {
    // 200 x 100: a fifth of 20; "Stats" 20 wide; the widest line "Skill 30/30"
    // is 44 wide.
    PauseMenu m = prog_menu(200, 100);
    MenuDrawList list;
    EXPECT_EQ(statistics_draw(m, kProgWidget, prog_data(), prog_game(40, 3, 30), list), 2);
    // The title, three items for each of three lines, and two ticks. A tick goes in just before
    // its line's text, so the lines start at items 1, 5 and 8 and their texts are items 4, 7 and
    // 11.
    ASSERT_EQ(list.size(), 1u + 3 * 3 + 2);
    // Centred in the width: (200 - 20) / 2 = 90. The lines below start at x 20 and are 20 apart,
    // the fifth of the height.
    EXPECT_EQ(list[0], MenuDrawItem{prog_text("Stats", 90, 12, kMenuTextColour, 0)});
    const auto box_at = [&](size_t i) { return std::get<menu_draw::FilledRect>(list.at(i)); };
    // The box reaches 4 to either side of its centre (11, 41), hence 7 to 15 and 37 to 45.
    EXPECT_EQ(box_at(2), (menu_draw::FilledRect{7, 37, 15, 45, 0x80402010})) << "at (11, 32 + 9), the menu colour";
    EXPECT_TRUE(std::holds_alternative<HudItem>(list[3])) << "40 of 40: ticked";
    EXPECT_EQ(list[4], MenuDrawItem{prog_text("Bolts 40/40", 20, 32, kMenuTextColour, 0)});
    EXPECT_EQ(list[7], MenuDrawItem{prog_text("Gold 3/10", 20, 52, kMenuTextColour, 0)}) << "3 of 10: no tick";
    EXPECT_TRUE(std::holds_alternative<HudItem>(list[10]));
    EXPECT_EQ(list[11], MenuDrawItem{prog_text("Skill 30/30", 20, 72, kMenuTextColour, 0)});

    // Narrower than the widest line plus 24 (68): font 1.
    for (const auto& [w, font] : {std::pair<int32_t, uint8_t>{68, 0}, {67, 1}}) {
        SCOPED_TRACE(w);
        m = prog_menu(w, 100);
        // Cleared so that the fixed indices below count from this draw alone.
        list.clear();
        statistics_draw(m, kProgWidget, prog_data(), prog_game(40, 3, 30), list);
        EXPECT_EQ(std::get<hud_item::Text>(std::get<HudItem>(list.at(4))).font, font);
        EXPECT_EQ(std::get<hud_item::Text>(std::get<HudItem>(list.at(0))).font, 0) << "the title keeps font 0";
    }
    list.clear();
    EXPECT_EQ(statistics_draw(m, kProgWidget + 4, prog_data(), prog_game(0, 0, 0), list), 1);
    EXPECT_TRUE(list.empty());
}

TEST(GoldBoltPage, DescriptionTotalsAndTheTurningBolt) {
    // 300 x 100: a frame of 512 x 128, X0 = -106, Y0 = -14.
    PauseMenu m = prog_menu(300, 100);
    m.spin_on = 1;
    m.spin_angle = 0.25f;
    MenuDrawList list;
    EXPECT_EQ(gold_bolt_page_draw(m, kProgWidget, prog_data(), prog_game(13, 2, 0), list), 8);
    // The description, three label shadows followed by the three labels, three values as shadow
    // and front pairs, then the line's shadow and the line. A shadow has to come before its front,
    // or it would be painted over it.
    ASSERT_EQ(list.size(), 1u + 6 + 6 + 2);
    const auto& d = std::get<hud_item::CaptionText>(std::get<HudItem>(list[0]));
    EXPECT_EQ(d.text, (HudText{'B', 'o', 'l', 't', '-', 'p', 'a', 'g', 'e', ' ', 't', 'e', 'x', 't'}));
    EXPECT_EQ(d.colour, kGoldBoltText);
    EXPECT_EQ(d.font, 0);
    // The layout runs top, bottom, left, right, centre x and first line's y. In the frame that is
    // 0 to 100 down and 8 to 100 across, so the centre is (8 + 100) / 2 = 54 before X0 is added.
    EXPECT_EQ(d.layout[0], -14);
    EXPECT_EQ(d.layout[1], 86);
    EXPECT_EQ(d.layout[2], -98);
    EXPECT_EQ(d.layout[3], -6);
    EXPECT_EQ(d.layout[4], 54 - 106);
    EXPECT_EQ(d.layout[5], (128 - 12) / 2 - 14) << "one line of 12, centred in the frame's height";
    const int32_t X0 = -106, Y0 = -14;
    // The labels end at X0 + 200: "Found" and "Spent" are 20 wide and start at 180, "Left" is 16
    // wide and starts at 184.
    const MenuDrawList labels{
        prog_text("Found", X0 + 200 - 20 + 1, Y0 + 29 + 2, 0x80000000, 0),
        prog_text("Spent", X0 + 200 - 20 + 1, Y0 + 54 + 2, 0x80000000, 0),
        prog_text("Left", X0 + 200 - 16 + 1, Y0 + 84 + 2, 0x80000000, 0),
        prog_text("Found", X0 + 180, Y0 + 29, kMenuTextColour, 0),
        prog_text("Spent", X0 + 180, Y0 + 54, kMenuTextColour, 0),
        prog_text("Left", X0 + 184, Y0 + 84, kMenuTextColour, 0),
    };
    EXPECT_EQ(MenuDrawList(list.begin() + 1, list.begin() + 7), labels);
    // Font 2 is 12 a character: 13, 8 and 5 right-aligned at X0 + 240.
    const MenuDrawList values{
        prog_text("13", X0 + 216 + 1, Y0 + 29 + 2, 0x80000000, 2), prog_text("13", X0 + 216, Y0 + 29, kMenuTextColour, 2),
        prog_text("8", X0 + 228 + 1, Y0 + 54 + 2, 0x80000000, 2),  prog_text("8", X0 + 228, Y0 + 54, kMenuTextColour, 2),
        prog_text("5", X0 + 228 + 1, Y0 + 84 + 2, 0x80000000, 2),  prog_text("5", X0 + 228, Y0 + 84, kMenuTextColour, 2),
    };
    EXPECT_EQ(MenuDrawList(list.begin() + 7, list.begin() + 13), values);
    EXPECT_EQ(list[13], (MenuDrawItem{menu_draw::FilledRect{X0 + 209, Y0 + 79, X0 + 243, Y0 + 82, 0x80000000}}));
    EXPECT_EQ(list[14], (MenuDrawItem{menu_draw::FilledRect{X0 + 208, Y0 + 77, X0 + 242, Y0 + 80, kMenuTextColour}}));
    ASSERT_TRUE(m.emblem_preview);
    // The bolt is not a list item but a request left on the menu. It carries the widget's own
    // rectangle and the menu's spin angle, 0.25.
    EXPECT_EQ(*m.emblem_preview, (EmblemPreviewRequest{{3, 4, 300, 100}, 0, 1134, 8.0f, 0.5f, -0.1f, 0.25f, -1.9f, 0.0f, 0}));

    // Entry value 3 puts a space after the first '-'; the emblem not turning
    // asks for nothing.
    m = prog_menu(300, 100);
    m.entry_value = 3;
    list.clear();
    gold_bolt_page_draw(m, kProgWidget, prog_data(), prog_game(0, 0, 0), list);
    EXPECT_EQ(std::get<hud_item::CaptionText>(std::get<HudItem>(list[0])).text,
              (HudText{'B', 'o', 'l', 't', '-', ' ', 'p', 'a', 'g', 'e', ' ', 't', 'e', 'x', 't'}));
    EXPECT_FALSE(m.emblem_preview);
    list.clear();
    EXPECT_EQ(gold_bolt_page_draw(m, kProgWidget + 4, prog_data(), prog_game(0, 0, 0), list), 1);
    EXPECT_TRUE(list.empty());
}

// Both routines reached through widget_draw. Without text data the draw answers 1 and is counted
// as unhandled; once the context points at the data, the same call gives the routine's own answer.
TEST(ProgressPagesDispatch, BothDrawingsByAddress) {
    for (const uint32_t draw : {kStatisticsDraw, kGoldBoltPageDraw}) {
        SCOPED_TRACE(draw);
        PauseMenu m = prog_menu(300, 100);
        m.widget_map.at(kProgWidget).on_draw = draw;
        MenuGameView g = prog_game(5, 0, 0);
        SavesPageWithoutGame saves;
        MenuFrameContext context{g, saves};
        MenuDrawList list;
        EXPECT_EQ(widget_draw(m, kProgWidget, context, list), 1);
        EXPECT_EQ(m.unhandled_events[kEventDraw], 1u);
        const HudData data = prog_data();
        context.pages.text = &data;
        EXPECT_EQ(widget_draw(m, kProgWidget, context, list), draw == kStatisticsDraw ? 2 : 8);
        // The list is not cleared between the two calls, so the exact sizes also show that the
        // first call drew nothing. With 5 bolts and no upgrades or skill points no line is
        // complete, which leaves the statistics at 1 + 3 * 3 = 10 items without ticks.
        EXPECT_EQ(list.size(), draw == kStatisticsDraw ? 10u : 15u);
    }
}

}  // namespace
}  // namespace qz::game
