// The hazard panel of level 13 ("U467 404", classes 404 and 405): a flat
// rectangle of a level-given width and height. Every moby that touches it
// gets an attack of strength 1 each tick. It stays while its linked moby is
// there and not recorded as destroyed; then it fades out over 20 ticks and
// removes itself. Its spin angle turns every tick.
//
// Block (grown to 16 bytes every tick): 0 linked row (i32), 4 fade (f32, 1
// down to 0), 8 width and 10 height (i16), 12 spin angle (i16, 4096ths of a
// turn), 14 0xffff from the start. Plain single precision; the panel's axes
// are the console's Euler rows.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

namespace zidedi_hazard_panel_pvar {
inline constexpr uint64_t kLink = 0;
inline constexpr uint64_t kFade = 4;
inline constexpr uint64_t kWidth = 8;
inline constexpr uint64_t kHeight = 10;
inline constexpr uint64_t kSpin = 12;
inline constexpr uint64_t kMark = 14;
inline constexpr uint64_t kBlock = 16;
}  // namespace zidedi_hazard_panel_pvar

namespace zidedi_hazard_panel_state {
inline constexpr uint8_t kStart = 0, kActive = 1, kFading = 2, kGone = 3;
}

// What the panel deals: strength 1 of this kind.
inline constexpr int32_t kZidediHazardPanelHitKind = 0x10001;
// The reach of a touch beyond the panel's sides (across its width) and its
// top and bottom (across its height), and the radius a touch is felt in.
inline constexpr float kZidediHazardPanelSideMargin = 0.7f;
inline constexpr float kZidediHazardPanelEndMargin = 1.5f;
inline constexpr float kZidediHazardPanelTouchRadius = 0.7f;

// The point of the panel a moby at `at` touches: its offset along the
// panel's first and third axes, each put on the panel's edge when it lies
// beyond the edge's margin.
Ps2Vec zidedi_hazard_panel_touch_point(const ServicesContext& ctx, uint64_t row, const Ps2Vec& at);

// "U467 404".
void zidedi_hazard_panel_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
