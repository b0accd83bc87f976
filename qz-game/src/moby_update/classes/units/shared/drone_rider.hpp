// The rider that the level units of flying craft put on their craft: one
// class-1371 moby at the carrier's place, linked to the carrier.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kDroneRiderClass = 1371;

struct DroneRiderSpawn {
    uint32_t spawned = 0;  // 1 when a rider was made
    uint64_t rider = 0;    // its row (0 when none)
    friend bool operator==(const DroneRiderSpawn&, const DroneRiderSpawn&) = default;
};

// Spawns the rider on the carrier at `carrier`: its block grown to 128 bytes
// with the first 32 cleared and the word at 16 set to 32, ranges 255 and
// 127, state 0, the carrier's position and rotation, and the carrier as its
// parent. (0, 0) when no moby could be spawned.
DroneRiderSpawn spawn_drone_rider(ServicesContext& ctx, uint64_t carrier);

}  // namespace qz::game
