// The freeze screens: the modal prompts over the frozen game (the race-quit
// prompt, the quit prompt, a notice, the memory-card dialog, Giant Zinko's
// quit prompt, the timed notice after a save and the 60 Hz test). The menus
// driver builds one with freeze_screen_new when it enters the freeze mode and
// steps it once a frame; the step reads the frame's new presses, may change
// the card's status flags, and tells the driver which effect to carry out and
// whether the screen is over.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

namespace memcard {
struct MemcardState;
}

// Kinds.
namespace freeze_kind {
inline constexpr int32_t kRaceQuit = 0;
inline constexpr int32_t kQuit = 1;
inline constexpr int32_t kNotice = 2;
inline constexpr int32_t kCardDialog = 3;
inline constexpr int32_t kGiantQuit = 4;
inline constexpr int32_t kTimedNotice = 5;
inline constexpr int32_t kSixtyHertz = 6;
}  // namespace freeze_kind

struct FreezeScreen {
    int32_t kind = 0;
    int32_t argument = 0;     // handed back by the card dialog
    int32_t return_mode = 0;  // the menu mode to go back to, as an integer
    int32_t timer_a = 0;
    int32_t counter = 0;
    int32_t timer_b = 0;
    int32_t phase = 0;
    int32_t text_1 = 0, text_2 = 0, text_3 = 0;
    int32_t value = -1;       // set by the creator: the race HUD handle of kind 0 (-1 none)
    uint32_t race_time = 0;   // kind 0: the race's time, filled by the creator
    int16_t race_stage = 0;   // kind 0: the race's stage, filled by the creator
    uint32_t kind_flag = 0;
    uint64_t text_id = 20011;
    uint8_t return_differs = 0;  // the return mode is not 3

    // Read by the drawing of kind 0 only; the driver fills them from the
    // current frame's race before each drawing (the step never reads them).
    int32_t race_position = 0;               // the hero's finishing position
    int32_t result_value = 0;                // the race's second result
    std::array<int32_t, 2> stored_times{};   // the best times of the two races
    std::array<int32_t, 2> stored_values{};  // the best second results
    int32_t level = 0;                       // the second race is the one on level 16
    uint8_t fifty_hz = 0;                    // times count 50 frames a second
    friend bool operator==(const FreezeScreen&, const FreezeScreen&) = default;
};

// The card state's fields a step reads: its status code, its status flags
// (bits 0x2, 0x4, 0x8, 0x10, 0x20 and 0x40 change here) and whether a card
// is present.
struct FreezeCard {
    int32_t status = 0;
    uint32_t flags = 0;
    uint8_t present = 0;
    friend bool operator==(const FreezeCard&, const FreezeCard&) = default;
};

// What one step asks of the driver. Untouched: no entry pose (tag 2),
// result 2, everything else 0.
struct FreezeStepResult {
    uint64_t entry_pose = 2;  // 2 none; 0 or 1 the hero goes back, with the finished-counter flag
    uint64_t counter_index = 0;
    uint32_t hud_stop = 0;  // the race HUD handle `hud_value` is stopped
    int32_t hud_value = 0;
    uint32_t closed = 0;
    int32_t result = 2;  // the mode to return to
    uint32_t pause_kind = 0;  // 1: `pause_value` goes to the pause menu
    int32_t pause_value = 0;
    uint32_t fade_present = 0;  // the 60 Hz test's fade, always 4
    int32_t fade_value = 0;
    uint8_t video_present = 0;  // the 60 Hz test's video mode: 0 keep, 1 back to the previous one
    uint8_t video_mode = 0;
    uint8_t save_now = 0;
    uint8_t queue_save = 0;
    uint8_t stop_voice = 0;
    uint8_t race_over = 0;
    uint8_t race_declined = 0;
    uint8_t quit = 0;
    uint8_t giant_quit = 0;
    friend bool operator==(const FreezeStepResult&, const FreezeStepResult&) = default;
};

FreezeScreen freeze_screen_new(int32_t kind, int32_t argument, int32_t return_mode);

// One frame of the screen with the frame's new presses (Cross 0x40, Circle
// 0x20, Triangle 0x10, Start 0x800) on the current level.
FreezeStepResult freeze_screen_step(FreezeScreen& screen, uint32_t pressed, FreezeCard& card, uint32_t level);

// The card as a step sees it: the status machine's step as the status, its
// flags, and present when the last card check found the card.
FreezeCard freeze_card_of(const memcard::MemcardState& state);
// One step against a memory-card state: only its status flags change.
FreezeStepResult freeze_screen_step(FreezeScreen& screen, uint32_t pressed, memcard::MemcardState& state,
                                    uint32_t level);

// The drawing of a freeze screen, once a rendered frame, with the card state
// its memory-card dialog reads (FreezeMenuDrawing, freeze_draw.hpp).
class FreezeMenuRoutines {
public:
    virtual ~FreezeMenuRoutines() = default;
    virtual void step(const FreezeScreen& screen, const memcard::MemcardState& card, uint64_t frame) = 0;
};

}  // namespace qz::game
