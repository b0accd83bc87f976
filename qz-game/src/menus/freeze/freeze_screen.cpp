/*
 * Builds a modal prompt from a table row picked by its kind, then advances it one frame at a time
 * as a small state machine over the new button presses. The public step lowers timer_a, then
 * passes the race prompt, the card dialog and the 60 Hz test to their own helpers and answers the
 * other kinds in place. Whatever ends a screen goes through freeze_close, and requests travel in a
 * result that starts blank on each call, so the driver must act on it that same frame. What lasts
 * between frames lives in FreezeScreen and in the card's flags.
 */
#include "qz-game/src/menus/freeze/freeze_screen.hpp"

#include <array>

#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/memcard/state_task.hpp"

namespace qz::game {

namespace {

constexpr uint32_t kFreezeCross = 0x0040, kFreezeCircle = 0x0020, kFreezeTriangle = 0x0010, kFreezeStart = 0x0800;

struct FreezeKindRow {
    int32_t timer_a, timer_b;
    uint32_t flag;
    int32_t text_1, text_2, text_3;
};
// Indexed directly by kind, so the rows must stay in the order of the freeze_kind constants.
// Timers count steps: the card dialog (row 3) and the timed notice (row 5) start both at 30, the
// 60 Hz test (row 6) only timer_a.
constexpr std::array<FreezeKindRow, 7> kFreezeKindRows = {{
    {0, 0, 0, 20334, 21064, 21065},
    {0, 0, 0, 21033, 20192, 21066},
    {0, 0, 0, 21066, 0, 0},
    {30, 30, 0, 0, 0, 0},
    {0, 0, 0, 21033, 20192, 21066},
    {30, 30, 1, 0, 0, 0},
    {30, 0, 0, 0, 0, 0},
}};

bool freeze_has(uint32_t pressed, uint32_t button) { return (pressed & button) != 0; }

// Closing: the prompts go back to the game; the card dialog and the 60 Hz
// test to the mode they came from, stopping the voice unless that is the
// pause menu (3) or another freeze screen (4).
void freeze_close(const FreezeScreen& s, FreezeStepResult& r) {
    r.closed = 1;
    if (s.kind == freeze_kind::kCardDialog || s.kind == freeze_kind::kSixtyHertz) {
        r.result = s.return_mode;
        r.stop_voice = s.return_mode != 3 && s.return_mode != 4 ? 1 : 0;
    } else {
        // A blank result holds 2, so the mode has to be written even though it is 0.
        r.result = 0;
        r.stop_voice = 1;
    }
}

// Counter and then timer_b climb to 8, one per step, and fall back in the opposite order. Opening
// takes 16 steps, so step 17 is the first to look at buttons. After an answer, 16 more steps run
// down and the last of them closes the screen.
void freeze_race_quit(FreezeScreen& s, uint32_t pressed, uint32_t level, FreezeStepResult& r) {
    if (s.phase == 0) {
        if (s.counter < 8) {
            s.counter = strict_add(s.counter, 1);
        } else if (s.timer_b < 8) {
            s.timer_b = strict_add(s.timer_b, 1);
        }
        if (s.counter >= 8 && s.timer_b >= 8) s.phase = 1;
        return;
    }
    if (s.phase == 1) {
        // Cross is tested first and wins when it arrives together with Start or Circle. The phase
        // remembers the answer, because its effects are sent only once the closing movement is
        // over.
        if (freeze_has(pressed, kFreezeCross)) {
            s.phase = 2;
        } else if (freeze_has(pressed, kFreezeStart | kFreezeCircle)) {
            s.phase = 3;
        }
        return;
    }
    if (s.timer_b > 0) {
        s.timer_b = strict_sub(s.timer_b, 1);
    } else if (s.counter > 0) {
        s.counter = strict_sub(s.counter, 1);
    }
    if (s.timer_b > 0 || s.counter > 0) return;
    if (s.phase == 2) {
        // Replaces the blank 2 with 0 or 1. On level 5 or 16 a race time of 4201 gives 1 and 4200
        // gives 0; other levels give 0.
        r.entry_pose = (level == 5 || level == 16) && s.race_time >= 4201 ? 1 : 0;
        r.counter_index = level == 16 ? 1 : 0;
        r.hud_stop = s.value != -1 ? 1 : 0;
        // The handle is copied out before it is reset to -1, so the stop request still names it.
        r.hud_value = s.value;
        s.value = -1;
    } else {
        // Stage 3 drops to 2 and reports a declined race; stage 2 or lower stays as it is and
        // reports nothing.
        if (s.race_stage > 2) {
            s.race_stage = strict_sub(s.race_stage, int16_t{1});
            r.race_declined = 1;
        }
    }
    freeze_close(s, r);
}

void freeze_sixty_hertz(FreezeScreen& s, uint32_t pressed, FreezeStepResult& r) {
    switch (s.phase) {
        case 0:
            // The public step has already taken one from timer_a this frame, so it falls by two
            // per step here: 30 reaches 0 on step 15, and buttons count from step 16.
            if (s.timer_a > 0) s.timer_a = strict_sub(s.timer_a, 1);
            if (s.timer_a == 0) s.phase = 1;
            return;
        case 1:
            // Triangle closes without a video request, since the mode has not been switched at
            // this point.
            if (freeze_has(pressed, kFreezeTriangle)) {
                freeze_close(s, r);
            } else if (freeze_has(pressed, kFreezeCross)) {
                s.phase = 2;
                s.counter = 600;
                r.fade_present = 1;
                r.fade_value = 4;
                r.video_present = 1;
                r.video_mode = 0;
            }
            return;
        case 2:
            if (s.counter > 0) s.counter = strict_sub(s.counter, 1);
            // The time-out comes before the buttons: a Cross on the 600th step no longer keeps the
            // mode, and the screen moves to phase 3 to wait for another Cross.
            if (s.counter == 0) {
                s.phase = 3;
                r.video_present = 1;
                r.video_mode = 1;
            } else if (freeze_has(pressed, kFreezeTriangle)) {
                r.video_present = 1;
                r.video_mode = 1;
                r.fade_present = 1;
                r.fade_value = 4;
                freeze_close(s, r);
            } else if (freeze_has(pressed, kFreezeCross)) {
                r.video_present = 1;
                r.video_mode = 0;
                freeze_close(s, r);
            }
            return;
        case 3:
            if (freeze_has(pressed, kFreezeCross)) freeze_close(s, r);
            return;
        default: return;
    }
}

// Clears the write-protect and failure bits and marks the dialog answered.
void freeze_card_answer(FreezeCard& card) { card.flags = (card.flags & ~0x26u) | 0x20u; }

// Reacts to a status that is set elsewhere and is not changed here; only the flags are. A status
// without a case leaves the dialog open and just lets the counters run.
void freeze_card_dialog(FreezeScreen& s, uint32_t pressed, FreezeCard& card, FreezeStepResult& r) {
    s.counter = strict_add(s.counter, 1);
    // With the starting value 30, timer_b holds through step 30, begins to fall on step 31 and
    // reaches 0 on step 60.
    if (s.timer_b > 0 && s.counter >= 31) s.timer_b = strict_sub(s.timer_b, 1);
    const bool cross = freeze_has(pressed, kFreezeCross), triangle = freeze_has(pressed, kFreezeTriangle);
    const bool present = card.present != 0;
    switch (card.status) {
        case 2:
            // timer_a starts at 30 and is lowered before this test, so Cross is ignored for the
            // first 29 steps.
            if (cross && s.timer_a == 0) {
                card.flags &= ~0x1u;
                freeze_close(s, r);
            }
            return;
        case 3:
        case 5:
            if (triangle) {
                card.flags &= ~0x6u;
                freeze_close(s, r);
            }
            return;
        case 4:
            // Without a card only Triangle answers. With one, bit 0x2 offers saving on Cross, bit
            // 0x4 alone accepts Triangle, and with neither bit the dialog closes without a press.
            if (!present) {
                if (triangle) {
                    freeze_card_answer(card);
                    freeze_close(s, r);
                }
            } else if ((card.flags & 0x2) != 0) {
                if (cross) {
                    card.flags &= ~0x6u;
                    r.save_now = 1;
                    // When both buttons arrive together the save is still requested, and the
                    // answered bit 0x20 is set as well.
                    if (triangle) freeze_card_answer(card);
                    freeze_close(s, r);
                } else if (triangle) {
                    freeze_card_answer(card);
                    freeze_close(s, r);
                }
            } else if ((card.flags & 0x4) != 0) {
                if (triangle) {
                    freeze_card_answer(card);
                    freeze_close(s, r);
                }
            } else {
                freeze_close(s, r);
            }
            return;
        case 6:
        case 13:
            if (freeze_has(pressed, kFreezeCircle)) card.flags |= card.status == 6 ? 0x8u : 0x10u;
            if (triangle) {
                freeze_card_answer(card);
                // With a card present the dialog stays open after Triangle, and the status seen on
                // later steps decides when it ends.
                if (!present) freeze_close(s, r);
            }
            return;
        case 9:
            if (present && (card.flags & 0x6) == 0) freeze_close(s, r);
            return;
        case 12:
            if (triangle && (card.flags & 0x2) == 0) {
                card.flags &= ~0x6u;
                freeze_close(s, r);
            }
            return;
        case 16:
            r.pause_kind = 1;
            r.pause_value = s.argument;
            freeze_close(s, r);
            return;
        case 17:
        case 18:
        case 20:
        case 21:
            if (cross) {
                // Bit 0x40 is flipped, not set: flags 0x06 become 0x40, while 0x46 become 0.
                card.flags = (card.flags & ~0x6u) ^ 0x40u;
                freeze_close(s, r);
            }
            return;
        case 19:
            if (present && (card.flags & 0x2) != 0 && cross) {
                freeze_card_answer(card);
                r.save_now = 1;
                freeze_close(s, r);
            } else if (triangle) {
                card.flags &= ~0x6u;
                freeze_close(s, r);
            }
            return;
        case 23:
        case 24:
            if (cross) {
                freeze_card_answer(card);
                r.save_now = 1;
                freeze_close(s, r);
            } else if (triangle) {
                // Unlike freeze_card_answer, this adds bit 0x20 and leaves 0x2 and 0x4 as they
                // were.
                card.flags |= 0x20u;
                freeze_close(s, r);
            }
            return;
        default: return;
    }
}

}  // namespace

FreezeScreen freeze_screen_new(int32_t kind, int32_t argument, int32_t return_mode) {
    FreezeScreen s;
    s.kind = kind;
    s.argument = argument;
    s.return_mode = return_mode;
    if (kind >= 0 && static_cast<uint32_t>(kind) < kFreezeKindRows.size()) {
        const FreezeKindRow& row = kFreezeKindRows[static_cast<size_t>(kind)];
        s.timer_a = row.timer_a;
        s.timer_b = row.timer_b;
        s.kind_flag = row.flag;
        s.text_1 = row.text_1;
        s.text_2 = row.text_2;
        s.text_3 = row.text_3;
    } else {
        // A kind outside the table gets a timer but no texts, and the step has no case that would
        // close it.
        s.timer_a = 120;
    }
    s.return_differs = return_mode != 3 ? 1 : 0;
    return s;
}

FreezeStepResult freeze_screen_step(FreezeScreen& s, uint32_t pressed, FreezeCard& card, uint32_t level) {
    FreezeStepResult r;
    // Lowered before the kind's own handling, so the handlers see this frame's value.
    if (s.timer_a > 0) s.timer_a = strict_sub(s.timer_a, 1);
    const bool cross = freeze_has(pressed, kFreezeCross), triangle = freeze_has(pressed, kFreezeTriangle);
    switch (s.kind) {
        case freeze_kind::kRaceQuit: freeze_race_quit(s, pressed, level, r); break;
        case freeze_kind::kQuit:
            // Reported on every step of this kind, not just the closing one.
            r.race_over = 1;
            if (triangle) {
                r.quit = 1;
                freeze_close(s, r);
            } else if (cross) {
                freeze_close(s, r);
            }
            break;
        case freeze_kind::kNotice:
            r.race_over = 1;
            if (cross) freeze_close(s, r);
            break;
        case freeze_kind::kCardDialog: freeze_card_dialog(s, pressed, card, r); break;
        case freeze_kind::kGiantQuit:
            if (triangle) {
                r.giant_quit = 1;
                freeze_close(s, r);
            } else if (cross) {
                freeze_close(s, r);
            }
            break;
        case freeze_kind::kTimedNotice:
            s.counter = strict_add(s.counter, 1);
            // timer_b falls from 30 to 0 over steps 91 to 120, and Cross is accepted from step
            // 121, just after it has run out.
            if (s.timer_b > 0 && s.counter >= 91) s.timer_b = strict_sub(s.timer_b, 1);
            if (cross && s.counter >= 121) {
                r.queue_save = level == 1 ? 1 : 0;
                freeze_close(s, r);
            }
            break;
        case freeze_kind::kSixtyHertz: freeze_sixty_hertz(s, pressed, r); break;
        default: break;
    }
    return r;
}

FreezeCard freeze_card_of(const memcard::MemcardState& state) {
    // The card check leaves card type 2 when it found the card, 0 otherwise.
    return FreezeCard{state.card_step, state.card_flags, state.card_type == 2 ? uint8_t{1} : uint8_t{0}};
}

FreezeStepResult freeze_screen_step(FreezeScreen& s, uint32_t pressed, memcard::MemcardState& state, uint32_t level) {
    FreezeCard card = freeze_card_of(state);
    const FreezeStepResult r = freeze_screen_step(s, pressed, card, level);
    // The step worked on a copy, so without this line its flag changes would be lost.
    state.card_flags = card.flags;
    return r;
}

}  // namespace qz::game
