/*
 * Moves the card state between the process-wide slot and the pause menu, with card_borrowed
 * marking that the menu has it. A pull sets the flag and refreshes the menu's copies; a return
 * clears it and puts the state back. The challenge-mode save goes through card_pack_save, which
 * changes nothing while the slot is empty, as it is left by a pull.
 */
#include "qz-engine/src/menu_render/card_slot.hpp"

#include <cstdio>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::engine::menu_render {

namespace mc = game::memcard;

void store_card_record(std::optional<mc::MemcardState> state, saves::MemcardSlot& slot) {
    std::lock_guard lock(slot.mutex);
    slot.state = std::move(state);
}

bool pull_card_state(game::PauseMenu& menu, const CardLoanCopies& copies, saves::MemcardSlot& slot) {
    game::SavesPageState& page = menu.saves_page;
    bool moved = false;
    {
        std::lock_guard lock(slot.mutex);
        if (slot.state) {
            page.card = std::move(*slot.state);
            // Moving the value out leaves the optional engaged, so this reset is what makes the
            // slot read as empty afterwards.
            slot.state.reset();
            moved = true;
        }
    }
    // Left alone when nothing moved, so a pull on an empty slot keeps an earlier loan marked.
    if (moved) page.pages.card_borrowed = 1;
    game::SavesPagesRecord& pages = page.pages;
    pages.frame_save_time = copies.clock;
    pages.level_offsets_copy = copies.level_list;
    if (pages.card_borrowed != 0 && pages.template_seen == 0) {
        pages.template_seen = 1;
        if (page.card.save_template) pages.template_copy = page.card.save_template->template_save;
    }
    // Replaced on each pull, also by none, unlike the template copy above.
    pages.ending_copy = copies.ending_copy;
    return moved;
}

bool pull_card_state(game::PauseMenu& menu) {
    CardLoanCopies copies;
    copies.clock = mc::ps2_clock_bcd();
    copies.ending_copy = saves::ending_buffer_copy();
    return pull_card_state(menu, copies);
}

void return_card_state(game::PauseMenu& menu, saves::MemcardSlot& slot) {
    game::SavesPageState& page = menu.saves_page;
    if (page.pages.card_borrowed == 0) return;
    // The menu gets a fresh state in the same step, and the cleared flag turns a second return
    // into a no-op. store_card_record takes the slot's lock itself, so none is held here.
    mc::MemcardState held = std::exchange(page.card, mc::memcard_state_new());
    page.pages.card_borrowed = 0;
    store_card_record(std::move(held), slot);
}

bool card_pack_save(game::StartState& game, const mc::ConsoleClock& clock, const mc::SaveProgress& progress,
                    const std::optional<std::vector<uint8_t>>& image, saves::MemcardSlot& slot) {
    (void)image;
    {
        std::lock_guard lock(slot.mutex);
        // The lock covers this test alone: the folding below works on `game` and not on the slot.
        if (!slot.state) return false;
    }
    // The stamp goes on a copy, and replaces whatever save time the caller's progress held.
    mc::SaveProgress stamped = progress;
    stamped.save_time = clock;
    mc::commit_level_progress(game, stamped);
    return true;
}

void challenge_mode_save(gameplay::Play& play, game::StartState& game, const game::PauseMenu* menu, bool challenge) {
    // This path returns before saved_state is set and before the line is printed.
    if (!challenge) {
        saves::saves_time_warp(play, game);
        return;
    }
    mc::SaveProgress progress;
    progress.has_map_bits = 0;  // the challenge mode keeps the map as the game holds it
    if (menu) {
        const game::SavesPagesRecord& pages = menu->saves_page.pages;
        progress.entries = pages.level_entries_copy;
        progress.level_offsets = pages.level_offsets_copy;
    }
    const saves::CardSaveImage image = saves::card_save_image();
    (void)card_pack_save(game, mc::ps2_clock_bcd(), progress, image.image);
    // Set even when card_pack_save answered false, so the byte does not tell whether the progress
    // was folded in.
    play.saved_state = 1;
    std::fputs(fmt::format("saves: challenge mode without a card: times completed {}\n",
                           progress_field::completions(game))
                   .c_str(),
               stdout);
    std::fflush(stdout);
}

}  // namespace qz::engine::menu_render
