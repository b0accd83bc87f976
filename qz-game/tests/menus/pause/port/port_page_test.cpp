// The Port Options choices widget: moving between its nine rows, stepping a
// row's value through its allowed values, leaving and closing, and its
// drawing of four rows (each row's title and values by name) with the
// scroll arrows; reached through the widget hubs.
#include "qz-game/src/menus/pause/port/port_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qz-game/src/menus/pause/dispatch.hpp"
#include "qz-game/src/menus/pause/map_page/map_page.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/port/port_options.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game {
namespace {

constexpr uint32_t kPortPageTestLink = 0x1B0400;
// One advance for every glyph of font 0 makes a string 6 times its length wide, so a right-aligned
// position can be worked out by hand.
constexpr int32_t kPortPageTestAdvance = 6;

// The port page (link kPortPageTestLink) showing the choices widget, every
// value allowed, 300 x 200.
PauseMenu port_page_menu() {
    PauseMenu m;
    WidgetEntry w;
    w.kind = 12;
    w.address = kPortChoicesWidget;
    w.on_update = kPortChoicesUpdate;
    w.on_draw = kPortChoicesDraw;
    // All bits set, so a test narrows just the row it is about.
    for (size_t row = 0; row < kPortOptionCount; ++row) set_widget_word(w, kPortMasksWord + row, -1);
    set_widget_word(w, kPayloadRect + 2, 300);
    set_widget_word(w, kPayloadRect + 3, 200);
    m.widget_map[kPortChoicesWidget] = w;
    PageEntry p;
    p.address = kPortPage;
    p.link = kPortPageTestLink;
    // The update acts on the pad while its widget is the page's focus; without this the presses in
    // the tests would be ignored.
    p.focus = kPortChoicesWidget;
    p.slots[3] = kPortChoicesWidget;
    m.page_map[kPortPage] = p;
    m.current_page = kPortPage;
    return m;
}

WidgetEntry& port_page_widget(PauseMenu& m) { return m.widget_map.at(kPortChoicesWidget); }

HudData port_page_source() {
    HudData d = test::menu_fixture_data();
    // Each glyph has four values in the font table, and the fourth is its advance.
    for (size_t c = 0; c < formats::kGlyphCount; ++c) d.fonts[0][4 * c + 3] = kPortPageTestAdvance;
    return d;
}

// Goes by option, not by row. The dereference relies on the menu having a choices widget, as
// port_page_menu provides.
std::vector<uint8_t> port_page_values(const PauseMenu& m) {
    std::vector<uint8_t> v;
    for (uint32_t option = 0; option < kPortOptionCount; ++option) v.push_back(*port_option_value(m, option));
    return v;
}

struct PortMoveCase {
    const char* name;
    int32_t selected, first;
    uint16_t pressed;
    int32_t want_selected, want_first;
    std::vector<uint8_t> sounds;
};

TEST(PortPageUpdate, RowMovesAndTheFourRowWindow) {
    // The first shown row is kept between selected - 3 and selected: moving to row 4 with first
    // row 0 shifts it to 1, and row 2 with first row 6 pulls it back to 2. The last two cases have
    // no press, so the correction does not depend on a move.
    const PortMoveCase cases[] = {
        {"up at the top", 0, 0, kPadUp, 0, 0, {}},
        {"down", 0, 0, kPadDown, 1, 0, {1}},
        {"up and down on row 0", 0, 0, kPadUp | kPadDown, 1, 0, {1}},
        {"up and down elsewhere", 4, 1, kPadUp | kPadDown, 4, 1, {}},
        {"down at the last row", 8, 5, kPadDown, 8, 5, {}},
        {"down past the window", 3, 0, kPadDown, 4, 1, {1}},
        {"the last row shows rows 5 to 8", 7, 4, kPadDown, 8, 5, {1}},
        {"up above the window", 5, 5, kPadUp, 4, 4, {1}},
        {"a window past the row", 2, 6, 0, 2, 2, {}},
        {"a window far above", 8, 0, 0, 8, 5, {}},
    };
    for (const PortMoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        PauseMenu m = port_page_menu();
        // Both words are written straight into the widget, so a case can begin with a window that
        // does not contain the selected row.
        set_widget_word(port_page_widget(m), kPortSelectedRow, c.selected);
        set_widget_word(port_page_widget(m), kPortFirstRow, c.first);
        PauseMenuOutput out;
        EXPECT_EQ(port_page_update(m, kPortChoicesWidget, {.pressed = c.pressed}, out), 0);
        EXPECT_EQ(widget_word(port_page_widget(m), kPortSelectedRow), c.want_selected);
        EXPECT_EQ(widget_word(port_page_widget(m), kPortFirstRow), c.want_first);
        // A move gives one sound event, 1, and a press that leaves the row where it is gives none.
        // Up has no effect on row 0, so down wins there; elsewhere the two cancel out silently.
        EXPECT_EQ(out.sound_events, c.sounds);
    }
}

struct PortCrossCase {
    const char* name;
    int32_t row;
    uint8_t start;
    int32_t mask;
    std::vector<uint8_t> values;  // after each press
};

TEST(PortPageUpdate, CrossStepsTheRowThroughItsAllowedValues) {
    // Mask 0b01001 allows values 0 and 3: from 0 the step passes 1 and 2 and stops at 3, then
    // passes 4, wraps and returns to 0. With no other value allowed, or with mask 0, the value
    // stays as it is.
    const PortCrossCase cases[] = {
        {"shadows flips", 5, 0, -1, {1, 0, 1}},
        {"resolution wraps after 2160p", 7, 3, -1, {4, 5, 0, 1}},
        {"only the current value allowed", 7, 2, 1 << 2, {2, 2}},
        {"disallowed values skipped", 1, 0, 0b01001, {3, 0, 3}},
        {"nothing allowed", 2, 1, 0, {1}},
        {"the preset row with its two", 0, 1, 0b011, {0, 1}},
    };
    for (const PortCrossCase& c : cases) {
        SCOPED_TRACE(c.name);
        PauseMenu m = port_page_menu();
        WidgetEntry& w = port_page_widget(m);
        set_widget_word(w, kPortSelectedRow, c.row);
        // Puts the selected row inside the window from the start, so the update has nothing to
        // scroll: row 7 gives first row 4, row 1 gives 0.
        set_widget_word(w, kPortFirstRow, std::max(0, c.row - 3));
        // Written directly because port_option_set_mask adds bit 0: the masks 1 << 2 and 0 would
        // be stored as 5 and 1, and those two cases would no longer test what they name.
        set_widget_word(w, kPortMasksWord + static_cast<size_t>(c.row), c.mask);
        // kPortOptionRow is indexed by option, so the position at which a row is found is its
        // option: row 5 is at index 2. The choice functions take the option, whereas the widget's
        // words go by row.
        const uint32_t option = static_cast<uint32_t>(
            std::find(kPortOptionRow.begin(), kPortOptionRow.end(), static_cast<size_t>(c.row)) - kPortOptionRow.begin());
        port_option_choice_set(m, option, c.start);
        const std::vector<uint8_t> others_before = port_page_values(m);
        for (const uint8_t want : c.values) {
            // A new output for each press, so the sound list holds that press alone. Event 0 is
            // expected even where the value cannot change.
            PauseMenuOutput out;
            EXPECT_EQ(port_page_update(m, kPortChoicesWidget, {.pressed = kPadCross}, out), 0);
            EXPECT_EQ(port_option_value(m, option), want);
            EXPECT_EQ(out.sound_events, std::vector<uint8_t>{0});
        }
        std::vector<uint8_t> after = port_page_values(m), before = others_before;
        // The stepped option is blanked on both sides, which leaves the other eight to compare.
        // The values are packed four to a word, so a step that disturbed a neighbouring byte would
        // show here.
        after[option] = before[option] = 0;
        EXPECT_EQ(after, before) << "only the selected row changes";
    }
}

TEST(PortPageUpdate, ARowOutsideTheNineTakesNoCross) {
    PauseMenu m = port_page_menu();
    // One past the last row, 8. No option belongs to it, so cross must neither change a value nor
    // make a sound.
    set_widget_word(port_page_widget(m), kPortSelectedRow, 9);
    set_widget_word(port_page_widget(m), kPortFirstRow, 6);
    const PauseMenu before = m;
    PauseMenuOutput out;
    EXPECT_EQ(port_page_update(m, kPortChoicesWidget, {.pressed = kPadCross}, out), 0);
    EXPECT_EQ(port_page_values(m), port_page_values(before));
    EXPECT_TRUE(out.sound_events.empty());
    EXPECT_EQ(widget_word(port_page_widget(m), kPortFirstRow), 6);  // max(6, 9 - 3), at most 9
}

// The result is what the step returns: 0 goes on, 1 closes, and -1 is the close asked for by
// triangle on a page without a link.
struct PortLeaveCase {
    const char* name;
    uint16_t pressed;
    uint8_t from_quick_menu;
    uint32_t link;
    bool focused;
    int32_t result;
    uint32_t pending;
    uint8_t shadows;  // the Shadows row (selected) afterwards
};

TEST(PortPageUpdate, ClosingLeavingAndTheFocus) {
    // Cross is pressed along with the other button as a probe: Shadows becomes 1 if the step goes
    // on after that button and stays 0 if it returns early. The select case has no cross, so its 0
    // says nothing about the order.
    const PortLeaveCase cases[] = {
        {"start closes", kPadStart | kPadCross, 0, kPortPageTestLink, true, 1, 0, 0},
        {"select closes", kPadSelect, 0, kPortPageTestLink, true, 1, 0, 0},
        {"start from the quick menu goes on", kPadStart | kPadCross, 1, kPortPageTestLink, true, 0, 0, 1},
        {"triangle goes to the link and goes on", kPadTriangle | kPadCross, 0, kPortPageTestLink, true, 0,
         kPortPageTestLink, 1},
        {"triangle without a link closes", kPadTriangle | kPadCross, 0, 0, true, -1, 0, 0},
        {"triangle without a link from the quick menu", kPadTriangle | kPadCross, 1, 0, true, 0, 0, 1},
        {"not the focus", kPadStart | kPadCross, 0, kPortPageTestLink, false, 0, 0, 0},
    };
    for (const PortLeaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        PauseMenu m = port_page_menu();
        // Opened from the quick menu, the page does not close itself: start, and triangle without
        // a link, both give 0 and cross still counts.
        m.open_from_quick_menu = c.from_quick_menu;
        m.page_map.at(kPortPage).link = c.link;
        if (!c.focused) m.page_map.at(kPortPage).focus = 0x1234;
        // Row 5 is option 2, Shadows, whose value starts at 0, so a single cross makes it 1.
        set_widget_word(port_page_widget(m), kPortSelectedRow, 5);
        set_widget_word(port_page_widget(m), kPortFirstRow, 2);
        PauseMenuOutput out;
        EXPECT_EQ(port_page_update(m, kPortChoicesWidget, {.pressed = c.pressed}, out), c.result);
        // The link is handed on through pending_page while the step itself carries on, so cross
        // still counts in the same step. Where no link is followed it stays 0.
        EXPECT_EQ(m.pending_page, c.pending);
        EXPECT_EQ(port_option_value(m, 2), c.shadows);
    }
}

TEST(PortPageUpdate, AWidgetOfAnotherKindIsLeftAlone) {
    PauseMenu m = port_page_menu();
    // The handlers and the payload are still those of a choices widget, so the kind alone has to
    // stop the update.
    port_page_widget(m).kind = 11;
    const PauseMenu before = m;
    PauseMenuOutput out;
    EXPECT_EQ(port_page_update(m, kPortChoicesWidget, {.pressed = kPadDown | kPadCross}, out), 0);
    // The payload holds the selected row, the first row and the packed values, so one comparison
    // rules out a move, a scroll and a step.
    EXPECT_EQ(port_page_widget(m).payload, before.widget_map.at(kPortChoicesWidget).payload);
    EXPECT_TRUE(out.sound_events.empty());
}

// Unwraps two nested variants. std::get throws when the item is not a text, so an item of the
// wrong type fails the test instead of being misread.
const hud_item::Text& port_page_text(const MenuDrawItem& item) {
    return std::get<hud_item::Text>(std::get<HudItem>(item));
}

std::string port_page_string(const hud_item::Text& t) { return std::string(t.text.begin(), t.text.end()); }

TEST(PortPageDraw, FourRowsWithTheirValuesRightAligned) {
    PauseMenu m = port_page_menu();
    set_widget_word(port_page_widget(m), kPortSelectedRow, 5);
    // First row 3 shows rows 3 to 6, with rows hidden above and below, which is what calls for
    // both arrows.
    set_widget_word(port_page_widget(m), kPortFirstRow, 3);
    port_option_choice_set(m, 2, 1);  // shadows off
    port_option_choice_set(m, 7, 2);  // texture filtering "Sharp"
    MenuDrawList list;
    EXPECT_EQ(port_page_draw(m, kPortChoicesWidget, port_page_source(), list), 2);
    ASSERT_EQ(list.size(), 10u);  // four rows of two texts, both arrows
    // Rows 3 to 6: step 40, top 32.
    const struct {
        const char* label;
        // Left empty for the row whose text comes from the game's messages; its position is
        // checked after the loop.
        std::string value;
        int32_t y;
        uint32_t colour;
    } rows[] = {{"Texture filtering", "Sharp", 32, kMenuTextColour},
                {"HUD", "Original", 72, kMenuTextColour},
                {"Shadows", "", 112, kMenuSelectedColour},
                {"Aspect ratio", "4:3", 152, kMenuTextColour}};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(rows[k].label);
        // Titles and values alternate in the list, so row k of the window has items 2k and 2k + 1.
        const hud_item::Text& label = port_page_text(list[2 * k]);
        const hud_item::Text& value = port_page_text(list[2 * k + 1]);
        EXPECT_EQ(port_page_string(label), rows[k].label);
        EXPECT_EQ(label.x, 12);
        EXPECT_EQ(label.y, rows[k].y);
        EXPECT_EQ(label.colour, rows[k].colour);
        EXPECT_EQ(label.font, 0);
        EXPECT_EQ(value.y, rows[k].y);
        // The selected colour is for the title alone; the value keeps the plain one even in the
        // selected row.
        EXPECT_EQ(value.colour, kMenuTextColour);
        if (!rows[k].value.empty()) {
            EXPECT_EQ(port_page_string(value), rows[k].value);
            // Values end 12 before the right edge, at 288. Sharp has 5 letters and is 5 * 6 = 30
            // wide, so it starts at 258.
            EXPECT_EQ(value.x, 300 - 12 - kPortPageTestAdvance * static_cast<int32_t>(rows[k].value.size()));
        }
    }
    // Shadows off is the game's own text 20315 (the missing-message text here).
    EXPECT_EQ(port_page_text(list[5]).x, 288 - hud_text_width(port_page_source(), 0, port_page_text(list[5]).text));
}

