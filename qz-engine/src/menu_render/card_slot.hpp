// The menus' short operations on the process-wide memory-card slot (the
// save glue's slot, behind its mutex): store a state, lend the state to the
// pause menu and take it back, pack the game's save block against the card,
// and the end page's save of the challenge mode. Each operation holds the
// slot's lock for its own length only and takes no other lock meanwhile.
// The freeze-screen and freeze-menu steps against the card, its save image
// and its save directory are the save glue's (saves/save_glue.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-engine/src/saves/save_glue.hpp"
#include "qz-game/src/memcard/clock.hpp"
#include "qz-game/src/memcard/requests.hpp"
#include "qz-game/src/memcard/state_task.hpp"

namespace qz::game {
struct PauseMenu;
}

namespace qz::engine::menu_render {

// Puts `state` into the slot, dropping the one held before; none empties it
// (the card is off).
void store_card_record(std::optional<game::memcard::MemcardState> state,
                       saves::MemcardSlot& slot = saves::memcard_slot());

// What the pause menu's copies are refreshed from each time the card is lent.
struct CardLoanCopies {
    game::memcard::ConsoleClock clock{};
    std::vector<int32_t> level_list;                       // the level's list, as the saves read it
    std::optional<std::vector<uint8_t>> ending_copy;  // the ending buffer's bytes
};

// Takes the slot's state into the pause menu: when the slot holds one it
// replaces the menu's borrowed state (the slot becomes empty); an empty slot
// leaves an earlier borrowed state where it is. Then, outside the lock, the
// menu's copies: the clock, the level's list, the save image (taken once, the
// first time the borrowed state has one) and the ending buffer. True when a
// state moved.
bool pull_card_state(game::PauseMenu& menu, const CardLoanCopies& copies,
                     saves::MemcardSlot& slot = saves::memcard_slot());
// The same with the console clock, an empty level list and the process's
// ending buffer.
bool pull_card_state(game::PauseMenu& menu);

// Gives a borrowed state back to the slot; the menu keeps a card-less state.
// A menu that borrowed nothing leaves the slot alone (a card that is off
// stays off).
void return_card_state(game::PauseMenu& menu, saves::MemcardSlot& slot = saves::memcard_slot());

// With a card in the slot: the level's progress (`progress`, stamped with
// `clock`) is folded into the game's save block and the game's save time
// becomes `clock`. The save image is what the card task writes from; the
// folding does not read it. False (nothing changed) without a card.
bool card_pack_save(game::StartState& game, const game::memcard::ConsoleClock& clock,
                    const game::memcard::SaveProgress& progress, const std::optional<std::vector<uint8_t>>& image,
                    saves::MemcardSlot& slot = saves::memcard_slot());

// The end page's choice: false restores the game through the time warp;
// true starts the challenge mode: the pause menu's level entries (none
// without a pause menu) packed with the card's save image at the console
// clock's time, the saved-state byte set, and "saves: challenge mode without
// a card: times completed N" printed whether or not a card is in the slot.
void challenge_mode_save(gameplay::Play& play, game::StartState& game, const game::PauseMenu* menu, bool challenge);

}  // namespace qz::engine::menu_render
