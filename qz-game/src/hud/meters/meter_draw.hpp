// The frame's draw items of the 13 meter slots, then the message line and the
// highlight overlay.
#pragma once

#include <vector>

#include "qz-game/src/hud/hud_state.hpp"

namespace qz::game {

void hud_meters_step(HudState& s, std::vector<HudItem>& items);

// Kinds 1, 2, 3, 4, 8 and 11.
void draw_counter_meter(HudState& s, size_t slot, std::vector<HudItem>& items);
// Kinds 5, 6, 7, 9, 10, 12, 13 and 14.
void draw_gauge_meter(HudState& s, size_t slot, std::vector<HudItem>& items);
void draw_tank_gauge(HudState& s, size_t slot, bool with_background, std::vector<HudItem>& items);

// The message line's fade and timer, and its framed text.
void hud_message_line(HudState& s, std::vector<HudItem>& items);
void hud_overlay_draw(HudState& s, std::vector<HudItem>& items);

// "{}:{:02}:{:02}" of minutes, seconds and hundredths of a time in frames.
HudText hud_race_time_text(int64_t t, int64_t per_minute, int64_t per_second);

// The fade factors of a slot: box and content, each clamp(fade / 8, 0, 1).
float meter_fade_box(const MeterSlot& slot);
float meter_fade_content(const MeterSlot& slot);

}  // namespace qz::game