TEST(PortPageDraw, EveryRowShowsItsTitleAndEachOfItsValuesByName) {
    // The rows in their order, each with its values in the order the cross
    // steps through them; an empty name is the game's own message of that id.
    struct Value {
        const char* name;
        int32_t message;
    };
    struct Row {
        uint32_t option;
        const char* title;
        std::vector<Value> values;
    };
    // The option numbers are out of sequence because the array follows the rows on the page.
    // Messages 20314 and 20315 stand in opposite order for Shadows and Fullscreen, so off is value
    // 1 of the first but value 0 of the second.
    const Row rows[] = {
        {0, "Preset", {{"Original", 0}, {"Enhanced", 0}, {"Custom", 0}}},
        {1, "Anti-aliasing", {{"Original", 0}, {"", 20315}, {"2x", 0}, {"4x", 0}, {"8x", 0}}},
        {8, "Detail distance", {{"Original", 0}, {"Far", 0}, {"Farther", 0}, {"Maximum", 0}}},
        {7, "Texture filtering", {{"Original", 0}, {"Smooth", 0}, {"Sharp", 0}}},
        {6, "HUD", {{"Original", 0}, {"Sharp pixels", 0}}},
        {2, "Shadows", {{"", 20314}, {"", 20315}}},
        {5, "Aspect ratio", {{"4:3", 0}, {"16:10", 0}, {"16:9", 0}, {"Fill", 0}}},
        {3, "Resolution", {{"Window", 0}, {"416p", 0}, {"720p", 0}, {"1080p", 0}, {"1440p", 0}, {"2160p", 0}}},
        {4, "Fullscreen", {{"", 20315}, {"", 20314}}},
    };
    // Compares the number of rows only; their order and titles are left to the loop.
    static_assert(std::size(rows) == kPortOptionCount);
    const HudData source = port_page_source();
    for (size_t r = 0; r < kPortOptionCount; ++r) {
        const Row& row = rows[r];
        for (size_t v = 0; v < row.values.size(); ++v) {
            SCOPED_TRACE(std::string(row.title) + " " + std::to_string(v));
            PauseMenu m = port_page_menu();
            // The last window starts at row 5, so rows 6 to 8 can never be at its top: row 8 is
            // drawn with first row 5 and found at k = 3, as items 6 and 7.
            const int32_t first = std::min(int32_t(r), 5);
            set_widget_word(port_page_widget(m), kPortFirstRow, first);
            port_option_choice_set(m, row.option, uint32_t(v));
            MenuDrawList list;
            port_page_draw(m, kPortChoicesWidget, source, list);
            const size_t k = r - size_t(first);
            // An assertion rather than an expectation, since the lines after it index the list up
            // to 2k + 1.
            ASSERT_GT(list.size(), 2 * k + 1);
            EXPECT_EQ(port_page_string(port_page_text(list[2 * k])), row.title);
            const Value& want = row.values[v];
            // Looked up for message 0 as well, but the result is used only for values that have a
            // message.
            const HudText game = port_menu_text(source, want.message);
            EXPECT_EQ(port_page_string(port_page_text(list[2 * k + 1])),
                      want.message != 0 ? std::string(game.begin(), game.end()) : std::string(want.name));
        }
    }
}

