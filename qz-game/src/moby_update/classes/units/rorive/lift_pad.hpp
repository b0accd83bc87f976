// The lift pad of level 5 ("U204 877", class 877): a platform that carries
// the hero between two heights, end A (progress 1) and end B (progress 0).
// It waits at one end, blinking; when the hero steps onto its centre the
// screen fades out, the camera goes behind and above it, the screen fades
// back in and the pad carries him to the other end, turning from its start
// heading to the heading of a level cuboid as it goes, its travel loop
// playing. At the far end the hero can step off or come back to the centre
// to ride back; an empty pad at the wrong end comes over when the hero waits
// at the other one. Every tick the pad writes its motion record (0x20), so
// that a hero standing on it moves with it.
//
// State byte: 0 start-up, 1 boarding fade, 2 to end A, 3 to end B, 4 empty
// at A, 5 empty at B, 6 hero at A, 7 hero at B. The rider byte (the moby's
// scene byte): 0 none, 1 the hero rides, 2 or 3 the state to enter once the
// boarding fade is done. Plain single precision; one draw (the blink phase
// at start-up).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;
struct MobyArray;

namespace lift_pad_pvar {
inline constexpr uint64_t kRide = 0x20;       // rotation change, then position change at 0x30
inline constexpr uint64_t kHeightA = 0x60;    // f32, progress 1
inline constexpr uint64_t kHeightB = 0x64;    // f32, progress 0
inline constexpr uint64_t kPath = 0x68;       // i32, -1 none; low 16 bits: the attach value
inline constexpr uint64_t kCuboid = 0x6c;     // i32, the heading at end A
inline constexpr uint64_t kProgress = 0x70;   // f32, 0 at B to 1 at A
inline constexpr uint64_t kVoice = 0x74;      // i32, -1 none
inline constexpr uint64_t kFade = 0x78;       // f32
inline constexpr uint64_t kCountdown = 0x7c;  // u32 frames
inline constexpr uint64_t kBlink = 0x80;      // f32 radians
inline constexpr uint64_t kHeadingB = 0x84;   // f32, the heading at progress 0
inline constexpr uint64_t kSpeed = 0x88;      // f32 progress per tick
inline constexpr uint64_t kBlock = 144;
}  // namespace lift_pad_pvar

inline constexpr uint32_t kLiftPadMovingTint = 0x80208020u;

// "U204 877".
void rorive_lift_pad_update(ServicesContext& ctx, uint64_t slot);
// Lays the pad's path on a circle of radius 3.5 round the pad at its height:
// n points from angle 0 in steps of a full turn / (n - 1), so the first and
// the last point coincide. Nothing without such a path.
void lift_pad_circle_path(ServicesContext& ctx, uint64_t slot);
// One blink step: the phase on by 6 degrees, the tint a grey of 32 to 128.
void lift_pad_blink(MobyArray& table, uint64_t slot);

}  // namespace qz::game
