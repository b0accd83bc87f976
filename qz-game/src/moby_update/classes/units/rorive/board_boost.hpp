// The rorive board boost module. For now it holds the destruction of the
// ravazi hover ship, which the ship's update calls when its health is spent:
// the passenger let go and knocked off, a harmless blast, the spawn marked
// destroyed, three debris mobys, the turret manipulators and the beam voice
// released, the ship removed. Plain single precision.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct ServicesContext;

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
