// The shuttle of level 17 (class 1448, "U614 1448"): a craft waiting at one
// of two stations. The hero standing on it sees its message and sets off
// with Triangle; it then flies a level path to the other station while the
// camera follows a second path and looks along a third, the hero parked at a
// level matrix. At the end the hero is set down behind it. Once it has flown
// it always waits at the station nearer to the hero.
//
// Plain single precision in the order written; only the frame counts are
// scaled the console's way.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kFleetShuttleClass = 1448;

namespace fleet_shuttle_pvar {
inline constexpr uint64_t kMotion = 32;        // the tick's motion record (rotation 32, move 48)
inline constexpr uint64_t kCameraPaths = 96;   // 2 x i32 (level data): camera positions of set 0, 1
inline constexpr uint64_t kLookPaths = 104;    // 2 x i32 (level data): look-at points
inline constexpr uint64_t kFlightPaths = 112;  // 2 x i32 (level data): the flight
inline constexpr uint64_t kStationA = 120;     // i32 (level data): matrix of station A
inline constexpr uint64_t kStationB = 124;     // i32 (level data): matrix of station B
inline constexpr uint64_t kShown = 128;        // u32: station shown, picks the message and the next flight
inline constexpr uint64_t kHoldMatrix = 132;   // i32 (level data): where the hero waits during a flight
inline constexpr uint64_t kTurn = 136;         // f32: the angle added to the heading near the end
inline constexpr uint64_t kTurnSpeed = 140;    // f32
inline constexpr uint64_t kStation = 148;      // u32: 0 = A, 1 = B (flying: the destination)
inline constexpr uint64_t kPathSet = 152;      // u32: below 1 the first set
inline constexpr uint64_t kScaleStart = 156;   // f32
inline constexpr uint64_t kScaleEnd = 160;     // f32
inline constexpr uint64_t kProgress = 164;     // f32: 0..1
inline constexpr uint64_t kRequest = 168;      // u32: the flight asked for this tick
inline constexpr uint64_t kArrived = 172;      // u32: 1 from the first arrival on
inline constexpr uint64_t kBlock = 176;
}  // namespace fleet_shuttle_pvar

namespace fleet_shuttle_state {
inline constexpr uint8_t kStart = 0, kDocked = 1, kFlying = 2, kArrived = 3;
}

// "U614 1448": the update entry, once a tick for each shuttle.
void fleet_shuttle_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
