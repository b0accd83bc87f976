// The level-16 lift ("U568 1826", class 1826): a platform riding up and down
// a level cylinder. It rests 0.5 above one end of the shaft, comes to the
// other end when the hero waits there (within 20 units across and 1 in
// height) and goes when he stands on it; going down it brakes to a halt over
// a hero standing just below it in the shaft. While it moves it keeps its
// travel sound and has its glow drawn ("U568 1826 glow"): stacked rings of
// 24 quads around the shaft, turning each the other way, their colour
// following the lift's speed. Every tick it publishes its motion at 96 so
// that a rider moves with it.
//
// Block (192 bytes at least; a shorter one, or a missing cylinder, freezes
// the lift): 96 the motion record (rotation change, then at 112 the position
// change), 160 the shaft's index among the level's cylinders, 168 target
// height, 176 vertical speed, 180 the travel sound's voice (-1 none), 184
// the rings' height offset, 188 the rings' spacing (no glow unless above
// 0). Its unit byte is 1 while it is at (or bound for) the top. States: 0
// place, 2 resting, 3 travelling. Plain single precision with the host
// maths; the colour blend is the console's.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kVazidaLiftClass = 1826;
inline constexpr uint32_t kVazidaLiftLevel = 16;
inline constexpr uint32_t kVazidaLiftGlowAddress = 0x2e84e8;
inline constexpr uint64_t kVazidaLiftGlowTexture = 14;
// The most rings a glow is drawn with (a lift's shaft holds about ten): a
// spacing far below the shaft's height stops there.
inline constexpr uint32_t kVazidaLiftRingLimit = 512;

namespace vazida_lift_pvar {
inline constexpr uint64_t kMotion = 96;
inline constexpr uint64_t kMoved = 112;
inline constexpr uint64_t kShaft = 160;
inline constexpr uint64_t kTarget = 168;
inline constexpr uint64_t kSpeed = 176;
inline constexpr uint64_t kVoice = 180;
inline constexpr uint64_t kRingOffset = 184;
inline constexpr uint64_t kRingSpacing = 188;
inline constexpr uint64_t kBlock = 192;
}  // namespace vazida_lift_pvar

namespace vazida_lift_state {
inline constexpr uint8_t kPlace = 0, kResting = 2, kTravelling = 3;
}  // namespace vazida_lift_state

// "U568 1826".
void vazida_lift_update(ServicesContext& ctx, uint64_t slot);

// The glow rings from the shaft's bottom plus the offset, a ring every
// spacing, up to its top plus the offset; an empty list when no ring fits.
// None for a slot past the table, a block of 191 bytes or less, a missing
// cylinder or a spacing not above 0. A spacing too small to move a ring's
// height ends the rings there; so does the ring limit.
FxBatch vazida_lift_glow(const MobyArray& table, const GameState& game, uint64_t slot);

}  // namespace qz::game
