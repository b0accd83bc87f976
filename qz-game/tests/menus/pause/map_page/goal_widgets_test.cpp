// The goal pages' widget routines on widgets read from overlay words: the
// planet selector (kind 9), the goal text panel (kind 1) and the picture
// widget (kind 10) that shows a goal's number.
#include <gtest/gtest.h>

#include <string_view>

#include "qz-game/src/menus/pause/dispatch.hpp"
#include "qz-game/src/menus/pause/map_page/goal_widgets.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"
#include "qz-game/tests/support/widget_overlay.hpp"

namespace qz::game {
namespace {

// Runs the goal and planet page routines on pause menus built in memory, then checks the state and
// draw items they leave. Widgets sit in a map keyed by address, and the selector's payload carries
// state between calls: words 0 to 19 hold the chosen goal line of planets 0 to 19, with the line
// count after them. Entering the page or moving the selector loads the planet's goals, and the
// chosen line then feeds the text panel and the number picture. The later cases check page keys
// and two draw routines, directly and through the draw hub.
constexpr uint32_t kGoalSelector = 0x1B9000, kGoalText = 0x1B9100, kGoalNumber = 0x1B9200, kGoalList = 0x1B9300;

// The hint id is the text id plus one, so a check can tell which of the two was shown: goal 20
// must appear as 21. word_e is the number the picture widget receives for this goal.
GoalEntry open_goal(uint16_t text, uint16_t word_e) {
    GoalEntry e;
    e.text_id = text;
    e.hint0 = uint16_t(text + 1);
    e.word_c = 9;  // never completed
    e.word_e = word_e;
    return e;
}

// An unset text list and an empty one both come back as an empty vector. Where the difference
// matters, read text_ids directly.
std::vector<uint32_t> goal_widget_test_texts(const PauseMenu& m) { return m.widget_map.at(kGoalText).text_ids.value_or(std::vector<uint32_t>{}); }
// Word p of the selector's payload is planet p's chosen line, counted from 0; -1 means nothing is
// chosen.
int32_t goal_widget_test_selection(const PauseMenu& m, size_t planet) { return widget_word(m.widget_map.at(kGoalSelector), planet); }
int32_t goal_widget_test_count(const PauseMenu& m) { return widget_word(m.widget_map.at(kGoalSelector), kSelectorCount); }
// Writes the stored choice alone. The text panel and the number keep their old contents until a
// page routine runs.
void goal_widget_test_choose(PauseMenu& m, size_t planet, int32_t v) { set_widget_word(m.widget_map.at(kGoalSelector), planet, v); }

// Planet 2 has three goals and planet 4 has one, with distinct text ids and numbers, so a result
// shows which planet and line it came from. Callers change this copy freely, since each call
// builds a new menu.
PauseMenu goal_menu() {
    PauseMenu m;
    m.page_data.tables.goals[2] = {open_goal(10, 1), open_goal(20, 2), open_goal(30, 3)};
    m.page_data.tables.goals[4] = {open_goal(40, 4)};
    WidgetEntry selector = test::widget_from_overlay({.update = 0x28FEC8, .enter = kEnterGoalsPage});
    // 0 is a valid choice, the first line, so "nothing chosen" has to be written as -1 for all 20
    // planets.
    for (size_t p = 0; p < 20; ++p) set_widget_word(selector, p, -1);
    m.widget_map[kGoalSelector] = selector;
    m.widget_map[kGoalText] = test::widget_from_overlay({.draw = 0x28DD30, .p = {0, 0x2A0000, 4}});
    // Picture list 0x20 at (5, 6).
    const WidgetEntry number =
        test::drawn_widget_from_overlay({.update = 0x293398, .enter = kResetListWidget, .p = {0x137BA0, 1, 7, 8}}, 5, 6, 40, 20);
    m.widget_map[kGoalNumber] = number;
    // The same widget under a second address that is left out of display_keys. The reset case
    // changes this one.
    m.widget_map[kGoalList] = number;
    // The text panel and the number picture are the widgets that show the chosen goal. The
    // selector itself is not listed.
    m.display_keys = {kGoalText, kGoalNumber};
    m.planet = 2;
    return m;
}

// The kind follows from the routine addresses given in the overlay words. The page routines act by
// kind, so the other cases rest on these three values.
TEST(GoalWidgets, TheWidgetsReadFromTheOverlayHaveTheirKinds) {
    const PauseMenu m = goal_menu();
    EXPECT_EQ(m.widget_map.at(kGoalSelector).kind, 9);
    EXPECT_EQ(m.widget_map.at(kGoalText).kind, 1);
    EXPECT_EQ(m.widget_map.at(kGoalNumber).kind, 10);
    EXPECT_EQ(goal_widget_test_count(m), 0);
    // Checked on the optional itself: a panel that has never been given a text differs from one
    // that was given an empty list.
    EXPECT_FALSE(m.widget_map.at(kGoalText).text_ids);
}

TEST(GoalWidgets, EnteringThePageCountsTheLinesAndShowsTheStoredChoice) {
    const GoalProgress progress;
    PauseMenu m = goal_menu();
    enter_goals_page(m, kGoalSelector, progress);
    // The count comes from planet 2's three goals and is written even though no line is chosen
    // yet.
    EXPECT_EQ(goal_widget_test_count(m), 3);
    EXPECT_TRUE(goal_widget_test_texts(m).empty()) << "no stored choice";
    // With choice -1 the picture widget keeps the list it was built with.
    EXPECT_EQ(widget_word(m.widget_map.at(kGoalNumber), kPictureList), 0x20);
    goal_widget_test_choose(m, 2, 1);
    enter_goals_page(m, kGoalSelector, progress);
    EXPECT_EQ(goal_widget_test_texts(m), (std::vector<uint32_t>{21}));
    EXPECT_EQ(widget_word(m.widget_map.at(kGoalNumber), kPictureList), 2);
    EXPECT_EQ(m.widget_map.at(kGoalNumber).payload[1], 1u) << "only the number changes";
    // Three lines are numbered 0 to 2, so 3 is the first choice past the end.
    goal_widget_test_choose(m, 2, 3);
    // Clears the 21 left by the previous entry. The empty result below then means that no text was
    // written for the bad choice.
    m.widget_map.at(kGoalText).text_ids.reset();
    enter_goals_page(m, kGoalSelector, progress);
    EXPECT_TRUE(goal_widget_test_texts(m).empty()) << "a choice past the lines";
    // The goal tables are read for planets 0 to 19, so 20 is the first value past them and must
    // give a count of 0.
    m.planet = 20;
    enter_goals_page(m, kGoalSelector, progress);
    EXPECT_EQ(goal_widget_test_count(m), 0) << "planet 20 has no goals";
    m.planet = -3;
    goal_widget_test_choose(m, 0, 0);
    m.page_data.tables.goals[0] = {open_goal(70, 7)};
    enter_goals_page(m, kGoalSelector, progress);
    EXPECT_EQ(goal_widget_test_texts(m), (std::vector<uint32_t>{71})) << "a negative planet reads planet 0's choice";
    // Entered on a text panel: the goals are loaded, nothing is counted.
    PauseMenu panel = goal_menu();
    enter_goals_page(panel, kGoalText, progress);
    EXPECT_EQ(panel.page_data.current_goals.size(), 3u);
    // A panel's payload has no count word, so writing one there would damage other data. Comparing
    // with a fresh menu's payload shows that nothing was written.
    EXPECT_EQ(panel.widget_map.at(kGoalText).payload, goal_menu().widget_map.at(kGoalText).payload);
}

TEST(GoalWidgets, ResettingAPictureWidget) {
    PauseMenu m = goal_menu();
    WidgetEntry& list = m.widget_map.at(kGoalList);
    // Fills words 4 to 7 with a value that reset does not produce, so cleared words can be told
    // from kept ones.
    for (size_t k = 4; k < 8; ++k) set_widget_word(list, k, 9);
    reset_list_widget(m, kGoalList);
    // Phase 0, no picture, none before it; the list, its options, the
    // fixed picture and the rectangle stay.
    std::array<uint32_t, kPayloadWords> want = list.payload;
    // The expected payload begins as a copy taken after the reset, so this comparison pins the
    // three words set here. Words 0 and 6 are checked separately for having been kept.
    want[kPicturePhase] = 0;
    want[kPictureCurrent] = 0xFFFFFFFF;
    want[kPicturePrevious] = 0xFFFFFFFF;
    EXPECT_EQ(want[6], 9u);
    const WidgetEntry before = goal_menu().widget_map.at(kGoalList);
    EXPECT_EQ(m.widget_map.at(kGoalList).payload[0], before.payload[0]);
    EXPECT_EQ(m.widget_map.at(kGoalList).payload, want);
    const auto selector = m.widget_map.at(kGoalSelector).payload;
    // The selector's words are choices and a count. Resetting them as picture words would lose the
    // remembered lines, so the routine has to look at the kind first.
    reset_list_widget(m, kGoalSelector);
    EXPECT_EQ(m.widget_map.at(kGoalSelector).payload, selector) << "kind 9 is left alone";
    // An unknown address must simply return; reaching the end of the case is the check.
    reset_list_widget(m, 0x123);  // no such widget
}

TEST(GoalWidgets, TheSelectorWrapsAndReportsChanges) {
    const GoalProgress progress;
    struct Case {
        const char* name;
        int32_t start;
        uint32_t input;
        bool changed;
        int32_t want;
        std::vector<uint32_t> events;
        // The count expected afterwards. 99 also marks the case that starts with 99 in the count
        // word.
        int32_t count;
    };
    const Case cases[] = {
        {"down from 0 with 3 lines", 0, kGoalPrevious, false, 2, {1}, 3},
        {"up from 2 wraps to 0", 2, kGoalNext, false, 0, {1}, 3},
        {"both: back then on", 1, kGoalPrevious | kGoalNext, false, 1, {}, 3},
        {"no input keeps the count", 1, 0, false, 1, {}, 99},
        {"a changed planet", 1, 0, true, 1, {1}, 3},
    };
    for (const Case& c : cases) {
        PauseMenu m = goal_menu();
        // Loads the goals as entering the page would, so the selector has hints to show for the
        // line it lands on.
        load_planet_goals(m.page_data, 2, progress);
        // 99 does not match planet 2's three goals. If it is still there afterwards, the routine
        // did not recount on a frame without input or change.
        set_widget_word(m.widget_map.at(kGoalSelector), kSelectorCount, c.count == 99 ? 99 : 3);
        goal_widget_test_choose(m, 2, c.start);
        std::vector<uint32_t> events;
        planet_selector_input(m, kGoalSelector, c.input, c.changed, events, progress);
        // With three lines, back from 0 gives 2 and on from 2 gives 0. Both inputs together go 1,
        // 0, 1, which ends where it started and reports no event.
        EXPECT_EQ(goal_widget_test_selection(m, 2), c.want) << c.name;
        EXPECT_EQ(events, c.events) << c.name;
        EXPECT_EQ(goal_widget_test_count(m), c.count) << c.name;
        for (size_t p = 0; p < 20; ++p)
            if (p != 2) {
                EXPECT_EQ(goal_widget_test_selection(m, p), -1) << c.name << ": only planet 2's line moves";
            }
        if (c.input != 0 || c.changed) {
            EXPECT_EQ(goal_widget_test_texts(m), (std::vector<uint32_t>{uint32_t(10 * (c.want + 1) + 1)})) << c.name;
        }
    }
    // A count of 0: nothing but the planet's goals.
    PauseMenu m = goal_menu();
    // Planet 4 has a goal, but the count word is still 0 because the page was never entered. The
    // goals are loaded and the change is reported, yet there is no line to step onto and the count
    // is not rewritten.
    m.planet = 4;
    std::vector<uint32_t> events;
    planet_selector_input(m, kGoalSelector, kGoalNext, true, events, progress);
    EXPECT_EQ(events, (std::vector<uint32_t>{1}));
    EXPECT_EQ(m.page_data.current_goals.size(), 1u);
    EXPECT_EQ(goal_widget_test_selection(m, 4), -1);
    EXPECT_EQ(goal_widget_test_count(m), 0);
}

// The planet selector as the focus of its page (link 0x1B0100); the current
// level is 6, the planets 2, 4 and 9 are unlocked.
PauseMenu planet_choice_menu(uint32_t selection) {
    // Puts the selector on a page of its own, as the planet routines look up the current page for
    // its focus and link.
    PauseMenu m = goal_menu();
    PageEntry page;
    page.address = 0x1B0000;
    page.slots[0] = kGoalSelector;
    // The selector reacts to buttons only while it is the page's focus; a later case moves the
    // focus away to show the other path.
    page.focus = kGoalSelector;
    page.link = 0x1B0100;
    m.page_map[page.address] = page;
    m.current_page = page.address;
    // selection and planet start out equal, so a check on both shows that they move together.
    // Values past 19 are allowed here on purpose.
    m.selection = selection;
    m.planet = int32_t(selection);
    return m;
}

// A planet is reachable when it is unlocked or is the current level, which makes 2, 4, 6 and 9 the
// stops here.
TEST(PlanetChoice, L1AndR1WalkTheReachablePlanets) {
    MenuGameView game;
    game.current_level = 6;
    game.planet_unlocked[2] = game.planet_unlocked[4] = game.planet_unlocked[9] = 1;
    // Planet 19 stays locked, so R1 from 9 searches to the end without finding a stop and must
    // leave the selection alone.
    game.planet_unlocked[19] = 0;
    const GoalProgress progress;
    struct Case {
        const char* name;
        uint32_t selection;
        uint16_t pressed;
        uint32_t want;
    };
    const Case cases[] = {
        {"R1 to the next unlocked", 2, kPadR1, 4},
        {"R1 onto the current level, locked", 4, kPadR1, 6},
        {"R1 from the last reachable keeps it", 9, kPadR1, 9},
        {"R1 from 19 keeps it", 19, kPadR1, 19},
        {"L1 to the previous reachable", 9, kPadL1, 6},
        {"L1 from the first reachable keeps it", 2, kPadL1, 2},
        {"L1 from planet 0 keeps it", 0, kPadL1, 0},
        {"R1 then L1 from the moved planet", 4, kPadR1 | kPadL1, 4},
        {"L1 from an unreachable planet", 3, kPadL1, 2},
        {"R1 from past the planets keeps it", 25, kPadR1, 25},
        {"L1 from past the planets", 25, kPadL1, 9},
        {"nothing pressed", 4, 0, 4},
    };
    for (const Case& c : cases) {
        PauseMenu m = planet_choice_menu(c.selection);
        PauseMenuOutput out;
        // False means the menu stays open; walking the planets never closes it in these cases.
        EXPECT_FALSE(planet_choice_update(m, kGoalSelector, {.pressed = c.pressed}, game, progress, out)) << c.name;
        EXPECT_EQ(m.selection, c.want) << c.name;
        EXPECT_EQ(m.planet, int32_t(c.want)) << c.name << ": the goal pages' planet follows";
        // The sound goes with the net change. R1 and L1 together go from 4 to 6 and back to 4, so
        // no event is expected although both buttons acted.
        const bool moved = c.want != c.selection;
        EXPECT_EQ(out.sound_events, moved ? std::vector<uint8_t>{1} : std::vector<uint8_t>{}) << c.name;
        EXPECT_EQ(m.pending_page, 0u) << c.name;
    }
    // R1 looks no further than planet 19, even for a current level past it.
    MenuGameView past;
    past.current_level = 20;
    // From 18 the search can still look at 19, which is locked. Level 20 would count as reachable,
    // but it lies past the end of the search.
    PauseMenu last = planet_choice_menu(18);
    PauseMenuOutput none;
    planet_choice_update(last, kGoalSelector, {.pressed = kPadR1}, past, progress, none);
    EXPECT_EQ(last.selection, 18u);
    EXPECT_TRUE(none.sound_events.empty());

    // The new planet's goals are loaded and its line is shown.
    PauseMenu m = planet_choice_menu(0);
    goal_widget_test_choose(m, 2, 1);
    // Without a count the selector would load planet 2's goals but show no line, so the count is
    // set as if the page had been entered.
    set_widget_word(m.widget_map.at(kGoalSelector), kSelectorCount, 3);
    PauseMenuOutput out;
    planet_choice_update(m, kGoalSelector, {.pressed = kPadR1}, game, progress, out);
    EXPECT_EQ(m.selection, 2u);
    EXPECT_EQ(m.page_data.current_goals.size(), 3u);
    EXPECT_EQ(goal_widget_test_texts(m), (std::vector<uint32_t>{21})) << "line 1 of planet 2";
}

// The line the selector steps is the menu planet's, clamped into 0..19.
TEST(GoalWidgets, TheSelectorStepsTheClampedPlanetsLine) {
    const GoalProgress progress;
    // Pairs of menu planet and the slot that must move: -3 becomes 0, 25 becomes 19, and values in
    // range stay as they are.
    for (const auto& [planet, slot] : {std::pair{-3, 0}, std::pair{0, 0}, std::pair{7, 7}, std::pair{25, 19}}) {
        PauseMenu m = goal_menu();
        m.planet = planet;
        set_widget_word(m.widget_map.at(kGoalSelector), kSelectorCount, 3);
        goal_widget_test_choose(m, size_t(slot), 1);
        std::vector<uint32_t> events;
        planet_selector_input(m, kGoalSelector, kGoalNext, false, events, progress);
        for (size_t p = 0; p < 20; ++p)
            EXPECT_EQ(goal_widget_test_selection(m, p), p == size_t(slot) ? 2 : -1) << planet << " " << p;
        EXPECT_EQ(events, std::vector<uint32_t>{1}) << planet;
    }
    // One line: a planet with nothing remembered steps onto it.
    PauseMenu m = goal_menu();
    m.planet = 4;
    // From -1 one step on gives 0, the single line, so an unset choice needs no special first
    // press.
    set_widget_word(m.widget_map.at(kGoalSelector), kSelectorCount, 1);
    std::vector<uint32_t> events;
    planet_selector_input(m, kGoalSelector, kGoalNext, false, events, progress);
    EXPECT_EQ(goal_widget_test_selection(m, 4), 0);
    EXPECT_EQ(events, std::vector<uint32_t>{1});
}

TEST(PlanetChoice, CloseBackAndTheWidgetOffFocus) {
    const MenuGameView game;
    const GoalProgress progress;
    struct Case {
        const char* name;
        uint16_t pressed;
        bool quick;
        bool linked;
        bool close;
        // The page address expected in pending_page; 0 means that no page change was requested.
        uint32_t pending;
    };
    const Case cases[] = {
        {"Start closes", kPadStart, false, true, true, 0},
        {"Select from the quick menu does not", kPadSelect, true, true, false, 0},
        {"Triangle follows the link", kPadTriangle, false, true, false, 0x1B0100},
        {"Triangle without a link closes", kPadTriangle, false, false, true, 0},
        {"... but not from the quick menu", kPadTriangle, true, false, false, 0},
        {"Cross does nothing", kPadCross, false, true, false, 0},
    };
    for (const Case& c : cases) {
        PauseMenu m = planet_choice_menu(4);
        // Opened from the quick menu, Select and a Triangle without a link must not close the
        // menu.
        m.open_from_quick_menu = c.quick ? 1 : 0;
        // A link of 0 means there is no parent page, which turns Triangle from "go back" into
        // "close".
        if (!c.linked) m.page_map.at(m.current_page).link = 0;
        PauseMenuOutput out;
        EXPECT_EQ(planet_choice_update(m, kGoalSelector, {.pressed = c.pressed}, game, progress, out), c.close)
            << c.name;
        EXPECT_EQ(m.pending_page, c.pending) << c.name;
        EXPECT_EQ(m.selection, 4u) << c.name;
    }
    // Not the focus: the chosen planet's line is forgotten, nothing else.
    for (const uint32_t selection : {4u, 19u, 20u}) {
        PauseMenu m = planet_choice_menu(selection);
        // Gives each planet a different line, so the slot that was cleared can be told from those
        // that were kept.
        for (size_t p = 0; p < 20; ++p) goal_widget_test_choose(m, p, int32_t(p));
        // Selection 20 would index the count word right after the 20 lines. The 7 shows that the
        // routine checks the range before it writes -1.
        set_widget_word(m.widget_map.at(kGoalSelector), kSelectorCount, 7);
        m.page_map.at(m.current_page).focus = kGoalText;
        PauseMenuOutput out;
        // R1 and Start would move and close if the selector had the focus. Off focus both are
        // ignored, and only the chosen planet's line is dropped.
        EXPECT_FALSE(planet_choice_update(m, kGoalSelector, {.pressed = kPadR1 | kPadStart}, game, progress, out));
        for (size_t p = 0; p < 20; ++p)
            EXPECT_EQ(goal_widget_test_selection(m, p), p == selection ? -1 : int32_t(p)) << selection << " " << p;
        EXPECT_EQ(m.selection, selection);
        EXPECT_EQ(goal_widget_test_count(m), 7) << selection << ": the word after the 20 lines stays";
        EXPECT_TRUE(out.sound_events.empty());
    }
}

// The planet page's keys on the selector's page (link 0x1B0100), planet 4
// chosen, the current level 6: the first matching button acts alone.
TEST(PlanetKeys, TheFirstMatchingButtonActsAlone) {
    MenuGameView game;
    game.current_level = 6;
    struct Case {
        const char* name;
        uint16_t pressed;
        bool quick;
        bool linked;
        bool close;
        uint32_t pending;
        uint32_t selection;
        std::vector<uint8_t> sounds;
        uint32_t command;  // 3: reopen on this page in state 15
    };
    const Case cases[] = {
        {"Triangle follows the link", kPadTriangle, false, true, false, 0x1B0100, 4, {}, 0},
        {"Triangle without a link closes", kPadTriangle, false, false, true, 0, 4, {}, 0},
        {"... but not from the quick menu", kPadTriangle, true, false, false, 0, 4, {}, 0},
        {"Triangle hides Start", kPadTriangle | kPadStart, false, true, false, 0x1B0100, 4, {}, 0},
        {"Triangle that does nothing hides Cross", kPadTriangle | kPadCross, true, false, false, 0, 4, {}, 0},
        {"Start chooses the current level", kPadStart, false, true, true, 0, 6, {}, 0},
        {"... also from the quick menu", kPadStart, true, true, true, 0, 6, {}, 0},
        {"Start hides Cross", kPadStart | kPadCross, false, true, true, 0, 6, {}, 0},
        {"Cross closes with a sound", kPadCross, false, true, true, 0, 4, {0}, 0},
        {"Cross hides Circle", kPadCross | kPadCircle, false, true, true, 0, 4, {0}, 0},
        {"Circle opens the map", kPadCircle, false, true, false, 0, 4, {0}, 3},
        {"Select is no key here", kPadSelect, false, true, false, 0, 4, {}, 0},
        {"nor R1", kPadR1, false, true, false, 0, 4, {}, 0},
    };
    // Buttons are tried in the order Triangle, Start, Cross, Circle, and the first one pressed
    // ends the search. This holds even if it has no effect, as with Triangle from the quick menu.
    for (const Case& c : cases) {
        PauseMenu m = planet_choice_menu(4);
        m.open_from_quick_menu = c.quick ? 1 : 0;
        if (!c.linked) m.page_map.at(m.current_page).link = 0;
        PauseMenuOutput out;
        EXPECT_EQ(planet_keys_update(m, {.pressed = c.pressed}, game, out), c.close) << c.name;
        EXPECT_EQ(m.pending_page, c.pending) << c.name;
        // Start sets the selection to the current level, 6, before closing. The other buttons keep
        // planet 4.
        EXPECT_EQ(m.selection, c.selection) << c.name;
        EXPECT_EQ(out.sound_events, c.sounds) << c.name;
        EXPECT_EQ(m.close_command, c.command) << c.name;
        if (c.command == 3) {
            // The close command carries the chosen planet, and the return fields say where the
            // menu reopens: on the same page.
            EXPECT_EQ(m.command_value, 4u) << c.name;
            EXPECT_EQ(m.return_page, 0x1B0000) << c.name;
            EXPECT_EQ(m.return_state, 15) << c.name;
        } else {
            // Other buttons must leave these fields at 0, or a plain close would look like a
            // request to reopen.
            EXPECT_EQ(m.command_value, 0u) << c.name;
            EXPECT_EQ(m.return_state, 0) << c.name;
        }
    }
}

// Font 0 is 7 pixels a glyph: "Title" is 35 wide, the wider line 63, so the
// title's halves (100 - 17) and the lines' centring ((200 - 63) / 2) round
// apart from a centring of the whole.
TEST(FixedTextPanel, FourTextsPlacedInTheWidgetsRectangle) {
    using test::menu_message;
    HudData source = test::menu_fixture_data({menu_message(20333, "Some help that wraps"), menu_message(20287, "Title"),
                                              menu_message(21067, "Cross: go"), menu_message(21071, "Back")});
    // Each glyph has four bytes and the last is its width. Equal widths of 7 make the expected
    // positions easy to compute from the text lengths.
    for (size_t c = 0; c < formats::kGlyphCount; ++c) source.fonts[0][4 * c + 3] = 7;
    constexpr uint32_t kPanel = 0x1B9400;
    PauseMenu m;
    // The rectangle starts at (30, 40), but the expected positions do not include it: items are
    // placed relative to the widget.
    m.widget_map[kPanel] = test::drawn_widget_from_overlay({.draw = kFixedTextPanelDraw}, 30, 40, 200, 150);
    const auto text = [](int32_t x, int32_t y, std::string_view s) -> MenuDrawItem {
        return HudItem{hud_item::Text{HudText(s.begin(), s.end()), x, y, 0x80FFA888, 0}};
    };
    hud_item::CaptionText wrapped;
    wrapped.text = HudText{'S', 'o', 'm', 'e', ' ', 'h', 'e', 'l', 'p', ' ', 't', 'h', 'a', 't', ' ', 'w', 'r', 'a', 'p', 's'};
    wrapped.layout = {0, 150, 4, 196, 100, 6, 0, 0};
    wrapped.size = 16;
    wrapped.style = 1;
    wrapped.colour = 0x80FFA888;
    wrapped.font = 0;
    // The title starts at 100 - 35 / 2 = 83, where centring it whole would give 82. The two lines
    // share one x, taken from the wider: (200 - 63) / 2 = 68, so "Back" is not centred by itself.
    const MenuDrawList expected = {HudItem{wrapped}, text(83, 86, "Title"), text(68, 110, "Cross: go"),
                                   text(68, 130, "Back")};
    MenuDrawList list;
    // 2 is returned when the panel was drawn, 1 when nothing could be drawn.
    EXPECT_EQ(fixed_text_panel_draw(m, kPanel, source, list), 2);
    EXPECT_EQ(list, expected);

    // Through the draw hub, with the menus' texts and without them.
    MenuGameView game;
    SavesPageWithoutGame saves;
    MenuFrameContext context{game, saves, {}};
    context.pages.text = &source;
    list.clear();
    EXPECT_EQ(widget_draw(m, kPanel, context, list), 2);
    EXPECT_EQ(list, expected);
    // The hub cannot draw the panel without the text data, so a null pointer must give 1 and add
    // no item.
    context.pages.text = nullptr;
    list.clear();
    EXPECT_EQ(widget_draw(m, kPanel, context, list), 1);
    EXPECT_TRUE(list.empty());

    EXPECT_EQ(fixed_text_panel_draw(m, 0x1B9500, source, list), 1) << "not in the map";
    EXPECT_TRUE(list.empty());
}

// The glyph and the turned button image on either side of a 100-wide
// rectangle; an odd height puts c on a half, where the first two corners
// round up and the last two down.
TEST(ButtonPrompt, TheSideWordPicksTheGlyphAndTheImagesTurn) {
    const HudData source = test::menu_fixture_data();
    constexpr uint32_t kPrompt = 0x1B9600;
    constexpr uint64_t kButtonSix = test::menu_fixture::kArtFirst + 6;
    struct Case {
        const char* name;
        int32_t side;
        int32_t h;
        MenuPoint text;
        uint8_t glyph;
        std::array<MenuPoint, 4> corners;
    };
    // With height 40 the middle c is 20: the glyph sits at 20 - 8 = 12 and the image spans 20 - 16
    // = 4 to 36. With 41, c is 20.5, so the edges 4.5 and 36.5 become 5 and 37 for the first two
    // corners, 4 and 36 for the last two.
    const Case cases[] = {
        {"left, even height", 1, 40, {4, 12}, 16, {{{48, 4}, {48, 36}, {32, 4}, {32, 36}}}},
        {"left, odd height", 1, 41, {4, 12}, 16, {{{48, 5}, {48, 37}, {32, 4}, {32, 36}}}},
        {"right, even height", 0, 40, {76, 12}, 17, {{{4, 36}, {4, 4}, {20, 36}, {20, 4}}}},
        {"right, odd height", 0, 41, {76, 12}, 17, {{{4, 37}, {4, 5}, {20, 36}, {20, 4}}}},
        {"any non-zero side word", -5, 8, {4, -4}, 16, {{{48, -12}, {48, 20}, {32, -12}, {32, 20}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PauseMenu m;
        WidgetEntry e = test::drawn_widget_from_overlay({.draw = kButtonPromptDraw}, 10, 20, 100, c.h);
        // Any value but 0 selects the left side, so the cases include -5 as well as 1.
        set_widget_word(e, kButtonPromptSide, c.side);
        m.widget_map[kPrompt] = e;
        // The texture corners stay fixed while the screen corners change. The 32 x 16 image
        // therefore appears 16 wide and 32 high, its long side running down on the left and up on
        // the right.
        const menu_draw::LevelQuad q{kButtonSix, c.corners, {{{0, 0}, {32, 0}, {0, 16}, {32, 16}}}, 0x80808080, 0, 1};
        // The order counts: the glyph is added first, then the image.
        const MenuDrawList expected = {HudItem{hud_item::Text{HudText{c.glyph}, c.text.x, c.text.y, 0x80FFA888, 0}}, q};
        MenuDrawList list;
        EXPECT_EQ(button_prompt_draw(m, kPrompt, source, list), 2);
        EXPECT_EQ(list, expected);
    }
    PauseMenu m;
    m.widget_map[kPrompt] = test::drawn_widget_from_overlay({.draw = kButtonPromptDraw}, 10, 20, 100, 40);
    MenuGameView game;
    SavesPageWithoutGame saves;
    MenuFrameContext context{game, saves, {}};
    context.pages.text = &source;
    MenuDrawList list;
    EXPECT_EQ(widget_draw(m, kPrompt, context, list), 2) << "drawn by the hub";
    EXPECT_EQ(list.size(), 2u);
    context.pages.text = nullptr;
    list.clear();
    // The context and the list are reused here, so a result of 1 with an empty list comes from the
    // missing texts alone.
    EXPECT_EQ(widget_draw(m, kPrompt, context, list), 1) << "not without the menus' texts";
    EXPECT_EQ(button_prompt_draw(m, 0x1B9700, source, list), 1) << "not in the map";
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace qz::game
