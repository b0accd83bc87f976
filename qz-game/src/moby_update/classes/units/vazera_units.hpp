// Level units of level 2 (vazera): the two sliders (classes 743 and 744),
// barriers that slide 2.0 units along their second axis, one each way, once
// their linked machine (class 615 or 575) has reached its final state 4, at
// most 1/30 of a unit a tick; the forward one sounds as it starts and as it
// arrives. Plain single precision; no draws.
//
// And the three pose cyclers (classes 656, 675 and 732), animated objects
// that play their sequences in a cycle of transitions and hold poses, each
// hold lasting a drawn number of ticks (times the frame-time factor, the
// console product's low byte kept) counted down in the moby's group signal
// byte; the third sounds while it moves between poses and keeps the running
// sound's voice in its private word 0 (-1 none; a block under 4 bytes does
// nothing).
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

inline constexpr uint16_t kPoseCycler656Class = 656, kPoseCycler675Class = 675, kPoseCycler732Class = 732;

// "U99 656", "U101 675" and "U104 732".
void pose_cycler_656_update(ServicesContext& ctx, uint64_t slot);
void pose_cycler_675_update(ServicesContext& ctx, uint64_t slot);
void pose_cycler_732_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
