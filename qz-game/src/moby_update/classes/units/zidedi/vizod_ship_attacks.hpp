// The boss ship's weapons: the attack scheduler of its cruise, attack and
// beam states by fight phase, the homing missiles from its two launchers,
// the mines laid ahead of the player's ship, and the switch between the two
// weapons with its burst length. Plain single precision.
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

}  // namespace qz::game
