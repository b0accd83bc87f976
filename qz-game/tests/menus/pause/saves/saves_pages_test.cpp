// The save, load and new-game pages over a pause menu built in code: the
// confirmation dialog, the card work they request, their completion, the
// close/back and cursor rules, the slot list's drawing and its texts, the
// challenge-mode reset and the return to the template.
#include <gtest/gtest.h>

#include <string>

#include "qz-game/src/menus/pause/saves/saves_pages.hpp"
#include "qz-game/tests/memcard/memcard_fixture.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game {
namespace {

using memcard::test::card_game_state;
using memcard::test::card_game_with_progress;

// Keys for the pages and widgets. The rig files entries for the page, the overwrite dialog and
// their two lists; the back page and the other two dialogs are just compared with pending_page.
constexpr uint32_t kSavesTestPage = 0x1B7000, kSavesTestBack = 0x1B6000, kSavesTestList = 0x1B7100,
                   kSavesTestDialog = 0x1B8000, kSavesTestDialogList = 0x1B8100, kSavesTestNewDialog = 0x1B8200,
                   kSavesTestChallengeDialog = 0x1B8300;

std::string saves_test_str(const HudText& t) { return std::string(t.begin(), t.end()); }

// A real save file made from a fresh state with the given bolts on level 1, so a restored game is
// recognised by these two values. An empty vector comes back if the file cannot be written.
std::vector<uint8_t> saves_test_template(int32_t bolts) {
    StartState fresh = card_game_state();
    fresh.bolts = bolts;
    fresh.current_level = 1;
    auto file =
        formats::write_save_file(save_file_from_records(save_level_records(fresh)), save_section_sizes(fresh));
    return file.ok() ? *file : std::vector<uint8_t>{};
}

// A menu on the page that holds the slot list (width 300), with the
// overwrite dialog's page holding a second slot list, a card that is ready
// and idle, slot 0 empty and slot 1 used.
struct SavesRig {
    PauseMenu menu;
    StartState game = card_game_with_progress(5);
    // The same result goes to each step made through the rig, so a test that wants one step's
    // answers alone resets it first.
    SavesHubResult out;

