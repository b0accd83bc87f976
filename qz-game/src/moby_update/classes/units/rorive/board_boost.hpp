// The rorive board boost module: the board boost walker, a small walker
// that roams between random points of its level path throwing off sparks,
// bursts when anything hits it (crediting the hero 60 frames of board boost
// when he was the attacker) and comes back at its place once the hero is
// more than 48 away; and the destruction of the ravazi hover ship, which the
// ship's update calls when its health is spent: the passenger let go and
// knocked off, a harmless blast, the spawn marked destroyed, three debris
// mobys, the turret manipulators and the beam voice released, the ship
// removed. Plain single precision.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kBoardBoostClass = 133;

namespace board_boost_pvar {
inline constexpr uint64_t kBlock = 192;
inline constexpr uint64_t kVelocity = 0x40;  // vec4
inline constexpr uint64_t kWalk = 0x60;      // the walk record
inline constexpr uint64_t kPath = 0xb0;      // i32 level path
inline constexpr uint64_t kPoint = 0xb4;     // i32 the point walked to
inline constexpr uint64_t kGiveUp = 0xb8;    // u32 frames left for it
inline constexpr uint64_t kTurnRate = 0xbc;  // f32
}  // namespace board_boost_pvar

namespace board_boost_state {
inline constexpr uint8_t kStart = 0, kRoam = 1, kBurst = 2;
}  // namespace board_boost_state

// The hero's distance (in the ground plane) past which a burst walker comes back.
inline constexpr float kBoardBoostReturn = 48.0f;

// The board boost walker's update ("U171 133").
void board_boost_update(ServicesContext& ctx, uint64_t row);

// The hover ship's words the destruction uses.
namespace hover_ship_wreck {
inline constexpr uint64_t kPassenger = 568;       // i32 moby index, negative none
inline constexpr uint64_t kYawManip = 384, kPitchManip = 448;
inline constexpr uint64_t kVoice = 592;           // i32, -1 none
inline constexpr uint64_t kPassengerRelease = 610;  // the passenger's byte set to 2
inline constexpr uint64_t kMinBlock = 572;        // shorter blocks stop the program
}  // namespace hover_ship_wreck

// The blast: no blast radius (it hurts nothing), class sound 2, a shake.
inline constexpr ExplosionRecord kHoverShipBlast{0.0f, 0.0f, 4.0f, 2.0f, 99840.0f, 3.0f, 15.0f, 20, 3, 4, 1, 2, 1};
// The debris thrown, in this order.
inline constexpr uint16_t kHoverShipDebris[] = {1591, 1592, 1593};

// Destroys the hover ship in `row`.
void hover_ship_destroy(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
