// The level's map state held by the open menu: taken from the play state
// when the menu opens (the play state keeps a fresh one), read where it is
// by the saves pages and the map trace, and given back when it closes.
#include <gtest/gtest.h>

#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"

namespace qz::engine::gameplay {
namespace {

TEST(PauseMapHold, TheMenuHoldsTheLevelsMapStateUntilItCloses) {
    Play play;
    game::MapState& level = play.game.game.map_state;
    level.level = 5;
    level.fog[3] = 0x81;
    const game::MapState kept = level;
    PauseRun run;
    pause_map_take(play, run);
    EXPECT_FALSE(run.map_held) << "no menu: nothing taken";
    EXPECT_EQ(play.game.game.map_state.fog, kept.fog);

    run.menu.emplace();
    run.menu->page_data.map_state.level = 9;  // the page's own, replaced
    play.pause = std::make_shared<PauseRun>(std::move(run));
    PauseRun& held = *play.pause;
    pause_map_take(play, held);
    ASSERT_TRUE(held.map_held);
    EXPECT_EQ(held.menu->page_data.map_state.level, 5u);
    EXPECT_EQ(held.menu->page_data.map_state.fog, kept.fog);
    EXPECT_EQ(play.game.game.map_state.level, 0u) << "the play state keeps a fresh one";
    EXPECT_EQ(play.game.game.map_state.fog, game::map_state_new().fog);
    EXPECT_EQ(&pause_level_map(play), &held.menu->page_data.map_state) << "the fog is read where it is";
    EXPECT_EQ(&pause_level_map(static_cast<const Play&>(play)), &held.menu->page_data.map_state);

    // A second opening takes nothing: the level's state stays the page's.
    pause_map_take(play, held);
    EXPECT_EQ(held.menu->page_data.map_state.level, 5u);

    pause_map_back(play, held);
    EXPECT_FALSE(held.map_held);
    EXPECT_EQ(play.game.game.map_state.level, 5u);
    EXPECT_EQ(play.game.game.map_state.fog, kept.fog);
    EXPECT_EQ(held.menu->page_data.map_state.level, 0u) << "the page keeps a fresh one";
    EXPECT_EQ(&pause_level_map(play), &play.game.game.map_state);
    pause_map_back(play, held);
    EXPECT_EQ(play.game.game.map_state.level, 5u) << "nothing held: nothing given back";
}

// A freeze screen over the open menu that goes straight back to the game
// (here: one with no screen left) gives the level's map state back too.
TEST(PauseMapHold, AFreezeScreenBackToTheGameGivesTheMapStateBack) {
    platform::World w;
    Play play;
    play.game.game.map_state.level = 7;
    play.pause = std::make_shared<PauseRun>();
    play.pause->menu.emplace();
    pause_map_take(play, *play.pause);
    play.pause->mode = 4;
    w.insert_resource(std::move(play));
    w.insert_resource(MenuMode{.mode = 4});
    testing::internal::CaptureStdout();
    pause_menu_frame(w, nullptr, nullptr);
    (void)testing::internal::GetCapturedStdout();
    const Play& after = *w.resource<Play>();
    EXPECT_EQ(after.pause->mode, 0);
    EXPECT_FALSE(after.pause->map_held);
    EXPECT_EQ(after.game.game.map_state.level, 7u);
}

// The hero's position and yaw as the menu opened, an all-ones exponent as
// the largest finite float of its sign (a NaN pattern too), and his phase.
TEST(PauseMapHold, TheHerosPlaceAndPhaseAsTheMenuOpened) {
    Play play;
    game::HeroRecord& hero = play.game.tick.hero;
    hero.position = {formats::Ps2Float::from_bits(0x3F800000), formats::Ps2Float::from_bits(0x7F800000),
                     formats::Ps2Float::from_bits(0xFF800001), formats::Ps2Float::from_bits(0x7F800000)};
    hero.rotation.z = formats::Ps2Float::from_bits(0x7F7FFFFF);
    hero.state_phase = 6;
    PauseRun run;
    pause_hero_copy(play, run);
    EXPECT_EQ(run.hero_place[0].bits, 0x3F800000u);
    EXPECT_EQ(run.hero_place[1].bits, 0x7F7FFFFFu);
    EXPECT_EQ(run.hero_place[2].bits, 0xFF7FFFFFu);
    EXPECT_EQ(run.hero_place[3].bits, 0x7F7FFFFFu) << "the yaw is the rotation's z";
    EXPECT_EQ(run.hero_phase, 6u);
    // Any other exponent is kept: 0 (a negative denormal) and 0xFE.
    hero.rotation.z = formats::Ps2Float::from_bits(0x807FFFFF);
    hero.position.x = formats::Ps2Float::from_bits(0xFF000000);
    pause_hero_copy(play, run);
    EXPECT_EQ(run.hero_place[3].bits, 0x807FFFFFu);
    EXPECT_EQ(run.hero_place[0].bits, 0xFF000000u);
}

}  // namespace
}  // namespace qz::engine::gameplay