    SavesRig() {
        PageEntry page;
        page.focus = kSavesTestList;
        page.link = kSavesTestBack;
        menu.page_map[kSavesTestPage] = page;
        PageEntry dialog;
        // The overwrite dialog's list is found through this slot of its page; opening the dialog
        // sets that list's cursor to the chosen row.
        dialog.slots[3] = kSavesTestDialogList;
        menu.page_map[kSavesTestDialog] = dialog;
        for (const uint32_t w : {kSavesTestList, kSavesTestDialogList}) {
            WidgetEntry e;
            e.on_draw = kSlotListDraw;
            e.payload[kPayloadRect + 2] = 300;
            e.payload[kPayloadRect + 3] = 400;
            menu.widget_map[w] = e;
        }
        menu.current_page = kSavesTestPage;
        auto& r = menu.saves_page.pages;
        r.overwrite_dialog = kSavesTestDialog;
        r.new_game_dialog = kSavesTestNewDialog;
        r.challenge_dialog = kSavesTestChallengeDialog;
        r.row_colour = 0x80102030;
        r.template_copy = saves_test_template(77);
        auto& c = card();
        // These three values, with no request waiting, let the page take input. The cursor cases
        // below change them one at a time to stop it.
        c.card_step = 1;
        c.task_state = 2;
        c.card_type = 2;
        // Level -1 marks an empty slot. Zero is a level like the others, so a test for "used" must
        // not treat 0 as empty.
        c.summaries[0].level = -1;
        // Level, bolts, completions, play time in ticks, then the date's bytes. The drawing test
        // expects this slot as 1,234,567 bolts, 2 completions, 01:40 and 02/29/24.
        c.summaries[1] = {4, 1234567, 2, 360000, {0, 0, 0, 0, 0, 0x29, 0x02, 0x24}, 0};
        for (size_t k = 2; k < c.summaries.size(); ++k) c.summaries[k].level = -1;
    }
    memcard::MemcardState& card() { return menu.saves_page.card; }
    SavesPagesRecord& record() { return menu.saves_page.pages; }
    SlotListWidget& list() { return slot_list_widget(menu, kSavesTestList); }
    // Takes the navigation buttons first, while the pad record wants the pressed ones first. The
    // save page reads the cursor and Cross from `nav`, and Start, Select and Triangle from
    // `pressed`.
    int32_t save(uint16_t nav = 0, uint16_t pressed = 0) {
        return save_page_step(menu, kSavesTestList, {pressed, nav, 0}, game, out);
    }
    // The load page reads the cursor and Cross from `pressed`, unlike the other two pages, so its
    // buttons go there.
    int32_t load(uint16_t pressed = 0) { return load_page_step(menu, kSavesTestList, {pressed, 0, 0}, game, out); }
    int32_t new_game(uint16_t nav = 0) {
        return new_game_save_page_step(menu, kSavesTestList, {0, nav, 0}, game, out);
    }
    // The task finishing the request it was given.
    void task_done(int32_t status) {
        card().task_request = -1;
        card().task_state = 2;
        card().status_code = status;
    }
};

// Saving takes three stages over separate frames. Cross just sets the list's action to 1, the next
// step builds the bytes and makes the request, and a later step that finds the task idle writes
// the summary and clears the busy flag.
TEST(SavePage, CrossOnAnEmptySlotSavesOnTheNextFrameWithoutADialog) {
    SavesRig rig;
    EXPECT_EQ(rig.save(kPadCross), 0);
    EXPECT_EQ(rig.list().action, 1);
    EXPECT_EQ(rig.card().task_request, -1);
    EXPECT_EQ(rig.menu.pending_page, 0u);
    EXPECT_EQ(rig.save(), 0);
    EXPECT_EQ(rig.list().action, 2);
    EXPECT_EQ(rig.card().task_request, memcard::kRequestWholeSave);
    EXPECT_EQ(rig.card().slot, 0);
    EXPECT_EQ(rig.card().bound, 1);
    EXPECT_FALSE(rig.card().whole_save_bytes.empty());
    EXPECT_EQ(rig.record().saves_busy, 1);
    EXPECT_EQ(rig.record().saves_message, kTextSaving);
    // While the task runs nothing moves; once it is idle the summary is the game's.
    rig.card().task_request = -1;
    // A running state with the request already taken: the page must go by the task state as well,
    // or it would finish the save too early. The slot's summary stays empty until the task is
    // done.
    rig.card().task_state = 5;
    EXPECT_EQ(rig.save(kPadDown), 0);
    EXPECT_EQ(rig.record().saves_cursor, 0);
    EXPECT_EQ(rig.card().summaries[0].level, -1);
    rig.task_done(0);
    EXPECT_EQ(rig.save(), 0);
    EXPECT_EQ(rig.record().saves_busy, 0);
    // The level, bolts, completions, play time and date now come from the running game; 60 * 61 +
    // 5 is its play time in ticks.
    const memcard::SlotSummary expected{3, 1005, 2, 60 * 61 + 5, rig.game.misc_bytes_4, 0};
    EXPECT_EQ(rig.card().summaries[0], expected);
    EXPECT_TRUE(rig.out.sounds.empty());
}

TEST(SavePage, CrossOnAUsedSlotOpensTheOverwriteDialogOnThatRow) {
    SavesRig rig;
    // Both buttons in one frame: the cursor moves from row 0 to row 1 first, and Cross then acts
    // on the used slot there. Handled the other way round, Cross would save to the empty slot 0.
    EXPECT_EQ(rig.save(kPadDown | kPadCross), 0);
    EXPECT_EQ(rig.menu.pending_page, kSavesTestDialog);
    EXPECT_EQ(rig.record().dialog_row, 1);
    EXPECT_EQ(rig.record().dialog_kind, 0);
    EXPECT_EQ(slot_list_widget(rig.menu, kSavesTestDialogList).cursor_row, 1);
    EXPECT_EQ(rig.out.sounds, std::vector<uint8_t>{1});
    EXPECT_EQ(rig.list().action, 2);

    // The dialog's answer is looked at on the first frame after the widget's action was reset.
    struct Case {
        uint32_t answered;
        uint8_t answer;
        bool saves;
    };
    // The overwrite dialog agrees with answer 1 alone. The same 1 given to another dialog must not
    // count, or an old answer could overwrite a slot.
    const Case cases[] = {{kSavesTestDialog, 1, true},
                          {kSavesTestDialog, 0, false},
                          {kSavesTestDialog, 2, false},
                          {kSavesTestNewDialog, 1, false}};
    for (const Case& c : cases) {
        SavesRig r;
        r.save(kPadDown | kPadCross);
        // Action 0 is the widget's state on its first frame, the one on which the page reads the
        // answer. After the step it is 2, so the answer is not looked at again.
        r.list().action = 0;
        r.record().answered_dialog = c.answered;
        r.record().dialog_answers[c.answered] = c.answer;
        r.save();
        EXPECT_EQ(r.card().task_request, c.saves ? memcard::kRequestWholeSave : -1) << c.answered << " " << +c.answer;
        // Without a save the slot keeps -3, the value it has when nothing was asked of the card.
        EXPECT_EQ(r.card().slot, c.saves ? 1 : -3);
        EXPECT_EQ(r.list().action, 2);
    }
}

// A negative status ends the request as failed: the flag is set, the page asks to be shown again
// and the summary is not filled in, so the slot still counts as empty. The Down given in that
// frame is ignored because the completion is dealt with first.
TEST(SavePage, AFailedSaveKeepsTheSlotSetsItsFlagAndShowsThePageAgain) {
    SavesRig rig;
    rig.save(kPadCross);
    rig.save();
    rig.task_done(-4);
    EXPECT_EQ(rig.save(kPadDown), 0);
    EXPECT_EQ(rig.card().card_flags, kSlotFailedSave);
    EXPECT_EQ(rig.out.goto_page, kSavesTestPage);
    EXPECT_EQ(rig.card().slot, 0);
    EXPECT_EQ(rig.card().summaries[0].level, -1);
    EXPECT_EQ(rig.record().saves_cursor, 0);  // answered before the input
}

TEST(SavesPages, ThePageCheckCloseBackAndUnusableCard) {
    {
        SavesRig rig;  // another widget is the page's active one
        // With the focus elsewhere the save page returns before it touches anything: no cursor
        // move, no close, and the action stays 0.
        rig.menu.page_map[kSavesTestPage].focus = 0x1234;
        EXPECT_EQ(rig.save(kPadDown, kPadBackOrClose), 0);
        EXPECT_EQ(rig.list().action, 0);
        EXPECT_EQ(rig.record().saves_cursor, 0);
        // The load page has no page check.
        EXPECT_EQ(rig.load(kPadDown), 0);
        EXPECT_EQ(rig.record().saves_cursor, 1);
    }
    struct Case {
        uint16_t pressed;
        uint8_t no_close;
        uint32_t back;
        int32_t card_step;
        int32_t answer;
        uint32_t pending;
    };
    // Answer 1 closes the menu, -1 leaves a page that has no back link, and 0 stays. Triangle
    // prefers the back link and then answers 0. no_close suppresses both the 1 and the -1. Card
    // step 0 goes back without a button, while step 4 with no link has nowhere to go and does
    // nothing.
    const Case cases[] = {
        {kPadStart, 0, kSavesTestBack, 1, 1, 0},
        {kPadSelect, 1, kSavesTestBack, 1, 0, 0},
        {kPadTriangle, 0, kSavesTestBack, 16, 0, kSavesTestBack},
        {kPadTriangle, 0, 0, 1, -1, 0},
        {kPadTriangle, 1, 0, 1, 0, 0},
        {0, 0, kSavesTestBack, 0, 0, kSavesTestBack},  // the card is not usable: back
        {0, 0, 0, 4, 0, 0},
    };
    for (const Case& c : cases) {
        SavesRig rig;
        rig.menu.pending_page = 0;
        rig.record().no_close = c.no_close;
        rig.menu.page_map[kSavesTestPage].link = c.back;
        rig.card().card_step = c.card_step;
        EXPECT_EQ(rig.save(0, c.pressed), c.answer) << c.pressed << " " << c.card_step;
        EXPECT_EQ(rig.menu.pending_page, c.pending) << c.pressed << " " << c.card_step;
    }
}

TEST(SavesPages, TheCursorMovesOnlyWhileTheCardIsReadyAndIdle) {
    struct Case {
        int32_t task_state, task_request, card_type;
        uint8_t repeat_nav;
        uint16_t nav, repeat;
        int32_t start, row;
    };
    // States 1 and 2 let the cursor move; state 3, a waiting request or card type 0 hold it. Rows
    // stop at 0 and 4 without wrapping. With repeat_nav set, `repeat` replaces `nav`: Down in
    // `nav` and Up in `repeat` goes from row 2 to row 1.
    const Case cases[] = {
        {2, -1, 2, 0, kPadDown, 0, 0, 1},          {2, -1, 2, 0, kPadUp, 0, 0, 0},
        {1, -1, 2, 0, kPadUp, 0, 4, 3},            {2, -1, 2, 0, kPadDown, 0, 4, 4},
        {2, -1, 2, 1, kPadDown, kPadUp, 2, 1},     {2, -1, 2, 1, kPadDown, 0, 2, 2},
        {3, -1, 2, 0, kPadDown, 0, 2, 2},          {2, 13, 2, 0, kPadDown, 0, 2, 2},
        {2, -1, 0, 0, kPadDown | kPadCross, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SavesRig rig;
        rig.card().task_state = c.task_state;
        rig.card().task_request = c.task_request;
        rig.card().card_type = c.card_type;
        rig.list().repeat_nav = c.repeat_nav;
        rig.list().cursor_row = c.start;
        // The cursor is held twice, in the list widget and in the page record. Both have to start
        // equal here, and the step must leave them equal.
        rig.record().saves_cursor = c.start;
        // Called directly because the rig's save() leaves `repeat` at 0.
        save_page_step(rig.menu, kSavesTestList, {0, c.nav, c.repeat}, rig.game, rig.out);
        EXPECT_EQ(rig.record().saves_cursor, c.row) << c.start << " " << c.nav;
        EXPECT_EQ(rig.list().cursor_row, c.row);
        // The move sound belongs to a real change of row, so pushing against either end is silent.
        EXPECT_EQ(rig.out.sounds, c.row != c.start ? std::vector<uint8_t>{1} : std::vector<uint8_t>{});
        EXPECT_EQ(rig.list().action, 2);
    }
}

// Loading sets the slot at once but binds the game to it after the task succeeds. If it were bound
// earlier, a failed load would leave the game tied to a slot it never came from.
TEST(LoadPage, CrossOnAUsedSlotLoadsItAndBindsTheGameOnlyOnSuccess) {
    SavesRig rig;
    rig.load(kPadCross);  // empty slot 0: nothing
    EXPECT_EQ(rig.card().task_request, -1);
    EXPECT_TRUE(rig.out.sounds.empty());
    rig.load(kPadDown | kPadCross);
    EXPECT_EQ(rig.card().task_request, memcard::kRequestLoad);
    EXPECT_EQ(rig.card().task_request_arg, 0);
    EXPECT_EQ(rig.card().slot, 1);
    EXPECT_EQ(rig.card().autosave_arg, 0);
    EXPECT_EQ(rig.record().saves_busy, 1);
    EXPECT_EQ(rig.record().saves_message, kTextLoading);
    // Moving the cursor and starting the load in one step gives two sounds here, where opening a
    // dialog the same way gives the single sound 1.
    EXPECT_EQ(rig.out.sounds, (std::vector<uint8_t>{0, 1}));
    rig.load();
    EXPECT_EQ(rig.card().bound, 0);  // the task has not finished
    rig.task_done(0);
    // Stands for the level the card task writes into the game. The page reads it when the load
    // completes, so start_level has to be 6.
    rig.game.current_level = 6;
    // Cleared so that loaded_game and start_level can only come from the completing step.
    rig.out = {};
    rig.load();
    EXPECT_EQ(rig.card().bound, 1);
    EXPECT_TRUE(rig.out.loaded_game);
    EXPECT_EQ(rig.out.start_level, 6);
    EXPECT_FALSE(rig.out.new_game);

    SavesRig failed;
    failed.load(kPadDown | kPadCross);
    // A failed load sets the load flag, returns to the page and reports no loaded game; the
    // binding stays 0.
    failed.task_done(-2);
    failed.load();
    EXPECT_EQ(failed.card().bound, 0);
    EXPECT_EQ(failed.card().card_flags, kSlotFailedLoad);
    EXPECT_FALSE(failed.out.loaded_game);
    EXPECT_EQ(failed.out.goto_page, kSavesTestPage);

    // A slot saved on level 0 is a used slot.
    SavesRig level_zero;
    level_zero.card().summaries[0].level = 0;
    level_zero.load(kPadCross);
    EXPECT_EQ(level_zero.card().task_request, memcard::kRequestLoad);
    EXPECT_EQ(level_zero.card().slot, 0);
}

TEST(NewGamePage, CrossSavesANewGameFromTheTemplate) {
    SavesRig rig;
    // A time different from the game's own, to show that the new game is stamped with the current
    // frame's time and not with the template's.
    rig.record().frame_save_time = {0, 1, 2, 3, 0, 4, 5, 6};
    rig.card().summaries[0].level = -1;
    rig.new_game(kPadCross);
    EXPECT_EQ(rig.list().action, 1);
    // The second frame replaces the running game with the template before the save is built; the
    // level and 77 bolts checked below are therefore the template's.
    rig.new_game();
    EXPECT_EQ(rig.game.bolts, 77);  // the template's
    EXPECT_EQ(rig.game.misc_bytes_4, rig.record().frame_save_time);
    EXPECT_EQ(rig.card().task_request, memcard::kRequestWholeSave);
    EXPECT_EQ(rig.card().task_request_arg, 0);
    EXPECT_EQ(rig.card().slot, 0);
    EXPECT_EQ(rig.card().bound, 1);
    // The level is set as soon as the save is requested, so the row already counts as used while
    // the card is busy. Bolts and date follow when the task is done.
    EXPECT_EQ(rig.card().summaries[0].level, 0);
    EXPECT_EQ(rig.record().saves_busy, 1);
    rig.task_done(0);
    rig.new_game();
    EXPECT_EQ(rig.card().summaries[0].bolts, 77);
    EXPECT_EQ(rig.card().summaries[0].date, rig.record().frame_save_time);
    // The new game is reported when the save completes, with the template's level 1 as the start.
    EXPECT_TRUE(rig.out.new_game);
    EXPECT_EQ(rig.out.start_level, 1);
}

TEST(NewGamePage, UsedSlotsAskTheirVariantsDialogAndCircleGoesOnWithoutSaving) {
    // The variant flag picks both the dialog that is opened and its kind: 1 for a new game, 2 for
    // a challenge game. Kind 0 belongs to the save page.
    for (const uint8_t challenge : {0, 1}) {
        SavesRig rig;
        rig.list().challenge_variant = challenge;
        rig.new_game(kPadDown | kPadCross);
        EXPECT_EQ(rig.menu.pending_page, challenge != 0 ? kSavesTestChallengeDialog : kSavesTestNewDialog);
        EXPECT_EQ(rig.record().dialog_kind, challenge != 0 ? 2 : 1);
        EXPECT_EQ(rig.record().dialog_row, 1);
    }
    struct Case {
        uint8_t challenge;
        uint32_t answered;
        uint8_t answer;
        bool saves;
    };
    // The two dialogs agree with different answers: 2 for a new game, 1 for a challenge game. An
    // answer is accepted from the variant's own dialog alone, so the overwrite dialog's 1 does
    // nothing here.
    const Case cases[] = {{0, kSavesTestNewDialog, 2, true},        {0, kSavesTestNewDialog, 0, false},
                          {1, kSavesTestChallengeDialog, 1, true},  {1, kSavesTestChallengeDialog, 2, false},
                          {0, kSavesTestDialog, 1, false}};
    for (const Case& c : cases) {
        SavesRig rig;
        rig.list().challenge_variant = c.challenge;
        rig.record().answered_dialog = c.answered;
        rig.record().dialog_answers[c.answered] = c.answer;
        rig.new_game();
        EXPECT_EQ(rig.card().task_request, c.saves ? memcard::kRequestWholeSave : -1) << c.answered;
    }
    SavesRig rig;
    rig.card().bound = 1;
    rig.card().card_flags = 0xF;
    // Circle starts the template's game at once with no card request. The binding is dropped so
    // that the new game is not tied to the old slot, and flag bits 1 and 2 are cleared: 0xF
    // becomes 0x9.
    rig.new_game(kPadCircle);
    EXPECT_EQ(rig.card().bound, 0);
    EXPECT_EQ(rig.card().card_flags, 0x9u);
    EXPECT_EQ(rig.game.bolts, 77);
    EXPECT_TRUE(rig.out.new_game);
    EXPECT_EQ(rig.out.start_level, 1);
    EXPECT_EQ(rig.card().task_request, -1);
}

TEST(NewGamePage, AChallengeSaveKeepsTheInventoryAndLeavesTheBindingAlone) {
    SavesRig rig;
    rig.list().challenge_variant = 1;
    rig.record().challenge_items = {4};
    rig.game.new_item_slots = {4, 9, 0, 0, 0, 0, 0, 0};
    // Starts at the action Cross would have set, so this one step goes straight to saving.
    rig.list().action = 1;
    rig.new_game();
    // The bolts are the game's own and not the template's 77, and the completion count goes from 2
    // to 3. Item 9 is not among the challenge items, so its slot is emptied.
    EXPECT_EQ(rig.game.bolts, 1005);
    EXPECT_EQ(rig.game.bolt_doubling, 3);
    EXPECT_EQ(rig.game.new_item_slots[0], 4);
    EXPECT_EQ(rig.game.new_item_slots[1], 0);
    // The slot is chosen and the save requested, yet the binding stays 0, where a plain new game
    // sets it to 1 in the same step.
    EXPECT_EQ(rig.card().bound, 0);
    EXPECT_EQ(rig.card().slot, 0);
    EXPECT_EQ(rig.card().task_request, memcard::kRequestWholeSave);
}

TEST(SlotTexts, PlayTimeBoltsAndDate) {
    // 60 ticks a second make 3600 a minute and 216000 an hour, with seconds dropped: 360000 is 100
    // minutes, 01:40, and 215999 is still 00:59. Hours stop at 99 while the minutes carry on, so
    // 150 hours 7 minutes reads 99:07.
    const std::pair<int32_t, const char*> times[] = {{360000, "01:40"}, {6000000, "27:46"}, {0, "00:00"},
                                                    {216000 * 150 + 3600 * 7, "99:07"}, {3599, "00:00"},
                                                    {216000, "01:00"}, {215999, "00:59"}};
    for (const auto& [ticks, text] : times) EXPECT_EQ(saves_test_str(slot_play_time_text(ticks)), text) << ticks;
    // Commas group the digits by three, also behind a minus sign, and amounts above 9,999,999 are
    // shown as that.
    const std::pair<int32_t, const char*> bolts[] = {{1234567, "1,234,567"}, {999, "999"},        {1000, "1,000"},
                                                    {0, "0"},               {99999999, "9,999,999"}, {-1234, "-1,234"}};
    for (const auto& [n, text] : bolts) EXPECT_EQ(saves_test_str(slot_bolts_text(n)), text) << n;
    // Byte 6 is the month, byte 5 the day and byte 7 the year. Their hex digits are printed as
    // they are and not checked, so 0xA0 and 0x1F give "A0/1F/07".
    EXPECT_EQ(saves_test_str(slot_date_text({0, 9, 5, 0x13, 0, 0x29, 0x02, 0x24})), "02/29/24");
    EXPECT_EQ(saves_test_str(slot_date_text({0, 0, 0, 0, 0, 0x1F, 0xA0, 0x07})), "A0/1F/07");
}

// Keeps the boxes in drawing order, so that they can be indexed without counting the texts and
// images between them.
std::vector<menu_draw::FilledRect> saves_test_rects(const MenuDrawList& list) {
    std::vector<menu_draw::FilledRect> out;
    for (const auto& item : list)
        if (const auto* r = std::get_if<menu_draw::FilledRect>(&item)) out.push_back(*r);
    return out;
}

// Joins position and words into one string, so a single comparison checks both. Images and other
// kinds of item are skipped.
std::vector<std::string> saves_test_texts(const MenuDrawList& list) {
    std::vector<std::string> out;
    for (const auto& item : list)
        if (const auto* h = std::get_if<HudItem>(&item))
            if (const auto* t = std::get_if<hud_item::Text>(h))
                out.push_back(std::to_string(t->x) + "," + std::to_string(t->y) + " " +
                              std::string(t->text.begin(), t->text.end()));
    return out;
}

TEST(SlotListDraw, RowsHighlightAndSummaries) {
    const HudData source =
        test::menu_fixture_data({test::menu_message(kTextEmptySlot, "EMPTY")});
    SavesRig rig;
    rig.list().cursor_row = 1;
    MenuDrawList list;
    EXPECT_EQ(draw_slot_list(rig.menu, kSavesTestList, source, 1, list), 2);
    const auto rects = saves_test_rects(list);
    // Five row boxes and the two rectangles of the highlight on row 1. The highlight is drawn just
    // before its row's box, which is why row 1 takes items 1 to 3.
    ASSERT_EQ(rects.size(), 7u);
    // Boxes are inset by 3 from the sides and repeat every 84: row 0 starts at y 3, row 1 at 87
    // and row 4 at 339. The highlight runs the full width and 3 beyond its box above and below.
    EXPECT_EQ(rects[0], (menu_draw::FilledRect{3, 3, 297, 53, 0x80303030}));
    EXPECT_EQ(rects[1], (menu_draw::FilledRect{0, 84, 300, 140, kMenuSelectedColour}));
    EXPECT_EQ(rects[2], (menu_draw::FilledRect{3, 87, 297, 137, 0x80102030}));
    EXPECT_EQ(rects[3], (menu_draw::FilledRect{3, 87, 297, 137, 0x80303030}));
    EXPECT_EQ(rects[6].y0, 4 + 4 * 84 - 1);
    const auto texts = saves_test_texts(list);
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(texts[0], "130,20 EMPTY");  // 150 - 40 / 2
    // The first line of row 1 is at 4 + 84 = 88, and the next two follow 16 apart.
    EXPECT_EQ(texts[1], "22,88 01:40");
    EXPECT_EQ(texts[2], "96,88 2");
    EXPECT_EQ(texts[3], "22,104 1,234,567");
    EXPECT_EQ(texts[4], "22,120 02/29/24");
    // The row's images: play time, completions, bolts (group 30031 falls
    // back to the table's last sequence, so its image 15 is frame 0), date.
    std::vector<hud_item::Sprite> sprites;
    for (const auto& item : list)
        if (const auto* h = std::get_if<HudItem>(&item))
            if (const auto* sp = std::get_if<hud_item::Sprite>(h)) sprites.push_back(*sp);
    // All four belong to slot 1; the empty slots have a text and no image.
    ASSERT_EQ(sprites.size(), 4u);
    const int64_t art = test::menu_fixture::kArtFirst;
    EXPECT_EQ(sprites[0], (hud_item::Sprite{art + 3, 4, 88, 16, 16, 128, 0}));
    EXPECT_EQ(sprites[1], (hud_item::Sprite{art + 4, 78, 88, 16, 16, 128, 0}));
    EXPECT_EQ(sprites[2].y, 104);
    EXPECT_EQ(sprites[2].x, 4);
    EXPECT_EQ(sprites[3], (hud_item::Sprite{art + 2, 4, 120, 16, 16, 128, 0}));

    // Busy: no highlight, summaries hidden; no card: empty boxes only.
    for (const auto& [state, type] : {std::pair{5, 2}, std::pair{2, 0}}) {
        SavesRig r;
        r.card().task_state = state;
        r.card().card_type = type;
        MenuDrawList l;
        draw_slot_list(r.menu, kSavesTestList, source, 0, l);
        EXPECT_EQ(l.size(), state == 5 ? 5u : 7u);
        EXPECT_TRUE(saves_test_texts(l).empty());
    }
}

// The reset takes a fresh state from the template and puts back what the player keeps: bolts,
// ammo, the listed items, the gold weapon flags and the levels' entry words. The level comes from
// the template and the completion count goes up by one.
TEST(ChallengeModeReset, KeepsTheListedInventoryAndRaisesTheCount) {
    StartState game = card_game_with_progress(5);
    game.owned_items[4] = 1;
    game.owned_items[7] = 1;   // not listed: lost
    game.owned_items[12] = 1;  // listed
    // Slots are kept or emptied in place and do not close up: 4 and 12 stay at positions 0 and 2,
    // while the unlisted 7, 40 and -1 become 0.
    game.new_item_slots = {4, 7, 12, 0, 40, -1, 0, 0};
    game.quick_select_aux = {1, 2, 3, 4, 5, 6, 7, 8};
    game.gold_weapon_flags[3] = 9;
    game.levels[2].entry_word = 55;
    // The end mode depends on the two flags: with both set it is 8, with flag a alone, as in the
    // second game below, it is 5.
    game.end_flag_a = 1;
    game.end_flag_b = 1;
    game.reset_halfword = 0x1234;
    game.bolt_doubling = 2;
    // The list may hold ids that match nothing. A negative one such as -3 has to be passed over,
    // since it would index before the start of the owned items.
    const std::vector<int32_t> items = {4, 12, 99, -3};
    challenge_mode_reset(game, items, saves_test_template(77));
    EXPECT_EQ(game.current_level, 1);  // the template's
    EXPECT_EQ(game.bolts, 1005);
    EXPECT_EQ(game.ammo[10], 35);
    EXPECT_EQ(game.owned_items[4], 1);
    EXPECT_EQ(game.owned_items[7], 0);
    EXPECT_EQ(game.owned_items[12], 1);
    EXPECT_EQ(game.new_item_slots, (std::array<int32_t, 8>{4, 0, 12, 0, 0, 0, 0, 0}));
    EXPECT_EQ(game.quick_select_aux, (std::array<int32_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(game.gold_weapon_flags[3], 9);
    EXPECT_EQ(game.levels[2].entry_word, 55);
    EXPECT_EQ(game.end_mode, 8);
    EXPECT_EQ(game.end_flag_a, 1);
    EXPECT_EQ(game.reset_halfword, 0);
    EXPECT_EQ(game.bolt_doubling, 3);

    StartState only_a = card_game_with_progress(1);
    only_a.end_flag_a = 1;
    challenge_mode_reset(only_a, {}, saves_test_template(0));
    EXPECT_EQ(only_a.end_mode, 5);
    EXPECT_EQ(only_a.end_flag_b, 0);
}

TEST(RestoreFromSaveTemplate, ReplacesThePersistentPartOnlyWhenTheTemplateRestores) {
    // The untouched copy is compared whole after each failed restore, so even a partly applied
    // template would show.
    const StartState before = card_game_with_progress(5);
    StartState game = before;
    restore_from_save_template(game, std::nullopt);
    EXPECT_EQ(game, before);
    // Bytes that are not a save file must change nothing, as with no template at all. The file
    // therefore has to be accepted before any of it is written to the game.
    restore_from_save_template(game, std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(game, before);
    restore_from_save_template(game, saves_test_template(77));
    EXPECT_EQ(game.bolts, 77);
    // The section data is not part of what a template replaces, so it stays the running game's
    // even after a successful restore.
    EXPECT_EQ(game.global_sections, before.global_sections);
    EXPECT_EQ(game.level_sections, before.level_sections);
}

TEST(SavesPagesRoutines, TheHubsHandlersReachThePages) {
    const HudData source = test::menu_fixture_data();
    SavesRig rig;
    SavesPages pages(rig.game, source);
    MenuGameView view;
    PauseMenuOutput out;
    MenuPadInput in;
    // Through the hub a new-game press arrives in `repeat`, and the page still moves to row 1 and
    // opens its dialog there.
    in.repeat = kPadDown | kPadCross;
    EXPECT_FALSE(pages.step(kNewGamePageStep, rig.menu, kSavesTestList, in, view, out));
    // The page's sounds have to be passed on to the menu's own output, since the hub's caller does
    // not see the page's result.
    EXPECT_EQ(out.sound_events, std::vector<uint8_t>{1});
    EXPECT_EQ(rig.menu.pending_page, kSavesTestNewDialog);
    in = {};
    in.pressed = kPadStart;
    // True means close: it is the load page's answer 1 to Start.
    EXPECT_TRUE(pages.step(kLoadPageStep, rig.menu, kSavesTestList, in, view, out));
    // An address that belongs to none of the pages is turned down with false, and with 1 in the
    // drawing call below.
    EXPECT_FALSE(pages.step(0x293398, rig.menu, kSavesTestList, in, view, out));
    MenuDrawList list;
    std::vector<int32_t> pairs;
    EXPECT_EQ(pages.draw(kSlotListDraw, rig.menu, kSavesTestList, pairs, list), 2);
    EXPECT_FALSE(list.empty());
    EXPECT_EQ(pages.draw(0x292B60, rig.menu, kSavesTestList, pairs, list), 1);
}

}  // namespace
}  // namespace qz::game
