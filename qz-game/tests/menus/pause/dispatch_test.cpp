/*
 * Checks that the pause menu's hub, given a widget's address and an event, runs the routine whose
 * address the widget holds for that event and hands its result back. Tests build a small menu,
 * call widget_enter, widget_leave, widget_update or widget_draw with a DispatchRig's context, and
 * compare menu, output and draw list with fixed values or with the same routine called directly on
 * a twin menu. A routine address the hub has no code for, or one whose page sources are null, is
 * counted in unhandled_events under the event's name, so an empty map there shows that the call
 * was taken.
 */
#include "qz-game/src/menus/pause/dispatch.hpp"
#include "qz-game/src/menus/pause/map_page/map_widget.hpp"

#include <bit>
#include <functional>
#include <numbers>

#include <gtest/gtest.h>

#include "qz-game/src/menus/pause/icon_column.hpp"
#include "qz-game/src/menus/pause/item_preview.hpp"
#include "qz-game/src/menus/pause/list.hpp"
#include "qz-game/src/menus/pause/rules.hpp"
#include "qz-game/src/menus/pause/text_panel.hpp"
#include "qz-game/tests/support/map_file_fakes.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"
#include "qz-game/tests/support/saves_page_fakes.hpp"
#include "qz-game/tests/support/widget_overlay.hpp"