// The arrows and their flipped flags run in parallel, one of each per expected arrow, up before
// down.
struct PortArrowCase {
    const char* name;
    int32_t width, height, first;
    std::vector<std::array<int32_t, 4>> arrows;  // x0, y0, x1, y1
    std::vector<bool> flipped;
    size_t rows;
};

TEST(PortPageDraw, ScrollArrowsAndTheClampedWindow) {
    // An arrow is 20 by 12 and centred: (300 - 20) / 2 = 140. In a height of 200 the up arrow
    // takes 10 to 22 and the down arrow 178 to 190, each 10 from its edge. Width 301 gives 140.5
    // and 160.5, rounded up to 141 and 161. At height 20 the arrows are held within 0 to 20, even
    // though they overlap.
    const PortArrowCase cases[] = {
        {"at the top: the down arrow", 300, 200, 0, {{140, 178, 160, 190}}, {true}, 4},
        {"at the bottom: the up arrow", 300, 200, 5, {{140, 10, 160, 22}}, {false}, 4},
        {"between: both", 300, 200, 4, {{140, 10, 160, 22}, {140, 178, 160, 190}}, {false, true}, 4},
        {"past the last window: rows 5 to 8", 300, 200, 7, {{140, 10, 160, 22}}, {false}, 4},
        {"a negative first row: rows 0 to 3", 300, 200, -2, {{140, 178, 160, 190}}, {true}, 4},
        {"odd width: corners rounded", 301, 200, 4, {{141, 10, 161, 22}, {141, 178, 161, 190}}, {false, true}, 4},
        {"a low widget: the edges hold", 300, 20, 2, {{140, 0, 160, 12}, {140, 8, 160, 20}}, {false, true}, 4},
    };
    for (const PortArrowCase& c : cases) {
        SCOPED_TRACE(c.name);
        PauseMenu m = port_page_menu();
        WidgetEntry& w = port_page_widget(m);
        set_widget_word(w, kPayloadRect + 2, c.width);
        set_widget_word(w, kPayloadRect + 3, c.height);
        set_widget_word(w, kPortFirstRow, c.first);
        MenuDrawList list;
        EXPECT_EQ(port_page_draw(m, kPortChoicesWidget, port_page_source(), list), 2);
        // The texts come first and the arrows after them: 8 + 1 items with one arrow, 8 + 2 with
        // both. The loop below relies on this size.
        ASSERT_EQ(list.size(), 2 * c.rows + c.arrows.size());
        // Nine rows with four shown leave 5 as the last possible first row. Drawing clamps for
        // itself, without an update before it: 7 draws from row 5 and -2 from row 0.
        const int32_t p = std::clamp(c.first, 0, 5);
        EXPECT_EQ(port_page_string(port_page_text(list[0])),
                  std::string(*menus::port_text(port_option_rows()[static_cast<size_t>(p)].title)));
        for (size_t k = 0; k < c.arrows.size(); ++k) {
            const auto& q = std::get<menu_draw::LevelQuad>(list[2 * c.rows + k]);
            const auto [x0, y0, x1, y1] = c.arrows[k];
            // Corners run top left, top right, bottom left, bottom right, and the texture points
            // below follow the same order.
            EXPECT_EQ(q.corners, (std::array<MenuPoint, 4>{{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}}));
            EXPECT_EQ(q.image, uint64_t{test::menu_fixture::kArtFirst + 6});
            const std::array<MenuPoint, 4> upright = {{{0, 0}, {16, 0}, {0, 16}, {16, 16}}};
            // The down arrow is the same image upside down: the vertical coordinates 0 and 16
            // change places while the horizontal ones stay.
            const std::array<MenuPoint, 4> turned = {{{0, 16}, {16, 16}, {0, 0}, {16, 0}}};
            EXPECT_EQ(q.uv, c.flipped[k] ? turned : upright);
        }
    }
}

