// The support gunship's shot (class 1633, kind 60): it grows from half size
// to its class's, holds its heading for its first tick, then turns a little
// each tick toward the aim it was given, flies at two thirds of a unit a
// tick and hits the first thing on its way. A plain wall shortens its life
// to three ticks; a moby or a marked surface ends it at the hit point; it
// vanishes outside the world or 64 from the camera. Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

inline constexpr uint16_t kGunshipShotClass = 1633;

// The shot's private block (24 bytes; a shorter one does nothing).
namespace gunship_shot_field {
inline constexpr uint64_t kYawSpeed = 0;    // f32 0 at the launch
inline constexpr uint64_t kPitchSpeed = 4;  // f32 0 at the launch
inline constexpr uint64_t kAimYaw = 8;      // f32
inline constexpr uint64_t kAimPitch = 12;   // f32 rotation y: the elevation negated
inline constexpr uint64_t kOwner = 16;      // i32 the gunship, left out of the hit test when not negative
inline constexpr uint64_t kLife = 20;       // i16 ticks, scaled 35 at the launch
inline constexpr uint64_t kLaunchLife = 22; // i16 scaled 35 at the launch
inline constexpr uint64_t kSize = 24;
}  // namespace gunship_shot_field

}  // namespace qz::game
