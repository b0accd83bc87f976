/*
 * Steps freeze screens call by call and checks their timers, their phase and the FreezeStepResult
 * that comes back. freeze_screen_new sets the starting state of a kind, and freeze_screen_step
 * advances it by one call from the pressed buttons, the card and the level. The screen and the
 * card are changed in place, so the number and order of calls matter: an opening or a fade has to
 * run out before certain presses count. The card dialog is tested on a bare FreezeCard first and
 * then on a whole MemcardState.
 */
#include "qz-game/src/menus/freeze/freeze_screen.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "qz-game/src/memcard/state_task.hpp"

namespace qz::game {
namespace {

// Each button is one bit, so a case can press two at once and show which of them wins.
constexpr uint32_t kFzCross = 0x40, kFzCircle = 0x20, kFzTriangle = 0x10, kFzStart = 0x800;

// Repeats the same press on each of the n calls and returns only the last result, so an event
// reported earlier in the run is lost; n must be at least 1 to get a real result. The card is a
// local default one, and changes to its flags are dropped. Level 3 is the default because the
// cases below expect special results only for levels 1, 5 and 16.
FreezeStepResult freeze_steps(FreezeScreen& s, int n, uint32_t pressed, uint32_t level = 3) {
    FreezeCard card;
    FreezeStepResult r;
    for (int i = 0; i < n; ++i) r = freeze_screen_step(s, pressed, card, level);
    return r;
}

// Kinds 3 and 5 start with two timers of 30, while kind 6 has only the first. Kinds 7 and -1 have
// no row of their own in these expectations: both get a first timer of 120 and no texts.
TEST(FreezeScreen, EachKindStartsFromItsRow) {
    struct Row {
        int32_t kind, timer_a, timer_b;
        uint32_t flag;
        int32_t t1, t2, t3;
    };
    const Row rows[] = {
        {0, 0, 0, 0, 20334, 21064, 21065}, {1, 0, 0, 0, 21033, 20192, 21066}, {2, 0, 0, 0, 21066, 0, 0},
        {3, 30, 30, 0, 0, 0, 0},           {4, 0, 0, 0, 21033, 20192, 21066}, {5, 30, 30, 1, 0, 0, 0},
        {6, 30, 0, 0, 0, 0, 0},            {7, 120, 0, 0, 0, 0, 0},           {-1, 120, 0, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        const FreezeScreen s = freeze_screen_new(row.kind, 9, 0);
        EXPECT_EQ(s.timer_a, row.timer_a) << row.kind;
        EXPECT_EQ(s.timer_b, row.timer_b) << row.kind;
        EXPECT_EQ(s.kind_flag, row.flag) << row.kind;
        EXPECT_EQ(s.text_1, row.t1) << row.kind;
        EXPECT_EQ(s.text_2, row.t2) << row.kind;
        EXPECT_EQ(s.text_3, row.t3) << row.kind;
        EXPECT_EQ(s.argument, 9);
        EXPECT_EQ(s.value, -1);
        EXPECT_EQ(s.text_id, 20011u);
        EXPECT_EQ(s.counter, 0);
        EXPECT_EQ(s.phase, 0);
    }
    EXPECT_EQ(freeze_screen_new(3, 0, 3).return_differs, 0);
    EXPECT_EQ(freeze_screen_new(3, 0, 0).return_differs, 1);
}

// The race-quit prompt opens over 16 calls (Cross is ignored), answers in
// phase 1, and closes 16 calls after the answer.
TEST(FreezeScreen, TheRaceQuitPromptOpensAnswersAndCloses) {
    // The counter takes the first 8 calls and timer B the next 8, so after 15 calls they stand at
    // 8 and 7.
    FreezeScreen s = freeze_screen_new(0, 0, 0);
    EXPECT_EQ(freeze_steps(s, 15, kFzCross), FreezeStepResult{});
    EXPECT_EQ(s.phase, 0);
    EXPECT_EQ(s.counter, 8);
    EXPECT_EQ(s.timer_b, 7);
    // Cross is down on this call too, but it only finishes the opening. The phase becomes 1 and
    // not 2, so an answer needs a further call.
    freeze_steps(s, 1, kFzCross);
    EXPECT_EQ(s.phase, 1) << "the sixteenth call";
    freeze_steps(s, 3, 0);
    EXPECT_EQ(s.phase, 1) << "no answer";

    struct Case {
        const char* label;
        uint32_t answer, level, race_time;
        int32_t value;
        int16_t stage;
        FreezeStepResult want;
        int16_t stage_after;
    };
    FreezeStepResult yes;  // the entry pose, no finished count, index 0, no HUD handle
    yes.entry_pose = 0;
    yes.hud_value = -1;
    yes.closed = 1;
    yes.result = 0;
    yes.stop_voice = 1;
    // A yes on level 16 sets counter_index to 1. The entry pose becomes 1 on levels 5 and 16 when
    // the race time is above 4200, so 4200 itself still gives 0; on level 3 even 9000 does.
    FreezeStepResult yes16_4200 = yes, yes16_4201 = yes, yes5 = yes, yes_hud = yes;
    yes16_4200.counter_index = 1;
    yes16_4201.counter_index = 1;
    yes16_4201.entry_pose = 1;
    yes5.entry_pose = 1;
    yes_hud.hud_stop = 1;
    yes_hud.hud_value = 7;
    FreezeStepResult no;
    no.closed = 1;
    no.result = 0;
    no.stop_voice = 1;
    // Declining lowers the race stage by one and reports race_declined. At stage 2 there is
    // nothing to lower, so the plain no is expected without that mark.
    FreezeStepResult declined = no;
    declined.race_declined = 1;
    const std::vector<Case> cases = {
        {"yes", kFzCross, 3, 9000, -1, 3, yes, 3},
        {"yes on level 16 at 4200", kFzCross, 16, 4200, -1, 3, yes16_4200, 3},
        {"yes on level 16 at 4201", kFzCross, 16, 4201, -1, 3, yes16_4201, 3},
        {"yes on level 5 at 4201", kFzCross, 5, 4201, -1, 3, yes5, 3},
        {"yes stops the HUD handle", kFzCross, 3, 0, 7, 3, yes_hud, 3},
        {"Cross wins over Circle", kFzCross | kFzCircle, 3, 9000, -1, 3, yes, 3},
        {"Start declines from stage 3", kFzStart, 3, 0, -1, 3, declined, 2},
        {"Circle declines from stage 4", kFzCircle, 3, 0, 7, 4, declined, 3},
        {"stage 2 is not lowered", kFzCircle, 3, 0, -1, 2, no, 2},
    };
    // Each case makes 33 calls: 16 to open, 1 to answer and 16 to close. The answer shows at once
    // in the phase, 2 for yes and 3 for no, but the result is reported only by the last call.
    for (const Case& c : cases) {
        FreezeScreen p = freeze_screen_new(0, 0, 0);
        p.race_time = c.race_time;
        p.value = c.value;
        p.race_stage = c.stage;
        freeze_steps(p, 16, 0, c.level);
        freeze_steps(p, 1, c.answer, c.level);
        EXPECT_EQ(p.phase, c.answer & kFzCross ? 2 : 3) << c.label;
        EXPECT_EQ(freeze_steps(p, 15, 0, c.level), FreezeStepResult{}) << c.label << ": still closing";
        EXPECT_EQ(freeze_steps(p, 1, 0, c.level), c.want) << c.label;
        EXPECT_EQ(p.race_stage, c.stage_after) << c.label;
        // A yes moves the handle into hud_value and leaves -1 in the screen, so a later step
        // cannot stop the same handle twice. The Circle case with handle 7 expects no HUD stop.
        if (c.value != -1 && (c.answer & kFzCross)) {
            EXPECT_EQ(p.value, -1) << c.label << ": the handle is taken";
        }
    }
}

// The prompts of kinds 1, 2 and 4 and the 60 Hz test's Triangle, by press.
TEST(FreezeScreen, ThePromptsCloseOnTheirButtons) {
    FreezeStepResult open_race;  // kinds 1 and 2 end the race on every call
    open_race.race_over = 1;
    FreezeStepResult closed;
    closed.closed = 1;
    closed.result = 0;
    closed.stop_voice = 1;
    FreezeStepResult closed_race = closed, quit = closed, giant = closed;
    closed_race.race_over = 1;
    quit.race_over = 1;
    quit.quit = 1;
    giant.giant_quit = 1;
    struct Case {
        int32_t kind;
        uint32_t pressed;
        FreezeStepResult want;
    };
    // Triangle wins when it is pressed together with Cross on kinds 1 and 4. Kind 2 ignores
    // Triangle, and kind 7 answers neither button.
    const Case cases[] = {
        {1, 0, open_race},         {1, kFzCircle, open_race},       {1, kFzCross, closed_race},
        {1, kFzTriangle, quit},    {1, kFzTriangle | kFzCross, quit}, {2, 0, open_race},
        {2, kFzTriangle, open_race}, {2, kFzCross, closed_race},      {4, kFzCircle, {}},
        {4, kFzCross, closed},     {4, kFzTriangle | kFzCross, giant}, {7, kFzCross | kFzTriangle, {}},
    };
    for (const Case& c : cases) {
        // The return mode is 3, yet a close is expected to give result 0 and to stop the voice:
        // these kinds do not go back to the mode they came from.
        FreezeScreen s = freeze_screen_new(c.kind, 0, 3);
        FreezeCard card;
        EXPECT_EQ(freeze_screen_step(s, c.pressed, card, 3), c.want) << c.kind << " " << c.pressed;
    }
}

// Timer B stays at 30 for 90 calls and then falls by one a call, reaching 0 on call 120. Cross on
// that same call does nothing yet, so 121 is the first that can close the notice. Of the two
// levels only level 1 queues a save.
TEST(FreezeScreen, TheTimedNoticeTakesCrossFromCall121) {
    for (const uint32_t level : {1u, 2u}) {
        FreezeScreen s = freeze_screen_new(5, 0, 0);
        EXPECT_EQ(freeze_steps(s, 90, 0, level), FreezeStepResult{});
        EXPECT_EQ(s.timer_b, 30);
        EXPECT_EQ(freeze_steps(s, 29, kFzCircle, level), FreezeStepResult{});
        EXPECT_EQ(s.timer_b, 1) << "timer B falls from call 91";
        EXPECT_EQ(freeze_steps(s, 1, kFzCross, level), FreezeStepResult{}) << "Cross at call 120";
        EXPECT_EQ(s.timer_b, 0);
        const FreezeStepResult r = freeze_steps(s, 1, kFzCross, level);
        EXPECT_EQ(r.closed, 1u);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.queue_save, level == 1 ? 1 : 0);
    }
}

// Timer A falls by 2 a call here, from 30 to 2 in 14 calls and to 0 on the fifteenth. Cross during
// that wait has no effect. The next Cross starts the test, which runs for at most 600 calls.
TEST(FreezeScreen, TheSixtyHertzTestWaitsRunsAndReportsTheSwitchBack) {
    FreezeScreen s = freeze_screen_new(6, 0, 4);
    freeze_steps(s, 14, kFzCross);
    EXPECT_EQ(s.timer_a, 2);
    EXPECT_EQ(s.phase, 0);
    freeze_steps(s, 1, 0);
    EXPECT_EQ(s.phase, 1) << "timer A 30 reaches 0 after 15 calls";
    FreezeStepResult started;
    started.fade_present = 1;
    started.fade_value = 4;
    started.video_present = 1;
    EXPECT_EQ(freeze_steps(s, 1, kFzCross), started);
    EXPECT_EQ(s.phase, 2);
    EXPECT_EQ(freeze_steps(s, 599, 0), FreezeStepResult{});
    // Running out of time switches the video back without a fade. Triangle during the test, the
    // revert case below, does the same switch with a fade and closes the screen as well.
    FreezeStepResult back;
    back.video_present = 1;
    back.video_mode = 1;
    EXPECT_EQ(freeze_steps(s, 1, kFzTriangle), back) << "the 600th call switches back without closing";
    EXPECT_EQ(s.phase, 3);
    // Once the time has run out, only Cross closes the message.
    EXPECT_EQ(freeze_steps(s, 1, kFzTriangle), FreezeStepResult{});
    FreezeStepResult closed;
    closed.closed = 1;
    closed.result = 4;
    EXPECT_EQ(freeze_steps(s, 1, kFzCross), closed) << "back to mode 4, the voice kept";

    struct Case {
        const char* label;
        uint32_t pressed;
        int32_t return_mode;
        FreezeStepResult want;
    };
    // fade_value is 4 whatever the return mode is: the revert case expects it with return mode 0.
    // A result of 3 or 4 keeps the voice, while 0 stops it.
    FreezeStepResult keep, revert, refused;
    keep.closed = revert.closed = refused.closed = 1;
    keep.video_present = revert.video_present = 1;
    revert.video_mode = 1;
    revert.fade_present = 1;
    revert.fade_value = 4;
    keep.result = revert.result = refused.result = 0;
    keep.stop_voice = revert.stop_voice = refused.stop_voice = 1;
    FreezeStepResult refused_paused = refused;
    refused_paused.result = 3;
    refused_paused.stop_voice = 0;
    const Case cases[] = {
        {"Cross keeps the new mode", kFzCross, 0, keep},
        {"Triangle goes back", kFzTriangle, 0, revert},
        {"Triangle before the test", kFzTriangle, 0, refused},
        {"Triangle before the test, from the pause menu", kFzTriangle, 3, refused_paused},
    };
    for (const Case& c : cases) {
        FreezeScreen t = freeze_screen_new(6, 0, c.return_mode);
        freeze_steps(t, 15, 0);
        // Only the cases that expect a video change start the test with an extra Cross. The others
        // press Triangle while the question is still waiting in phase 1, so no video change is
        // due.
        if (c.want.video_present) freeze_steps(t, 1, kFzCross);
        EXPECT_EQ(freeze_steps(t, 1, c.pressed), c.want) << c.label;
    }
}

// The card dialog by status code: the card's flags after the press, and
// whether it closed (back to the mode it came from), saved or handed the
// argument to the pause menu.
TEST(FreezeScreen, TheCardDialogFollowsTheCardsStatus) {
    struct Case {
        int32_t status;
        uint32_t flags;
        uint8_t present;
        uint32_t pressed;
        bool closed;
        uint32_t flags_after;
        uint8_t save_now;
    };
    // The flags are bits, and a press changes only some of them. Status 4 with 0x6 and Triangle
    // drops both bits and sets 0x20, whereas status 3 with 0x7 keeps 0x1. On status 4 with a card,
    // Cross and Triangle together both act: 0x3 loses 0x2, gains 0x20 and the save is still asked
    // for, giving 0x21.
    const Case cases[] = {
        {2, 0x7, 1, kFzCross, false, 0x7, 0},  // timer A still running (first call)
        {3, 0x7, 1, kFzCross, false, 0x7, 0},
        {3, 0x7, 1, kFzTriangle, true, 0x1, 0},
        {5, 0x6, 0, kFzTriangle, true, 0x0, 0},
        {4, 0x2, 0, kFzCross, false, 0x2, 0},
        {4, 0x6, 0, kFzTriangle, true, 0x20, 0},
        {4, 0x3, 1, kFzCross, true, 0x1, 1},
        {4, 0x3, 1, kFzCross | kFzTriangle, true, 0x21, 1},
        {4, 0x2, 1, kFzTriangle, true, 0x20, 0},
        {4, 0x2, 1, kFzCircle, false, 0x2, 0},
        {4, 0x4, 1, kFzCross, false, 0x4, 0},
        {4, 0x4, 1, kFzTriangle, true, 0x20, 0},
        {4, 0x1, 1, 0, true, 0x1, 0},
        {6, 0x0, 1, kFzCircle, false, 0x8, 0},
        {13, 0x0, 1, kFzCircle, false, 0x10, 0},
        {6, 0x6, 1, kFzTriangle, false, 0x20, 0},
        {13, 0x6, 0, kFzTriangle, true, 0x20, 0},
        {9, 0x1, 1, 0, true, 0x1, 0},
        {9, 0x4, 1, 0, false, 0x4, 0},
        {9, 0x0, 0, 0, false, 0x0, 0},
        {12, 0x4, 1, kFzTriangle, true, 0x0, 0},
        {12, 0x2, 1, kFzTriangle, false, 0x2, 0},
        {17, 0x46, 1, kFzCross, true, 0x0, 0},
        {18, 0x0, 1, kFzCross, true, 0x40, 0},
        {20, 0x0, 1, kFzTriangle, false, 0x0, 0},
        {21, 0x2, 1, kFzCross, true, 0x40, 0},
        {19, 0x2, 1, kFzCross, true, 0x20, 1},
        {19, 0x2, 1, kFzTriangle, true, 0x0, 0},
        {19, 0x2, 0, kFzCross, false, 0x2, 0},
        {19, 0x6, 0, kFzTriangle, true, 0x0, 0},
        {23, 0x6, 1, kFzCross, true, 0x20, 1},
        {24, 0x1, 0, kFzTriangle, true, 0x21, 0},
        {24, 0x1, 0, kFzCircle, false, 0x1, 0},
        {7, 0x6, 1, kFzCross | kFzTriangle, false, 0x6, 0},
        {22, 0x6, 1, kFzCross | kFzTriangle, false, 0x6, 0},
    };
    for (const Case& c : cases) {
        // Every case is a single first call, with timer A still running. Only the status 2 row is
        // held up by that; the other statuses take their press at once.
        FreezeScreen s = freeze_screen_new(3, 5, 0);
        FreezeCard card{c.status, c.flags, c.present};
        const FreezeStepResult r = freeze_screen_step(s, c.pressed, card, 3);
        const std::string label = "status " + std::to_string(c.status) + " flags " + std::to_string(c.flags);
        EXPECT_EQ(r.closed, c.closed ? 1u : 0u) << label;
        // A result of 2 means that the screen stays open; 0 is the return mode given above.
        EXPECT_EQ(r.result, c.closed ? 0 : 2) << label;
        EXPECT_EQ(r.stop_voice, c.closed ? 1 : 0) << label;
        EXPECT_EQ(card.flags, c.flags_after) << label;
        EXPECT_EQ(r.save_now, c.save_now) << label;
        EXPECT_EQ(r.pause_kind, 0u) << label;
    }

    // Status 2 once timer A has run out (the 30th call); timer B falls from
    // call 31; the dialog goes back to the pause menu keeping the voice;
    // status 16 hands the argument over at once.
    FreezeScreen s = freeze_screen_new(3, 5, 3);
    // The first 28 calls go through freeze_steps with its own card, so this one keeps its flags of
    // 0x3 until call 29. Timer A still runs down by one a call, since it does not depend on the
    // card's status. The accepted Cross on call 30 then clears 0x1 and leaves 0x2.
    FreezeCard card{2, 0x3, 1};
    EXPECT_EQ(freeze_steps(s, 28, 0).closed, 0u);
    FreezeStepResult r = freeze_screen_step(s, kFzCross, card, 3);
    EXPECT_EQ(r.closed, 0u) << "timer A is 1 after the 29th call";
    r = freeze_screen_step(s, kFzCross, card, 3);
    EXPECT_EQ(r.closed, 1u);
    EXPECT_EQ(r.result, 3);
    EXPECT_EQ(r.stop_voice, 0);
    EXPECT_EQ(card.flags, 0x2u);
    EXPECT_EQ(s.timer_b, 30);
    freeze_steps(s, 1, 0);
    EXPECT_EQ(s.timer_b, 29) << "call 31";

    // Return mode 4 comes back as the result, and the argument 5 becomes pause_value. No button
    // and no card are needed, and timer A need not have run out.
    FreezeScreen t = freeze_screen_new(3, 5, 4);
    FreezeCard sixteen{16, 0, 0};
    r = freeze_screen_step(t, 0, sixteen, 3);
    EXPECT_EQ(r.closed, 1u);
    EXPECT_EQ(r.result, 4);
    EXPECT_EQ(r.pause_kind, 1u);
    EXPECT_EQ(r.pause_value, 5);
}

// On a memory-card state the dialog's rule is chosen by the status
// machine's step (not the task's status code), present means the last card
// check found the card (type 2), and only the status flags change.
TEST(FreezeScreen, TheCardDialogAnswersOnTheMemcardState) {
    struct Case {
        int32_t card_step;
        int32_t card_type;
        uint32_t flags;
        uint32_t pressed;
        bool closed;
        uint32_t flags_after;
        uint8_t save_now;
    };
    // The same step gives different answers as the card type changes: on step 4 Cross saves with
    // type 2 but does nothing with 0 or 1. On step 6 Triangle clears 0x6 and sets 0x20 either way,
    // and it closes the dialog only when the card is absent.
    const Case cases[] = {
        {4, 2, 0x2, kFzCross, true, 0x0, 1},     // present: the save now
        {4, 0, 0x2, kFzCross, false, 0x2, 0},    // no card: Cross does nothing
        {4, 1, 0x2, kFzCross, false, 0x2, 0},    // only type 2 is a card
        {9, 2, 0x0, 0, true, 0x0, 0},            // the card is fine: the dialog goes
        {9, 0, 0x0, 0, false, 0x0, 0},
        {6, 2, 0x6, kFzTriangle, false, 0x20, 0},  // present: the answer, still open
        {6, 0, 0x6, kFzTriangle, true, 0x20, 0},
        {13, 2, 0x0, kFzCircle, false, 0x10, 0},   // the yes
        {0, 2, 0x6, kFzCross | kFzTriangle, false, 0x6, 0},
    };
    for (const Case& c : cases) {
        memcard::MemcardState card = memcard::memcard_state_new();
        card.card_step = c.card_step;
        card.card_type = c.card_type;
        card.card_flags = c.flags;
        card.status_code = 4;  // a task failure code that is also a dialog rule
        card.bound = 1;
        FreezeScreen s = freeze_screen_new(3, 5, 0);
        const FreezeStepResult r = freeze_screen_step(s, c.pressed, card, 3);
        const std::string label = "step " + std::to_string(c.card_step) + " type " + std::to_string(c.card_type);
        EXPECT_EQ(r.closed, c.closed ? 1u : 0u) << label;
        EXPECT_EQ(r.save_now, c.save_now) << label;
        EXPECT_EQ(card.card_flags, c.flags_after) << label;
        // The step, status code, type and bound mark must come back unchanged, so that answering a
        // dialog cannot disturb the card's own state machine. The counter of 1 shows that the
        // screen was stepped exactly once.
        EXPECT_EQ(card.card_step, c.card_step) << label;
        EXPECT_EQ(card.status_code, 4) << label;
        EXPECT_EQ(card.card_type, c.card_type) << label;
        EXPECT_EQ(card.bound, 1) << label;
        EXPECT_EQ(s.counter, 1) << label;
    }

    // Repeats the hand-over of step 16 through the whole card state, with another argument to show
    // that pause_value follows it. The last check reads the reduced card directly: a fresh state
    // has no flags and counts as not present.
    memcard::MemcardState sixteen = memcard::memcard_state_new();
    sixteen.card_step = 16;
    FreezeScreen t = freeze_screen_new(3, 9, 4);
    const FreezeStepResult r = freeze_screen_step(t, 0, sixteen, 3);
    EXPECT_EQ(r.pause_kind, 1u);
    EXPECT_EQ(r.pause_value, 9);
    EXPECT_EQ(freeze_card_of(sixteen), (FreezeCard{16, 0, 0}));
}

}  // namespace
}  // namespace qz::game
