/*
 * Checks how the front end drives the memory-card state machine through its flags and decides when
 * to open the dialog. The three helper functions are tested alone with tables of steps, flags and
 * buttons. The last test then chains them with the machine and the dialog screen: flags are
 * changed first, and the machine's next step acts on them.
 */
#include "qz-game/src/menus/freeze/card_prompts.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/memcard/state_task.hpp"
#include "qz-game/src/memcard/status.hpp"
#include "qz-game/src/menus/freeze/freeze_screen.hpp"

namespace qz::game {
namespace {

TEST(FrontEndCardPrompts, TheMainMenuAsksTheWaitingMachineToCheckTheFolder) {
    struct Case {
        int32_t step;
        uint32_t flags, want;
    };
    const Case cases[] = {
        {9, 0x0, 0x4},   {9, 0x40, 0x44}, {9, 0x2, 0x2}, {9, 0x4, 0x4}, {9, 0x6, 0x6},
        {4, 0x0, 0x0},   {10, 0x0, 0x0},  {16, 0x0, 0x0}, {1, 0x0, 0x0}, {12, 0x0, 0x0},
    };
    // Only step 9 gains 0x4, and only if neither 0x2 nor 0x4 is set; other bits stay, as 0x40
    // becoming 0x44 shows.
    for (const Case& c : cases) EXPECT_EQ(front_end_card_request(c.step, c.flags), c.want) << c.step;
}

TEST(FrontEndCardPrompts, TheDialogOpensOnQuestionsAndMessagesOnce) {
    for (int32_t step = -1; step <= 25; ++step) {
        const bool asks = step == 12 || step == 13 || step == 18 || step == 20 || step == 21 || step == 24;
        EXPECT_EQ(front_end_card_prompt(step, -1), asks) << step;
        // A step equal to the second argument does not open the dialog again.
        EXPECT_FALSE(front_end_card_prompt(step, step)) << step;
        EXPECT_EQ(front_end_card_prompt(step, step == 12 ? 13 : 12), asks) << step;
    }
}

TEST(FrontEndCardPrompts, CrossOnTheNoSaveDataNoticeGoesOn) {
    struct Case {
        int32_t step;
        uint32_t flags, pressed, want;
    };
    // The button is tested as a bit, so 0x840 counts as Cross too.
    const Case cases[] = {
        {12, 0x0, 0x40, 0x2},  {12, 0x20, 0x40, 0x22}, {12, 0x0, 0x20, 0x0}, {12, 0x0, 0x10, 0x0},
        {13, 0x0, 0x40, 0x0},  {19, 0x0, 0x40, 0x0},   {9, 0x0, 0x40, 0x0},  {12, 0x2, 0x840, 0x2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(front_end_card_dialog_answer(c.step, c.flags, c.pressed), c.want) << c.step << " " << c.pressed;
}

// The whole conversation on the machine: the request, the notice, go on,
// yes; the machine reaches the create step (the task does the rest).
TEST(FrontEndCardPrompts, TheAnswersLeadTheMachineToCreateTheFolder) {
    memcard::MemcardState card = memcard::memcard_state_new();
    card.card_step = 9;
    card.card_type = 2;
    card.task_state = 2;
    card.card_flags = front_end_card_request(card.card_step, card.card_flags);
    memcard::memcard_status_step(card);
    EXPECT_EQ(card.card_step, 10);
    // The folder check found no folder and room enough.
    card.card_step = 11;
    card.task_request = -1;
    card.slot = -2;
    card.free_units = 8000;
    memcard::memcard_status_step(card);
    ASSERT_EQ(card.card_step, 12);
    ASSERT_TRUE(front_end_card_prompt(card.card_step, -1));
    FreezeScreen dialog = freeze_screen_new(freeze_kind::kCardDialog, 0, 3);
    card.card_flags = front_end_card_dialog_answer(card.card_step, card.card_flags, 0x40);
    // The Cross press that answers the notice must leave the dialog open, because the same screen
    // goes on to the create question.
    EXPECT_EQ(freeze_screen_step(dialog, 0x40, card, 0).closed, 0u);
    memcard::memcard_status_step(card);
    ASSERT_EQ(card.card_step, 13);
    EXPECT_EQ(freeze_screen_step(dialog, 0x20, card, 0).closed, 0u);  // Circle: yes
    memcard::memcard_status_step(card);
    EXPECT_EQ(card.card_step, 14);
}

}  // namespace
}  // namespace qz::game
