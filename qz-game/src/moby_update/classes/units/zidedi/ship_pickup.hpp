// The floating pickups of the hero's ships ("U433 224 228"): class 224
// refills the missiles, class 228 repairs the ship, both in the game state's
// ship status block. A pickup spins and bobs in place; a ship (classes 1242,
// 69 and 1379) collects it by touching it, and while the hero flies the ship
// one within 40 is drawn toward it and collected within 4. A collected pickup
// shrinks away and is removed for good or comes back after its delay,
// optionally once a linked moby has reached a given state.
//
// States: 0 setup, 1 collected, 2 waiting for the link, 3 return delay,
// 4 available, 5 shrinking, 6 spent.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace ship_pickup_pvar {
inline constexpr uint64_t kLink = 0;         // i32 linked moby row, -1 none
inline constexpr uint64_t kLinkState = 4;    // i32 state the link must reach, -1 none
inline constexpr uint64_t kDelay = 8;        // i32 return delay in frames, -1 none
inline constexpr uint64_t kShownAtStart = 12;  // byte
inline constexpr uint64_t kReturns = 13;       // byte: 0 removed for good
inline constexpr uint64_t kCountdown = 16;     // i32
inline constexpr uint64_t kBobOffset = 20;     // f32
inline constexpr uint64_t kBobPhase = 24;      // f32
inline constexpr uint64_t kBlock = 28;
}  // namespace ship_pickup_pvar

inline constexpr uint16_t kShipPickupMissileClass = 224;
inline constexpr uint16_t kShipPickupRepairClass = 228;

void ship_pickup_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
