// The dodiv vent "U349 1544": particles only. It puffs one of three kinds
// (a rising puff, a falling drop, a flare) at its own position or at up to
// 32 points of a level point list; the puff and the drop switch each point
// on and off at random intervals. Beside it the floating mine of level 12
// ("U438 1269"): it rises from its place, speeds up toward its target (the
// hero, or a nearer decoy), swerves 40 degrees to one side within 7 units,
// bobs and follows the ground, and explodes when it touches the hero or
// another moby, bumps into the level, comes within 0.25 of its target or is
// hit. Console-float arithmetic throughout.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

namespace dodiv_vent_pvar {
inline constexpr uint64_t kKind = 0;        // i32: 0 puff, 1 drop, 2 flare
inline constexpr uint64_t kPoints = 4;      // i32 point list, -1 the vent's own position
inline constexpr uint64_t kCountdown = 8;   // + 2 i: u16 emission countdown of point i
inline constexpr uint64_t kPhase = 72;      // + 2 i: i16 on (> 0) / off (< 0) counter of point i
inline constexpr uint64_t kGround = 136;    // f32 ground height below the vent (the drop, own position)
inline constexpr uint64_t kBlock = 140;
inline constexpr uint64_t kMaxPoints = 32;
}  // namespace dodiv_vent_pvar

inline constexpr uint16_t kDodivVentClass = 1544;

void dodiv_vent_emitter_update(ServicesContext& ctx, uint64_t slot);

// The puff routines of point p (index i); each steps the point's countdown
// and, when it is due, spawns one type-2 particle.
void dodiv_vent_emit_puff(ServicesContext& ctx, uint64_t slot, const Ps2Vec& p, uint64_t i);
void dodiv_vent_emit_drop(ServicesContext& ctx, uint64_t slot, const Ps2Vec& p, uint64_t i, Ps2Float ground);
void dodiv_vent_emit_flare(ServicesContext& ctx, uint64_t slot, const Ps2Vec& p, uint64_t i);

// Steps the on/off counter at `offset` and says whether the point is on:
// off (negative) counts up and at 0 turns on for a..b ticks; on (above 1)
// counts down; at 1 or 0 it turns off for 100..300 ticks.
bool dodiv_vent_phase_timer(MobyArray& table, uint32_t& seed, uint64_t slot, uint64_t offset, Ps2Float a, Ps2Float b);

namespace dodiv_vent_mine_pvar {
inline constexpr uint64_t kHitRecord = 32;  // the creature hit record; its armour byte at 40
inline constexpr uint64_t kHome = 96;       // vec4 the placement position
inline constexpr uint64_t kSpeed = 112;     // f32 forward speed
inline constexpr uint64_t kBob = 116;       // f32 bob offset last added to the height
inline constexpr uint64_t kBobPhase = 120;  // f32
inline constexpr uint64_t kClimb = 124;     // f32 vertical speed of the ground follow
inline constexpr uint64_t kSwerve = 128;    // f32 +-40 degrees
inline constexpr uint64_t kTicks = 132;     // i32 ticks of the flight
inline constexpr uint64_t kBlock = 136;
}  // namespace dodiv_vent_mine_pvar

inline constexpr uint16_t kDodivVentMineClass = 1269;

// "U438 1269".
void dodiv_vent_mine_update(ServicesContext& ctx, uint64_t slot);

// Whether touching moby `hit` sets the mine off: never another mine, nor the
// moby the mine's link names.
bool dodiv_vent_mine_contact_counts(const MobyArray& table, uint64_t mine, uint64_t hit);

}  // namespace qz::game
