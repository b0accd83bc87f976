// The fleet's underwater rotor ("U542 669", class 669): three arms of radius
// 5 spinning about the rotor's own x axis. While the hero is in the water it
// turns, hurts what its arms sweep through when he is within 30, throws
// sparks from the arms' edges and queues its translucent blades; on dry
// ground it stands still and draws nothing.
//
// Block (never grown; fewer than 8 bytes and the rotor does nothing):
// 0 spin speed from the level data; 4 spin per frame (radians), set up from
// it. The frame counter goes to the console word 0x15f5cc for the blades'
// texture scroll.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::game {

struct ServicesContext;
struct GameState;

inline constexpr uint16_t kFleetRotorClass = 669;

namespace fleet_rotor_pvar {
inline constexpr uint64_t kSpeed = 0;
inline constexpr uint64_t kSpin = 4;
inline constexpr uint64_t kBlock = 8;
}  // namespace fleet_rotor_pvar

inline constexpr uint32_t kFleetRotorFrameWord = 0x15f5cc;

// "U542 669".
void fleet_turret_rotor_update(ServicesContext& ctx, uint64_t slot);
// The blades: six quads (two passes of the three arms), texture slot 40;
// nothing for a row past the table.
FxBatch fleet_turret_rotor_hook(const MobyArray& table, const GameState& game, uint64_t slot);

}  // namespace qz::game
