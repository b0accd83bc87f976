// The goal pages' widget routines on widgets read from overlay words: the
// planet selector (kind 9), the goal text panel (kind 1) and the picture
// widget (kind 10) that shows a goal's number.
#include <gtest/gtest.h>

#include "qz-game/src/menus/pause/map_page/goal_widgets.hpp"
#include "qz-game/tests/support/widget_overlay.hpp"

namespace qz::game {
namespace {

constexpr uint32_t kGoalSelector = 0x1B9000, kGoalText = 0x1B9100, kGoalNumber = 0x1B9200, kGoalList = 0x1B9300;

GoalEntry open_goal(uint16_t text, uint16_t word_e) {
    GoalEntry e;
    e.text_id = text;
    e.hint0 = uint16_t(text + 1);
    e.word_c = 9;  // never completed
    e.word_e = word_e;
    return e;
}

std::vector<uint32_t> goal_widget_test_texts(const PauseMenu& m) { return m.widget_map.at(kGoalText).text_ids.value_or(std::vector<uint32_t>{}); }
int32_t goal_widget_test_selection(const PauseMenu& m, size_t planet) { return widget_word(m.widget_map.at(kGoalSelector), planet); }
int32_t goal_widget_test_count(const PauseMenu& m) { return widget_word(m.widget_map.at(kGoalSelector), kSelectorCount); }
void goal_widget_test_choose(PauseMenu& m, size_t planet, int32_t v) { set_widget_word(m.widget_map.at(kGoalSelector), planet, v); }

PauseMenu goal_menu() {
    PauseMenu m;
    m.page_data.tables.goals[2] = {open_goal(10, 1), open_goal(20, 2), open_goal(30, 3)};
    m.page_data.tables.goals[4] = {open_goal(40, 4)};
    WidgetEntry selector = test::widget_from_overlay({.update = 0x28FEC8, .enter = kEnterGoalsPage});
    for (size_t p = 0; p < 20; ++p) set_widget_word(selector, p, -1);
    m.widget_map[kGoalSelector] = selector;
    m.widget_map[kGoalText] = test::widget_from_overlay({.draw = 0x28DD30, .p = {0, 0x2A0000, 4}});
    // Picture list 0x20 at (5, 6).
    const WidgetEntry number =
        test::drawn_widget_from_overlay({.update = 0x293398, .enter = kResetListWidget, .p = {0x137BA0, 1, 7, 8}}, 5, 6, 40, 20);
    m.widget_map[kGoalNumber] = number;
    m.widget_map[kGoalList] = number;
    m.display_keys = {kGoalText, kGoalNumber};
    m.planet = 2;
    return m;
}

TEST(GoalWidgets, TheWidgetsReadFromTheOverlayHaveTheirKinds) {
    const PauseMenu m = goal_menu();
    EXPECT_EQ(m.widget_map.at(kGoalSelector).kind, 9);
    EXPECT_EQ(m.widget_map.at(kGoalText).kind, 1);
    EXPECT_EQ(m.widget_map.at(kGoalNumber).kind, 10);
    EXPECT_EQ(goal_widget_test_count(m), 0);
    EXPECT_FALSE(m.widget_map.at(kGoalText).text_ids);
}

TEST(GoalWidgets, EnteringThePageCountsTheLinesAndShowsTheStoredChoice) {
    const GoalProgress progress;
    PauseMenu m = goal_menu();
    enter_goals_page(m, kGoalSelector, progress);
    EXPECT_EQ(goal_widget_test_count(m), 3);
    EXPECT_TRUE(goal_widget_test_texts(m).empty()) << "no stored choice";
    EXPECT_EQ(widget_word(m.widget_map.at(kGoalNumber), kPictureList), 0x20);
    goal_widget_test_choose(m, 2, 1);
    enter_goals_page(m, kGoalSelector, progress);
    EXPECT_EQ(goal_widget_test_texts(m), (std::vector<uint32_t>{21}));
    EXPECT_EQ(widget_word(m.widget_map.at(kGoalNumber), kPictureList), 2);
    EXPECT_EQ(m.widget_map.at(kGoalNumber).payload[1], 1u) << "only the number changes";
    goal_widget_test_choose(m, 2, 3);
    m.widget_map.at(kGoalText).text_ids.reset();
    enter_goals_page(m, kGoalSelector, progress);
    EXPECT_TRUE(goal_widget_test_texts(m).empty()) << "a choice past the lines";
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
    EXPECT_EQ(panel.widget_map.at(kGoalText).payload, goal_menu().widget_map.at(kGoalText).payload);
}

TEST(GoalWidgets, ResettingAPictureWidget) {
    PauseMenu m = goal_menu();
    WidgetEntry& list = m.widget_map.at(kGoalList);
    for (size_t k = 4; k < 8; ++k) set_widget_word(list, k, 9);
    reset_list_widget(m, kGoalList);
    // Phase 0, no picture, none before it; the list, its options, the
    // fixed picture and the rectangle stay.
    std::array<uint32_t, kPayloadWords> want = list.payload;
    want[kPicturePhase] = 0;
    want[kPictureCurrent] = 0xFFFFFFFF;
    want[kPicturePrevious] = 0xFFFFFFFF;
    EXPECT_EQ(want[6], 9u);
    const WidgetEntry before = goal_menu().widget_map.at(kGoalList);
    EXPECT_EQ(m.widget_map.at(kGoalList).payload[0], before.payload[0]);
    EXPECT_EQ(m.widget_map.at(kGoalList).payload, want);
    const auto selector = m.widget_map.at(kGoalSelector).payload;
    reset_list_widget(m, kGoalSelector);
    EXPECT_EQ(m.widget_map.at(kGoalSelector).payload, selector) << "kind 9 is left alone";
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
        load_planet_goals(m.page_data, 2, progress);
        set_widget_word(m.widget_map.at(kGoalSelector), kSelectorCount, c.count == 99 ? 99 : 3);
        goal_widget_test_choose(m, 2, c.start);
        std::vector<uint32_t> events;
        planet_selector_input(m, kGoalSelector, c.input, c.changed, events, progress);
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
    m.planet = 4;
    std::vector<uint32_t> events;
    planet_selector_input(m, kGoalSelector, kGoalNext, true, events, progress);
    EXPECT_EQ(events, (std::vector<uint32_t>{1}));
    EXPECT_EQ(m.page_data.current_goals.size(), 1u);
    EXPECT_EQ(goal_widget_test_selection(m, 4), -1);
    EXPECT_EQ(goal_widget_test_count(m), 0);
}

}  // namespace
}  // namespace qz::game