TEST(PortPageDraw, WithoutTheChoicesWidget) {
    PauseMenu m = port_page_menu();
    // A widget of the wrong kind and, below, an id that is not in the map are treated alike: the
    // result is 1 and nothing is added to the list.
    port_page_widget(m).kind = 0;
    MenuDrawList list;
    EXPECT_EQ(port_page_draw(m, kPortChoicesWidget, port_page_source(), list), 1);
    EXPECT_EQ(port_page_draw(m, 0x999, port_page_source(), list), 1);
    EXPECT_TRUE(list.empty());
}

TEST(PortPageDispatch, TheHubsRunTheChoicesWidget) {
    PauseMenu m = port_page_menu();
    // Without a link, triangle makes the update return -1, the result the hub has to turn into
    // true further down.
    m.page_map.at(kPortPage).link = 0;
    MenuGameView game;
    SavesPageWithoutGame saves;
    const HudData source = port_page_source();
    MenuFrameContext context{game, saves};
    PauseMenuOutput out;
    context.input.pressed = kPadDown;
    // The hub gives false for the update's 0, so the menu goes on, and the changed row proves that
    // the call arrived.
    EXPECT_FALSE(widget_update(m, kPortChoicesWidget, out, context));
    EXPECT_EQ(widget_word(port_page_widget(m), kPortSelectedRow), 1);
    context.input.pressed = kPadTriangle;
    EXPECT_TRUE(widget_update(m, kPortChoicesWidget, out, context)) << "-1 asks for a close";
    MenuDrawList list;
    // The context has no text source yet. The hub then counts the draw event as unhandled, and the
    // same call succeeds once the source is set.
    EXPECT_EQ(widget_draw(m, kPortChoicesWidget, context, list), 1) << "no texts: unhandled";
    EXPECT_EQ(m.unhandled_events[kEventDraw], 1u);
    context.pages.text = &source;
    EXPECT_EQ(widget_draw(m, kPortChoicesWidget, context, list), 2);
    // Eight texts and one arrow: the earlier press selected row 1 with the window still at row 0,
    // so nothing is hidden above and just the down arrow is drawn.
    EXPECT_EQ(list.size(), 9u);
    // count() adds no entry, so this shows that neither of the two updates was recorded as
    // unhandled.
    EXPECT_EQ(m.unhandled_events.count(kEventUpdate), 0u);
}

}  // namespace
}  // namespace qz::game
