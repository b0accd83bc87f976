// The level props: lifts, sliding doors, spinners, shootables and collapsing
// structures. Plain single precision with the host maths throughout; the
// door's frame scale is the one console multiply.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace lift_pvar {
inline constexpr uint64_t kCarrier = 96;      // the motion record of whatever rides
inline constexpr uint64_t kRestHeight = 160;  // f32
inline constexpr uint64_t kStartSide = 164;   // u8: 0 upper, 1 lower
inline constexpr uint64_t kTimer = 166;       // u16
inline constexpr uint64_t kTravel = 168;      // f32 height between the sides
inline constexpr uint64_t kStep = 172;        // f32 height change per tick
inline constexpr uint64_t kTravelTime = 176;  // f32 seconds
inline constexpr uint64_t kSpare = 180;       // i32
inline constexpr uint64_t kSize = 184;
}  // namespace lift_pvar

namespace door_pvar {
inline constexpr uint64_t kHome = 0;     // f32 x4
inline constexpr uint64_t kOpen = 16;    // f32 0..1
inline constexpr uint64_t kRadius = 20;  // f32
inline constexpr uint64_t kSize = 24;
}  // namespace door_pvar

namespace spinner_pvar {
inline constexpr uint64_t kSpin = 0;       // f32 -1..1
inline constexpr uint64_t kDirection = 4;  // f32 +1 or -1
inline constexpr uint64_t kReverse = 8;    // i32 ticks
inline constexpr uint64_t kSize = 12;
}  // namespace spinner_pvar

namespace collapse_pvar {
inline constexpr uint64_t kFall = 96;           // f32 x4 velocity
inline constexpr uint64_t kRest = 112;          // f32 x4
inline constexpr uint64_t kCuboid = 128;        // i32 the trigger cuboid
inline constexpr uint64_t kDebrisTimer = 132;   // u16
inline constexpr uint64_t kFallTimer = 134;     // u16
inline constexpr uint64_t kDelay = 136;         // u16 (scaled when used)
inline constexpr uint64_t kDelayTimer = 138;    // u16
inline constexpr uint64_t kSceneMarker = 140;   // i32, -1 none
inline constexpr uint64_t kSize = 144;
}  // namespace collapse_pvar

inline constexpr uint16_t kDoorLeftClass = 768;
inline constexpr uint16_t kDoorRightClass = 769;

// Kind 34: rests ps2_scale_frames(120) ticks at each side, then travels to
// the other in the travel time, carrying its riders.
void lift_update(ServicesContext& ctx, uint64_t slot);
// Kind 35: a door leaf that slides open while the hero is near.
void sliding_door_update(ServicesContext& ctx, uint64_t slot);
// Kind 33: turns, sweeps everything within 1.2 units and reverses its spin.
void spinner_update(ServicesContext& ctx, uint64_t slot);
// Kind 36: vanishes when it takes damage.
void shootable_update(ServicesContext& ctx, uint64_t slot);
// Kind 37: shakes, drops debris and sinks 20 units once the hero stands in
// its trigger area; stays sunk on every later visit.
void collapse_update(ServicesContext& ctx, uint64_t slot);
// The collapse's four camera commands (kinds 12, 10, 11, 14), when its
// trigger cuboid exists.
void collapse_camera_commands(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
