/*
 * Moves the card manager on by at most one step a frame: status_run tests the card flags and the
 * last card result, then sets card_step and raises or clears flags. It works the memory-card task
 * by placing a request word and reading back slot, status_code and bound on later frames. From a
 * fresh state the path is 0, 3, 4, 9, 10, 11, then 16 when the folder check gives a slot, and 1
 * once bound is set. Steps 12 to 15 create the folder first, and a bad card result mostly leads
 * back to step 3.
 */
#include "qz-game/src/memcard/status.hpp"

#include "qz-game/src/core/kit.hpp"

namespace qz::game::memcard {

namespace {

bool status_task_free(const MemcardState& s) { return s.task_state == 2 && s.task_request == -1; }

// Overwrites the request word without looking at it, so callers test status_task_free first.
void status_ask(MemcardState& s, int32_t request) {
    s.task_request = request;
    s.task_request_arg = 0;
}

// Steps 1 and 16 on a failed whole save or load: the message step.
bool status_take_failure(MemcardState& s, uint32_t flags) {
    // With both failures set the save is shown first; the load bit stays set for a later pass
    // through step 1 or 16.
    if ((flags & kCardWholeSaveFailed) != 0) {
        s.card_step = 21;
        s.card_flags &= ~(kCardWholeSaveFailed | kCardCheckFolder | kCardGoOn);
        s.card_flags |= kCardErrorUp;
        return true;
    }
    if ((flags & kCardLoadFailed) != 0) {
        s.card_step = 20;
        s.card_flags &= ~(kCardLoadFailed | kCardWholeSaveFailed | kCardCheckFolder | kCardGoOn);
        s.card_flags |= kCardErrorUp;
        return true;
    }
    return false;
}

void status_run(MemcardState& s, int32_t c) {
    // The tests use the flags as they stood on entry, while changes go to s.card_flags.
    const uint32_t flags = s.card_flags;
    switch (s.card_step) {
        case 0:
            s.bound = 0;
            s.card_result = s.last_result;
            s.card_step = 3;
            return;
        case 1:
            // Dropped on every frame here, so a press made while the card is in use cannot start a
            // folder check when step 9 is next reached.
            s.card_flags &= ~(kCardGoOn | kCardCheckFolder);
            if (s.bound == 0) {
                s.card_step = 3;
            } else if (status_take_failure(s, flags)) {
            } else if (c != 0) {
                // A card lost under a bound game unbinds it and raises the notice; step 2 then
                // waits until the screens clear that flag.
                s.bound = 0;
                s.card_step = 2;
                s.card_flags |= kCardNoticeUp;
            } else if ((flags & kCardAutosaveQueued) != 0) {
                s.card_step = 22;
                s.card_flags &= ~(kCardAutosaveQueued | kCardLoadFailed | kCardWholeSaveFailed | kCardCheckFolder |
                                  kCardGoOn);
            }
            return;
        case 2:
            if ((flags & kCardNoticeUp) == 0) s.card_step = 3;
            return;
        case 3:
            // Withdraws a request the task has not taken yet; a leftover one would keep
            // status_task_free false in step 10.
            s.task_request = -1;
            s.task_request_arg = -1;
            s.card_step = 4;
            return;
        case 4:
            s.card_flags &= ~kCardBack;
            if (c == 0) s.card_step = 9;
            return;
        case 9:
            if (c != 0) {
                s.card_step = 3;
            } else if ((flags & (kCardGoOn | kCardCheckFolder)) != 0) {
                s.card_step = 10;
            }
            return;
        case 10:
            if (status_task_free(s)) {
                status_ask(s, kRequestFolderCheck);
                s.card_step = 11;
            }
            return;
        case 11:
            // A result of -1 is let through here, while the neighbouring steps leave on any
            // nonzero result.
            if (c < -1) {
                s.card_step = 3;
            } else if (s.slot == -2) {
                // Slot -2 leads to the offer to create the folder, but only with room for it: 350
                // free units go to step 12, 349 to step 19. Slot -3 matches neither branch, so the
                // step goes on waiting.
                s.card_step = s.free_units < 350 ? 19 : 12;
            } else if (s.slot >= -1) {
                s.card_step = 16;
            }
            return;
        case 12:
            if (c != 0) {
                s.card_step = 3;
            } else if ((flags & kCardGoOn) != 0) {
                s.card_step = 13;
            }
            return;
        case 13:
            if (c != 0) {
                s.card_step = 3;
            } else if ((flags & kCardBack) != 0) {
                s.card_flags &= ~kCardBack;
                s.card_step = s.prompt_variant != 0 ? 24 : 12;
            } else if ((flags & kCardYes) != 0) {
                s.card_flags &= ~(kCardYes | kCardBack);
                s.card_step = 14;
            }
            return;
        case 14:
            if (status_task_free(s)) {
                status_ask(s, kRequestCreateFolder);
                s.card_step = 15;
            }
            return;
        case 15:
            // Waits until the creation request has been both taken and finished; status_code is
            // the answer to it only then.
            if (!status_task_free(s)) return;
            if (s.status_code != 0) {
                s.card_flags |= kCardErrorUp;
                s.card_step = 18;
            } else {
                // The new folder is checked again, but the machine does not wait for the answer in
                // step 11: it sets slot 0 itself and goes straight to step 16.
                status_ask(s, kRequestFolderCheck);
                s.autosave_arg = 0;
                s.slot = 0;
                s.card_step = 16;
            }
            return;
        case 16:
            s.card_flags &= ~(kCardGoOn | kCardCheckFolder);
            // Tested before the card result, so a failed save or load still gets its message when
            // the card has gone as well.
            if (status_take_failure(s, flags)) {
            } else if (c != 0) {
                s.card_step = 3;
            } else if (s.bound != 0) {
                s.card_step = 1;
            }
            return;
        case 18:
        case 20:
        case 21:
            if ((flags & kCardErrorUp) == 0) s.card_step = 3;
            return;
        case 19:
            // No flag leaves this step; only a changed card result does.
            if (c != 0) s.card_step = 3;
            return;
        case 22:
            // Looser than status_task_free: task states below 2 count as finished too.
            if (s.task_state > 2 || s.task_request != -1) return;
            if (s.status_code != 0) {
                s.error_shown = 1;
                s.card_flags |= kCardErrorUp;
                s.card_step = 21;
            } else {
                s.card_step = 1;
            }
            return;
        case 24:
            if (c != 0) {
                s.card_step = 3;
            } else if ((flags & kCardBack) != 0) {
                s.card_flags &= ~kCardBack;
                s.card_step = 12;
            }
            return;
        default:
            return;
    }
}

}  // namespace

void memcard_status_step(MemcardState& state) {
    const int32_t before = state.card_step;
    status_run(state, state.card_result);
    // Reads 0 on the frame a step is entered and 1 on the next; it saturates, so a long stay in
    // one step cannot overflow it.
    state.frames_in_step = state.card_step == before ? saturating_add(state.frames_in_step, 1) : 0;
}

bool memcard_card_ready(const MemcardState& state) { return state.card_step == 1 || state.card_step == 16; }

}  // namespace qz::game::memcard
