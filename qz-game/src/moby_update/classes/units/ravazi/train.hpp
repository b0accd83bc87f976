// The ravazi train's motion: an engine (class 822) that steers toward its
// runner, a hidden moby the flyer group update moves along a level path,
// and pulls a chain of cars (class 822 or 1210) after it. The cars and the
// runner get the skip-update and skip-refresh flags every tick, so the
// engine alone moves them; each publishes a platform motion record through
// which riders move with it. Plain single precision with the host maths.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kRavaziTrainClass = 822, kRavaziTrainCarClass = 1210;

namespace ravazi_train_field {
// The engine's block.
inline constexpr uint64_t kEngineRecord = 96;  // platform motion record
inline constexpr uint64_t kFirstCar = 160;     // i32, -1 makes the engine remove itself
inline constexpr uint64_t kReach = 188;        // f32, engine origin to its joint 0 (horizontal)
inline constexpr uint64_t kCruise = 192;       // f32 units a tick
inline constexpr uint64_t kRunner = 196;       // i32
inline constexpr uint64_t kSpeed = 200;        // f32 units a tick
inline constexpr uint64_t kYawRate = 204, kPitchRate = 208;
inline constexpr uint64_t kLeadGap = 220;      // f32, how far the runner may lead
// A car's block (200 bytes at least to be part of a train).
inline constexpr uint64_t kCarRecord = 32;     // platform motion record
inline constexpr uint64_t kLastPosition = 160, kLastRotation = 176;  // f32 x4 each, at the last record
inline constexpr uint64_t kNextCar = 192;      // i32
inline constexpr uint64_t kCoupling = 196;     // f32, car origin to the point it is pulled toward
inline constexpr uint64_t kCarBlock = 200;
// The runner's speed (written only into a block of more than 256 bytes).
inline constexpr uint64_t kRunnerSpeed = 252;
}  // namespace ravazi_train_field

// The template byte of a moving train's mobys, and of a standing one's.
inline constexpr uint8_t kTrainMovingTemplate = 255, kTrainStandingTemplate = 64;

// The cars in pulling order: from the engine's first-car link along the
// next-car links, ending at an unusable link, a repeated car or a block
// under 200 bytes.
std::vector<uint64_t> ravazi_train_cars(const MobyArray& table, uint64_t engine);

// The car's platform motion record from its pose at the last record, then
// its pose kept for the next.
void ravazi_train_car_motion(ServicesContext& ctx, uint64_t car);

// One tick of a moving train: the runner's speed and move, the engine's
// travel and its turn toward the runner, the cars pulled after it. Nothing
// with an unusable runner link; an engine without cars removes itself.
void ravazi_train_step(ServicesContext& ctx, uint64_t engine);

// One tick of a standing train: the records written, nothing moved.
void ravazi_train_hold(ServicesContext& ctx, uint64_t engine);

// Runner, engine and cars put in line at the point along the heading.
void ravazi_train_place(ServicesContext& ctx, uint64_t engine, float heading, const Ps2Vec& point);

// The fixed header of a class-822 moby that is not an engine.
void ravazi_train_car_header(MobyArray& table, uint64_t moby);

// ---- The train unit ("U123 822") ---------------------------------------------------
//
// The engine (the class-822 moby with a track path) waits at its station
// until the hero steps into the departure cuboid, runs along its track while
// the departure look-at moby watches the hero, jumps to its approach path
// once the hero rides it, brakes to a stop at the approach's marked point,
// and starts again when the hero enters the restart cuboid, waking the
// troopers parked on it. Its state lives in its `scene_state` byte.

namespace ravazi_train_field {
inline constexpr uint64_t kTrack = 164;      // i32, -1: not an engine
inline constexpr uint64_t kStation = 168;    // i32: point 0 the stop, 0 to 1 the heading
inline constexpr uint64_t kApproach = 172;   // i32
inline constexpr uint64_t kRestartCuboid = 176, kDepartCuboid = 180;  // i32 level cuboids
inline constexpr uint64_t kBoundsCopy = 184; // u32, the bounds serial of the tick
inline constexpr uint64_t kMarker = 212;     // i32, the approach's first point whose w is 1, -1 none
inline constexpr uint64_t kArrivalLook = 216;  // i32
inline constexpr uint64_t kTroopers = 224;   // 8 x i32
inline constexpr uint64_t kDepartLook = 256; // i32
inline constexpr uint64_t kHorn = 260;       // i32 ticks
inline constexpr uint64_t kVoice = 264;      // i32, -1 none
inline constexpr uint64_t kFallTicks = 268;  // i32
inline constexpr uint64_t kEngineBlock = 272;
// The runner's block (336 bytes at least).
inline constexpr uint64_t kRunnerPoint = 96, kRunnerPath = 116, kRunnerProgress = 240;
inline constexpr uint64_t kRunnerBlock = 336;
}  // namespace ravazi_train_field

namespace ravazi_train_state {
inline constexpr uint8_t kInit = 0, kToTrack = 1, kToStation = 2, kWaiting = 3, kRunning = 4, kBraking = 5,
                         kStopped = 6;
}

// The i32 at offset o of moby m's block and whether it names a moby.
struct MobyLinkWord {
    bool valid = false;
    int64_t value = 0;
};
MobyLinkWord moby_link_at(const MobyArray& table, uint64_t moby, uint64_t offset);

// Turns look-at moby n toward P as seen from the camera: yaw at 24, the
// negated pitch at 20 (nothing for a block under 48 bytes).
void moby_aim_from_view(ServicesContext& ctx, uint64_t moby, const Ps2Vec& point);

// One tick of the train, with the level's train-running word.
void ravazi_train_update_with(ServicesContext& ctx, uint64_t moby, uint32_t& running);
// One tick of the train with the game state's train-running word.
void ravazi_train_update(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
