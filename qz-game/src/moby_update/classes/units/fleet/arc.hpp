// The fleet's arc emitter ("U541 99", class 99). It stands still, or glides
// to and fro between its home and a target (a level matrix, or another
// emitter's home). While the hero is inside its zone matrix (always, without
// one) it fires an arc 12 units along its x axis that hits what it crosses,
// throws sparks along the measured arc (up to 13 units or the first thing in
// the way), keeps the view position in three console words for its drawing
// and queues its effect hook: one glowing quad whose width pulses once per
// loop of its animation.
//
// Block (never grown; fewer than 108 bytes and the emitter is inert and
// undrawn): 0 home (x y z w); 16 arc base; 32 arc tip; 48 the measured arc
// vector; 64 zone matrix (-1: always on); 68 target matrix (-1: none); 72
// glide speed a second; 76 arc half-width; 80 glide progress 0..1; 84 glide
// step a tick (its sign the direction); 88 first frame time of sequence 0;
// 92 the sequence's length / 2 pi; 96 cleared at start; 104 target emitter
// row when there is no target matrix (-1: none).
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::game {

struct ServicesContext;
struct GameState;

inline constexpr uint16_t kFleetArcClass = 99;

namespace fleet_arc_pvar {
inline constexpr uint64_t kHome = 0;
inline constexpr uint64_t kBase = 16;
inline constexpr uint64_t kTip = 32;
inline constexpr uint64_t kArc = 48;
inline constexpr uint64_t kZone = 64;
inline constexpr uint64_t kTarget = 68;
inline constexpr uint64_t kSpeed = 72;
inline constexpr uint64_t kWidth = 76;
inline constexpr uint64_t kProgress = 80;
inline constexpr uint64_t kStep = 84;
inline constexpr uint64_t kFirstFrame = 88;
inline constexpr uint64_t kLoop = 92;
inline constexpr uint64_t kCleared = 96;
inline constexpr uint64_t kTargetRow = 104;
inline constexpr uint64_t kBlock = 108;
}  // namespace fleet_arc_pvar

namespace fleet_arc_state {
inline constexpr uint8_t kStart = 0, kFixed = 1, kGliding = 2, kInert = 3;
}  // namespace fleet_arc_state

// The console words that hold the view position x, y and z for the drawing.
inline constexpr uint32_t kFleetArcViewX = 0x1676c0, kFleetArcViewY = 0x1676c4, kFleetArcViewZ = 0x1676c8;

// "U541 99".
void fleet_arc_update(ServicesContext& ctx, uint64_t row);
// The arc's quad, texture slot 14; none for a row past the table or a block
// under 108 bytes.
FxBatch fleet_arc_hook(const MobyArray& table, const GameState& game, uint64_t row);

}  // namespace qz::game
