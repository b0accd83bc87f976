// The level props: lifts, sliding doors, spinners, shootables, collapsing
// structures and hologram terminals. Plain single precision with the host
// maths throughout; the door's frame scale is the one console multiply.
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

// The hologram terminal's private variables.
namespace terminal_pvar {
inline constexpr uint64_t kSpareA = 0;      // f32
inline constexpr uint64_t kSpareB = 4;      // f32
inline constexpr uint64_t kHologram = 12;   // i32 the hologram's slot + 1, 0 none
inline constexpr uint64_t kJoint0 = 16;     // the manipulator of the hologram's joint 0
inline constexpr uint64_t kJoint1 = 80;     // the manipulator of the hologram's joint 1
inline constexpr uint64_t kSize = 144;      // f32 the hologram's size, 0..1
inline constexpr uint64_t kLength = 148;
}  // namespace terminal_pvar

inline constexpr uint16_t kTerminalClass = 11;
inline constexpr uint16_t kHologramClass = 1143;
inline constexpr int32_t kTerminalPromptText = 21475;
// Terminal states.
namespace terminal_state {
inline constexpr uint8_t kStart = 0;
inline constexpr uint8_t kIdle = 1;
inline constexpr uint8_t kAwake = 2;
inline constexpr uint8_t kUsed = 3;
}  // namespace terminal_state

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
// Kind 29: the hologram terminal. Pulses in colour, floats its hologram
// (class 1143) above it and grows it while the hero is near (checked every
// eighth frame: within 8 up and 16 across it wakes, beyond 10 or 18 it
// sleeps); the hero close in front of it on foot who presses Triangle while
// its prompt shows starts the interaction and is handed to the scene.
void terminal_update(ServicesContext& ctx, uint64_t slot);
// The collapse's four camera commands (kinds 12, 10, 11, 14), when its
// trigger cuboid exists.
void collapse_camera_commands(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
