// The shuttle of level 6 (class 1109, "U237 1109"): a large craft resting at
// one of three stops. The hero standing on it is offered a route in the
// message box and sets off with the confirm button (or another routine asks
// for route 2 through a console word); the craft then flies its route's
// level path while the camera follows a second path and looks at a third,
// setting off the path events of shuttle_events.hpp on the way. The
// automatic ride ends in the exit sequence: the hero walks to the exit moby
// and the game moves on through level-flow requests.
//
// Plain single precision in the order written; the frame scaling is the
// console's.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/units/ririz/shuttle_events.hpp"

namespace qz::game {

struct GameState;

inline constexpr uint16_t kRirizShuttleClass = 1109;

namespace shuttle_pvar {
inline constexpr uint64_t kMotion = 0x20;       // the tick's motion record (rotation 0x20, move 0x30)
inline constexpr uint64_t kCameraPaths = 0x60;  // 5 x i32 (level data): path A of route v, the camera
inline constexpr uint64_t kLookPaths = 0x74;    // 5 x i32 (level data): path B of route v, looked at
inline constexpr uint64_t kFlightPaths = 0x88;  // 5 x i32 (level data): path C of route v, flown
inline constexpr uint64_t kOffered = 0x9c;      // i32: the route offered, -1 none
inline constexpr uint64_t kStops = 0xa0;        // 3 x i32 (level data): the level cuboid of stop s
inline constexpr uint64_t kHeroCuboid = 0xac;   // i32 (level data): where the hero is put aboard
inline constexpr uint64_t kTurn = 0xb0;         // f32: the heading added near the end of a ride
inline constexpr uint64_t kTurnSpeed = 0xb4;    // f32
inline constexpr uint64_t kStop = 0xbc;         // i32: the stop it rests at, or the ride's end stop
inline constexpr uint64_t kRoute = 0xc0;        // i32: the running ride's route
inline constexpr uint64_t kScaleStart = 0xc4;   // f32
inline constexpr uint64_t kScaleEnd = 0xc8;     // f32
inline constexpr uint64_t kAutoCuboid = 0xf0;   // i32 (level data): starts the automatic ride in state 2
inline constexpr uint64_t kProgress = 0xf4;     // f32: the ride's t, 0..1
inline constexpr uint64_t kDoneGroup = 0xf8;    // u32 (level data): group gating start-up and stop 0
inline constexpr uint64_t kLaterGroup = 0xfc;   // u32 (level data): once done, stop 0 offers nothing
inline constexpr uint64_t kToStop2 = 0x100;     // i32 (level data): cuboids moving the idle shuttle
inline constexpr uint64_t kToStop0 = 0x104;
inline constexpr uint64_t kToStop1 = 0x108;
inline constexpr uint64_t kExitMoby = 0x10c;    // i32 (level data): the row the hero walks to at the end
inline constexpr uint64_t kStartRide = 0x110;   // i32
inline constexpr uint64_t kAutoRide = 0x114;    // i32: the ride ends in the exit sequence
inline constexpr uint64_t kBlock = 280;
}  // namespace shuttle_pvar

namespace shuttle_state {
inline constexpr uint8_t kStartUp = 0, kDocked = 1, kAutoWait = 2, kRiding = 3, kSettling = 4, kAtExit = 6,
                         kExitItem = 7, kExitFlow = 8, kExitDone = 9;
}

// The console words other code raises: board and start route 2 at once, and
// a flash at the hero. The shuttle clears both.
inline constexpr uint32_t kShuttleBoardRequest = 0x162100, kShuttleFlashRequest = 0x162104;

// Whether the shuttle rests at stop 1 (the crawlers read it). Kept in the
// game state's console words under kShuttleAtStop1Word.
inline constexpr uint32_t kShuttleAtStop1Word = 0x162108;
bool shuttle_at_stop_1(const GameState& game);
void set_shuttle_at_stop_1(GameState& game, bool at_stop_1);

// "U237 1109": the update entry, once a tick for each shuttle.
void ririz_shuttle_update(ServicesContext& ctx, uint64_t row);

// Puts the moby at level cuboid n (its centre and its rotation); nothing for
// a negative or missing cuboid.
void shuttle_place_at_cuboid(ServicesContext& ctx, uint64_t row, int32_t n);

}  // namespace qz::game
