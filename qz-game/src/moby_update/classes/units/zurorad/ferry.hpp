// The zurorad ferry "U295 424": a boat that carries the hero between three
// docks, the start of path A, the start of path B and the end of path C (the
// common dock). Docked, it waits at the dock nearest the hero; when he stands
// on its deck it shows its ride text and the triangle button starts the trip:
// outward along A or B, or from the common dock back along whichever route
// the level flow has opened, the hull turned about. It speeds up and brakes
// smoothly, swings about through the last fifth of the trip, heaves and sways
// all the time, spins joint 0, keeps an 8-point deck region of the level in
// step with its hull and records its motion each tick for its riders. One
// placed without a route stays where the level put it. Plain single
// precision.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

namespace zurorad_ferry_pvar {
inline constexpr uint64_t kMotion = 32;       // the motion record: rotation change, position change at 48
inline constexpr uint64_t kBasePosition = 96; // vec4: before the heave
inline constexpr uint64_t kBaseRotation = 112;  // vec4: before the sway (120 the yaw)
inline constexpr uint64_t kBaseYaw = 120;
inline constexpr uint64_t kPathA = 128;       // i32: -1 no route, the ferry stays put
inline constexpr uint64_t kPathB = 132;       // i32
inline constexpr uint64_t kPathC = 136;       // i32: its last point is the common dock
inline constexpr uint64_t kDeck = 140;        // i32: a region of exactly 8 points, -1 none
inline constexpr uint64_t kFlagRouteA = 148;  // u32: the level-flow flag opening A from the common dock
inline constexpr uint64_t kFlagRouteB = 152;  // u32: the same for B
inline constexpr uint64_t kJoint = 160;       // joint 0's manipulator record (present while byte 161 is set)
inline constexpr uint64_t kJointPresent = 161;
inline constexpr uint64_t kMark = 224;        // u16: 0xFFFF at the start
inline constexpr uint64_t kProgress = 228;    // f32: 0..1 along the route
inline constexpr uint64_t kProgressSpeed = 232;
inline constexpr uint64_t kHeave = 236;       // f32 phases
inline constexpr uint64_t kPitchPhase = 240;
inline constexpr uint64_t kRollPhase = 244;
inline constexpr uint64_t kDock = 256;        // i32: -1 none, 0 common dock, 1 start of A, 3 start of B
inline constexpr uint64_t kTarget = 260;      // f32: 1 outward, 0 back from the common dock
inline constexpr uint64_t kTurn = 264;        // f32: the extra yaw near arrival
inline constexpr uint64_t kTurnSpeed = 268;
inline constexpr uint64_t kJointX = 272;      // f32 joint 0 angles
inline constexpr uint64_t kJointY = 276;
inline constexpr uint64_t kJointZ = 280;
inline constexpr uint64_t kWord284 = 284;
inline constexpr uint64_t kRoute = 288;       // i32: the path being travelled
inline constexpr uint64_t kInService = 292;   // i32: 1 while in service
inline constexpr uint64_t kBlock = 336;
}  // namespace zurorad_ferry_pvar

namespace zurorad_ferry_state {
inline constexpr uint8_t kStart = 0, kDocked = 2, kTravelling = 3, kFixed = 4;
}

namespace zurorad_ferry_dock {
inline constexpr int32_t kNone = -1, kCommon = 0, kStartA = 1, kStartB = 3;
}

inline constexpr int32_t kZuroradFerryMessageSlot = 10;
inline constexpr uint16_t kZuroradFerryOutOfService = 0x0001;

// The hull's deck in its own axes, eight points (x, y, z, w).
inline constexpr std::array<std::array<float, 4>, 8> kZuroradFerryDeck = {{
    {-0.2f, -1.25f, -0.45f, 1.0f},
    {2.6f, -1.25f, -0.45f, 1.0f},
    {3.3f, -1.05f, -0.45f, 1.0f},
    {3.75f, -0.6f, -0.45f, 1.0f},
    {3.75f, 0.6f, -0.45f, 1.0f},
    {3.3f, 1.05f, -0.45f, 1.0f},
    {2.6f, 1.25f, -0.45f, 1.0f},
    {-0.2f, 1.25f, -0.45f, 1.0f},
}};

// "U295 424".
void zurorad_ferry_update(ServicesContext& ctx, uint64_t slot);

// Puts a docked ferry at the dock nearest the hero (nothing unless paths A,
// B and C are valid and hold two points each, nothing when that dock is
// already the one chosen).
void zurorad_ferry_pick_dock(ServicesContext& ctx, uint64_t slot);

// Out of service: not always active, flagged, out of the grid.
void zurorad_ferry_retire(MobyArray& table, uint64_t slot);

// The ride text of the trip ahead in message slot 10: the message box's
// answer (1 taken, 2 already ours, 0 another's showing).
uint32_t zurorad_ferry_prompt(MobyArray& table, GameState& game, uint64_t slot);

// Whether the point counts as on the deck region: not pushed out of its
// walls by a circle of 0.5, or pushed by less than 0.001.
bool zurorad_ferry_on_deck(const ServicesContext& ctx, const Ps2Vec& point, int32_t region);

// The deck outline placed by the world matrix rows and a position.
std::array<Ps2Vec, 8> zurorad_ferry_deck_outline(const std::array<Ps2Float, 16>& matrix, const Ps2Vec& position);

}  // namespace qz::game
