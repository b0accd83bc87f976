/*
 * Drives the card status machine one call at a time. Each row of the table fills a new memory-card
 * state by hand, calls memcard_status_step once and compares the step, the flags, the bound mark
 * and the request left behind. The card task never runs, so the values the machine reads, such as
 * task_state and status_code, come from the row. A longer walk is the chain of its rows, for
 * example 10, 11, 12, 13, 14, 15, 16 when a folder is created.
 */
#include "qz-game/src/memcard/status.hpp"

#include <gtest/gtest.h>

namespace qz::game::memcard::test {
namespace {

// The first group is written into the state, the second compared after the call; a value equal in
// both must come out unchanged.
struct Row {
    int32_t step;
    uint32_t flags;
    // With -10 the steps 9, 12, 13, 16, 19 and 24 go back to step 3. Step 1 goes to 2 instead,
    // sets flag 0x1 and unbinds the game, step 4 stays and drops 0x20, and step 5 changes nothing.
    int32_t c;  // card_result
    uint8_t bound;
    // Step 11 branches on slot: -3 keeps waiting, 3 goes to step 16, and -2 depends on the room,
    // where 350 free units lead to step 12 and 349 to step 19.
    int32_t slot, free_units, task_state, request, status_code;
    // Decides where 0x20 leads from step 13: 0 goes back to step 12, 1 goes to step 24.
    uint8_t prompt_variant;
    // after
    int32_t step_after;
    // A flag that is acted on is cleared and others may stay: 0x30 at step 13 leads to step 12
    // with 0x10 left, so 0x20 goes first. At step 1, 0x186 becomes 0x140: 0x80 wins and is cleared
    // together with 0x2 and 0x4, 0x100 stays for later, and 0x40 is set.
    uint32_t flags_after;
    uint8_t bound_after;
    // Steps 10 and 14 place requests 7 and 9 when the task is in state 2 with nothing waiting;
    // state 8 or a waiting request 13 holds step 10 back.
    int32_t request_after;
    // Expected where step 22 finds status 32; status 12 at step 15 leads to step 18 without it.
    uint8_t error_shown;
};

// Steps 18, 20 and 21 are entered with 0x40 set and left for step 3 once it is cleared.
TEST(CardStatusMachine, Transitions) {
    const Row rows[] = {
        // step, flags, c, bound, slot, free, task, req, status, prompt -> step, flags, bound, req, err
        {0, 0, 0, 1, 0, 0, 2, -1, 0, 0, 3, 0, 0, -1, 0},
        {1, 0x6, 0, 0, 0, 0, 2, -1, 0, 0, 3, 0, 0, -1, 0},
        {1, 0x186, 0, 1, 0, 0, 2, -1, 0, 0, 21, 0x140, 1, -1, 0},
        {1, 0x106, 0, 1, 0, 0, 2, -1, 0, 0, 20, 0x40, 1, -1, 0},
        {1, 0x300, 0, 1, 0, 0, 2, -1, 0, 0, 20, 0x240, 1, -1, 0},
        {1, 0x200, -10, 1, 0, 0, 2, -1, 0, 0, 2, 0x201, 0, -1, 0},
        {1, 0x208, 0, 1, 0, 0, 2, -1, 0, 0, 22, 0x8, 1, -1, 0},
        {1, 0x8, 0, 1, 0, 0, 2, -1, 0, 0, 1, 0x8, 1, -1, 0},
        {2, 0x1, 0, 0, 0, 0, 2, -1, 0, 0, 2, 0x1, 0, -1, 0},
        {2, 0x0, 0, 0, 0, 0, 2, -1, 0, 0, 3, 0x0, 0, -1, 0},
        {3, 0x0, 0, 0, 0, 0, 2, 7, 0, 0, 4, 0x0, 0, -1, 0},
        {4, 0x21, 0, 0, 0, 0, 2, -1, 0, 0, 9, 0x1, 0, -1, 0},
        {4, 0x20, -10, 0, 0, 0, 2, -1, 0, 0, 4, 0x0, 0, -1, 0},
        {9, 0x0, 0, 0, 0, 0, 2, -1, 0, 0, 9, 0x0, 0, -1, 0},
        {9, 0x4, 0, 0, 0, 0, 2, -1, 0, 0, 10, 0x4, 0, -1, 0},
        {9, 0x2, 0, 0, 0, 0, 2, -1, 0, 0, 10, 0x2, 0, -1, 0},
        {9, 0x4, -10, 0, 0, 0, 2, -1, 0, 0, 3, 0x4, 0, -1, 0},
        {10, 0x0, 0, 0, 0, 0, 2, -1, 0, 0, 11, 0x0, 0, 7, 0},
        {10, 0x0, 0, 0, 0, 0, 8, -1, 0, 0, 10, 0x0, 0, -1, 0},
        {10, 0x0, 0, 0, 0, 0, 2, 13, 0, 0, 10, 0x0, 0, 13, 0},
        {11, 0x0, -2, 0, -1, 0, 2, -1, 0, 0, 3, 0x0, 0, -1, 0},
        {11, 0x0, -1, 0, -1, 0, 2, -1, 0, 0, 16, 0x0, 0, -1, 0},
        {11, 0x0, 0, 0, -2, 8000, 2, -1, 0, 0, 12, 0x0, 0, -1, 0},
        {11, 0x0, 0, 0, -2, 350, 2, -1, 0, 0, 12, 0x0, 0, -1, 0},
        {11, 0x0, 0, 0, -2, 349, 2, -1, 0, 0, 19, 0x0, 0, -1, 0},
        {11, 0x0, 0, 0, -3, 8000, 2, -1, 0, 0, 11, 0x0, 0, -1, 0},
        {11, 0x0, 0, 0, 3, 8000, 2, -1, 0, 0, 16, 0x0, 0, -1, 0},
        {12, 0x0, 0, 0, 0, 0, 2, -1, 0, 0, 12, 0x0, 0, -1, 0},
        {12, 0x2, 0, 0, 0, 0, 2, -1, 0, 0, 13, 0x2, 0, -1, 0},
        {12, 0x2, -10, 0, 0, 0, 2, -1, 0, 0, 3, 0x2, 0, -1, 0},
        {13, 0x30, 0, 0, 0, 0, 2, -1, 0, 0, 12, 0x10, 0, -1, 0},
        {13, 0x20, 0, 0, 0, 0, 2, -1, 0, 1, 24, 0x0, 0, -1, 0},
        {13, 0x12, 0, 0, 0, 0, 2, -1, 0, 0, 14, 0x2, 0, -1, 0},
        {13, 0x0, 0, 0, 0, 0, 2, -1, 0, 0, 13, 0x0, 0, -1, 0},
        {13, 0x10, -10, 0, 0, 0, 2, -1, 0, 0, 3, 0x10, 0, -1, 0},
        {14, 0x0, 0, 0, 0, 0, 2, -1, 0, 0, 15, 0x0, 0, 9, 0},
        {14, 0x0, 0, 0, 0, 0, 10, -1, 0, 0, 14, 0x0, 0, -1, 0},
        {15, 0x0, 0, 0, 0, 0, 10, -1, 0, 0, 15, 0x0, 0, -1, 0},
        {15, 0x0, 0, 0, 0, 0, 2, 9, 0, 0, 15, 0x0, 0, 9, 0},
        {15, 0x0, 0, 0, -1, 0, 2, -1, 12, 0, 18, 0x40, 0, -1, 0},
        {15, 0x0, 0, 0, -1, 0, 2, -1, 0, 0, 16, 0x0, 0, 7, 0},
        {16, 0x6, 0, 0, 0, 0, 2, -1, 0, 0, 16, 0x0, 0, -1, 0},
        {16, 0x6, 0, 1, 0, 0, 2, -1, 0, 0, 1, 0x0, 1, -1, 0},
        {16, 0x82, 0, 0, 0, 0, 2, -1, 0, 0, 21, 0x40, 0, -1, 0},
        {16, 0x100, 0, 0, 0, 0, 2, -1, 0, 0, 20, 0x40, 0, -1, 0},
        {16, 0x0, -10, 1, 0, 0, 2, -1, 0, 0, 3, 0x0, 1, -1, 0},
        {18, 0x40, 0, 0, 0, 0, 2, -1, 0, 0, 18, 0x40, 0, -1, 0},
        {18, 0x0, 0, 0, 0, 0, 2, -1, 0, 0, 3, 0x0, 0, -1, 0},
        {20, 0x0, 0, 0, 0, 0, 2, -1, 0, 0, 3, 0x0, 0, -1, 0},
        {21, 0x40, 0, 0, 0, 0, 2, -1, 0, 0, 21, 0x40, 0, -1, 0},
        {21, 0x0, 0, 0, 0, 0, 2, -1, 0, 0, 3, 0x0, 0, -1, 0},
        {19, 0x0, 0, 0, 0, 0, 2, -1, 0, 0, 19, 0x0, 0, -1, 0},
        {19, 0x0, -10, 0, 0, 0, 2, -1, 0, 0, 3, 0x0, 0, -1, 0},
        {22, 0x0, 0, 1, 0, 0, 16, -1, 0, 0, 22, 0x0, 1, -1, 0},
        {22, 0x0, 0, 1, 0, 0, 2, 15, 0, 0, 22, 0x0, 1, 15, 0},
        {22, 0x0, 0, 1, 0, 0, 1, -1, 0, 0, 1, 0x0, 1, -1, 0},
        {22, 0x0, 0, 1, 0, 0, 2, -1, 32, 0, 21, 0x40, 1, -1, 1},
        {24, 0x0, 0, 0, 0, 0, 2, -1, 0, 0, 24, 0x0, 0, -1, 0},
        {24, 0x30, 0, 0, 0, 0, 2, -1, 0, 0, 12, 0x10, 0, -1, 0},
        {24, 0x20, -10, 0, 0, 0, 2, -1, 0, 0, 3, 0x20, 0, -1, 0},
        {5, 0xff, -10, 1, 0, 0, 2, -1, 0, 0, 5, 0xff, 1, -1, 0},
    };
    for (const Row& r : rows) {
        MemcardState s = memcard_state_new();
        s.card_step = r.step;
        s.card_flags = r.flags;
        s.card_result = r.c;
        s.bound = r.bound;
        s.slot = r.slot;
        s.free_units = r.free_units;
        s.task_state = r.task_state;
        s.task_request = r.request;
        // The 5 is a marker that shows whether the argument of a waiting request was reset.
        s.task_request_arg = r.request == -1 ? -1 : 5;
        s.status_code = r.status_code;
        s.prompt_variant = r.prompt_variant;
        // Starting from 7 tells the two outcomes apart: staying in a step gives 8, changing it
        // gives 0.
        s.frames_in_step = 7;
        memcard_status_step(s);
        const std::string at = "step " + std::to_string(r.step) + " flags " + std::to_string(r.flags);
        EXPECT_EQ(s.card_step, r.step_after) << at;
        EXPECT_EQ(s.card_flags, r.flags_after) << at;
        EXPECT_EQ(s.bound, r.bound_after) << at;
        EXPECT_EQ(s.task_request, r.request_after) << at;
        EXPECT_EQ(s.error_shown, r.error_shown) << at;
        EXPECT_EQ(s.frames_in_step, s.card_step == r.step ? 8 : 0) << at;
        // Rows that place a request start with argument -1, so a 0 here was written by the
        // machine.
        if (r.request_after != r.request && r.request_after != -1) {
            EXPECT_EQ(s.task_request_arg, 0) << at;
        }
        // Step 3 withdraws a waiting request: its row starts with request 7 and argument 5, and
        // both must end as -1.
        if (r.step == 3) {
            EXPECT_EQ(s.task_request_arg, -1);
        }
        // After the folder was created the slot goes from -1 to 0 and autosave_arg must be 0,
        // neither of which has a column in the table.
        if (r.step == 15 && r.step_after == 16) {
            EXPECT_EQ(s.slot, 0);
            EXPECT_EQ(s.autosave_arg, 0);
        }
    }
}

// Step 0 copies last_result to card_result and moves on to step 3 even when it is -10.
TEST(CardStatusMachine, StepZeroTakesTheCardCheck) {
    MemcardState s = memcard_state_new();
    s.last_result = -10;
    memcard_status_step(s);
    EXPECT_EQ(s.card_result, -10);
    EXPECT_EQ(s.card_step, 3);
    EXPECT_FALSE(memcard_card_ready(s));
    // The result is still -10 here, so readiness follows from the step and not from the last card
    // check.
    for (int32_t step : {1, 16}) {
        s.card_step = step;
        EXPECT_TRUE(memcard_card_ready(s));
    }
}

}  // namespace
}  // namespace qz::game::memcard::test
