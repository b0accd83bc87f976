// The beam mover ("U474 123", class 123): an object that turns on a vertical
// wheel, swings as a pendulum or slides back and forth around a fixed
// centre while it projects a damaging ray 12 units along its third matrix
// axis. Every tick the ray hurts what it touches, stops at the level, throws
// 40 sparks along itself and queues its camera-facing ribbon.
//
// Block (never grown; fewer than 52 bytes and the unit and its ribbon do
// nothing): 0 centre (vec4); 16 ray end of the last tick (x, y, z, and 0.0
// in the fourth lane when the level stopped it); 32 motion kind (i32: 0
// wheel, 1 horizontal slide, 2 vertical slide, 3 pendulum, 4 pendulum turned
// by 90 degrees); 36 radius or amplitude; 40 phase (degrees in the level
// data, radians once placed); 44 axis heading; 48 speed in units per second.
// Plain single precision with the host maths; the console's generator.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::game {

struct ServicesContext;
struct GameState;

inline constexpr uint16_t kBeamMoverClass = 123;

namespace beam_mover_pvar {
inline constexpr uint64_t kCentre = 0;
inline constexpr uint64_t kRayEnd = 16;
inline constexpr uint64_t kKind = 32;
inline constexpr uint64_t kRadius = 36;
inline constexpr uint64_t kPhase = 40;
inline constexpr uint64_t kHeading = 44;
inline constexpr uint64_t kSpeed = 48;
inline constexpr uint64_t kBlock = 52;
}  // namespace beam_mover_pvar

// The view position's raw words, written for the ribbon every tick.
namespace beam_mover_global {
inline constexpr uint32_t kViewX = 0x1673C0;
inline constexpr uint32_t kViewY = 0x1673C4;
inline constexpr uint32_t kViewZ = 0x1673C8;
}  // namespace beam_mover_global

// "U474 123".
void rarovi_beam_mover_update(ServicesContext& ctx, uint64_t slot);
// The ray: the hit along it, its end at the level, its sparks, the view
// words and the ribbon's call.
void beam_mover_ray(ServicesContext& ctx, uint64_t slot);
// Rotation rows from the angles (x, y, z), normalised; sets the moby's
// explicit-matrix flag.
void beam_mover_orient(MobyArray& table, uint64_t slot, float ax, float ay, float az);
// The ribbon from the moby towards its stored ray end, facing the view.
FxBatch beam_mover_ribbon_fx(const MobyArray& table, const GameState& game, uint64_t slot);

}  // namespace qz::game
