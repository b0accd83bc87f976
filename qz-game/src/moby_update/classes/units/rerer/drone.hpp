// The rerer drone (class 326, unit "U397 326") and its shot (class 409, unit
// "U397 409"). The drone is a hovering gunship carrying a class-1371 rider:
// it waits at the start of its approach path until the hero enters its
// launch cuboid (an escort drone: until the battle has begun and its random
// delay has run out), flies the path, brakes near its end and attacks,
// turning and pitching toward its target and firing bursts of shots from
// two alternating muzzle joints, flying a patrol leg between bursts when it
// has a patrol path. Hits stagger it; out of health it explodes and frees
// its rider. Drones that are not escorts take the camera's attention while
// they hover close above the hero; escorts go back to their set-up when
// destroyed and launch again later.
//
// The shot flies straight, leaves a two-particle trail, hits the first moby
// or wall on its way and bursts on the next tick (or when its life runs
// out). Plain single precision with the host maths.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRererDroneClass = 326;
inline constexpr uint16_t kRererDroneShotClass = 409;

namespace rerer_drone_pvar {
inline constexpr uint64_t kHealth = 32;          // f32
inline constexpr uint64_t kFlash = 96;           // the hit-flash record
inline constexpr uint64_t kFlashLength = 103;    // u8
inline constexpr uint64_t kVelocity = 112;       // f32 x 4, this tick's step
inline constexpr uint64_t kLaunchCuboid = 128;   // i32, -1 none
inline constexpr uint64_t kTurnSpeed = 136;      // f32
inline constexpr uint64_t kFireCountdown = 140;  // i16
inline constexpr uint64_t kStagger = 142;        // i16
inline constexpr uint64_t kHoverPhase = 144;     // f32
inline constexpr uint64_t kSpeed = 148;          // f32
inline constexpr uint64_t kRollSpeed = 152;      // f32
inline constexpr uint64_t kPitchSpeed = 156;     // f32
inline constexpr uint64_t kApproachPath = 160;   // i32
inline constexpr uint64_t kPatrolPath = 164;     // i32, -1 none
inline constexpr uint64_t kRider = 172;          // i32, the rider's row + 1
inline constexpr uint64_t kVoice = 176;          // i32, -1 none
inline constexpr uint64_t kPoint = 180;          // i32, the approach path's current point
inline constexpr uint64_t kMuzzle = 184;         // u32, 0 or 1
inline constexpr uint64_t kShots = 188;          // i16, shots of this burst
inline constexpr uint64_t kPatrolBack = 190;     // i16, non-zero: toward the first point
inline constexpr uint64_t kEscort = 192;         // i32
inline constexpr uint64_t kLaunchDelay = 196;    // i32
inline constexpr uint64_t kRiderManip = 208;     // the manipulator record turning the rider
inline constexpr uint64_t kSize = 272;
}  // namespace rerer_drone_pvar

namespace rerer_drone_state {
inline constexpr uint8_t kSetup = 0, kWaiting = 1, kApproach = 2, kAttack = 3, kPatrol = 4, kStagger = 5,
                         kDestroyed = 6;
}

// The console words the drones share with the level.
namespace rerer_drone_word {
inline constexpr uint32_t kBattleStart = 0x161F00;
inline constexpr uint32_t kLaunched = 0x161F20;    // lengthens delays, raises the burst size
inline constexpr uint32_t kCameraHolder = 0x16735C;  // row + 1 of the moby the camera watches
inline constexpr uint32_t kEndSignal = 0x1619A0;
}  // namespace rerer_drone_word

namespace rerer_drone_shot_pvar {
inline constexpr uint64_t kVelocity = 0;  // f32 x 4
inline constexpr uint64_t kOwner = 16;    // i32, row + 1
inline constexpr uint64_t kLife = 20;     // i32
inline constexpr uint64_t kHeading = 28;  // f32
inline constexpr uint64_t kSpeed = 36;    // f32
inline constexpr uint64_t kSize = 48;
}  // namespace rerer_drone_shot_pvar

inline constexpr ExplosionRecord kRererDroneBlast{0.0f, 0.0f, 4.0f, 2.0f, 100000.0f, 3.0f, 15.0f, 20, 3, 4, 1, 2, 1};
inline constexpr ExplosionRecord kRererDroneShotBlast{0.0f, 0.0f, 0.3f, 0.2f, 0.0f, 0.15f, 0.0f, 3, 3, 5, 0, -1, 0};

// The drone's update ("U397 326").
void rerer_drone_update(ServicesContext& ctx, uint64_t row);
// The shot's update ("U397 409").
void rerer_drone_shot_update(ServicesContext& ctx, uint64_t row);

// A class-409 shot at `start` flying by `velocity` per tick for `life`
// frames, carrying the heading h and the speed value v; owned by `owner`
// when `owned`. Nothing when no moby can be spawned.
void rerer_drone_fire(ServicesContext& ctx, float h, float v, const Ps2Vec& velocity, const Ps2Vec& start, bool owned,
                      uint64_t owner, int32_t life);

}  // namespace qz::game
