// The planets' cinematics: the seen flags, the change log and the request,
// the codes of every planet, repeats, the player's own planet and the range.
#include "qz-game/src/cinematic/cinematic.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Checks how play_cinematic changes three pieces of game state: the seen flags, the change log and
// the cinematic request. The rig owns a synthetic level, and each play call builds a fresh
// services context over that level's live state, so several calls on one rig build on each other.
// Tests that need a clean start make a new rig, set the game fields first, then play and compare.
struct CinematicRig {
    test::SyntheticLevel level = test::SyntheticLevelBuilder().build();
    GameState& game() { return level.play->game; }
    void play(int32_t planet) {
        ServicesContext ctx = services_context_new(level.play->tick.mobys, level.play->tick.hero,
                                                   level.play->tick.seed, *level.classes, level.play->game, 0);
        play_cinematic(ctx, planet);
    }
};

TEST(Cinematic, EveryPlanetRequestsItsOwnCodeOnce) {
    // Indexed by planet number. Planet 0 has code 0 yet still raises the counter to 1, and planets
    // 18 and 19 share 17001, so a code alone does not identify its planet.
    const int32_t codes[20] = {0,    6,     1009,  1010,  3014,  6011,  4006,  5012,  7000,  8007,
                               8008, 10009, 10010, 12005, 13001, 14001, 15009, 15010, 17001, 17001};
    for (int32_t planet = 0; planet < 20; ++planet) {
        SCOPED_TRACE(planet);
        CinematicRig rig;
        // The current level must differ from the planet under test, or no request would be made;
        // only planet 7 needs the 8.
        rig.game().current_level = planet == 7 ? 8 : 7;
        rig.play(planet);
        std::vector<uint8_t> seen(20, 0);
        seen[static_cast<size_t>(planet)] = 1;
        EXPECT_EQ(rig.game().cinematic_seen, seen);
        ASSERT_EQ(rig.game().change_log.size(), 1u);
        EXPECT_EQ(rig.game().change_log[0],
                  (ProgressChange{ProgressKind::UnlockPlanet, 0, 0, static_cast<uint64_t>(planet), 0}));
        EXPECT_EQ(rig.game().cinematic_request, (CinematicRequest{1, codes[planet], 1180}));
    }
}

TEST(Cinematic, RepeatsOwnPlanetAndOutOfRangeNumbers) {
    {
        SCOPED_TRACE("a second call for the same planet changes nothing");
        CinematicRig rig;
        rig.play(4);
        // A full copy, so the second call is compared with the state before it.
        const GameState once = rig.game();
        rig.play(4);
        EXPECT_EQ(rig.game().cinematic_seen, once.cinematic_seen);
        EXPECT_EQ(rig.game().change_log, once.change_log);
        EXPECT_EQ(rig.game().cinematic_request, once.cinematic_request);
        rig.play(9);
        // Planet 4 took the counter to 1 and its repeat left it there, so planet 9 makes it 2.
        EXPECT_EQ(rig.game().cinematic_request.counter, 2u) << "another planet counts on";
        EXPECT_EQ(rig.game().cinematic_request.code, 8007);
    }
    {
        SCOPED_TRACE("the planet the player stands on is marked and logged but not played");
        CinematicRig rig;
        rig.game().current_level = 3;
        // Nonzero values show that the request is left alone, not reset to its defaults.
        rig.game().cinematic_request = {5, 77, 9};
        rig.play(3);
        EXPECT_EQ(rig.game().cinematic_seen.at(3), 1);
        EXPECT_EQ(rig.game().change_log.size(), 1u);
        EXPECT_EQ(rig.game().cinematic_request, (CinematicRequest{5, 77, 9}));
    }
    // The lowest int32_t is written as a subtraction because 2147483648 does not fit an int, and
    // the list needs one common type.
    for (const int32_t planet : {-1, 20, -2147483647 - 1, 2147483647}) {
        SCOPED_TRACE(planet);
        CinematicRig rig;
        rig.play(planet);
        EXPECT_TRUE(rig.game().cinematic_seen.empty()) << "not even grown";
        EXPECT_TRUE(rig.game().change_log.empty());
        EXPECT_EQ(rig.game().cinematic_request, CinematicRequest{});
    }
}

TEST(Cinematic, ShortFlagsGrowKeepingTheirEntriesAndTheDurationScales) {
    CinematicRig rig;
    // Planet 2 is already seen, so playing it grows the list to 20 but logs nothing.
    rig.game().cinematic_seen = {0, 0, 1};
    rig.game().frame_time_factor = f(0.5f);
    rig.play(2);
    EXPECT_EQ(rig.game().cinematic_seen.size(), 20u);
    EXPECT_TRUE(rig.game().change_log.empty()) << "planet 2 was seen before the flags grew";
    rig.play(19);
    // Half of 1180 is 590, and counter 1 shows that planet 2 made no request.
    EXPECT_EQ(rig.game().cinematic_request, (CinematicRequest{1, 17001, 590}));
    std::vector<uint8_t> long_flags(25, 0);
    long_flags[24] = 1;
    rig.game().cinematic_seen = long_flags;
    rig.play(0);
    EXPECT_EQ(rig.game().cinematic_seen.size(), 25u) << "a longer list is not cut";
    EXPECT_EQ(rig.game().cinematic_seen[0], 1);
}

}  // namespace
}  // namespace qz::game
