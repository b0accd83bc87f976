// The Rovudedevu's missile (class 153) as the launcher spawns it: its
// private block (owner, life, target, flight angles, homing record), its
// rotation and its start, at the hit point when the way from the hero to
// the launch point is blocked. Its flight is the class's own update.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct HeroRecord;
struct MobyArray;
struct ItemTickInfo;
class GameServices;

inline constexpr uint16_t kRovudedevuMissileClass = 153;

// Byte offsets of the missile's private block (128 bytes), as the launch
// writes it and the flight reads it.
namespace missile_field {
inline constexpr uint64_t kAimPoint = 0;       // f32 x4 the target's aim point seen last
inline constexpr uint64_t kOwner = 16;         // i32 hero moby row + 1 at launch ...
inline constexpr uint64_t kPassed = 16;        // ... then the moby passed at a bounce + 1
inline constexpr uint64_t kLife = 20;          // i32 ticks, 300 at launch
inline constexpr uint64_t kTarget = 24;        // i32 target row + 1, 0 without a lock
inline constexpr uint64_t kAimHeight = 28;     // f32 aimed height above the target
inline constexpr uint64_t kSpeed = 32;         // f32 units a tick
inline constexpr uint64_t kYawStep = 36;       // f32 last heading change
inline constexpr uint64_t kPitchStep = 40;     // f32 last pitch change
inline constexpr uint64_t kYaw = 44;           // f32 stored flight yaw
inline constexpr uint64_t kPitch = 48;         // f32 stored flight pitch
inline constexpr uint64_t kTopSpeed = 52;      // f32 the speed approached
inline constexpr uint64_t kAimKnown = 56;      // i32 1: the aim point is valid
inline constexpr uint64_t kCarryLeft = 60;     // u16 ticks of the hero's inherited velocity left
inline constexpr uint64_t kCarryTotal = 62;    // u16 its starting value
inline constexpr uint64_t kImpacts = 64;       // i32 impacts in the bounce window
inline constexpr uint64_t kBounceWindow = 68;  // i32 ticks left of the window
inline constexpr uint64_t kRange = 72;         // f32 farthest horizontal distance from the hero
inline constexpr uint64_t kSize = 128;
}  // namespace missile_field

// Spawns one missile: 1 when it exists, 0 when the spawn fails. It homes on
// the locked moby when bit 0 of the lock kind is set and the row is valid;
// a target's header byte 12 sets its top speed (byte / 60, a third when 0)
// and with it its range (140 above a third, else 70), byte 11 set leaves
// its aim point unknown; a header of 32 bytes is marked locked on. It
// inherits the hero's velocity for 60 ticks while the hero moves, else for
// 15. Its size is doubled. A launch point behind a wall seen from the hero
// puts it at the hit point with its detonate byte set.
int32_t rovudedevu_missile_launch(MobyArray& mobys, const ItemTickInfo& tick, GameServices& game, float flight_yaw,
                                  float flight_pitch, float aim_height, float body_yaw, float body_pitch,
                                  const std::array<float, 3>& launch, uint64_t lock_kind, uint64_t locked_moby,
                                  HeroRecord& hero);

}  // namespace qz::game
