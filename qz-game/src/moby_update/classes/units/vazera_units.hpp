// Level units of level 2 (vazera): the two sliders (classes 743 and 744),
// barriers that slide 2.0 units along their second axis, one each way, once
// their linked machine (class 615 or 575) has reached its final state 4, at
// most 1/30 of a unit a tick; the forward one sounds as it starts and as it
// arrives. Plain single precision; no draws.
//
// Private block (the start and the link need more than 19 bytes): 0 the
// start position (vec4, stored on the first tick), 16 the linked moby
// (i32).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace vazera_slider_pvar {
inline constexpr uint64_t kStart = 0, kLinked = 16, kBlock = 20;
}  // namespace vazera_slider_pvar

inline constexpr uint16_t kSliderForwardClass = 743, kSliderBackClass = 744;

// The shared body: `offset` along the second axis, the moby events when
// `with_events`.
void vazera_slider_update(ServicesContext& ctx, uint64_t slot, float offset, bool with_events);
// "U107": 2.0 with events; "U108": -2.0 without.
void vazera_slider_forward_update(ServicesContext& ctx, uint64_t slot);
void vazera_slider_back_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
