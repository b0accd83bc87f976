#include "qz-engine/src/menu_render/card_slot.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/src/checked.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-game/src/game_state/progress.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::engine::menu_render {
namespace {

namespace mc = game::memcard;

mc::MemcardState card_slot_card(const std::string& folder, std::optional<std::vector<uint8_t>> image) {
    mc::MemcardState s = mc::memcard_state_new();
    s.folder_name = folder;
    if (image) s.save_template = formats::SaveTemplate{{}, {}, *image};
    return s;
}

std::optional<std::string> card_slot_folder(saves::MemcardSlot& slot) {
    std::lock_guard lock(slot.mutex);
    if (!slot.state) return std::nullopt;
    return slot.state->folder_name;
}

// Keeps the process's card aside for one test and puts it back after.
struct CardSlotKept {
    std::optional<mc::MemcardState> kept;
    CardSlotKept() {
        std::lock_guard lock(saves::memcard_slot().mutex);
        kept = std::exchange(saves::memcard_slot().state, std::nullopt);
    }
    ~CardSlotKept() {
        std::lock_guard lock(saves::memcard_slot().mutex);
        saves::memcard_slot().state = std::move(kept);
    }
};

TEST(CardSlot, StoreReplacesTheStateAndNoneEmptiesTheSlot) {
    saves::MemcardSlot slot;
    store_card_record(card_slot_card("A", std::nullopt), slot);
    store_card_record(card_slot_card("B", std::nullopt), slot);
    EXPECT_EQ(card_slot_folder(slot), "B");
    store_card_record(std::nullopt, slot);
    EXPECT_EQ(card_slot_folder(slot), std::nullopt);
}

// The card moves into the menu and back; a second lending finds the slot
// empty and keeps the first state, refreshing only the copies; the image is
// copied once; the card goes back once.
TEST(CardSlot, TheMenuBorrowsTheCardOnceAndGivesItBack) {
    saves::MemcardSlot slot;
    store_card_record(card_slot_card("LENT", std::vector<uint8_t>{1, 2, 3}), slot);
    game::PauseMenu menu;
    CardLoanCopies first{{1, 2, 3, 4, 5, 6, 7, 8}, {10, 20}, std::vector<uint8_t>{9}};
    EXPECT_TRUE(pull_card_state(menu, first, slot));
    EXPECT_EQ(card_slot_folder(slot), std::nullopt) << "the slot is empty while the menu holds the card";
    const game::SavesPagesRecord& pages = menu.saves_page.pages;
    EXPECT_EQ(menu.saves_page.card.folder_name, "LENT");
    EXPECT_EQ(pages.frame_save_time, first.clock);
    EXPECT_EQ(pages.level_offsets_copy, first.level_list);
    EXPECT_EQ(pages.template_copy, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(pages.ending_copy, (std::vector<uint8_t>{9}));

    // The borrowed card's image changes; the copy taken the first time stays.
    menu.saves_page.card.save_template->template_save = {7};
    CardLoanCopies second{{9, 9, 9, 9, 9, 9, 9, 9}, {30}, std::nullopt};
    EXPECT_FALSE(pull_card_state(menu, second, slot));
    EXPECT_EQ(menu.saves_page.card.folder_name, "LENT") << "the first borrowed state stays";
    EXPECT_EQ(pages.frame_save_time, second.clock);
    EXPECT_EQ(pages.level_offsets_copy, second.level_list);
    EXPECT_EQ(pages.template_copy, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(pages.ending_copy, std::nullopt);

    return_card_state(menu, slot);
    EXPECT_EQ(card_slot_folder(slot), "LENT");
    EXPECT_EQ(menu.saves_page.card.folder_name, mc::memcard_state_new().folder_name);
    store_card_record(card_slot_card("OTHER", std::nullopt), slot);
    return_card_state(menu, slot);
    EXPECT_EQ(card_slot_folder(slot), "OTHER") << "a card given back is not given back twice";
}

// With the card off nothing is lent, nothing comes back, and the save image
// is not looked at (a card stored later still gives its image).
TEST(CardSlot, ACardThatIsOffStaysOff) {
    saves::MemcardSlot slot;
    game::PauseMenu menu;
    EXPECT_FALSE(pull_card_state(menu, CardLoanCopies{}, slot));
    return_card_state(menu, slot);
    EXPECT_EQ(card_slot_folder(slot), std::nullopt);
    EXPECT_EQ(menu.saves_page.pages.template_copy, std::nullopt);
    store_card_record(card_slot_card("LATE", std::vector<uint8_t>{4}), slot);
    EXPECT_TRUE(pull_card_state(menu, CardLoanCopies{}, slot));
    EXPECT_EQ(menu.saves_page.pages.template_copy, (std::vector<uint8_t>{4}));
}

TEST(CardSlot, PackingTheSaveNeedsACard) {
    const mc::ConsoleClock clock{0x30, 0x15, 0x04, 0x01, 0x01, 0x27, 0, 0};
    mc::SaveProgress progress;
    progress.has_map_bits = 0;
    for (const bool card : {false, true}) {
        saves::MemcardSlot slot;
        if (card) store_card_record(mc::memcard_state_new(), slot);
        game::StartState game;
        EXPECT_EQ(card_pack_save(game, clock, progress, std::nullopt, slot), card);
        EXPECT_EQ(game.misc_bytes_4, card ? clock : mc::ConsoleClock{}) << card;
    }
}

// The end page: false restores through the time warp; true packs the save
// (with a card), sets the saved-state byte and prints its line either way.
TEST(CardSlot, TheEndPagesChoice) {
    struct Case {
        bool challenge, card;
        bool saved, line, stamped, warp;
    };
    const Case cases[] = {
        {false, true, false, false, false, true},
        {true, true, true, true, true, false},
        {true, false, true, true, false, false},
    };
    for (const Case& c : cases) {
        CardSlotKept kept;
        if (c.card) store_card_record(mc::memcard_state_new());
        gameplay::Play play;
        game::StartState game;
        game.word_31 = 3;
        game.current_level = 1;
        at(game.levels, 1).area_3002[0] = 0x5A;
        testing::internal::CaptureStdout();
        challenge_mode_save(play, game, nullptr, c.challenge);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string label = std::to_string(c.challenge) + "/" + std::to_string(c.card);
        EXPECT_EQ(play.saved_state, c.saved ? 1 : 0) << label;
        EXPECT_EQ(out.find("saves: challenge mode without a card: times completed 3\n") != std::string::npos, c.line)
            << label << out;
        if (c.challenge) {
            EXPECT_EQ(game.misc_bytes_4 != mc::ConsoleClock{}, c.stamped) << label;
        }
        EXPECT_EQ(out.find("saves: time warp") != std::string::npos, c.warp) << label;
        if (c.challenge) {
            EXPECT_EQ(at(game.levels, 1).area_3002[0], 0x5A) << "the challenge mode keeps the level's map; " << label;
        }
    }
}

}  // namespace
}  // namespace qz::engine::menu_render
