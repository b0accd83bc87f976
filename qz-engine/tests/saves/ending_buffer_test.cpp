// The ending buffer and the time warp: the whole save kept before the last
// boss is made once, a later store leaves it alone, and the time warp puts
// the game back to it, marked beaten, saves it and asks for the reload at the
// level start.
#include "qz-engine/src/saves/save_glue.hpp"

#include <gtest/gtest.h>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-game/src/game_state/save_sections.hpp"
#include "qz-game/tests/memcard/memcard_fixture.hpp"

namespace qz::engine::saves {
namespace {

namespace mc = game::memcard;
using mc::test::card_game_with_progress;

std::vector<uint8_t> ending_whole_save(const game::StartState& game) {
    auto file = formats::write_save_file(game::save_file_from_records(game::save_level_records(game)),
                                         game::save_section_sizes(game));
    EXPECT_TRUE(file.ok());
    return file.ok() ? *file : std::vector<uint8_t>{};
}

// The process's card slot, empty for the test and put back at its end.
struct EndingSlotEmptied {
    std::optional<mc::MemcardState> kept;
    EndingSlotEmptied() {
        std::lock_guard lock(memcard_slot().mutex);
        kept = std::exchange(memcard_slot().state, std::nullopt);
    }
    ~EndingSlotEmptied() {
        std::lock_guard lock(memcard_slot().mutex);
        memcard_slot().state = std::move(kept);
    }
};

TEST(EndingBuffer, FilledOnceWithTheWholeSaveOfTheFirstGame) {
    EndingBuffer buffer;
    EXPECT_FALSE(ending_buffer_copy(buffer));
    const game::StartState first = card_game_with_progress(1);
    const game::StartState second = card_game_with_progress(2);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(store_ending_save(first, buffer));
    EXPECT_FALSE(store_ending_save(second, buffer));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "saves: the ending buffer (MakeWholeSave before the last boss, class 1750)\n");
    ASSERT_TRUE(ending_buffer_copy(buffer));
    EXPECT_EQ(*ending_buffer_copy(buffer), ending_whole_save(first));
    EXPECT_NE(*ending_buffer_copy(buffer), ending_whole_save(second));
}

// A card game whose table also holds the section of the beaten mark, so a
// restore that set the mark before loading would lose it.
game::StartState ending_game(int32_t seed) {
    game::StartState s = card_game_with_progress(seed);
    s.global_sections.push_back(
        game::SaveSectionEntry{0x200000, *game::known_section(game::kGlobalScope, 21), 21});
    return s;
}

// The restore takes every saved field from the buffer and keeps the
// finished flag and level 18's running word, then marks the game beaten;
// without a buffer, or with one that does not load, only the beaten mark
// changes.
TEST(ApplyEndingBuffer, TheSavedGameBeatenWithItsTwoKeptValues) {
    game::StartState saved = ending_game(1);
    progress_field::game_beaten(saved) = 0;
    const std::vector<uint8_t> whole = ending_whole_save(saved);
    std::vector<uint8_t> damaged = whole;
    damaged[0] ^= 0x04;  // section 0's size no longer the tables'
    struct Case {
        const char* what;
        std::optional<std::vector<uint8_t>> buffer;
        bool restored;
    };
    const Case cases[] = {
        {"no buffer", std::nullopt, false},
        {"the ending save", whole, true},
        {"a buffer whose sizes differ", damaged, false},
        {"a buffer cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + 40), false},
    };
    for (const Case& c : cases) {
        game::StartState game = ending_game(7);
        game.end_flag_a = 1;
        game.levels[18].entry_word = 0x1234;
        game::StartState want = c.restored ? saved : game;
        want.end_flag_a = 1;
        want.levels[18].entry_word = 0x1234;
        progress_field::game_beaten(want) = 1;
        apply_ending_buffer(game, c.buffer);
        EXPECT_EQ(game, want) << c.what;
        EXPECT_EQ(progress_field::game_beaten(game), 1) << c.what;
    }
    // A cleared finished flag stays cleared over a save that holds one.
    saved.end_flag_a = 1;
    game::StartState game = ending_game(7);
    game.end_flag_a = 0;
    apply_ending_buffer(game, ending_whole_save(saved));
    EXPECT_EQ(game.end_flag_a, 0);
    EXPECT_EQ(game.bolts, saved.bolts);
}

// The time warp without a card: the game from the ending buffer, beaten,
// committed (the save request's no-card path stamps the clock), the visit's
// records cleared, the reload asked for and the hero's position given up.
TEST(SavesTimeWarp, RestoresSavesAndAsksForTheReload) {
    EndingSlotEmptied no_card;
    EndingBuffer buffer;
    const game::StartState before_boss = card_game_with_progress(1);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(store_ending_save(before_boss, buffer));
    gameplay::Play play;
    play.visit.deaths = {4, 9};
    play.visit.killed_ever = {{3, 12}};
    play.visit.never_again = {{5, 1}};
    play.visit.killed_this_visit = {{6, 1}};
    play.game.game.flow_requests.push_back(game::FlowRequest{0, 7, 2});
    game::StartState game = card_game_with_progress(5);
    game.bolts = 99999;
    saves_time_warp(play, game, buffer);
    saves_time_warp(play, game, buffer);  // any number of times
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line =
        "saves: time warp: the ending buffer restored, game beaten, saved, the reload at the level start\n";
    EXPECT_EQ(out, "saves: the ending buffer (MakeWholeSave before the last boss, class 1750)\n" + line + line);
    EXPECT_EQ(game.bolts, before_boss.bolts);
    // Level 2's fog comes from the buffer; the current level's (3) is the
    // level map's, which the save commits.
    EXPECT_EQ(game.levels[2].area_3002, before_boss.levels[2].area_3002);
    EXPECT_NE(game.levels[2].area_3002, card_game_with_progress(5).levels[2].area_3002);
    EXPECT_EQ(progress_field::game_beaten(game), 1);
    EXPECT_NE(game.misc_bytes_4, before_boss.misc_bytes_4);  // the save stamped the console clock
    EXPECT_EQ(play.visit, game::VisitProgress{});
    const std::vector<game::FlowRequest> flow = {{0, 7, 2}, {3, 16, 0}, {3, 16, 0}};
    EXPECT_EQ(play.game.game.flow_requests, flow);
    EXPECT_EQ(play.game.tick.hero.position_invalid, 1);
}

// With a card bound to slot 0 the warp's save is queued in place there.
TEST(SavesTimeWarp, WithABoundCardTheSaveGoesInPlace) {
    EndingSlotEmptied kept;
    {
        std::lock_guard lock(memcard_slot().mutex);
        memcard_slot().state = mc::memcard_state_new();
        memcard_slot().state->slot = 0;
        memcard_slot().state->bound = 1;
    }
    EndingBuffer buffer;
    game::StartState game = card_game_with_progress(5);
    gameplay::Play play;
    testing::internal::CaptureStdout();
    saves_time_warp(play, game, buffer);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "saves: memcard_Save(0, -1): queued\n"
              "saves: time warp: the ending buffer restored, game beaten, saved, the reload at the level start\n");
    EXPECT_EQ(progress_field::game_beaten(game), 1);
    EXPECT_EQ(game.bolts, card_game_with_progress(5).bolts);  // an empty buffer restores nothing
    std::lock_guard lock(memcard_slot().mutex);
    ASSERT_TRUE(memcard_slot().state);
    EXPECT_EQ(memcard_slot().state->task_request, mc::kRequestSaveInPlace);
    EXPECT_EQ(memcard_slot().state->section, game.current_level);
    EXPECT_FALSE(memcard_slot().state->section0_bytes.empty());
}

}  // namespace
}  // namespace qz::engine::saves
