// The pulsing light of level 0 ("U27", class 1060): its angle (placed in
// degrees at private word 0, in radians after the first tick) turns on by 3
// degrees a tick, and its colour pulses between (112, 64) and (32, 32) in red
// and green along the sine of it. The colour word at private offset 4 keeps
// blue equal to green with alpha 32 on levels 0 and 18 and 56 elsewhere; the
// moby's own colour bytes get red, green and 0. A light with a group asks
// the effect drawing, once a tick for its whole group (the frame stamped in
// the marker word its offset at 8 names), to draw the group's glows (a kind-8
// unit call). Plain single precision, host sine. Nothing under 12 bytes.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace vuduza_pulse_light_pvar {
inline constexpr uint64_t kAngle = 0;   // f32
inline constexpr uint64_t kColour = 4;  // u32: R | G << 8 | G << 16 | A << 24
inline constexpr uint64_t kMarker = 8;  // i32: the offset of the group's marker word, negative none
inline constexpr uint64_t kBlock = 12;
}  // namespace vuduza_pulse_light_pvar

inline constexpr uint32_t kPulseLightAddress = 0x2df4f8;

// The colour word of the pulse at `angle` (radians) on `level`.
uint32_t vuduza_pulse_colour(float angle, uint32_t level);

void vuduza_pulse_light_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
