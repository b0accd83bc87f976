// The menu view's star-map, gold bolt and cheats-page bytes taken from the progress
// record, and a cheat switched on the cheats page written back to it and to
// the tick's copies.
#include <gtest/gtest.h>

#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/src/menus/pause/options.hpp"

namespace qz::engine::gameplay {
namespace {

// The round trip runs in three steps: menu_game_view copies the record's bytes into a view,
// write_setting_byte changes one switch there as a page would, and apply_menu_cheat_switches
// carries the change to the record and to both copies under the tick. The return value says
// whether a switch changed.
TEST(PauseCheatPage, TheViewReadsTheRecordAndASwitchGoesBack) {
    StartState start;
    start.progress.levels[0].state = 2;
    start.progress.levels[3].state = 1;
    // Switch 4 is on before any page opens. It tells a write of the whole switch array from a
    // write of one byte in the checks below.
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
    // Without a record the per-level list is empty, not filled with zeros, so its size must be
    // checked before it is indexed.
    EXPECT_TRUE(menu_game_view(play, nullptr).level_reached.empty());

    // Switch 4 is already on in the record while the tick's copy is still all zeros. An apply that
    // finds no change leaves that difference alone, so it can't be relied on to bring the copies
    // up to date.
    EXPECT_FALSE(apply_menu_cheat_switches(view, &start, play)) << "nothing switched";
    EXPECT_EQ(play.game.tick.options.cheat_progress, (std::array<uint8_t, 12>{}));
    // This address lands on switch 2.
    game::write_setting_byte(view.settings, 0x15EDB2, 1);
    EXPECT_TRUE(apply_menu_cheat_switches(view, &start, play));
    std::array<uint8_t, 12> want{};
    // Switch 2 comes from the write and switch 4 from the record. The tick's copies gain both,
    // although only switch 2 was changed.
    want[2] = want[4] = 1;
    EXPECT_EQ(start.progress.record_7, want);
    EXPECT_EQ(play.game.tick.options.cheat_progress, want);
    EXPECT_EQ(play.game.tick.hero.cheat_progress, want);
    EXPECT_FALSE(apply_menu_cheat_switches(view, nullptr, play));
}

// The options, audio and slot editor pages read their bytes, volumes and
// slots from the progress record and the ring's statistics from the pause
// run; what they write goes back to the same places, and only a change
// counts.
TEST(PausePageWrites, TheSettingBytesVolumesSlotsAndRingStatisticsGoBack) {
    // The record and the pause run are filled with values whose stored form differs from what the
    // pages see: words with high bytes set, a negative slot and a negative use count.
    StartState start;
    game::StartState& s = start.progress;
    s.words_21_27[4] = 0x12345601;  // yaw: its low byte
    s.words_21_27[5] = 0;
    s.words_21_27[6] = 0x0102;
    s.flag_28 = 1;
    s.flag_29 = 0;
    s.flag_33 = 1;
    s.words_34_36 = {-0xFF, 716, 1024};  // the stereo word's low byte is 1
    s.new_item_slots = {3, 0, -1, 7, 0, 0, 0, 36};
    start.tick_counter = 1234;
    Play play;
    play.pause = std::make_shared<PauseRun>();
    play.pause->ring_uses = 0xFFFF;  // -1: counting stopped
    play.pause->ring_time_mark = 4;
    play.pause->ring_level_mask = 0x80000002u;
    play.planet_known[5] = 1;
    play.helpdesk_third_line = 9;

    game::MenuGameView view = menu_game_view(play, &start);
    // In order: the low bytes of words 4, 5 and 6 (0x12345601 gives 1, 0 gives 0, 0x0102 gives 2),
    // then flags 28, 29 and 33.
    EXPECT_EQ(view.settings.options, (std::array<uint8_t, 6>{1, 0, 2, 1, 0, 1}));
    EXPECT_EQ(view.settings.audio_switch, 1);
    EXPECT_EQ(view.volume_1, 716);
    EXPECT_EQ(view.volume_2, 1024);
    // Slot 2 holds -1 in the record and reads as 0 here.
    EXPECT_EQ(view.quick_select, (std::array<uint32_t, 8>{3, 0, 0, 7, 0, 0, 0, 36}));
    // The last value is the record holder's tick counter, 1234, turned into a float.
    EXPECT_EQ(view.quick_select_usage, (game::MenuQuickSelectUsage{-1, 4, 0x80000002u, 1234.0f}));
    EXPECT_EQ(view.planet_known[5], 1);
    EXPECT_EQ(view.planet_known[4], 0);
    EXPECT_EQ(view.helpdesk_third_line, 9u);
    EXPECT_EQ(game::read_setting_byte(view.settings, 0x15EE40), 1) << "the subtitles byte";
    EXPECT_EQ(game::read_setting_byte(view.settings, 0x15EDE8), 1) << "the audio switch";

    const game::StartState before = s;
    // The view's 0 for slot 2 differs from the stored -1, so comparing the two directly would
    // report a change and overwrite the word.
    EXPECT_FALSE(apply_menu_page_writes(view, &start, play)) << "nothing written";
    EXPECT_EQ(s, before) << "a negative slot the pages did not touch keeps its word";

    // Each write lands in its own place, the words keeping their high bytes.
    struct Row {
        const char* what;
        void (*write)(game::MenuGameView&);
        void (*want)(game::StartState&);
    };
    // Setting bytes replace only the low byte: the audio word -0xFF is 0xFFFFFF01, and clearing
    // its low byte gives 0xFFFFFF00, which is -0x100. Volumes and slots replace the whole word.
    const Row rows[] = {
        {"yaw", [](game::MenuGameView& v) { game::write_setting_byte(v.settings, 0x15EDDC, 0); },
         [](game::StartState& w) { w.words_21_27[4] = 0x12345600; }},
        {"pitch", [](game::MenuGameView& v) { game::write_setting_byte(v.settings, 0x15EDE0, 1); },
         [](game::StartState& w) { w.words_21_27[5] = 1; }},
        {"rotation speed", [](game::MenuGameView& v) { game::write_setting_byte(v.settings, 0x15EDE4, 0); },
         [](game::StartState& w) { w.words_21_27[6] = 0x0100; }},
        {"Helpdesk voice", [](game::MenuGameView& v) { game::write_setting_byte(v.settings, 0x15EE1C, 0); },
         [](game::StartState& w) { w.flag_28 = 0; }},
        {"Helpdesk text", [](game::MenuGameView& v) { game::write_setting_byte(v.settings, 0x15EE1D, 1); },
         [](game::StartState& w) { w.flag_29 = 1; }},
        {"subtitles", [](game::MenuGameView& v) { game::write_setting_byte(v.settings, 0x15EE40, 0); },
         [](game::StartState& w) { w.flag_33 = 0; }},
        {"audio switch", [](game::MenuGameView& v) { v.settings.audio_switch = 0; },
         [](game::StartState& w) { w.words_34_36[0] = -0x100; }},
        {"music volume", [](game::MenuGameView& v) { v.volume_1 = 713; },
         [](game::StartState& w) { w.words_34_36[1] = 713; }},
        {"effects volume", [](game::MenuGameView& v) { v.volume_2 = 0; },
         [](game::StartState& w) { w.words_34_36[2] = 0; }},
        {"a slot emptied", [](game::MenuGameView& v) { v.quick_select[0] = 0; },
         [](game::StartState& w) { w.new_item_slots[0] = 0; }},
        {"the negative slot filled", [](game::MenuGameView& v) { v.quick_select[2] = 3; },
         [](game::StartState& w) { w.new_item_slots[2] = 3; }},
    };
    for (const Row& r : rows) {
        // A fresh copy for each row keeps one row's write out of the next row's result.
        StartState copy = start;
        game::MenuGameView v = menu_game_view(play, &copy);
        r.write(v);
        EXPECT_TRUE(apply_menu_page_writes(v, &copy, play)) << r.what;
        game::StartState want = before;
        r.want(want);
        // Comparing the entire record also catches a write that strays into a neighbouring field.
        EXPECT_EQ(copy.progress, want) << r.what;
    }

    // The ring's statistics go back to the pause run.
    view.quick_select_usage.uses = 2;
    view.quick_select_usage.time_mark = 7;
    view.quick_select_usage.level_mask = 0x80000010u;
    // The result covers the progress record alone, so false does not mean that the ring's
    // statistics stayed the same.
    EXPECT_FALSE(apply_menu_page_writes(view, &start, play)) << "the progress record is not touched";
    EXPECT_EQ(play.pause->ring_uses, 2);
    EXPECT_EQ(play.pause->ring_time_mark, 7);
    EXPECT_EQ(play.pause->ring_level_mask, 0x80000010u);

    // Without a progress record the view reads zeros and nothing is written.
    Play bare;
    const game::MenuGameView empty = menu_game_view(bare, nullptr);
    EXPECT_EQ(empty.settings.options, (std::array<uint8_t, 6>{}));
    EXPECT_EQ(empty.quick_select_usage, game::MenuQuickSelectUsage{});
    // The view still carries changed statistics, but this Play was given no pause run to take
    // them.
    EXPECT_FALSE(apply_menu_page_writes(view, nullptr, bare));
}

}  // namespace
}  // namespace qz::engine::gameplay
