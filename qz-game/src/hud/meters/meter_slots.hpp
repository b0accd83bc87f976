// The 13 meter slots: requests and their handles, the per-frame timer, the
// two-stage fades, the start of each kind, the count-up and the placement
// with its slide curves.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/hud/hud_state.hpp"

namespace qz::game {

// The slide factors by min(max(show, 0), 23): overshoot while the timer runs,
// ease when it is 0.
extern const std::array<float, 24> kMeterSlideOvershoot;
extern const std::array<float, 24> kMeterSlideEase;

void meter_slot_reset(MeterSlot& slot);

// The handle of the started or waiting request; 0 when refused.
int32_t meter_request(HudState& s, const MeterRequest& request);
bool meter_extend(HudState& s, int32_t handle, int32_t frames);
void meter_set_flags(HudState& s, int32_t handle, uint32_t flags);
bool meter_remove(HudState& s, int32_t handle);
void meter_start(HudState& s, size_t slot);

struct MeterPoint {
    int32_t x = 0, y = 0;
    bool operator==(const MeterPoint&) const = default;
};
MeterPoint meter_position(const HudState& s, size_t slot);

void meter_count_step(HudState& s, size_t slot);
void meter_timer_step(HudState& s, size_t slot);

void meter_open(MeterSlot& slot);
void meter_close(MeterSlot& slot);
void meter_close_keep(MeterSlot& slot);

// The 100 bubbles from the HUD's own generator: x, y and six velocity draws each.
void meter_seed_bubbles(HudState& s);
// The bubbles of the frame's parity move; a coordinate past its range is set
// to the bound and its velocity turned.
void meter_move_bubbles(HudState& s);

// The slot's base point and anchoring.
enum class MeterSide : uint8_t { kLeft, kCentre, kRight };
struct MeterAnchor {
    int32_t x = 0, y = 0;
    MeterSide horizontal = MeterSide::kCentre;  // which edge sits at the base (the inset moves it outwards)
    bool centred_vertically = false;
};
MeterAnchor meter_anchor(size_t slot);
// Base x minus the inset for left slots, plus it for right slots.
int32_t meter_anchor_x(const HudState& s, size_t slot);

}  // namespace qz::game
