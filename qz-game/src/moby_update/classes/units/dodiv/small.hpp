// Small level-10 units: the breakable prop "U356 1047" that a killing hit
// bursts into debris and two inert replacement props, the barrier
// "U359 1100" that only a blast of class 172 or 153 from its front breaks,
// the sliding panel "U348 353" that slides aside once its spawn id is
// marked, the piston platform "U343 1033" that rises and sinks 1.5 units,
// resting at each end, the floating platform "U344 1117" that bobs and
// rocks, sinks under the hero and rises back, and the scene effect
// "U373 1555" that gives actors of a playing scene their motion glow at
// four of its steps. Positions are console-float
// arithmetic; the bob and the rocking are the shared plain-float routines.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

struct ServicesContext;

// The prop's two replacement props (running the empty routine) and its
// debris.
inline constexpr uint16_t kDodivPropRestClassA = 1122;
inline constexpr uint16_t kDodivPropRestClassB = 1921;
inline constexpr uint16_t kDodivPropDebrisClass = 1806;
inline constexpr int kDodivPropDebrisCount = 30;
// The height every replacement prop is put at.
inline constexpr float kDodivPropRestHeight = 59.0f;

namespace dodiv_slider_pvar {
inline constexpr uint64_t kStart = 0;  // vec4: the position while waiting
inline constexpr uint64_t kBlock = 16;
}  // namespace dodiv_slider_pvar

namespace dodiv_slider_state {
inline constexpr uint8_t kWaiting = 0;
inline constexpr uint8_t kSliding = 1;
inline constexpr uint8_t kOpen = 2;
}  // namespace dodiv_slider_state

namespace dodiv_piston_pvar {
inline constexpr uint64_t kFixedF32 = 32;  // fixed values written at set-up, read by others
inline constexpr uint64_t kFixedU16 = 36;
inline constexpr uint64_t kFixedByte = 40;
inline constexpr uint64_t kFixedU16b = 62;
inline constexpr uint64_t kStart = 160;  // vec4: the low position
inline constexpr uint64_t kWait = 176;   // i32: ticks left to rest
inline constexpr uint64_t kBlock = 180;
}  // namespace dodiv_piston_pvar

namespace dodiv_piston_state {
inline constexpr uint8_t kPlaced = 0;
inline constexpr uint8_t kRising = 1;
inline constexpr uint8_t kRestingHigh = 2;
inline constexpr uint8_t kSinking = 3;
inline constexpr uint8_t kRestingLow = 4;
}  // namespace dodiv_piston_state

namespace dodiv_float_pvar {
inline constexpr uint64_t kFixedF32 = 32;  // fixed values written at set-up, read by others
inline constexpr uint64_t kFixedU16 = 36;
inline constexpr uint64_t kFixedByte = 40;
inline constexpr uint64_t kFixedU16b = 62;
inline constexpr uint64_t kMotion = 96;      // the tick's turn (three f32) and, at 112, its move (vec4)
inline constexpr uint64_t kRest = 160;       // f32: the height it floats at
inline constexpr uint64_t kSpeed = 164;      // f32: vertical speed a tick
inline constexpr uint64_t kBobPhase = 168;   // f32
inline constexpr uint64_t kBobLast = 172;    // f32: the bob offset last added
inline constexpr uint64_t kBobStep = 176;    // f32: the bob phase's step a tick
inline constexpr uint64_t kTiltPhase = 180;  // f32
inline constexpr uint64_t kTiltDirection = 184;  // f32
inline constexpr uint64_t kCreak = 188;      // i32: ticks until the next creak may sound
inline constexpr uint64_t kBlock = 192;
}  // namespace dodiv_float_pvar

namespace dodiv_float_state {
inline constexpr uint8_t kPlaced = 0;
inline constexpr uint8_t kFloating = 1;
inline constexpr uint8_t kSinking = 2;
inline constexpr uint8_t kReturning = 3;
}  // namespace dodiv_float_state

// "U356 1047".
void dodiv_small_update(ServicesContext& ctx, uint64_t slot);
// A moby of the class in place of `source`: always updated, render word 255,
// level (rotation x and y 0) with the source's heading, the source's light
// word and colour, its x, y and w at the height 59; entered in the grid.
// Nothing when no slot is free.
SlotSpawn dodiv_small_spawn_prop(ServicesContext& ctx, uint64_t source, uint16_t class_id);
// "U359 1100".
void dodiv_small_barrier_update(ServicesContext& ctx, uint64_t slot);
// "U348 353".
void dodiv_slider_update(ServicesContext& ctx, uint64_t slot);
// "U343 1033".
void dodiv_piston_update(ServicesContext& ctx, uint64_t slot);
// "U344 1117".
void dodiv_float_update(ServicesContext& ctx, uint64_t slot);
// "U373 1555".
void dodiv_scene_fx_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
