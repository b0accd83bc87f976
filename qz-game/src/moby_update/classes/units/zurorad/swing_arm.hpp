// Four small zurorad units:
// - the swinging arm (classes 468, 469): swings about its pivot, 30 units
//   along its rotation's third axis, to the angle its controller's first
//   private float h (0 to 1) sets between two angles; class 468 plays a
//   looping sound while it moves, fading it out when still, and once fully
//   swung (h exactly 1) sets its level byte and stays;
// - the scene motion effect (class 1553): during scenes 1, 2, 4 and 5 plays
//   the motion effect of one scene actor;
// - the falling particle ring (class 1629, levels 8 and 14): while the hero
//   is near, sends falling type-0 particles in a ring about itself, none
//   within the clear zone about the hero, drifting with the wind globals;
// - the particle row (class 1641): each tick sends type-77 particles along
//   its side axis.
// Plain single precision; the arm's and the row's rotation matrices are the
// console's.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace zurorad_swing_arm_pvar {
inline constexpr uint64_t kController = 0;  // i32: the controller moby's index
inline constexpr uint64_t kEndAngle = 4;    // f32: degrees at h = 1
inline constexpr uint64_t kStartAngle = 8;  // f32: degrees at h = 0
inline constexpr uint64_t kLevelByte = 12;  // i32: level byte number - 48 (below 0: 0)
inline constexpr uint64_t kPivot = 16;      // vec4: the position when it starts
inline constexpr uint64_t kVoice = 32;      // i32: the moving sound's voice, -1 none
inline constexpr uint64_t kVolume = 36;     // i32: its volume, 0..1024
inline constexpr uint64_t kBlock = 48;      // grown to it every tick
}  // namespace zurorad_swing_arm_pvar

namespace zurorad_particle_ring_pvar {
inline constexpr uint64_t kKind = 0;          // i32: handed to the particle
inline constexpr uint64_t kWakeRadius = 4;    // f32: the hero wakes it within
inline constexpr uint64_t kOuterRadius = 8;   // f32
inline constexpr uint64_t kInnerRadius = 12;  // f32
inline constexpr uint64_t kClearRadius = 16;  // f32: none this near the hero
inline constexpr uint64_t kTries = 20;        // i32: particles tried per tick
inline constexpr uint64_t kFallLow = 24;      // f32: units per second
inline constexpr uint64_t kFallHigh = 28;     // f32
inline constexpr uint64_t kFloorDrop = 32;    // f32: below the emitter, the particle's floor
inline constexpr uint64_t kJitter = 36;       // f32: of the velocity, units per second
inline constexpr uint64_t kAngleLow = 40;     // f32: degrees from 180
inline constexpr uint64_t kAngleHigh = 44;    // f32
inline constexpr uint64_t kBlock = 48;        // below it the ring does nothing
}  // namespace zurorad_particle_ring_pvar

namespace zurorad_particle_row_pvar {
inline constexpr uint64_t kHalfLength = 4;  // f32: along the side axis
inline constexpr uint64_t kSize = 12;       // f32: handed to the particle
inline constexpr uint64_t kFrames = 16;     // i32: handed to the particle
inline constexpr uint64_t kCount = 20;      // i32: particles per tick
inline constexpr uint64_t kSecondLow = 24;  // f32: velocity's second lane, units per second
inline constexpr uint64_t kSecondHigh = 28;
inline constexpr uint64_t kThirdLow = 32;  // f32: velocity's third lane
inline constexpr uint64_t kThirdHigh = 36;
inline constexpr uint64_t kBlock = 40;  // below it the row does nothing
}  // namespace zurorad_particle_row_pvar

inline constexpr uint16_t kZuroradSwingArmClass = 468, kZuroradSilentArmClass = 469;
inline constexpr uint16_t kZuroradSceneMotionClass = 1553, kZuroradParticleRingClass = 1629;
inline constexpr uint16_t kZuroradParticleRowClass = 1641;
inline constexpr float kZuroradSwingArmReach = 30.0f;

// Sets the voice's volume (when the voice is not negative and a sound
// provider is present) and keeps the volume in the arm's block.
void zurorad_swing_arm_set_volume(ServicesContext& ctx, uint64_t slot, int32_t voice, int32_t volume);

// "U305 468".
void zurorad_swing_arm_update(ServicesContext& ctx, uint64_t slot);
// "U318 1553".
void zurorad_scene_motion_fx_update(ServicesContext& ctx, uint64_t slot);
// "U319 1629".
void falling_particle_ring_update(ServicesContext& ctx, uint64_t slot);
// "U320 1641".
void zurorad_particle_row_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
