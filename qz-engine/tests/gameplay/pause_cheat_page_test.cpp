// The menu view's star-map, gold bolt and cheats-page bytes taken from the progress
// record, and a cheat switched on the cheats page written back to it and to
// the tick's copies.
#include <gtest/gtest.h>

#include "qz-engine/src/gameplay/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/start_state.hpp"
#include "qz-game/src/menus/pause/options.hpp"

namespace qz::engine::gameplay {
namespace {

// Index 4 is already on in the record before the view is built, so the test can tell a switch
// copied from the record from one set later on the page.
TEST(PauseCheatPage, TheViewReadsTheRecordAndASwitchGoesBack) {
    StartState start;
    start.progress.levels[0].state = 2;
    start.progress.levels[3].state = 1;
    start.progress.record_7[4] = 1;
    start.progress.record_37[2] = 1;
    start.progress.levels[3].gold_bolts = {0, 1, 1, 0};
    Play play;
    game::MenuGameView view = menu_game_view(play, &start);
    ASSERT_EQ(view.level_reached.size(), start.progress.levels.size());
    EXPECT_EQ(view.level_reached[0], 2);
    EXPECT_EQ(view.level_reached[1], 0);
    EXPECT_EQ(view.level_reached[3], 1);
    ASSERT_EQ(view.level_gold_bolts.size(), start.progress.levels.size());
    EXPECT_EQ(view.level_gold_bolts[3], (std::array<uint8_t, 4>{0, 1, 1, 0}));
    EXPECT_EQ(view.settings.cheat_switches, start.progress.record_7);
    EXPECT_EQ(view.settings.cheat_found, start.progress.record_37);
    EXPECT_TRUE(menu_game_view(play, nullptr).level_reached.empty());

    // The view still equals the record, so nothing is written: the tick's copy stays all zero
    // although the record has index 4 on.
    EXPECT_FALSE(apply_menu_cheat_switches(view, &start, play)) << "nothing switched";
    EXPECT_EQ(play.game.tick.options.cheat_progress, (std::array<uint8_t, 12>{}));
    // This address lands on switch 2 of the view's settings; the record and the tick change only
    // at the apply call below.
    game::write_setting_byte(view.settings, 0x15EDB2, 1);
    EXPECT_TRUE(apply_menu_cheat_switches(view, &start, play));
    std::array<uint8_t, 12> want{};
    // Switch 2 comes from the write and switch 4 from the record. The whole array is copied, so
    // the tick's copies gain both.
    want[2] = want[4] = 1;
    EXPECT_EQ(start.progress.record_7, want);
    EXPECT_EQ(play.game.tick.options.cheat_progress, want);
    EXPECT_EQ(play.game.tick.hero.cheat_progress, want);
    // Without a start state there is no record to write back to, and the call reports no change.
    EXPECT_FALSE(apply_menu_cheat_switches(view, nullptr, play));
}

}  // namespace
}  // namespace qz::engine::gameplay
