/*
 * Checks the step lists, mode and durations that space_transition_plan derives from a destination,
 * a frame scale and the progress so far. Each test builds a level table, views it through a
 * TransitionProgress and compares the result with values written out by hand. Whole steps are
 * compared, so the helpers st and card also fix the fields a step leaves at 0. The tables must
 * outlive the progress records that refer to them.
 */
#include "qz-formats/src/level/space_transition.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qz::formats {
namespace {

using K = TransitionKind;

// Load flag and both trailing numbers are 0 here, so a case built with this also demands that the
// planner leaves them unset.
TransitionStep st(K kind, uint32_t value = 0) { return {kind, 0, value, 0, 0}; }
TransitionStep card(uint32_t ticks, uint64_t a, uint64_t b, uint8_t load = 0) { return {K::Card, load, ticks, a, b}; }

// A level table of 19 entries with the given transition bytes.
std::vector<uint8_t> table(std::initializer_list<std::pair<uint32_t, uint8_t>> bytes) {
    // Zeroed entries mean no level has been seen. A pair {7, 1} changes a single byte, at 7 *
    // kLevelEntrySize + kLevelEntryTransitionByte.
    std::vector<uint8_t> t(19 * kLevelEntrySize, 0);
    for (auto [level, b] : bytes) t[level * kLevelEntrySize + kLevelEntryTransitionByte] = b;
    return t;
}

// A scale of 1 keeps the tick counts as they are, so the case lists can state 6, 12, 180 and 240
// directly.
const Ps2Float one = Ps2Float::from_host(1.0f);

TEST(SpaceTransition, PlansFromTheEdgeCases) {
    const auto plain = table({});
    const auto level0_done = table({{0, 1}});
    const auto level1_done = table({{1, 1}});
    const auto level7_seen = table({{7, 1}});
    const auto level14_at_2 = table({{14, 2}});  // the cases only view the tables
    struct Case {
        const char* what;
        int32_t d;
        TransitionProgress p;
        std::vector<TransitionStep> steps;
        uint32_t level, left;
        uint8_t final_flag;
    };
    // Progress lists the level left, the table, then P1 to P4, with omitted flags 0. For
    // destinations 0 and 1 the table byte of the destination decides: 0 gives the cards and
    // movies, 1 goes straight to the flight. For 7 and 14 the byte of the level left matters,
    // together with P1 or P4. With no destination, -1 is kept as uint32_t(-1) and the plan ends in
    // FrontEnd instead of Enter.
    const Case cases[] = {
        {"no destination", -1, {3, plain}, {st(K::Begin), st(K::Fade, 6), st(K::SetLevel), st(K::FrontEnd)},
         uint32_t(-1), 3, 0},
        {"first departure to level 0", 0, {5, plain},
         {st(K::Begin), st(K::Fade, 6), card(240, 0, 1), st(K::Movie, 0), card(180, 2, 2), st(K::Movie, 1),
          st(K::SetLevel), card(240, 3, 4, 1), st(K::Movie, 2), st(K::Enter)},
         0, 5, 1},
        {"level 0 again", 0, {5, level0_done}, {st(K::Begin), st(K::SetLevel), st(K::Flight), st(K::Enter)}, 0, 5, 1},
        {"first departure from 0 to 1", 1, {0, plain},
         {st(K::Begin), st(K::Fade, 6), card(240, 5, 6), st(K::Movie, 3), st(K::Movie, 4), card(180, 7, 7),
          st(K::Movie, 5), st(K::SetLevel), card(240, 8, 8, 1), st(K::Enter)},
         1, 0, 1},
        {"0 to 1 again, P3 clear", 1, {0, level1_done}, {st(K::Begin), st(K::SetLevel), st(K::Flight), st(K::Enter)},
         1, 0, 1},
        {"0 to 1 again, P3 set", 1, {0, level1_done, 0, 0, 1},
         {st(K::Begin), st(K::SetLevel), st(K::Flight), st(K::Enter)}, 1, 0, 0},
        {"7 to 4 with P1 and level 7 at 1", 4, {7, level7_seen, 1},
         {st(K::Begin), st(K::Fade, 12), card(240, 9, 10), st(K::Movie, 6), st(K::Fade, 12), card(240, 11, 11),
          st(K::Movie, 7), st(K::SetLevel), st(K::Flight), st(K::Enter)},
         4, 7, 0},
        {"to 13", 13, {2, plain},
         {st(K::Begin), st(K::Fade, 12), card(240, 12, 13), st(K::Movie, 8), st(K::SetLevel), st(K::Flight),
          st(K::Enter)},
         13, 2, 0},
        {"from 14 with P4", 16, {14, plain, 0, 0, 0, 1},
         {st(K::Begin), st(K::Fade, 12), card(240, 14, 14), st(K::Movie, 9), st(K::Fade, 12), card(240, 15, 16),
          st(K::Movie, 10), st(K::SetLevel), st(K::Flight), st(K::Enter)},
         16, 14, 0},
        {"from 14, level 14 at 2", 3, {14, level14_at_2, 0, 0, 0, 1},
         {st(K::Begin), st(K::SetLevel), st(K::Flight), st(K::Enter)}, 3, 14, 0},
        {"level beyond the table counts as 0", 16, {3, {}},
         {st(K::Begin), st(K::Fade, 12), card(240, 15, 16), st(K::Movie, 10), st(K::SetLevel), st(K::Flight),
          st(K::Enter)},
         16, 3, 0},
    };
    for (const auto& c : cases) {
        const auto plan = space_transition_plan(c.d, one, c.p);
        EXPECT_EQ(plan.steps, c.steps) << c.what;
        EXPECT_EQ(plan.level, c.level) << c.what;
        EXPECT_EQ(plan.level_left, c.left) << c.what;
        EXPECT_EQ(plan.final_flag, c.final_flag) << c.what;
    }
}

// Levels 0 and 1 are marked as done and the level left is 2, so the mode varies here with the
// destination and the two flags alone.
TEST(SpaceTransition, Mode) {
    const auto t = table({{0, 1}, {1, 1}});
    struct Case {
        int32_t d;
        uint8_t p1, p2;
        uint16_t mode;
    };
    // P2 outranks P1: destination 0 with both set gives 2. Destination 14 gives 2 without flags,
    // and 18 still gives 2 when P1 is set, while 8 and 13 give 1.
    const Case cases[] = {{-1, 0, 0, 0}, {3, 0, 0, 0}, {8, 0, 0, 1}, {3, 1, 0, 1}, {13, 0, 0, 1},
                          {14, 0, 0, 2}, {3, 0, 1, 2}, {0, 1, 1, 2}, {18, 1, 0, 2}};
    for (const auto& c : cases) {
        TransitionProgress p{2, t, c.p1, c.p2};
        EXPECT_EQ(space_transition_plan(c.d, one, p).mode, c.mode) << c.d << " " << int(c.p1) << int(c.p2);
    }
}

TEST(SpaceTransition, DurationsFollowTheFrameScale) {
    const auto plain = table({});
    // At half speed the ticks halve, rounded by adding one half: 6 -> 3, 240 -> 120, 180 -> 90.
    const auto half = space_transition_plan(0, Ps2Float::from_host(0.5f), {5, plain});
    // Step 3 is a movie, which has no duration to scale, so the next timed step is at index 4.
    EXPECT_EQ(half.steps[1], st(K::Fade, 3));
    EXPECT_EQ(half.steps[2], card(120, 0, 1));
    EXPECT_EQ(half.steps[4], card(90, 2, 2));
    // A scale above 1 lengthens the steps: 12 * 1.25 = 15 and 240 * 1.25 = 300.
    const auto slow = space_transition_plan(4, Ps2Float::from_host(1.25f), {2, plain});
    EXPECT_EQ(slow.steps[1], st(K::Fade, 15));
    EXPECT_EQ(slow.steps[2], card(300, 9, 10));
}

}  // namespace
}  // namespace qz::formats
