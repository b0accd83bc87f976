// The freeze screens' drawing, once a rendered frame while a screen is up:
// the race menu and its results, the short messages, the memory-card
// dialog, the busy screen with its turning icon and the two-answer
// question, appended to the menus' draw list. Presentation only: host
// floats, and nothing but the list changes.
#pragma once

#include <cstdint>

#include "qz-game/src/hud/hud_items.hpp"
#include "qz-game/src/menus/draw_items.hpp"
#include "qz-game/src/menus/freeze/freeze_screen.hpp"

namespace qz::game {

namespace memcard {
struct MemcardState;
}

// The HUD picture of the busy icon: frame 0 the still card, frame 1 the
// turning arrows.
inline constexpr int16_t kBusyIconImage = 30045;

// RGBA packed with red in the low byte (alpha 128 opaque).
constexpr uint32_t freeze_rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (r & 0xFFu) | (g & 0xFFu) << 8 | (b & 0xFFu) << 16 | (a & 0xFFu) << 24;
}

// The framed boxes' colour, pulsing over 180 frames.
uint32_t freeze_pulse_colour(uint64_t frame);

// A framed box: its dark inside, then two staggered two-pixel lines along
// each edge, nine rectangles in 1/16 pixel.
void freeze_box(int32_t top, int32_t bottom, int32_t left, int32_t right, uint32_t colour,
                menus::MenuDrawList& list);

// The turning busy icon: the still picture at (50, 300) and the arrows on a
// square of side 34 about (82, 332), once round every 55 frames.
struct BusySpinner {
    HudItem icon;
    menus::menu_draw::LevelQuad square;
    friend bool operator==(const BusySpinner&, const BusySpinner&) = default;
};
BusySpinner busy_spinner_items(int64_t first_image, int64_t second_image, uint64_t frame);

// The square of `image` turned for `frame` about (x, y).
menus::menu_draw::LevelQuad busy_spinner_square(int64_t image, int32_t x, int32_t y, uint64_t frame);

// Message A, the break 0x01 0x01, message B.
HudText two_part_text(const menus::MenuContext& context, int32_t a, int32_t b);
// The card dialog's "save over it?" message, owned.
HudText copy_message_20393(const HudData& texts);

// The race time of `frames` as minutes:seconds:hundredths.
HudText freeze_race_time_text(uint32_t frames, bool fifty_hz);

// The items of the screen for this frame; `card` is what the memory-card
// dialog reads (a fresh state draws an empty dialog).
void freeze_menu_step(const FreezeScreen& screen, const menus::MenuContext& context,
                      const memcard::MemcardState& card, uint64_t frame, menus::MenuDrawList& list);

// The drawing as the driver calls it, appending to `list` with the texts
// and pictures of `context` (both outlive it).
class FreezeMenuDrawing final : public FreezeMenuRoutines {
public:
    FreezeMenuDrawing(const menus::MenuContext& context, menus::MenuDrawList& list) : context_(context), list_(list) {}
    void step(const FreezeScreen& screen, const memcard::MemcardState& card, uint64_t frame) override;

private:
    const menus::MenuContext& context_;
    menus::MenuDrawList& list_;
};

}  // namespace qz::game
