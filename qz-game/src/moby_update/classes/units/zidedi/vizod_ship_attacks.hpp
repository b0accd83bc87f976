// The boss ship's weapons and the mobys linked to it: the attack scheduler
// of its cruise, attack and beam states by fight phase, the homing missiles
// from its two launchers, the mines laid ahead of the player's ship, the
// switch between the two weapons with its burst length; the ten pieces held
// at its joints and broken off, the weak point and the shield of phase 4.
// Plain single precision.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kVizodShipMineClass = 83;

// The scheduler by phase: the missile bursts of phase 1, the alternating
// bursts of phases 2, 5 and 6, the mines of phase 7, the beam's start and
// end in phases 3, 5 and 6, and phase 4 waiting for its escort to fall.
void vizod_ship_attack_step(ServicesContext& ctx, uint64_t row);

// A missile from the launcher that is due (joints 16 and 18 in turn), aimed
// at the controlled moby; the launch sound's event when one was made.
void vizod_ship_fire_missile(ServicesContext& ctx, uint64_t row);

// The weapon toggled; a burst of 4 to 6 missiles (state 4) or of 20 to 50
// mines (state 3) drawn for it.
void vizod_ship_switch_weapon(MobyArray& table, uint32_t& seed, uint64_t row);

// A mine from joint 14 toward where the player's ship will be, jittered
// across its path (or thrown at random without one), carried along by the
// boss's own velocity.
void vizod_ship_drop_mine(ServicesContext& ctx, uint64_t row);

// Where the controlled moby will be when something of `speed` from `start`
// reaches it; none without a controlled row with its full block.
std::optional<Ps2Vec> vizod_ship_aim_point(ServicesContext& ctx, float speed, const Ps2Vec& start);

// A mine at the point with the velocity, linked to the boss; false when no
// slot was free.
bool vizod_ship_spawn_mine(ServicesContext& ctx, uint64_t row, const Ps2Vec& position, const Ps2Vec& velocity);

// ---- The tractor beam -----------------------------------------------------------------

class VizodShipFight;

// The whole work of the beam state: the meter and the scheduler, the beam's
// loop sound, the catch (its end point moving toward the hero) and the drag
// (the player's ship held 30 from the emitter), the path, the blockers that
// end it, the damage step, and the draw request while the boss faces the
// hero.
void vizod_ship_beam(ServicesContext& ctx, uint64_t row, VizodShipFight& fight);

// The pull of an angle of the dragged ship toward a wanted one: nothing
// within 22 degrees, then ever faster.
float vizod_ship_drag_angle(float current, float wanted);

// ---- The linked mobys ----------------------------------------------------------------

inline constexpr uint16_t kVizodShipWeakPointClass = 401;
inline constexpr uint16_t kVizodShipShieldClass = 352;

// The tractor beam's words in the boss's block: its start point (a vec4)
// and its texture scroll (i32).
inline constexpr uint64_t kVizodBeamStart = 336;
inline constexpr uint64_t kVizodBeamScroll = 352;

// A piece (or the weak point) of the class held at the boss's joint: sized
// like the boss, placed and turned with it, linked both ways. Its link
// (row + 1), 0 when no slot was free.
int32_t vizod_ship_spawn_piece(ServicesContext& ctx, uint64_t row, uint32_t joint, uint16_t class_id);

// The piece of slot n broken off in a burst: thrown with the boss's
// velocity and a random push, spinning, darkened; the boss's link cleared.
// Nothing for a slot without a valid link.
void vizod_ship_detach_piece(ServicesContext& ctx, uint64_t row, uint64_t slot);

// The shield of phase 4 at the boss; its link, 0 when no slot was free.
int32_t vizod_ship_spawn_shield(ServicesContext& ctx, uint64_t row);

// The shield of the tick: kept up in phase 4 (raised again when it faded),
// faded out and let go in the other phases.
void vizod_ship_shield_step(ServicesContext& ctx, uint64_t row);

// The pieces and the shield held at the boss, the weak point spawned at its
// phase's joint (and removed while beaming and in phases 0 and 4).
void vizod_ship_place_linked(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
