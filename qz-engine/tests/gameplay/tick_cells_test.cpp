// The cells through which the tick's service operations reach the game
// state, the particle system and the audio state: each operation borrows for
// its own length; a nested borrow of a cell already borrowed stops the
// program.
#include <gtest/gtest.h>

#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-game/src/core/borrow_cell.hpp"
#include "qz-game/src/game_state/game_state.hpp"

namespace qz::engine::gameplay {
namespace {

TEST(TickCellsDeath, ANestedBorrowStopsTheProgram) {
    game::GameState state;
    game::BorrowCell<game::GameState> cell(state);
    EXPECT_DEATH(
        {
            auto outer = cell.borrow_mut();
            auto inner = cell.borrow_mut();
        },
        "already borrowed: BorrowMutError");
    EXPECT_DEATH(
        {
            auto outer = cell.borrow_mut();
            auto inner = cell.borrow();
        },
        "already mutably borrowed: BorrowError");
    AudioState audio;
    game::BorrowCell<AudioState> audio_cell(audio);
    EXPECT_DEATH(
        {
            auto reader = audio_cell.borrow();
            auto writer = audio_cell.borrow_mut();
        },
        "already borrowed: BorrowMutError");
}

TEST(TickCells, BorrowsOneAfterAnotherAndSharedReadsAreFine) {
    AudioState audio;
    game::BorrowCell<AudioState> cell(audio);
    { cell.borrow_mut()->music.a.track = 4; }
    { cell.borrow_mut()->music.a.track += 1; }
    {
        auto a = cell.borrow();
        auto b = cell.borrow();
        EXPECT_EQ(a->music.a.track + b->music.a.track, 10);
    }
    EXPECT_EQ(audio.music.a.track, 5);
}

}  // namespace
}  // namespace qz::engine::gameplay
