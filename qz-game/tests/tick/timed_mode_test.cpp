/*
 * Steps a timed mode once per table row and checks what is counted down, kept and published. The
 * mode is published as active when it is still nonzero after the step, its flag is set and the
 * hero's state does not hold it. A held mode keeps its countdown and still publishes its mode
 * number.
 */
#include "qz-game/src/tick/timed_mode.hpp"

#include <gtest/gtest.h>

namespace qz::game {
namespace {

TEST(TimedMode, PublishesTheModeAndCountsItDownUnlessTheHeroIsHeld) {
    struct Case {
        const char* name;
        uint32_t hero_state;
        TimedMode before;
        // countdown, mode, published mode, published active
        uint32_t countdown, mode, published_mode;
        uint8_t active;
    };
    // The starting triple is countdown, mode and flag. {1, 3, 1} counts to 0, which clears the
    // mode before it is published. States 28 and 51 run, next to the held 29 and 50.
    const Case cases[] = {
        {"running countdown", 0, {5, 3, 1}, 4, 3, 3, 1},
        {"countdown 1 ends the mode in the same tick", 0, {1, 3, 1}, 0, 0, 0, 0},
        {"no countdown keeps the mode", 0, {0, 3, 1}, 0, 3, 3, 1},
        {"mode without its flag is inactive", 0, {5, 3, 0}, 4, 3, 3, 0},
        {"no mode", 0, {0, 0, 1}, 0, 0, 0, 0},
        {"steering the Zadazeru: held", 29, {5, 3, 1}, 5, 3, 3, 0},
        {"mounted: held", 50, {1, 3, 1}, 1, 3, 3, 0},
        {"state 28 runs", 28, {1, 3, 1}, 0, 0, 0, 0},
        {"state 51 runs", 51, {2, 3, 1}, 1, 3, 3, 1},
    };
    for (const Case& c : cases) {
        HeroRecord hero;
        hero.state = c.hero_state;
        hero.status_flags = 0x80004001u;
        TimedMode t = c.before;
        // Stale values go in first, so a published pair or mode that the step leaves alone fails
        // the checks.
        t.published_pair = {7, 9};
        t.published_mode = 99;
        t.published_active = 1;
        timed_mode_step(t, hero);
        EXPECT_EQ(t.countdown, c.countdown) << c.name;
        EXPECT_EQ(t.mode, c.mode) << c.name;
        EXPECT_EQ(t.published_mode, c.published_mode) << c.name;
        EXPECT_EQ(t.published_active, c.active) << c.name;
        EXPECT_EQ(t.flag, c.before.flag) << c.name;
        EXPECT_EQ(t.published_status, 0x80004001u) << c.name;
        EXPECT_EQ(t.published_pair, (std::array<uint16_t, 2>{})) << c.name;
    }
}

}  // namespace
}  // namespace qz::game
