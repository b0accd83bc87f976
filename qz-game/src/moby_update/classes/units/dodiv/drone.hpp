// The flying gun drone of level 10 ("U363 1229", class 1229). It waits
// dormant on its start path until its target enters the activation cuboid,
// rises, flies onto its patrol path and then fires in phases and pauses in
// turn while it hovers along the path, turning its body and its pitch toward
// the target. A hit staggers it or flashes it; with its health spent it
// explodes into two debris mobys; the hero inside the retreat cuboid sends it
// up and away, shrinking. With the hero's body 1 it picks its own target
// among the gadgetbots and the hero. Its shots are class-819 mobys (see
// drone_shot.hpp). Positions, steps and angles are console floats.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kDodivDroneClass = 1229;
inline constexpr uint16_t kDodivDroneDebrisA = 1533, kDodivDroneDebrisB = 1534;
inline constexpr uint16_t kDodivDroneBotClass = 857;
inline constexpr int32_t kDodivDroneHelpText = 10005;
inline constexpr uint32_t kDodivDroneHelpSlot = 92;

namespace dodiv_drone_pvar {
inline constexpr uint64_t kHealth = 32;         // f32; the hit record starts here
inline constexpr uint64_t kHitWord = 36;        // u16
inline constexpr uint64_t kStagger = 38;        // u16 ticks
inline constexpr uint64_t kArmour = 40;         // u8
inline constexpr uint64_t kHitByte = 41;        // u8
inline constexpr uint64_t kFlash = 192;         // the colour-flash record
inline constexpr uint64_t kFlashRed = 199;      // u8
inline constexpr uint64_t kTargetPosition = 208;
inline constexpr uint64_t kTargetSecond = 224;
inline constexpr uint64_t kAimPoint = 240;
inline constexpr uint64_t kAimPointB = 256;
inline constexpr uint64_t kTarget = 272;        // i32 moby + 1, 0 none
inline constexpr uint64_t kTargetKind = 276;    // i32, 2 = no usable target
inline constexpr uint64_t kStep = 288;          // vec4, the last step toward the path
inline constexpr uint64_t kStartPath = 320;     // i32, -1 removes the drone
inline constexpr uint64_t kPatrolPath = 324;    // i32
inline constexpr uint64_t kWakeCuboid = 328;    // i32, -1 never wakes
inline constexpr uint64_t kPoint = 344;         // i32 patrol point
inline constexpr uint64_t kFireSeconds = 352;   // f32
inline constexpr uint64_t kPauseSeconds = 356;  // f32
inline constexpr uint64_t kTimer = 360;         // i32 ticks
inline constexpr uint64_t kArea = 400;          // i32, negative none
inline constexpr uint64_t kSpare = 406;         // u16, written and never read
inline constexpr uint64_t kTurnRate = 408;      // f32
inline constexpr uint64_t kPitchRate = 412;     // f32
inline constexpr uint64_t kRetreatCuboid = 432; // i32, -1 none
inline constexpr uint64_t kManip = 464;         // joint 2's manipulator
inline constexpr uint64_t kBlock = 496;
}  // namespace dodiv_drone_pvar

namespace dodiv_drone_state {
inline constexpr uint8_t kStart = 0, kDormant = 1, kRising = 2, kToPath = 3, kFiring = 4, kPause = 5,
                         kLeaving = 6, kStagger = 7, kDying = 8;
}

// The drone's explosion.
inline constexpr ExplosionRecord kDodivDroneBlast{0.0f, 0.0f, 2.0f, 1.0f, 9.0f, 1.0f, 15.0f, 5, 2, 4, 0, 5, 1};

// "U363 1229".
void dodiv_drone_update(ServicesContext& ctx, uint64_t slot);
// Turns the heading toward (x, y) and the pitch toward the aim point, the
// heading by the damped turn up to `max_rate`.
void dodiv_drone_aim(ServicesContext& ctx, uint64_t slot, Ps2Float x, Ps2Float y, const Ps2Vec& aim,
                     Ps2Float max_rate);
// A shot from muzzle joint 1 on frame 1 or joint 0 on frame 16 (16 wins)
// while the line is clear and there is a target; else back to sequence 2.
void dodiv_drone_fire(ServicesContext& ctx, uint64_t slot, uint64_t target, const Ps2Vec& aim, bool clear);
// The phase timer from the seconds at `offset`: seconds x 60 x the frame
// factor, console products, truncated (NaN 0, saturating).
void dodiv_drone_set_phase_timer(ServicesContext& ctx, uint64_t slot, uint64_t offset);
// The shadow while active and within 28 of the camera.
void dodiv_drone_ground_probe(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
