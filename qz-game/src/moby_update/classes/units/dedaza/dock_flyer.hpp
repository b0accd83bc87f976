// The dedaza dock flyers ("U167 466"): flying craft that follow a level path
// through the shared flyer routine and make stops. Entering one of up to four
// level cuboids, a flyer leaves its path, turns to the cuboid's heading and
// moves into its centre, waits, turns back and returns to where it entered,
// then resumes its path and ignores the cuboids for a while. Most classes
// spin one or two rotor joints; classes 480 and 494 carry a linked moby under
// them. A destroying hit blows the flyer up (by class: blasts, area hits,
// events and debris), counts toward story flag 6, and hides it until its spot
// lies more than a quarter turn away from the camera's heading. Plain single
// precision with the host maths.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace dedaza_dock_flyer_pvar {
inline constexpr uint64_t kPath = 116;        // i32, the flyer routine's path
inline constexpr uint64_t kTurnRate = 124;    // f32, the dock turns' rate
inline constexpr uint64_t kSpeed = 252;       // f32, the flyer routine's travel speed
inline constexpr uint64_t kPause = 284;       // u32, the path pause (low 16 bits counted in state 3)
inline constexpr uint64_t kCruise = 312;      // f32, the travel speed at the start
inline constexpr uint64_t kRotor0 = 320;      // f32
inline constexpr uint64_t kRotor1 = 324;      // f32
inline constexpr uint64_t kVolume = 328;      // u8, the volume being visited
inline constexpr uint64_t kDock = 329;        // u8, dock state 0..3
inline constexpr uint64_t kDockTimer = 330;   // u16; the volumes are tested only at 0
inline constexpr uint64_t kEntryHeading = 332;
inline constexpr uint64_t kVolumes = 336;     // four i32 shape indexes, -1 none
inline constexpr uint64_t kEntry = 352;       // vec4
inline constexpr uint64_t kHidden = 368;      // u32, the hidden timer
inline constexpr uint64_t kDestroyed = 372;   // u32, non-zero while hidden or waiting to reappear
inline constexpr uint64_t kMark = 376;        // u32, 127 at the start
inline constexpr uint64_t kLinked = 380;      // i32, the carried moby
inline constexpr uint64_t kManip0 = 384;      // the rotor's joint manipulator
inline constexpr uint64_t kManip1 = 448;      // the second rotor's (488, 493)
inline constexpr uint64_t kBlock = 512;
}  // namespace dedaza_dock_flyer_pvar

// The console word that counts destroyed flyers across the classes.
inline constexpr uint32_t kDockFlyerKillsWord = 0x15edf8;
inline constexpr uint32_t kDockFlyerStoryFlag = 6;
// The class that keeps no dock machine.
inline constexpr uint16_t kDockFlyerNoDockClass = 484;

enum class DockState : uint8_t { Cruise = 0, Approach = 1, Wait = 2, Return = 3 };

// "U167 466".
void dedaza_dock_flyer_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