namespace qz::game {
namespace {

constexpr uint32_t kDispatchPage = 0x1B0000, kDispatchLink = 0x1B0200, kDispatchWidget = 0x1B1000;

// A menu of one page (link kDispatchLink) holding one widget of the given
// kind and routines; the page exists under both addresses.
PauseMenu dispatch_menu(uint8_t kind, uint32_t enter, uint32_t leave, uint32_t update, uint32_t draw) {
    PauseMenu m;
    WidgetEntry e;
    e.kind = kind;
    e.address = kDispatchWidget;
    e.on_enter = enter, e.on_leave = leave, e.on_update = update, e.on_draw = draw;
    // Word k holds 0x100 + k, so an untouched word can be told from a written one: 0x105 in word 5
    // means the routine left it alone. The quick select leave case relies on this as well, with
    // words 1 to 8 arriving in the game as 0x101 to 0x108.
    for (size_t k = 0; k < kPayloadWords; ++k) e.payload[k] = 0x100 + static_cast<uint32_t>(k);
    e.table = {{0x55, 1, 5, 0, 0}};
    m.widget_map[kDispatchWidget] = e;
    PageEntry p;
    p.address = kDispatchPage;
    p.link = kDispatchLink;
    p.focus = kDispatchWidget;
    p.slots[0] = kDispatchWidget;
    m.page_map[kDispatchPage] = p;
    // The link page is a copy with the same widget and focus but link 0. A test that sets
    // current_page to kDispatchLink therefore stands on a page that has nowhere to go back to.
    PageEntry l = p;
    l.address = kDispatchLink;
    l.link = 0;
    m.page_map[kDispatchLink] = l;
    m.current_page = kDispatchPage;
    // Two different ids, so that the id table case can tell which one was taken: with item_flag2
    // at 1 it expects 0xA0, the first.
    m.id_tables = {0xA0, 0xB0};
    // The same address that the fixed page case of the update table expects as its pending page.
    m.start_pages[4] = 0x1B6878;
    return m;
}

// What one hub call needs besides the menu. The context refers to game and saves, so those two are
// declared before it, and what a routine changes through the context can be read back from the
// rig. A copied rig's context would still point into the first rig, so each test builds its own in
// place.
struct DispatchRig {
    MenuGameView game;
    SavesPageWithoutGame saves;
    MenuFrameContext context{game, saves};
    PauseMenuOutput out;
};

using MenuCheck = std::function<void(const PauseMenu& before, const PauseMenu& after, const DispatchRig& rig)>;

// One routine address on a widget of one kind. The check gets the menu as it was before the call,
// the menu after it and the rig, so a case can ask for a change, for no change at all, or for an
// effect on the game or the saves page.
struct EnterCase {
    const char* name;
    uint8_t kind;
    uint32_t handler;
    MenuCheck check;
};

const WidgetEntry& dispatch_widget(const PauseMenu& m) { return m.widget_map.at(kDispatchWidget); }

TEST(WidgetDispatch, EnterAndLeaveRoutines) {
    // The same address may act differently by widget kind. 0x2936E8 resets other payload words for
    // kinds 10, 16 and 17, and 0x2903D0 fills a widget of kind 18 but leaves one of kind 1 as it
    // was.
    const EnterCase enters[] = {
        {"no action", 1, 0x28DD10, [](auto& b, auto& a, auto&) { EXPECT_EQ(dispatch_widget(a), dispatch_widget(b)); }},
        {"text fade", 1, 0x28DD20, [](auto&, auto& a, auto&) { EXPECT_EQ(dispatch_widget(a).payload[4], 0xFFFFFFFFu); }},
        {"text fade, not a panel", 0, 0x28DD20,
         [](auto& b, auto& a, auto&) { EXPECT_EQ(dispatch_widget(a), dispatch_widget(b)); }},
        {"quick select slots", 18, 0x2903D0,
         [](auto&, auto& a, auto&) {
             // Word 0 is the index of the first empty slot and words 1 to 8 are the slots
             // themselves. From {5, 6, 0, 7, 0, 0, 0, 9} that gives 2, then 5 in word 1 and 9 in
             // word 8.
             const auto& q = dispatch_widget(a).payload;
             EXPECT_EQ(q[0], 2u) << "the first empty slot";
             EXPECT_EQ(q[1], 5u);
             EXPECT_EQ(q[8], 9u);
         }},
        {"quick select slots, the first one empty", 18, 0x2903D0,
         [](auto&, auto& a, auto&) { EXPECT_EQ(dispatch_widget(a).payload[0], 0u); }},
        {"quick select slots, none empty", 18, 0x2903D0,
         [](auto&, auto& a, auto&) { EXPECT_EQ(dispatch_widget(a).payload[0], 0u); }},
        {"quick select on a text panel", 1, 0x2903D0,
         [](auto& b, auto& a, auto&) { EXPECT_EQ(dispatch_widget(a), dispatch_widget(b)); }},
        {"id table by the item flag", 1, 0x2904A0,
         [](auto&, auto& a, auto&) {
             EXPECT_EQ(dispatch_widget(a).payload[1], 0xA0u);
             EXPECT_EQ(dispatch_widget(a).payload[4], 0xFFFFFFFFu);
         }},
        {"map cursor", 1, 0x2904D0, [](auto&, auto& a, auto&) { EXPECT_EQ(a.map_cursor, 0xFFFFFFFFu); }},
        {"alt text armed", 1, 0x290C00,
         [](auto&, auto& a, auto&) {
             EXPECT_EQ(a.alt_text_state, 1);
             EXPECT_EQ(dispatch_widget(a).flags, kWidgetHidden);
         }},
        {"first entry's kind", 0, 0x2917D8, [](auto&, auto& a, auto&) { EXPECT_EQ(dispatch_widget(a).table[0].kind, 3); }},
        {"preview reset", 14, 0x291938,
         [](auto&, auto& a, auto&) {
             // Words 0 to 3 are set again, the second of them to the bit pattern of pi as a float.
             // Word 4 still has its fill value 0x104, which marks where the reset ends.
             const auto& q = dispatch_widget(a).payload;
             EXPECT_EQ(q[0], 0u);
             EXPECT_EQ(q[1], std::bit_cast<uint32_t>(std::numbers::pi_v<float>));
             EXPECT_EQ(q[2], 0xFFFFFFFFu);
             EXPECT_EQ(q[3], 0u);
             EXPECT_EQ(q[4], 0x104u);
         }},
        {"spin on", 1, 0x292450,
         [](auto&, auto& a, auto&) {
             EXPECT_EQ(a.spin_on, 1u);
             EXPECT_EQ(a.spin_angle, 0.0f);
         }},
        {"picture widget reset", 10, 0x2936E8,
         [](auto&, auto& a, auto& rig) {
             // Entering a picture widget is done in the menu alone, with no call to the saves
             // page. Leaving it through 0x293780 does make one, as the leave table expects.
             EXPECT_TRUE(rig.saves.calls.empty());
             const auto& q = dispatch_widget(a).payload;
             EXPECT_EQ(q[3], 0x103u);
             EXPECT_EQ(q[4], 0u) << "phase 0";
             EXPECT_EQ(q[5], 0xFFFFFFFFu) << "no picture";
             EXPECT_EQ(q[6], 0x106u) << "the fixed picture stays";
             EXPECT_EQ(q[7], 0xFFFFFFFFu) << "none before it";
         }},
        {"picture viewer reset", 16, 0x2936E8,
         [](auto&, auto& a, auto& rig) {
             EXPECT_TRUE(rig.saves.calls.empty());
             EXPECT_TRUE(a.unhandled_events.empty());
             const auto& q = dispatch_widget(a).payload;
             EXPECT_EQ(q[5], 0x105u) << "the fixed picture stays";
             EXPECT_EQ(q[6], 0u) << "empty";
             EXPECT_EQ(q[7], 0xFFFFFFFFu);
             EXPECT_EQ(q[8], 0xFFFFFFFFu);
             EXPECT_EQ(q[9], 0u) << "no frames yet";
         }},
        {"two-half picture reset", 17, 0x2936E8,
         [](auto&, auto& a, auto&) { EXPECT_EQ(dispatch_widget(a).payload[0], 0u); }},
        {"page mark", 1, 0x295450, [](auto&, auto& a, auto&) { EXPECT_EQ(a.saves_page.page_marks.at(kDispatchPage), 0u); }},
        {"scripted panel", 11, 0x295DE0,
         [](auto&, auto& a, auto&) {
             // The words are joined with OR, so the result is 0 just when words 2, 3 and 4 are all
             // 0. Words 1 and 5 on either side keep their fill values.
             const auto& q = dispatch_widget(a).payload;
             EXPECT_EQ(q[1], 0x101u);
             EXPECT_EQ(q[2] | q[3] | q[4], 0u);
             EXPECT_EQ(q[5], 0x105u);
         }},
        {"word 32", 1, 0x296920, [](auto&, auto& a, auto&) { EXPECT_EQ(dispatch_widget(a).payload[32], 0u); }},
        {"active widget", 1, 0x297AD0,
         [](auto&, auto& a, auto&) {
             EXPECT_EQ(a.active_flag, 1);
             EXPECT_EQ(a.active_widget, kDispatchWidget);
         }},
        {"a routine not built", 0, 0x28DC00,
         [](auto& b, auto& a, auto&) {
             // An address without a routine adds one to the event's count and leaves the widget as
             // it was.
             EXPECT_EQ(a.unhandled_events.at(kEventEnter), 1u);
             EXPECT_EQ(dispatch_widget(a), dispatch_widget(b));
         }},
    };
    for (const EnterCase& c : enters) {
        SCOPED_TRACE(c.name);
        PauseMenu m = dispatch_menu(c.kind, c.handler, 0, 0, 0);
        const PauseMenu before = m;
        DispatchRig rig;
        // Slot 2 is the first empty one here, with more empty slots after it, so a search that
        // kept the last match would give 6 instead of 2.
        rig.game.quick_select = {5, 6, 0, 7, 0, 0, 0, 9};
        // With slot 0 empty the later empty slots must not replace it; all
        // filled gives 0 too.
        if (std::string(c.name).find("first one empty") != std::string::npos) rig.game.quick_select = {0, 6, 0, 7, 8, 0, 1, 9};
        // The game's slots are picked by a piece of the case's name, so renaming a case can change
        // what it tests. The two pieces do not overlap: "first one empty" has a space, not an n,
        // before "one empty".
        if (std::string(c.name).find("none empty") != std::string::npos) rig.game.quick_select = {5, 6, 4, 7, 8, 3, 1, 9};
        rig.game.item_flag2 = 1;
        widget_enter(m, kDispatchWidget, 0, rig.context);
        c.check(before, m, rig);
        // This too goes by the name: each case counts as handled unless its name says "not built".
        if (std::string(c.name).find("not built") == std::string::npos) {
            EXPECT_TRUE(m.unhandled_events.empty());
        }
    }

    // Kind matters for leaving as well. 0x293780 passes kind 10 on to the saves page, sets words 6
    // to 8 of kind 16 and sets word 0 of kind 17.
    const EnterCase leaves[] = {
        {"no action", 1, 0x28F7A8, [](auto& b, auto& a, auto&) { EXPECT_EQ(dispatch_widget(a), dispatch_widget(b)); }},
        {"quick select back", 18, 0x290468,
         [](auto&, auto&, auto& rig) { EXPECT_EQ(rig.game.quick_select, (std::array<uint32_t, 8>{0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x108})); }},
        {"quick select back, other kind", 1, 0x290468,
         [](auto&, auto&, auto& rig) { EXPECT_EQ(rig.game.quick_select, (std::array<uint32_t, 8>{})); }},
        {"alt text off", 1, 0x290CD0, [](auto&, auto& a, auto&) { EXPECT_EQ(a.alt_text_state, 0); }},
        {"preview", 14, 0x291960, [](auto&, auto& a, auto&) { EXPECT_EQ(dispatch_widget(a).payload[2], 0xFFFFFFFFu); }},
        {"spin off", 1, 0x2924F8, [](auto&, auto& a, auto&) { EXPECT_EQ(a.spin_on, 0u); }},
        {"saves leave", 10, 0x293780,
         [](auto&, auto&, auto& rig) {
             EXPECT_EQ(rig.saves.calls, (std::vector<SavesPageWithoutGame::Call>{{"leave", 0x293780, kDispatchWidget}}));
         }},
        {"picture viewer leave", 16, 0x293780,
         [](auto&, auto& a, auto&) {
             // Joined with AND, the three words give 0xFFFFFFFF just when each of them is
             // 0xFFFFFFFF. Words 5 and 9 beside them are not touched.
             const auto& q = dispatch_widget(a).payload;
             EXPECT_EQ(q[5], 0x105u);
             EXPECT_EQ(q[6] & q[7] & q[8], 0xFFFFFFFFu);
             EXPECT_EQ(q[9], 0x109u);
         }},
        {"two-half picture leave", 17, 0x293780,
         [](auto&, auto& a, auto&) {
             EXPECT_EQ(dispatch_widget(a).payload[0], 0xFFFFFFFFu);
             EXPECT_EQ(dispatch_widget(a).payload[1], 0x101u);
         }},
        {"active mark cleared", 1, 0x297CC0, [](auto&, auto& a, auto&) { EXPECT_EQ(a.active_flag, 0); }},
        {"animation released", 1, 0x299268,
         [](auto&, auto& a, auto& rig) {
             EXPECT_FALSE(a.helpdesk.blend.has_value()) << "the blend record dropped";
             EXPECT_EQ(rig.out.anim_released, 1);
         }},
        {"unknown", 1, 0x123456, [](auto&, auto& a, auto&) { EXPECT_EQ(a.unhandled_events.at(kEventLeave), 1u); }},
    };
    for (const EnterCase& c : leaves) {
        SCOPED_TRACE(c.name);
        PauseMenu m = dispatch_menu(c.kind, 0, c.handler, 0, 0);
        // Each state that a leave routine clears is switched on first, so that clearing it can be
        // seen: a blend record is present, the spin is on, and the active mark names this very
        // widget.
        m.alt_text_state = 2;
        m.spin_on = 1;
        m.helpdesk.blend.emplace();
        m.active_flag = 1;
        m.active_widget = kDispatchWidget;
        const PauseMenu before = m;
        DispatchRig rig;
        widget_leave(m, kDispatchWidget, rig.out, rig.context);
        c.check(before, m, rig);
    }
    // With the engine byte 1 the first entry's kind becomes 0.
    PauseMenu first = dispatch_menu(0, 0x2917D8, 0, 0, 0);
    first.engine_byte = 1;
    DispatchRig first_rig;
    widget_enter(first, kDispatchWidget, 0, first_rig.context);
    EXPECT_EQ(dispatch_widget(first).table[0].kind, 0);

    // The active mark of another widget stays.
    PauseMenu other = dispatch_menu(1, 0, 0x297CC0, 0, 0);
    other.active_flag = 1;
    // The routine compares the mark's owner with the widget being left. Here the owner is 0x42, so
    // the flag stays 1; in the table above the owner is the widget itself and the flag goes to 0.
    other.active_widget = 0x42;
    DispatchRig rig;
    widget_leave(other, kDispatchWidget, rig.out, rig.context);
    EXPECT_EQ(other.active_flag, 1);
}

TEST(WidgetDispatch, WidgetsAbsentOrWithoutRoutinesCountNothing) {
    // Two ways of having nothing to run: an address that is not in the widget map, and a widget
    // whose four routine addresses are 0. Neither is counted as unhandled, since no routine was
    // asked for. An update then answers false and a draw answers 1.
    PauseMenu m = dispatch_menu(1, 0, 0, 0, 0);
    DispatchRig rig;
    const PauseMenu before = m;
    widget_enter(m, 0x9999, 0, rig.context);
    widget_leave(m, 0x9999, rig.out, rig.context);
    EXPECT_FALSE(widget_update(m, 0x9999, rig.out, rig.context));
    MenuDrawList list;
    EXPECT_EQ(widget_draw(m, 0x9999, rig.context, list), 1);
    widget_enter(m, kDispatchWidget, 0, rig.context);
    widget_leave(m, kDispatchWidget, rig.out, rig.context);
    EXPECT_FALSE(widget_update(m, kDispatchWidget, rig.out, rig.context));
    EXPECT_EQ(widget_draw(m, kDispatchWidget, rig.context, list), 1);
    EXPECT_TRUE(m.unhandled_events.empty());
    EXPECT_EQ(m.widget_map, before.widget_map);
    EXPECT_TRUE(list.empty());

    // Routines not built yet count under their event's name.
    PauseMenu u = dispatch_menu(0, 0x28FE28, 0x777, 0x778, 0x28EBD0);
    // Enter and draw have addresses the hub does handle, but the rig holds neither the goals'
    // progress nor the menus' texts, so they are counted just like 0x777 and 0x778. Two rounds and
    // a single leave afterwards give the counts 2, 2, 2 and 1.
    for (int i = 0; i < 2; ++i) {
        widget_enter(u, kDispatchWidget, 0, rig.context);
        widget_update(u, kDispatchWidget, rig.out, rig.context);
        EXPECT_EQ(widget_draw(u, kDispatchWidget, rig.context, list), 1);
    }
    widget_leave(u, kDispatchWidget, rig.out, rig.context);
    EXPECT_EQ(u.unhandled_events, (std::map<std::string, uint64_t>{
                                      {"widget draw", 2}, {"widget enter", 2}, {"widget leave", 1}, {"widget update", 2}}));
    // Port ids lie above every console address.
    EXPECT_GT(0x7F000000u, 0x2992F0u);
}

// close is the expected answer of widget_update, pending the expected pending page with 0 for
// none, and sounds the events in order. pressed and repeat are separate because the routines read
// different ones: the fixed page opens on Cross in repeat but not on Cross in pressed.
struct UpdateCase {
    const char* name;
    uint8_t kind;
    uint32_t handler;
    uint16_t pressed, repeat;
    bool quick_menu;
    bool close;
    uint32_t pending;
    std::vector<uint8_t> sounds;
    std::function<void(const PauseMenu&, const DispatchRig&)> check;
};

TEST(WidgetDispatch, UpdateRoutinesWrittenOutInTheHub) {
    const auto none = [](const PauseMenu&, const DispatchRig&) {};
    // The 30-value routine steps payload word 4, which starts at its fill value 0x104 = 260, so
    // one step forward gives 261 modulo 30 = 21. The 12-value routine keeps its value in
    // word_overrides under the widget's address plus 84. With no entry there it counts from 0:
    // Right stores 1 and Left stores 11, while Up stores nothing at all.
    const UpdateCase cases[] = {
        {"back-close: Start", 5, 0x2921D0, kPadStart, 0, false, true, 0, {}, none},
        {"back-close: Select from the quick menu", 5, 0x2921D0, kPadSelect, 0, true, true, 0, {}, none},
        {"back-close: Triangle to the link", 5, 0x2921D0, kPadTriangle, 0, false, false, kDispatchLink, {}, none},
        {"back-close: Circle", 5, 0x2921D0, kPadCircle, 0, false, false, 0, {},
         [](const PauseMenu&, const DispatchRig& r) {
             // Circle asks for a step back through the output, not through the pending page, which
             // stays 0 in this case.
             EXPECT_EQ(r.out.cancel, 1);
             EXPECT_TRUE(r.out.back_request);
             EXPECT_EQ(r.out.back_value, -1);
         }},
        {"back-close: Cross", 5, 0x2921D0, kPadCross, kPadCross, false, false, 0, {},
         [](const PauseMenu&, const DispatchRig& r) { EXPECT_FALSE(r.out.back_request); }},
        {"fixed page on Cross", 6, 0x295310, 0, kPadCross, false, false, 0x1B6878, {}, none},
        {"fixed page, Cross held only", 6, 0x295310, kPadCross, 0, false, false, 0, {}, none},
        {"30 values: Cross", 0, 0x295770, 0, kPadCross, false, false, 0, {1},
         [](const PauseMenu&, const DispatchRig&) {}},
        {"30 values: Start", 0, 0x295770, kPadStart, 0, false, true, 0, {}, none},
        {"30 values: Start from the quick menu", 0, 0x295770, kPadStart, 0, true, false, 0, {}, none},
        {"30 values: Triangle", 0, 0x295770, kPadTriangle, 0, false, false, kDispatchLink, {}, none},
        // From the quick menu Start is not looked at: Triangle and the step still act.
        {"30 values: Start and Triangle from the quick menu", 0, 0x295770, kPadStart | kPadTriangle, 0, true, false,
         kDispatchLink, {}, none},
        {"30 values: Start and Cross from the quick menu", 0, 0x295770, kPadStart, kPadCross, true, false, 0, {1},
         [](const PauseMenu& m, const DispatchRig&) { EXPECT_EQ(m.widget_map.at(kDispatchWidget).payload[4], (0x104u + 1) % 30); }},
        {"12 values: Start from the quick menu", 1, 0x295858, kPadStart, kPadRight, true, false, 0, {1},
         [](const PauseMenu& m, const DispatchRig&) { EXPECT_EQ(m.word_overrides.at(kDispatchWidget + 84), 1u); }},
        {"12 values: Right", 1, 0x295858, 0, kPadRight, false, false, 0, {1},
         [](const PauseMenu& m, const DispatchRig&) { EXPECT_EQ(m.word_overrides.at(kDispatchWidget + 84), 1u); }},
        {"12 values: Left", 1, 0x295858, 0, kPadLeft, false, false, 0, {1},
         [](const PauseMenu& m, const DispatchRig&) { EXPECT_EQ(m.word_overrides.at(kDispatchWidget + 84), 11u); }},
        {"12 values: Up", 1, 0x295858, 0, kPadUp, false, false, 0, {},
         [](const PauseMenu& m, const DispatchRig&) { EXPECT_TRUE(m.word_overrides.empty()); }},
        {"alt page: Circle", 1, 0x295C98, 0, kPadCircle, false, false, 0, {},
         [](const PauseMenu&, const DispatchRig& r) {
             // With alt_status left as the menu starts out, Circle sends the back request and
             // raises circle_flag. The Cross case closes the menu and leaves the flag at 0.
             EXPECT_TRUE(r.out.back_request);
             EXPECT_EQ(r.out.circle_flag, 1);
         }},
        {"alt page: Cross closes", 1, 0x295C98, 0, kPadCross, false, true, 0, {},
         [](const PauseMenu&, const DispatchRig& r) { EXPECT_EQ(r.out.circle_flag, 0); }},
        {"back to link at once", 1, 0x2954C0, 0, 0, false, false, kDispatchLink, {}, none},
        {"saves page step", 10, 0x296FC0, 0, 0, false, false, 0, {},
         [](const PauseMenu&, const DispatchRig& r) {
             // The whole list is compared, so the step must reach the saves page exactly once,
             // with the routine's address and the widget's.
             EXPECT_EQ(r.saves.calls, (std::vector<SavesPageWithoutGame::Call>{{"step", 0x296FC0, kDispatchWidget}}));
         }},
        {"no update", 1, 0x28D788, kPadStart, kPadStart, false, false, 0, {}, none},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        PauseMenu m = dispatch_menu(c.kind, 0, 0, c.handler, 0);
        m.open_from_quick_menu = c.quick_menu ? 1 : 0;
        DispatchRig rig;
        rig.context.input.pressed = c.pressed;
        rig.context.input.repeat = c.repeat;
        // The routines take their step sizes ready-made from the context, so the test works them
        // out from the repeat bits. Going back is written as a step forward: 11 is one back modulo
        // 12, and 29 is one back modulo 30, which keeps the unsigned value from dropping below 0.
        rig.context.step_right_cross = (c.repeat & 0x2040) != 0 ? 1 : 11;
        rig.context.step_cross = (c.repeat & kPadCross) != 0 ? 1 : 29;
        EXPECT_EQ(widget_update(m, kDispatchWidget, rig.out, rig.context), c.close);
        EXPECT_EQ(m.pending_page, c.pending);
        EXPECT_EQ(rig.out.sound_events, c.sounds);
        c.check(m, rig);
    }
}

TEST(WidgetDispatch, ValueStepsWrapAndTheBackRoutinesFollowTheLink) {
    // The 30-value list's cursor (payload word 4) modulo 30.
    struct Step {
        // The cursor before, the buttons and the cursor after. A start beyond the range is brought
        // into it by the same step: 0x100 + 1 = 257 gives 17. Going back from 0 gives 29, and 5 +
        // 29 = 34 gives 4.
        uint32_t start;
        uint16_t repeat;
        uint32_t after;
    };
    for (const Step& s : {Step{0x100, kPadCross, 0x101 % 30}, Step{29, kPadCross, 0}, Step{0, kPadCircle, 29},
                          Step{5, kPadCircle, 4}}) {
        PauseMenu m = dispatch_menu(0, 0, 0, 0x295770, 0);
        m.widget_map.at(kDispatchWidget).payload[4] = s.start;
        DispatchRig rig;
        rig.context.input.repeat = s.repeat;
        rig.context.step_cross = (s.repeat & kPadCross) != 0 ? 1 : 29;
        widget_update(m, kDispatchWidget, rig.out, rig.context);
        EXPECT_EQ(m.widget_map.at(kDispatchWidget).payload[4], s.after) << s.start;
    }
    // The 12-value option from 11: Right to 0, Circle to 10.
    for (const auto& [repeat, after] : std::vector<std::pair<uint16_t, uint32_t>>{{kPadRight, 0}, {kPadCircle, 10}, {kPadCross, 0}}) {
        PauseMenu m = dispatch_menu(1, 0, 0, 0x295858, 0);
        // The option starts at its last value, so a step of 1 wraps to 0, while Circle's step of
        // 11 gives 22 modulo 12 = 10. Cross steps forward like Right.
        m.word_overrides[kDispatchWidget + 84] = 11;
        DispatchRig rig;
        rig.context.input.repeat = repeat;
        rig.context.step_right_cross = (repeat & 0x2040) != 0 ? 1 : 11;
        widget_update(m, kDispatchWidget, rig.out, rig.context);
        EXPECT_EQ(m.word_overrides.at(kDispatchWidget + 84), after) << repeat;
    }
    // Triangle on a page without a link closes, unless opened from the quick menu.
    for (const bool quick : {false, true}) {
        PauseMenu m = dispatch_menu(5, 0, 0, 0x2921D0, 0);
        // The link page has link 0, so Triangle finds no page to go to. The routine then closes
        // the menu, except in one opened from the quick menu, where nothing happens.
        m.current_page = kDispatchLink;
        m.open_from_quick_menu = quick ? 1 : 0;
        DispatchRig rig;
        rig.context.input.pressed = kPadTriangle;
        EXPECT_EQ(widget_update(m, kDispatchWidget, rig.out, rig.context), !quick);
        EXPECT_EQ(m.pending_page, 0u);
    }
    // The saves pages' back routine with the card's menu mode 1 or 16.
    struct Back {
        uint32_t mode;
        uint16_t repeat;
        uint32_t pending;
        std::optional<uint32_t> mark;
    };
    for (const Back& b : {Back{1, kPadCircle, kDispatchLink, 1}, Back{16, kPadTriangle, kDispatchLink, 0},
                          Back{1, kPadCross, 0, std::nullopt}, Back{2, 0, kDispatchLink, std::nullopt}}) {
        PauseMenu m = dispatch_menu(1, 0, 0, 0x2954C0, 0);
        m.saves_page.menu_mode = b.mode;
        // A value other than 0, so that the clearing can be seen: Circle sets the word to 0 and
        // the other cases leave the 7.
        m.saves_page.cleared_word = 7;
        DispatchRig rig;
        rig.context.input.repeat = b.repeat;
        widget_update(m, kDispatchWidget, rig.out, rig.context);
        EXPECT_EQ(m.pending_page, b.pending) << b.mode << " " << b.repeat;
        const auto mark = m.saves_page.page_marks.find(kDispatchPage);
        EXPECT_EQ(mark == m.saves_page.page_marks.end() ? std::nullopt : std::optional(mark->second), b.mark);
        EXPECT_EQ(m.saves_page.cleared_word, b.repeat == kPadCircle ? 0u : 7u);
    }
    // The alternative page with alt_status 1 or 16.
    for (const uint32_t status : {1u, 16u, 2u}) {
        // With status 1 or 16 Circle leads to the alternative page 0x4444 and makes no back
        // request. With status 2 it is the other way round: no page is pending and the back
        // request is set.
        PauseMenu m = dispatch_menu(1, 0, 0, 0x295C98, 0);
        m.alt_status = status;
        m.alt_page = 0x4444;
        DispatchRig rig;
        rig.context.input.repeat = kPadCircle;
        widget_update(m, kDispatchWidget, rig.out, rig.context);
        EXPECT_EQ(m.pending_page, status == 2 ? 0u : 0x4444u);
        EXPECT_EQ(rig.out.back_request, status == 2);
    }
}

TEST(WidgetDispatch, TheTwoHalfPictureSteps) {
    // N = 12 + the help-moves images (here 3, so N = 15).
    struct Step {
        // state is payload word 0 before the update, entry the menu's entry value, and after the
        // word expected from one update.
        uint32_t state, entry, after;
    };
    constexpr uint32_t kNo = 0xFFFFFFFF;
    // States 0 and 2 look at the entry, and one that is too high ends in kNo. With N = 15, state 0
    // takes 14 and refuses 15; state 2 takes 8 and refuses 9. The entry 0xFFFFFFFC is refused too,
    // so it must not get in as -4 or by a sum that wraps. States 1 and 3 move on whatever the
    // entry is, as 99 shows, and 4, kNo and 7 stay where they are.
    for (const Step& s : {Step{0, 14, 1}, Step{0, 15, kNo}, Step{1, 99, 2}, Step{2, 8, 3}, Step{2, 9, kNo},
                          Step{2, 0xFFFFFFFC, kNo}, Step{3, 99, 4}, Step{4, 0, 4}, Step{kNo, 0, kNo}, Step{7, 0, 7}}) {
        PauseMenu m = dispatch_menu(17, 0, 0, 0x294050, 0);
        m.help_moves_images = 3;
        m.entry_value = s.entry;
        m.widget_map.at(kDispatchWidget).payload[0] = s.state;
        DispatchRig rig;
        EXPECT_FALSE(widget_update(m, kDispatchWidget, rig.out, rig.context));
        EXPECT_EQ(m.widget_map.at(kDispatchWidget).payload[0], s.after) << s.state << " " << s.entry;
        EXPECT_TRUE(m.unhandled_events.empty());
    }
    // On a widget of another kind nothing changes.
    PauseMenu m = dispatch_menu(16, 0, 0, 0x294050, 0);
    // State 0 would have to change on a widget of kind 17, to 1 or to kNo, so an unchanged map
    // shows that kind 16 was turned away.
    m.widget_map.at(kDispatchWidget).payload[0] = 0;
    const PauseMenu before = m;
    DispatchRig rig;
    widget_update(m, kDispatchWidget, rig.out, rig.context);
    EXPECT_EQ(m.widget_map, before.widget_map);
}

TEST(WidgetDispatch, TheTextPanelWithButtons) {
    for (const bool focused : {true, false}) {
        PauseMenu m = dispatch_menu(1, 0, 0, 0x290D40, 0);
        // Moving the page's focus to another address is enough to make this widget an unfocused
        // one, though it stays in the page's slot.
        if (!focused) m.page_map.at(kDispatchPage).focus = 0x42;
        m.alt_text_state = 1;
        // Both flags are set so that the update can be seen to take off the hidden one and keep
        // the other. That, and the step of alt_text_state from 1 to 2, happens with or without
        // focus; Start closes just for the focused widget.
        m.widget_map.at(kDispatchWidget).flags = kWidgetHidden | kWidgetUnframed;
        DispatchRig rig;
        // A level other than 0, so that storing it in selection on the close would show.
        rig.game.current_level = 7;
        rig.context.input.pressed = kPadStart;
        EXPECT_EQ(widget_update(m, kDispatchWidget, rig.out, rig.context), focused);
        EXPECT_EQ(m.alt_text_state, 2);
        EXPECT_EQ(m.widget_map.at(kDispatchWidget).flags, kWidgetUnframed);
        EXPECT_EQ(m.selection, 0u) << "remember is off";
    }
}

TEST(WidgetDispatch, DrawRoutinesAndTheLentItemPairs) {
    PauseMenu m = dispatch_menu(1, 0, 0, 0, 0x291800);
    auto& q = m.widget_map.at(kDispatchWidget).payload;
    // Four words that the draw routine copies into its model request. The request also takes the
    // menu's equipment and the game's model flags, and goes into place 0, leaving place 1 as it
    // was.
    q[21] = 10, q[22] = 20, q[23] = 30, q[24] = 40;
    m.equipment = {1, 2, 3, 4};
    DispatchRig rig;
    rig.game.model_flags = {0, 1, 1};
    MenuDrawList list;
    EXPECT_EQ(widget_draw(m, kDispatchWidget, rig.context, list), 4);
    EXPECT_EQ(m.model_requests[0], (ModelRequest{0, {10, 20, 30, 40}, {1, 2, 3, 4}, {0, 1, 1}}));
    EXPECT_EQ(m.model_requests[1], ModelRequest{});

    test::RecordingSavesPage lender;  // its steps count, its drawings answer 2
    lender.step_answer = true;
    PauseMenu s = dispatch_menu(10, 0, 0, 0x296990, 0x292B60);
    s.item_pairs = {7, 8, 9};
    // The same game with another saves page, so the calls below go to the lender and rig.saves
    // records none of them. The exact list at the end of the test depends on that.
    MenuFrameContext context{rig.game, lender};
    // The saves page gets the item pairs as an argument while the menu's own field is empty, so a
    // drawing has to read the pairs it was handed. They are put back once the call returns, and
    // the lender's answer 2 comes through unchanged.
    EXPECT_EQ(widget_draw(s, kDispatchWidget, context, list), 2);
    ASSERT_EQ(lender.draws.size(), 1u);
    EXPECT_EQ(lender.draws[0].pairs, (std::vector<int32_t>{7, 8, 9}));
    EXPECT_EQ(lender.draws[0].menu_pairs_during, 0u) << "lent: the field is empty during the call";
    EXPECT_EQ(s.item_pairs, (std::vector<int32_t>{7, 8, 9}));
    PauseMenuOutput out;
    EXPECT_TRUE(widget_update(s, kDispatchWidget, out, context)) << "the saves step's result counts";

    // The stand-in: steps ask for nothing, drawings draw nothing.
    PauseMenu t = dispatch_menu(10, 0, 0, 0x293398, 0x2973E8);
    // With the rig's own saves page a drawing answers 1 and a step false. Both calls are still
    // recorded, in the order they were made and with the routine addresses they came from.
    EXPECT_EQ(widget_draw(t, kDispatchWidget, rig.context, list), 1);
    EXPECT_FALSE(widget_update(t, kDispatchWidget, rig.out, rig.context));
    EXPECT_EQ(rig.saves.calls, (std::vector<SavesPageWithoutGame::Call>{{"draw", 0x2973E8, kDispatchWidget},
                                                                     {"step", 0x293398, kDispatchWidget}}));
}

TEST(WidgetDispatch, BackOrClose) {
    struct Case {
        // The last argument of menu_back_or_close is a value to store in selection, and remember
        // says whether to store it. The tests pass 9, so selection ends as 9 or stays 0.
        uint16_t pressed;
        bool quick, remember, has_link;
        bool close;
        uint32_t pending, selection;
    };
    // Outside the quick menu Start closes and, with remember, stores the 9. In a menu opened from
    // the quick menu Start is passed over and Triangle pressed with it still leads to the link.
    // Triangle without a link stores the value even where it neither closes nor moves, as the
    // quick menu case with remember shows. Select does nothing here, although the routine at
    // 0x2921D0 does close on it.
    const Case cases[] = {
        {kPadStart, false, true, true, true, 0, 9},     {0x0400, false, false, true, true, 0, 0},
        {kPadSelect, true, true, true, false, 0, 0},    {kPadStart | kPadTriangle, true, true, true, false, kDispatchLink, 9},
        {kPadTriangle, false, true, true, false, kDispatchLink, 9},
        {kPadTriangle, false, false, false, true, 0, 0}, {kPadTriangle, true, true, false, false, 0, 9},
        {kPadCross, false, true, true, false, 0, 0},    {0, false, true, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        PauseMenu m = dispatch_menu(1, 0, 0, 0, 0);
        // The page under kDispatchLink has link 0, so making it the current one is what takes the
        // link away.
        if (!c.has_link) m.current_page = kDispatchLink;
        m.open_from_quick_menu = c.quick ? 1 : 0;
        MenuPadInput in;
        in.pressed = c.pressed;
        EXPECT_EQ(menu_back_or_close(m, in, c.remember, 9), c.close) << std::hex << c.pressed << c.quick;
        EXPECT_EQ(m.pending_page, c.pending) << std::hex << c.pressed;
        EXPECT_EQ(m.selection, c.selection) << std::hex << c.pressed;
    }
}

// The goal and map pages' routines, each reached by its address: the hub's
// result and items are those of the routine called on its own.
PauseMenu dispatch_page_menu(uint32_t draw) {
    PauseMenu m;
    WidgetEntry e = test::drawn_widget_from_overlay({.update = 0x28FEC8, .draw = draw}, 12, 14, 300, 200);
    // Sets the first 20 words to -1 before the menu is used, so that a routine does not find plain
    // zeros there, which could pass for real ids or counts.
    for (size_t p = 0; p < 20; ++p) set_widget_word(e, p, -1);
    m.widget_map[kDispatchWidget] = e;
    // The globe's planet and the map's selected planet are separate fields with different values,
    // so a drawing that read the wrong one would give another result. No page is added here; a
    // test that needs one has to make it.
    m.page_data.globe_planet = 4;
    m.page_data.globe_pictures = {101u, 102u, 103u};
    m.page_data.current_goals.resize(2);
    m.page_data.current_goals[0].state = 1;
    m.page_data.current_goals[0].text_id = 20313;
    m.map_page.selected_planet = 3;
    return m;
}

TEST(WidgetDispatch, TheGoalAndMapPagesDrawingsByAddress) {
    const HudData text = test::menu_fixture_data();
    // Has to outlive the cases: the direct calls capture it by reference and each rig is given a
    // pointer to it.
    MapPageProgress progress;
    progress.planets.resize(19);
    progress.planets[3].special = {1, 0, 1, 0};
    using Direct = std::function<int32_t(PauseMenu&, MenuDrawList&)>;
    // direct calls the routine itself with the same inputs that the rig's context carries.
    // needs_text marks those which the hub runs just when the menus' texts are there.
    struct Case {
        uint32_t address;
        bool needs_text;
        Direct direct;
    };
    const Case cases[] = {
        {0x294258, false, [](PauseMenu& m, MenuDrawList& l) { return draw_planet_globe(m, kDispatchWidget, 77, l); }},
        {0x293670, false, [](PauseMenu& m, MenuDrawList& l) { return draw_widget_preview(m, kDispatchWidget, l); }},
        {0x292D70, true,
         [&](PauseMenu& m, MenuDrawList& l) { return draw_centred_text_list(m, kDispatchWidget, text, MenuInput{5}, l); }},
        {0x293090, true, [&](PauseMenu& m, MenuDrawList& l) { return draw_goal_list(m, kDispatchWidget, text, l); }},
        {0x292980, true,
         [&](PauseMenu& m, MenuDrawList& l) { return draw_map_header(m, kDispatchWidget, text, progress, l); }},
        {0x292D38, true, [&](PauseMenu& m, MenuDrawList& l) { return draw_map(m, kDispatchWidget, text, progress, l); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Each side gets a fresh menu from the same builder, so nothing the direct call writes can
        // reach the hub's run.
        PauseMenu direct = dispatch_page_menu(c.address);
        MenuDrawList want;
        const int32_t result = c.direct(direct, want);
        // 1 is also what the hub answers when it runs no routine, so a direct result of 1 could
        // not tell the two apart.
        EXPECT_NE(result, 1);

        PauseMenu m = dispatch_page_menu(c.address);
        DispatchRig rig;
        // The values 77 here and planet 5 below repeat those in the direct calls. The two places
        // have to change together, or the lists no longer match.
        rig.context.frame_count = 77;
        rig.context.pages.text = &text;
        rig.context.pages.map_progress = &progress;
        rig.context.pages.menu_input.planet = 5;
        MenuDrawList list;
        EXPECT_EQ(widget_draw(m, kDispatchWidget, rig.context, list), result);
        EXPECT_EQ(list, want);
        EXPECT_TRUE(m.unhandled_events.empty());
        // These four have to draw something with this fixture, so that two empty lists do not
        // count as a match. The preview and the map view are left out of that demand.
        if (c.address == 0x294258 || c.address == 0x292D70 || c.address == 0x293090 || c.address == 0x292980) {
            EXPECT_FALSE(list.empty()) << "the fixture draws something";
        }

        // Without the menus' texts (and for the map, its progress) the
        // routine is not called.
        PauseMenu bare = dispatch_page_menu(c.address);
        // This rig has the frame counter and no page sources. The globe and the preview give the
        // same result as before; the other four answer 1 and are counted.
        DispatchRig none;
        none.context.frame_count = 77;
        MenuDrawList nothing;
        const int32_t got = widget_draw(bare, kDispatchWidget, none.context, nothing);
        EXPECT_EQ(got, c.needs_text ? 1 : result);
        EXPECT_EQ(bare.unhandled_events.contains(kEventDraw), c.needs_text);
        // The two map drawings need both sources, so texts without the map's progress are refused
        // and counted as well.
        if (c.address == 0x292980 || c.address == 0x292D38) {
            PauseMenu no_map = dispatch_page_menu(c.address);
            DispatchRig half;
            half.context.pages.text = &text;
            EXPECT_EQ(widget_draw(no_map, kDispatchWidget, half.context, nothing), 1);
            EXPECT_EQ(no_map.unhandled_events.at(kEventDraw), 1u);
        }
    }
    // The globe turns with the engine's frame counter.
    PauseMenu a = dispatch_page_menu(0x294258), b = dispatch_page_menu(0x294258);
    DispatchRig ra, rb;
    // Everything but the frame counter is equal in the two rigs, so a difference between the lists
    // can come from nothing else.
    ra.context.frame_count = 1;
    rb.context.frame_count = 2;
    MenuDrawList la, lb;
    widget_draw(a, kDispatchWidget, ra.context, la);
    widget_draw(b, kDispatchWidget, rb.context, lb);
    EXPECT_NE(la, lb);
}

TEST(WidgetDispatch, EnteringTheGoalsPageLoadsThePlanetsGoals) {
    PauseMenu m = dispatch_page_menu(0);
    m.widget_map.at(kDispatchWidget).on_enter = 0x28FE28;
    GoalEntry shown;
    shown.text_id = 30;
    shown.word_c = 9;  // shown, never completed
    // The goals are filed by planet, and the menu's planet is set to 2 to match. Both lines are
    // shown ones, so the selector has to count 2.
    m.page_data.tables.goals[2] = {shown, shown};
    m.planet = 2;
    GoalProgress progress;
    DispatchRig rig;
    rig.context.pages.goals = &progress;
    widget_enter(m, kDispatchWidget, 0, rig.context);
    EXPECT_EQ(m.page_data.current_goals.size(), 2u);
    EXPECT_EQ(widget_word(m.widget_map.at(kDispatchWidget), kSelectorCount), 2) << "the selector counts the lines";
    EXPECT_TRUE(m.unhandled_events.empty());

    PauseMenu bare = dispatch_page_menu(0);
    bare.widget_map.at(kDispatchWidget).on_enter = 0x28FE28;
    DispatchRig none;
    widget_enter(bare, kDispatchWidget, 0, none.context);
    EXPECT_EQ(bare.unhandled_events.at(kEventEnter), 1u) << "no progress to load the goals from";
    // The two goals still there are those made by dispatch_page_menu; a refused entry does not
    // clear them.
    EXPECT_EQ(bare.page_data.current_goals.size(), 2u);
}

TEST(WidgetDispatch, ThePlanetChoiceNeedsTheGoalsProgress) {
    // Adds the page that dispatch_page_menu leaves out, with the widget in its slot and in focus,
    // and starts the selection on planet 1. The update routine is the one the builder sets,
    // 0x28FEC8.
    const auto choice_menu = [] {
        PauseMenu m = dispatch_page_menu(0);
        PageEntry page;
        page.address = 0x1B0000;
        page.slots[0] = kDispatchWidget;
        page.focus = kDispatchWidget;
        m.page_map[page.address] = page;
        m.current_page = page.address;
        m.selection = 1;
        return m;
    };
    DispatchRig rig;
    rig.game.planet_unlocked[4] = 1;
    rig.context.input.pressed = kPadR1;
    PauseMenu bare = choice_menu();
    // R1 is pressed already, but without the goals' progress the hub does not run the routine: the
    // update is counted and the selection stays 1.
    EXPECT_FALSE(widget_update(bare, kDispatchWidget, rig.out, rig.context));
    EXPECT_EQ(bare.unhandled_events.at(kEventUpdate), 1u);
    EXPECT_EQ(bare.selection, 1u);

    const GoalProgress progress;
    rig.context.pages.goals = &progress;
    PauseMenu m = choice_menu();
    EXPECT_FALSE(widget_update(m, kDispatchWidget, rig.out, rig.context));
    EXPECT_TRUE(m.unhandled_events.empty());
    // The test unlocks planet 4, and R1 goes there from 1, past 2 and 3. The pad and the game are
    // the same as in the refused call, so the progress alone makes the difference.
    EXPECT_EQ(m.selection, 4u);
    rig.context.input.pressed = kPadStart;
    EXPECT_TRUE(widget_update(m, kDispatchWidget, rig.out, rig.context)) << "Start closes";
}

TEST(WidgetDispatch, ThePlanetKeysNeedNoPageSources) {
    // No pointer in context.pages is set, and still nothing is counted: this routine works from
    // the pad, the menu and the game.
    DispatchRig rig;
    rig.game.current_level = 7;
    PauseMenu m = dispatch_page_menu(0);
    m.widget_map.at(kDispatchWidget).on_update = 0x295370;
    m.selection = 3;
    rig.context.input.pressed = kPadCircle;
    EXPECT_FALSE(widget_update(m, kDispatchWidget, rig.out, rig.context));
    // Circle passes the selected planet on as the close command and sets the return state, yet the
    // update answers false. The close is asked for by these fields and not by the result.
    EXPECT_EQ(m.close_command, 3u);
    EXPECT_EQ(m.return_state, 15);
    EXPECT_TRUE(m.unhandled_events.empty());
    rig.context.input.pressed = kPadStart;
    EXPECT_TRUE(widget_update(m, kDispatchWidget, rig.out, rig.context));
    // Start closes through the result and puts the selection back to the current level, 7, in
    // place of the 3 chosen before.
    EXPECT_EQ(m.selection, 7u);
}

TEST(WidgetDispatch, TheMapListIsEnteredWithTheGamesMapIdsAndTheLevelTexts) {
    DispatchRig rig;
    rig.game.map_ids = {2, 4};
    PauseMenu m = dispatch_page_menu(0);
    m.widget_map.at(kDispatchWidget).on_enter = 0x295208;
    // One pair of texts for each planet, by its number. The map ids {2, 4} pick the third and
    // fifth pair, so the table gets 14 and 15 in its first entry, 18 and 19 in its second.
    m.level_texts = {{10, 11}, {12, 13}, {14, 15}, {16, 17}, {18, 19}};
    m.selection = 4;
    widget_enter(m, kDispatchWidget, 0, rig.context);
    EXPECT_EQ(m.widget_map.at(kDispatchWidget).table,
              (std::vector<formats::MenuTableEntry>{{0, 14, 1, 15, 0}, {0, 18, 1, 19, 0}}));
    // The cursor counts places in the new table, not planets: planet 4 is the second entry, so it
    // is 1.
    EXPECT_EQ(m.widget_map.at(kDispatchWidget).payload[4], 1u) << "the cursor on planet 4";
    EXPECT_TRUE(m.unhandled_events.empty());
}

TEST(WidgetDispatch, TheMapUpdateRunsTheViewTheWidgetStepAndTheRefresh) {
    // The selected planet is 3 from dispatch_page_menu while 4 is the one shown, so the refresh
    // has something to rebuild. The zoom of view 4, the shown planet's, starts at 1 so that a
    // change to it can be read directly.
    const auto map_menu = [] {
        PauseMenu m = dispatch_page_menu(0);
        m.widget_map.at(kDispatchWidget).on_update = 0x28F868;
        m.map_page.shown_planet = 4;
        m.map_page.map_visible = 1;
        m.page_data.map_state.views[4].zoom = 1.0f;
        return m;
    };
    MapPageProgress progress;
    progress.planets.resize(19);
    // Holds no files but records which planets were asked for, which is enough to see that the
    // refresh ran and for which planet.
    test::RecordingMapFiles files;  // none
    DispatchRig rig;
    rig.context.pages.map_progress = &progress;
    rig.context.pages.map_files = &files;
    // Full stick takes 2 % off the zoom in one update: 1.0 goes to 0.98.
    rig.context.pages.sticks.zoom = 1.0f;  // 2 % nearer
    PauseMenu m = map_menu();
    EXPECT_FALSE(widget_update(m, kDispatchWidget, rig.out, rig.context));
    EXPECT_FLOAT_EQ(m.page_data.map_state.views[4].zoom, 0.98f);
    EXPECT_EQ(files.asked, (std::vector<uint32_t>{3})) << "planet 3 is selected, 4 shown: rebuilt";
    // The map is compared whole, so this one event is all that was counted. A second run of the
    // widget step would make it 2.
    EXPECT_EQ(m.unhandled_events, (std::map<std::string, uint64_t>{{kMapStreamEvent, 1}}))
        << "the widget step ran once";

    // Select held keeps the view; the widget step's answer asks for a close.
    rig.context.input.pressed = kPadSelect;
    PauseMenu held = map_menu();
    // The stick is still at 1.0 in this rig, so a zoom that stays exactly 1 shows that Select
    // keeps the view from moving.
    EXPECT_TRUE(widget_update(held, kDispatchWidget, rig.out, rig.context));
    EXPECT_EQ(held.page_data.map_state.views[4].zoom, 1.0f);

    // Without the map files nothing is rebuilt; the view still moves.
    DispatchRig bare;
    bare.context.pages.sticks.zoom = 1.0f;
    PauseMenu alone = map_menu();
    EXPECT_FALSE(widget_update(alone, kDispatchWidget, bare.out, bare.context));
    EXPECT_FLOAT_EQ(alone.page_data.map_state.views[4].zoom, 0.98f);
    EXPECT_EQ(alone.map_page.shown_planet, 4);
    // The rebuild needs the progress and the files together. With either one lacking, the shown
    // planet stays 4 although 3 is selected; the view's own step depends on neither.
    bare.context.pages.map_progress = &progress;  // the progress alone rebuilds nothing either
    PauseMenu no_files = map_menu();
    EXPECT_FALSE(widget_update(no_files, kDispatchWidget, bare.out, bare.context));
    EXPECT_EQ(no_files.map_page.shown_planet, 4);
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// The list's and the text panel's drawings need the menus' texts: without
// them they count as unhandled; with them the hub draws what the routines do.
TEST(WidgetDispatch, TheListAndTextPanelDrawingsNeedTheMenusTexts) {
    menus::MenuContext texts;
    texts.tables = test::menu_fixture_data({test::menu_message(1, "entry"), test::menu_message(0x55, "panel")});
    // Each widget kind is paired with the address of its own draw routine: kind 0 for the list and
    // kind 1 for the text panel.
    for (const auto& [kind, draw] : {std::pair<uint8_t, uint32_t>{0, 0x28EBD0}, {1, 0x28DD30}}) {
        SCOPED_TRACE(draw);
        const auto menu_of = [&] {
            PauseMenu m = dispatch_menu(kind, 0, 0, 0, draw);
            auto& q = m.widget_map.at(kDispatchWidget).payload;
            // Clears the 0x100 + k fill first, since the drawings would take those words for
            // settings and positions. Just the size, 100 by 60, and the panel's text are set after
            // that.
            q = {};
            q[kPayloadRect + 2] = 100, q[kPayloadRect + 3] = 60;
            if (kind == 1) q[0] = 0x0004, q[1] = 0x55, q[4] = 0xFFFFFFFF;  // a fixed text
            return m;
        };
        PauseMenu m = menu_of();
        DispatchRig rig;
        MenuDrawList list;
        // Refused, the draw adds one to its event and nothing to the list. The same list can
        // therefore be used again for the full draw below.
        EXPECT_EQ(widget_draw(m, kDispatchWidget, rig.context, list), 1);
        EXPECT_EQ(m.unhandled_events[kEventDraw], 1u);
        EXPECT_TRUE(list.empty());

        PauseMenu direct = menu_of();
        MenuDrawList want;
        const int32_t result = kind == 0 ? list_widget_draw(direct, kDispatchWidget, texts, want)
                                         : text_panel_draw(direct, kDispatchWidget, rig.game, texts, nullptr, want);
        EXPECT_EQ(result, 2);
        rig.context.pages.context = &texts;
        // A new menu, because the one above has the refused draw in its counts and would not pass
        // the check for an empty map.
        m = menu_of();
        EXPECT_EQ(widget_draw(m, kDispatchWidget, rig.context, list), 2);
        EXPECT_EQ(list, want);
        // A drawing is handed a menu it may change, so the widgets are compared as well as the
        // list.
        EXPECT_EQ(m.widget_map, direct.widget_map);
        EXPECT_TRUE(m.unhandled_events.empty());
    }
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// The icon column's and the previews' routines by address: the hub's result
// and menu are those of the routine called directly; the drawings that read
// the menus' texts count as unhandled without them.
TEST(WidgetDispatch, TheIconColumnAndPreviewRoutinesByAddress) {
    const HudData text = test::menu_fixture_data();
    // A 0 in enter, update or draw means that the widget has no such routine. The matching direct
    // call is then skipped too, and both menus have to come out equal all the same.
    struct Case {
        uint8_t kind;
        uint32_t enter, update, draw;
        bool needs_text;
    };
    const Case cases[] = {
        {kWidgetIconColumn, kEnterItemListA, kIconColumnUpdate, kIconColumnDraw, true},
        {kWidgetIconColumn, kEnterItemListB, 0, 0, false},
        {14, 0, kItemPreviewUpdate, kItemPreviewDraw, false},
        {20, 0, kModelPreviewUpdate, kModelPreviewDraw, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.update + c.enter);
        const auto menu_of = [&] {
            PauseMenu m = dispatch_menu(c.kind, c.enter, 0, c.update, c.draw);
            auto& q = m.widget_map.at(kDispatchWidget).payload;
            q = {};
            q[kPayloadRect + 2] = 80, q[kPayloadRect + 3] = 60;
            // The column holds items 4 and 6 and the grouped one just 6, so the two enter routines
            // have different lists to work from. The rig marks both items as owned.
            m.column10 = {4, 6};
            m.grouped_column10 = {6};
            m.item_text_keys = {1, 2, 3};
            m.page_map.at(kDispatchPage).focus = kDispatchWidget;
            return m;
        };
        DispatchRig rig;
        rig.game.owned[4] = rig.game.owned[6] = 1;
        rig.context.input.pressed = kPadDown;
        rig.context.pages.text = &text;
        // The twins go through enter, update and draw in step, because each routine works on what
        // the one before it left. Leaving out or swapping a step on one side would make the later
        // comparisons fail.
        PauseMenu m = menu_of(), direct = menu_of();
        widget_enter(m, kDispatchWidget, 0, rig.context);
        if (c.enter == kEnterItemListA) enter_item_list_a(direct, rig.game);
        if (c.enter == kEnterItemListB) enter_item_list_b(direct, rig.game);
        PauseMenuOutput out, direct_out;
        EXPECT_FALSE(widget_update(m, kDispatchWidget, out, rig.context));
        if (c.update == kIconColumnUpdate) icon_column_update(direct, kDispatchWidget, rig.context.input, direct_out);
        if (c.update == kItemPreviewUpdate) item_preview_update(direct, kDispatchWidget);
        if (c.update == kModelPreviewUpdate) model_preview_update(direct, kDispatchWidget);
        EXPECT_EQ(out, direct_out);
        MenuDrawList list, want;
        const int32_t result = widget_draw(m, kDispatchWidget, rig.context, list);
        // Starts at 1, the hub's answer for a widget without a draw routine, which is what the
        // second case compares with.
        int32_t direct_result = 1;
        if (c.draw == kIconColumnDraw) direct_result = icon_column_draw(direct, kDispatchWidget, text, 0, want);
        if (c.draw == kItemPreviewDraw) direct_result = item_preview_draw(direct, kDispatchWidget, rig.game, nullptr);
        if (c.draw == kModelPreviewDraw)
            direct_result = model_preview_draw(direct, kDispatchWidget, rig.game, text, want);
        EXPECT_EQ(result, direct_result);
        EXPECT_EQ(list, want);
        EXPECT_EQ(m.widget_map, direct.widget_map);
        // The panel texts belong to the menu and not to a widget, so comparing the widgets would
        // not cover them.
        EXPECT_EQ(m.panel_texts, direct.panel_texts);
        EXPECT_TRUE(m.unhandled_events.empty());
        if (c.needs_text) {
            // Taking the texts away from a menu that has just been drawn shows that they are
            // looked for on each draw. The count was 0 until here, so the refused one makes it 1.
            rig.context.pages.text = nullptr;
            EXPECT_EQ(widget_draw(m, kDispatchWidget, rig.context, list), 1);
            EXPECT_EQ(m.unhandled_events[kEventDraw], 1u);
        }
    }
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// The list's update by address: the hub hands it the pad, the current level
// and the game's menu values, so a remembering list stores the level on a
// close and the moved-to entry's value on a move, as when called directly.
TEST(WidgetDispatch, TheListUpdateTakesTheLevelAndTheMenuValues) {
    struct Case {
        uint16_t pressed;
        bool close;
        uint32_t selection, cursor;
    };
    const Case cases[] = {
        {kPadDown, false, 711, 1},   // the second entry's value
        {kPadStart, true, 6, 0},     // the current level
        {0, false, 9, 0},            // nothing pressed: nothing stored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressed);
        const auto menu_of = [] {
            PauseMenu m = dispatch_menu(0, 0, 0, kListUpdate, 0);
            auto& e = m.widget_map.at(kDispatchWidget);
            e.payload = {};
            // With this flag the list writes to selection: a move stores a menu value and a close
            // stores the level. The 9 set below is what stays when nothing is pressed.
            e.payload[kListFlagsWord] = list_flag::kRemember;
            e.table = {{0x1B7000, 10, 3, 0, 0}, {0x20, 11, 7, 0, 0}};
            m.selection = 9;
            return m;
        };
        DispatchRig rig;
        rig.game.current_level = 6;
        // Each value tells its own index, 710 + i. The move from cursor 0 to 1 stores 711, so it
        // was menu_values[1] that was read.
        for (uint32_t i = 0; i < 20; ++i) rig.game.menu_values[i] = 710 + i;
        rig.context.input.pressed = c.pressed;
        PauseMenu m = menu_of(), direct = menu_of();
        PauseMenuOutput out, direct_out;
        EXPECT_EQ(widget_update(m, kDispatchWidget, out, rig.context), c.close);
        // The level 6 is written out here and has to equal the rig's current_level, which is where
        // the hub gets it from.
        EXPECT_EQ(list_widget_update(direct, kDispatchWidget, rig.context.input, 6, rig.game.menu_values, direct_out),
                  c.close);
        EXPECT_EQ(m.selection, c.selection);
        EXPECT_EQ(m.widget_map.at(kDispatchWidget).payload[kListCursorWord], c.cursor);
        EXPECT_EQ(m.widget_map, direct.widget_map);
        EXPECT_EQ(out, direct_out);
        EXPECT_TRUE(m.unhandled_events.empty());
    }
}

}  // namespace
}  // namespace qz::game
