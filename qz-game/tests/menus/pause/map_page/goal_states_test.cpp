// The goal conditions and special routines against the progress lists, the
// goal states of a planet and the lines the pages show.
#include <gtest/gtest.h>

#include <functional>

#include "qz-game/src/menus/pause/map_page/goal_states.hpp"

namespace qz::game {
namespace {

// Feeds hand-made progress lists to the goal code from the bottom up. Single conditions and
// special routines read the lists; goal_states uses them to set each goal's state (0 hidden, 1
// open, 2 completed) and hint level; goal_lines turns those into page lines. load_planet_goals
// copies one planet's goals and runs the states on the copy, so lines are meaningful only after
// states. The values set here lie mostly on the last entry of a list, where an index that is off
// by one would show.
GoalProgress some_progress() {
    GoalProgress g;
    g.list_a[19] = 1;
    g.list_a[13] = 1;
    g.list_b[36] = 1;
    g.list_b[37 + 36] = 1;
    g.list_c[120] = 1;
    g.list_c[5] = 2;
    g.list_d[127] = 1;
    g.planets.resize(3);
    g.planets[2].special[3] = 1;
    return g;
}

TEST(GoalCondition, EachTypeAndItsBounds) {
    const GoalProgress g = some_progress();
    struct Case {
        uint32_t type, p;
        bool want;
    };
    // Types 2 and 3 share list B, type 3 starting 37 entries in, so type 3 with 36 reads entry 73.
    // Types 4 and 5 share list C but differ in value: entry 120 holds 1 and passes type 4 only,
    // while entry 5 holds 2 and passes type 5. Type 8 packs the planet into the high half and the
    // index into the low half; planet 3 is past the three records and fails. An unknown type such
    // as 9 is false.
    const Case cases[] = {
        {0, 999, true},       {1, 19, true},         {1, 18, false},      {1, 20, false},
        {2, 36, true},        {2, 37, false},        {2, 35, false},      {3, 36, true},
        {3, 37, false},       {3, 0, false},         {4, 120, true},      {4, 121, false},
        {5, 120, false},      {5, 121, false},       {5, 5, true},          {5, 4, false},       {6, 127, true},
        {6, 128, false},      {6, 126, false},       {7, 0x262d68, false}, {8, 2 << 16 | 3, true},
        {8, 2 << 16 | 4, false}, {8, 3 << 16 | 3, false}, {8, 1 << 16 | 3, false}, {9, 0, false},
    };
    for (const Case& c : cases) EXPECT_EQ(goal_condition(g, c.type, c.p), c.want) << c.type << " " << c.p;
    // A copy is changed, so that g keeps entry 31 clear as the table above needs it.
    GoalProgress h = g;
    h.list_b[31] = 1;
    EXPECT_TRUE(goal_condition(h, 7, 0x262d68)) << "type 7 asks the special routine";
    // Type 2 stops at 36 although list B goes on: entry 37 is type 3's first.
    GoalProgress past = g;
    past.list_b[37] = 1;
    EXPECT_FALSE(goal_condition(past, 2, 37));
    EXPECT_TRUE(goal_condition(past, 3, 0));
}

TEST(GoalSpecial, EachRoutineAndOnlyItsExactAddress) {
    struct Case {
        const char* name;
        uint32_t address, argument;
        std::function<void(GoalProgress&)> set;
        uint32_t want;
    };
    const auto none = [](GoalProgress&) {};
    // The results are levels and not just yes or no. At c90, a set C24 shuts out C20: it gives 2
    // with B2 and without C22, otherwise 0. At ce8, C47 is required and D32 only raises 1 to 2. At
    // d78, B31 wins over B33. A stored -1 counts as set, as the ba0 row shows.
    const Case cases[] = {
        {"b40 both", 0x262b40, 0, [](GoalProgress& g) { g.list_c[24] = 5; g.list_d[24] = 1; }, 1},
        {"b40 with C24 = 1", 0x262b40, 0, [](GoalProgress& g) { g.list_c[24] = 1; g.list_d[24] = 1; }, 1},
        {"b40 one", 0x262b40, 0, [](GoalProgress& g) { g.list_c[24] = 5; }, 0},
        {"b41 is no routine", 0x262b41, 0, [](GoalProgress& g) { g.list_c[24] = 5; g.list_d[24] = 1; }, 0},
        {"b48 is no routine", 0x262b48, 0, [](GoalProgress& g) { g.list_c[24] = 5; g.list_d[24] = 1; }, 0},
        {"b68", 0x262b68, 0, [](GoalProgress& g) { g.list_c[47] = 1; g.list_d[32] = 1; g.list_d[33] = 1; }, 1},
        {"b68 without D33", 0x262b68, 0, [](GoalProgress& g) { g.list_c[47] = 1; g.list_d[32] = 1; }, 0},
        {"ba0", 0x262ba0, 0, [](GoalProgress& g) { g.list_c[64] = 1; g.list_c[63] = -1; }, 1},
        {"ba0 one", 0x262ba0, 0, [](GoalProgress& g) { g.list_c[64] = 1; }, 0},
        {"bd0", 0x262bd0, 0, [](GoalProgress& g) { g.list_c[66] = 1; g.list_d[85] = 1; }, 1},
        {"bf8", 0x262bf8, 0, [](GoalProgress& g) { g.list_c[70] = 1; g.list_d[97] = 1; }, 1},
        {"bf8 one", 0x262bf8, 0, [](GoalProgress& g) { g.list_d[97] = 1; }, 0},
        {"c20", 0x262c20, 0, [](GoalProgress& g) { g.list_c[87] = 1; g.list_b[58] = 1; }, 1},
        {"c48", 0x262c48, 0, [](GoalProgress& g) { g.list_b[33] = 1; g.list_b[31] = 1; }, 1},
        {"c48 one", 0x262c48, 0, [](GoalProgress& g) { g.list_b[31] = 1; }, 0},
        {"c78 the argument", 0x262c78, 36, [](GoalProgress& g) { g.list_b[36] = 1; }, 1},
        {"c78 past 36", 0x262c78, 37, [](GoalProgress& g) { g.list_b[37] = 1; }, 0},
        {"c90 C20 without C24", 0x262c90, 0, [](GoalProgress& g) { g.list_c[20] = 1; }, 1},
        {"c90 C24 with B2", 0x262c90, 0, [](GoalProgress& g) { g.list_c[24] = 1; g.list_b[2] = 1; }, 2},
        {"c90 C24 with B2 and C22", 0x262c90, 0,
         [](GoalProgress& g) { g.list_c[24] = 1; g.list_b[2] = 1; g.list_c[22] = 1; }, 0},
        {"c90 C24 alone", 0x262c90, 0, [](GoalProgress& g) { g.list_c[24] = 1; g.list_c[20] = 1; }, 0},
        {"ce8 with D32", 0x262ce8, 0, [](GoalProgress& g) { g.list_c[47] = 1; g.list_d[32] = 1; }, 2},
        {"ce8 without", 0x262ce8, 0, [](GoalProgress& g) { g.list_c[47] = 1; }, 1},
        {"ce8 none", 0x262ce8, 0, [](GoalProgress& g) { g.list_d[32] = 1; }, 0},
        {"d18", 0x262d18, 0, [](GoalProgress& g) { g.list_d[97] = 1; g.list_a[13] = 1; }, 1},
        {"d18 one", 0x262d18, 0, [](GoalProgress& g) { g.list_a[13] = 1; }, 0},
        {"d40 B21", 0x262d40, 0, [](GoalProgress& g) { g.list_b[21] = 1; }, 2},
        {"d40 C87", 0x262d40, 0, [](GoalProgress& g) { g.list_c[87] = 1; }, 1},
        {"d40 none", 0x262d40, 0, none, 0},
        {"d68", 0x262d68, 0, [](GoalProgress& g) { g.list_b[31] = 1; }, 1},
        {"d78 B31", 0x262d78, 0, [](GoalProgress& g) { g.list_b[31] = 1; g.list_b[33] = 1; }, 2},
        {"d78 B33", 0x262d78, 0, [](GoalProgress& g) { g.list_b[33] = 1; }, 1},
        {"d78 none", 0x262d78, 0, none, 0},
        {"below the first", 0x262b38, 0, [](GoalProgress& g) { g.list_c[24] = 5; g.list_d[24] = 1; }, 0},
        {"0", 0, 0, none, 0},
    };
    for (const Case& c : cases) {
        // Progress starts empty for each row, so a result can come only from the entries that row
        // sets.
        GoalProgress g;
        c.set(g);
        EXPECT_EQ(goal_special(g, c.address, c.argument), c.want) << c.name;
    }
}

// Words A and B are the type and parameter of the condition for showing the goal, and words C and
// D those for completing it. Type 0 is true, so leaving a pair at 0 means shown, or completed.
GoalEntry goal(uint16_t text, uint16_t flags, uint16_t word_a, uint32_t word_b, uint16_t word_c, uint32_t word_d) {
    GoalEntry e;
    e.text_id = text;
    e.flags = flags;
    e.word_a = word_a;
    e.word_b = word_b;
    e.word_c = word_c;
    e.word_d = word_d;
    e.hint0 = uint16_t(text + 1);
    e.hint1 = uint16_t(text + 2);
    // The third hint is made negative to check that it is read as a signed number.
    e.hint2 = int16_t(-text);
    e.hint3 = int16_t(text + 4);
    e.word_e = 10;
    return e;
}

TEST(GoalStates, ShownCompletedHiddenAndTheMapDataFlag) {
    GoalProgress g = some_progress();
    g.planets[1].has_map_data = 1;
    std::vector<GoalEntry> goals = {
        goal(100, 0, 0, 0, 1, 19),  // shown and completed
        goal(200, 0, 0, 0, 1, 18),  // shown, open
        goal(300, 0, 1, 18, 0, 0),  // hidden
        goal(400, 4, 0, 0, 0, 0),   // hidden on a planet without map data
    };
    // A hidden goal starts with an old state of 2, which must fall to 0 and not survive from an
    // earlier call.
    goals[2].state = 2;  // recomputed
    // Word J is the address of a special routine and word K its argument; the result becomes the
    // hint level. This routine reads B31, so the level is 0 until that entry is set below.
    goals[1].word_j = 0x262d68;
    goals[1].word_k = 0;
    goals[0].hint_level = 3;  // word J 0: kept
    EXPECT_FALSE(goal_states(goals, g, 1)) << "goal 200 is open";
    EXPECT_EQ(goals[0].state, 2);
    EXPECT_EQ(goals[1].state, 1);
    EXPECT_EQ(goals[2].state, 0);
    EXPECT_EQ(goals[3].state, 2) << "planet 1 has map data";
    EXPECT_EQ(goals[0].hint_level, 3);
    EXPECT_EQ(goals[1].hint_level, 0);
    g.list_b[31] = 1;
    goal_states(goals, g, 0);
    EXPECT_EQ(goals[3].state, 0) << "planet 0 has none";
    EXPECT_EQ(goals[1].hint_level, 1);
    goal_states(goals, g, -5);
    EXPECT_EQ(goals[3].state, 0) << "a negative planet is planet 0";
    goal_states(goals, g, 40);
    EXPECT_EQ(goals[3].state, 0) << "past the planet records";
    g.planets[0].has_map_data = 1;
    // Planet 0 now has map data, so completion here proves that a negative number really uses
    // planet 0's record; the earlier 0 for -5 could also have meant no record at all.
    goal_states(goals, g, -1);
    EXPECT_EQ(goals[3].state, 2);
    goals[1].flags = 2;
    EXPECT_TRUE(goal_states(goals, g, 1)) << "an open goal that is never listed does not count";
    std::vector<GoalEntry> empty;
    EXPECT_TRUE(goal_states(empty, g, 1));
}

TEST(GoalLines, ListedGoalsTheirTextsAndValues) {
    std::vector<GoalEntry> goals = {goal(100, 0, 0, 0, 0, 0), goal(200, 0, 0, 0, 0, 0), goal(300, 1, 0, 0, 0, 0),
                                    goal(400, 2, 0, 0, 0, 0), goal(500, 0, 0, 0, 0, 0), goal(600, 0, 0, 0, 0, 0)};
    // The six goals cover the ways to be listed or left out: goal 300 is completed but has flag 1,
    // goal 400 has flag 2, and goal 500 is hidden. That leaves 100, 200 and 600.
    const uint16_t states[] = {2, 1, 2, 1, 0, 1};
    const uint16_t levels[] = {0, 2, 0, 0, 0, 4};
    for (size_t i = 0; i < goals.size(); ++i) {
        goals[i].state = states[i];
        goals[i].hint_level = levels[i];
    }
    const GoalLines hints = goal_lines(goals, 1);
    // With hints on, a completed goal shows the common text, goal 200 at level 2 its third hint,
    // and goal 600 at level 4, past the four hints, text 0. The values 10, 12, 14 rise by 2 a
    // listed line; skipped goals take no step.
    const std::vector<GoalLine> want = {{kGoalCompletedText, 10, 1}, {-200, 12, 0}, {0, 14, 0}};
    EXPECT_EQ(hints.lines, want);
    EXPECT_FALSE(hints.all_done);
    const GoalLines texts = goal_lines(goals, 0);
    EXPECT_EQ(texts.lines, (std::vector<GoalLine>{{100, 10, 1}, {200, 12, 0}, {600, 14, 0}}));
    for (uint16_t l = 0; l < 4; ++l) {
        std::vector<GoalEntry> one = {goal(50, 0, 0, 0, 0, 0)};
        one[0].state = 1;
        one[0].hint_level = l;
        const int32_t texts4[] = {51, 52, -50, 54};
        EXPECT_EQ(goal_lines(one, 1).lines.at(0).text_id, texts4[l]) << l;
    }
    std::vector<GoalEntry> done = {goal(1, 2, 0, 0, 0, 0), goal(2, 0, 0, 0, 0, 0)};
    // This goal is open, but its flag 2 keeps it from being counted, so the list is still done.
    done[0].state = 1;
    done[1].state = 2;
    EXPECT_TRUE(goal_lines(done, 1).all_done);
    EXPECT_TRUE(goal_lines({}, 1).all_done);
    EXPECT_TRUE(goal_lines({}, 1).lines.empty());
}

TEST(LoadPlanetGoals, TheShownPlanetsListWithItsStates) {
    PausePageData data;
    // Type 9 is never true, which makes it a simple way to keep a goal open.
    data.tables.goals[0] = {goal(7, 0, 0, 0, 9, 0)};
    data.tables.goals[3] = {goal(8, 0, 0, 0, 0, 0), goal(9, 0, 0, 0, 9, 0)};
    GoalProgress g = some_progress();
    EXPECT_FALSE(load_planet_goals(data, 3, g));
    ASSERT_EQ(data.current_goals.size(), 2u);
    EXPECT_EQ(data.current_goals[0].state, 2);
    EXPECT_EQ(data.current_goals[1].state, 1);
    // A negative planet loads planet 0's list, and its one goal replaces the two loaded before
    // instead of joining them.
    EXPECT_FALSE(load_planet_goals(data, -2, g));
    ASSERT_EQ(data.current_goals.size(), 1u);
    EXPECT_EQ(data.current_goals[0].text_id, 7);
    // No goals count as nothing open, hence true; the list from the call before must also be
    // emptied.
    EXPECT_TRUE(load_planet_goals(data, 19, g)) << "past the tables: no goals";
    EXPECT_TRUE(data.current_goals.empty());
    EXPECT_TRUE(load_planet_goals(data, 5, g)) << "a planet without goals";
}

TEST(GoalProgressFrom, TheStartStatesLists) {
    StartState s;
    s.planet_flags[19] = 1;
    s.owned_items[36] = 1;
    // List B joins two item lists of 37 entries: owned items fill 0 to 36 and obtained items
    // follow, so obtained item 0 arrives at 37.
    s.obtained_items[0] = 1;
    s.interaction_records[0] = {5, 6, 7, 8};  // the first and the last record: their fourth words
    s.interaction_records[120] = {1, 2, 3, 4};
    s.progress_bytes[127] = 9;
    s.levels[4].gold_bolts = {0, 0, 0, 1};
    // State 2 of level 4 is what gives that planet map data; level 3 keeps its default state and
    // gets none.
    s.levels[4].state = 2;
    const GoalProgress g = goal_progress_from(s);
    EXPECT_EQ(g.list_a[19], 1);
    EXPECT_EQ(g.list_b[36], 1);
    EXPECT_EQ(g.list_b[37], 1);
    EXPECT_EQ(g.list_c[0], 8);
    EXPECT_EQ(g.list_c[120], 4);
    // The stored 9 comes through as it is and is not reduced to 1.
    EXPECT_EQ(g.list_d[127], 9);
    ASSERT_EQ(g.planets.size(), 20u);
    EXPECT_EQ(g.planets[4].special[3], 1);
    EXPECT_EQ(g.planets[4].has_map_data, 1);
    EXPECT_EQ(g.planets[3].has_map_data, 0);
}

}  // namespace
}  // namespace qz::game
