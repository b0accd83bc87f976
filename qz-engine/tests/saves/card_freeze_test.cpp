/*
 * Checks that button presses on the freeze screen's card dialog act on the one memory card state
 * kept for the whole process. Each test first empties that slot through a guard, puts in a card at
 * a chosen step where it needs one, steps the dialog directly or through the freeze mode's frames,
 * then reads the slot back. The guard must outlive these steps, since its destructor restores the
 * earlier card.
 */
#include "qz-engine/src/saves/save_glue.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "qz-engine/src/gameplay/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"

namespace qz::engine::saves {
namespace {

namespace mc = game::memcard;

constexpr uint32_t kCfCross = 0x40, kCfCircle = 0x20, kCfTriangle = 0x10;

// Keeps the process's card aside for one test and puts it back after.
struct CardFreezeSlotKept {
    std::optional<mc::MemcardState> kept;
    CardFreezeSlotKept() {
        std::lock_guard lock(memcard_slot().mutex);
        // The exchange matters: an optional that is only moved from still counts as holding a
        // value, so the slot would not read as empty.
        kept = std::exchange(memcard_slot().state, std::nullopt);
    }
    // Runs on an early return from a failed ASSERT too, so later tests still find the original
    // card.
    ~CardFreezeSlotKept() {
        std::lock_guard lock(memcard_slot().mutex);
        memcard_slot().state = std::move(kept);
    }
    static void put(std::optional<mc::MemcardState> s) {
        std::lock_guard lock(memcard_slot().mutex);
        memcard_slot().state = std::move(s);
    }
    // Returns a copy taken under the lock, so checks see a snapshot and must call this again after
    // each step.
    static std::optional<mc::MemcardState> peek() {
        std::lock_guard lock(memcard_slot().mutex);
        return memcard_slot().state;
    }
};

mc::MemcardState card_in_step(int32_t step, int32_t type, uint32_t flags) {
    mc::MemcardState s = mc::memcard_state_new();
    s.card_step = step;
    s.card_type = type;
    s.card_flags = flags;
    return s;
}

TEST(CardFreezeStep, AnswersOnTheSlotsCardAndNothingWithoutOne) {
    CardFreezeSlotKept guard;
    game::FreezeScreen screen = game::freeze_screen_new(game::freeze_kind::kCardDialog, 0, 3);
    EXPECT_FALSE(card_freeze_step(screen, kCfCircle, 3).has_value());
    EXPECT_EQ(screen, game::freeze_screen_new(game::freeze_kind::kCardDialog, 0, 3)) << "not stepped";

    CardFreezeSlotKept::put(card_in_step(13, 2, 0x1));
    // Circle adds 0x10 to the card's flags, 0x1 to 0x11; Triangle below adds 0x20 and keeps the
    // earlier answer, giving 0x31.
    std::optional<game::FreezeStepResult> r = card_freeze_step(screen, kCfCircle, 3);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->closed, 0u);
    EXPECT_EQ(screen.counter, 1);
    EXPECT_EQ(CardFreezeSlotKept::peek()->card_flags, 0x11u) << "the yes lands in the slot's card";
    r = card_freeze_step(screen, kCfTriangle, 3);
    EXPECT_EQ(r->closed, 0u) << "a present card keeps the dialog";
    EXPECT_EQ(CardFreezeSlotKept::peek()->card_flags, 0x31u);
    EXPECT_EQ(CardFreezeSlotKept::peek()->card_step, 13) << "the status machine's step is its own";
}

// The freeze mode's frame steps the card dialog on the slot's card; with the
// slot empty (no card, or the menus hold it) it steps on a fresh state, which
// answers nothing and leaves the slot empty.
TEST(CardFreezeStep, TheFreezeFrameUsesTheSlotsCard) {
    for (const bool with_card : {true, false}) {
        CardFreezeSlotKept guard;
        if (with_card) CardFreezeSlotKept::put(card_in_step(4, 2, 0x2));
        platform::World w;
        gameplay::Play play;
        play.level = 3;
        gameplay::PauseRun run;
        testing::internal::CaptureStdout();
        gameplay::mode_freeze_init(w, play, run, game::freeze_kind::kCardDialog, 0);
        // Can only be set after the init, which fills run.freeze; it is the mode expected once the
        // dialog closes.
        run.freeze->return_mode = 0;
        gameplay::freeze_screen_frame(w, play, run, 0);
        // The first frame has no button down and the second presses Cross. With the card this
        // clears flag 0x2 and closes the dialog; without it both frames are merely counted, so the
        // counter reads 2.
        gameplay::freeze_screen_frame(w, play, run, kCfCross);
        const std::string out = testing::internal::GetCapturedStdout();
        if (with_card) {
            EXPECT_EQ(run.mode, 0);
            EXPECT_FALSE(run.freeze.has_value());
            EXPECT_NE(out.find("the dialog closed: mode 0"), std::string::npos) << out;
            EXPECT_EQ(CardFreezeSlotKept::peek()->card_flags, 0x0u);
        } else {
            EXPECT_EQ(run.mode, 4);
            ASSERT_TRUE(run.freeze.has_value());
            EXPECT_EQ(run.freeze->counter, 2);
            EXPECT_FALSE(CardFreezeSlotKept::peek().has_value());
        }
    }
}

}  // namespace
}  // namespace qz::engine::saves
