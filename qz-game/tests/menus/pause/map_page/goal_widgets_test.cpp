// The goal pages' widget routines on a menu state built in code.
#include <gtest/gtest.h>

#include "qz-game/src/menus/pause/map_page/goal_widgets.hpp"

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

PauseMenu goal_menu() {
    PauseMenu m;
    m.page_data.tables.goals[2] = {open_goal(10, 1), open_goal(20, 2), open_goal(30, 3)};
    m.page_data.tables.goals[4] = {open_goal(40, 4)};
    WidgetRecord selector;
    selector.kind = 9;
    selector.selections.fill(-1);
    m.widgets[kGoalSelector] = selector;
    WidgetRecord text;
    text.kind = 1;
    m.widgets[kGoalText] = text;
    WidgetRecord number;
    number.kind = 10;
    number.position = {5, 6};
    number.current = 3;
    m.widgets[kGoalNumber] = number;
    m.widgets[kGoalList] = number;
    m.display_keys = {kGoalText, kGoalNumber};
    m.planet = 2;
    return m;
}

TEST(GoalWidgets, EnteringThePageCountsTheLinesAndShowsTheStoredChoice) {
    const GoalProgress progress;
    PauseMenu m = goal_menu();
    enter_goals_page(m, kGoalSelector, progress);
    EXPECT_EQ(m.widgets[kGoalSelector].count, 3);
    EXPECT_TRUE(m.widgets[kGoalText].texts.empty()) << "no stored choice";
    m.widgets[kGoalSelector].selections[2] = 1;
    enter_goals_page(m, kGoalSelector, progress);
    EXPECT_EQ(m.widgets[kGoalText].texts, (std::vector<int32_t>{21}));
    EXPECT_EQ(m.widgets[kGoalNumber].first_word, 2u);
    m.widgets[kGoalSelector].selections[2] = 3;
    m.widgets[kGoalText].texts.clear();
    enter_goals_page(m, kGoalSelector, progress);
    EXPECT_TRUE(m.widgets[kGoalText].texts.empty()) << "a choice past the lines";
    m.planet = 20;
    enter_goals_page(m, kGoalSelector, progress);
    EXPECT_EQ(m.widgets[kGoalSelector].count, 0) << "planet 20 has no goals";
    m.planet = -3;
    m.widgets[kGoalSelector].selections[0] = 0;
    m.page_data.tables.goals[0] = {open_goal(70, 7)};
    enter_goals_page(m, kGoalSelector, progress);
    EXPECT_EQ(m.widgets[kGoalText].texts, (std::vector<int32_t>{71})) << "a negative planet reads planet 0's choice";
}

TEST(GoalWidgets, ResettingAListWidget) {
    PauseMenu m = goal_menu();
    reset_list_widget(m, kGoalList);
    EXPECT_EQ(m.widgets[kGoalList].position, (std::array<int32_t, 2>{0, -1}));
    EXPECT_EQ(m.widgets[kGoalList].current, -1);
    reset_list_widget(m, kGoalSelector);
    EXPECT_EQ(m.widgets[kGoalSelector].position, (std::array<int32_t, 2>{0, 0})) << "kind 9 is left alone";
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
        m.widgets[kGoalSelector].count = c.count == 99 ? 99 : 3;
        m.widgets[kGoalSelector].selections[2] = c.start;
        std::vector<uint32_t> events;
        planet_selector_input(m, kGoalSelector, c.input, c.changed, events, progress);
        EXPECT_EQ(m.widgets[kGoalSelector].selections[2], c.want) << c.name;
        EXPECT_EQ(events, c.events) << c.name;
        EXPECT_EQ(m.widgets[kGoalSelector].count, c.count) << c.name;
        if (c.input != 0 || c.changed) {
            EXPECT_EQ(m.widgets[kGoalText].texts, (std::vector<int32_t>{10 * (c.want + 1) + 1})) << c.name;
        }
    }
    // A count of 0: nothing but the planet's goals.
    PauseMenu m = goal_menu();
    m.planet = 4;
    std::vector<uint32_t> events;
    planet_selector_input(m, kGoalSelector, kGoalNext, true, events, progress);
    EXPECT_EQ(events, (std::vector<uint32_t>{1}));
    EXPECT_EQ(m.page_data.current_goals.size(), 1u);
    EXPECT_EQ(m.widgets[kGoalSelector].selections[4], -1);
    EXPECT_EQ(m.widgets[kGoalSelector].count, 0);
}

}  // namespace
}  // namespace qz::game
