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

// Byte offsets of the missile's private block (128 bytes).
namespace missile_field {
inline constexpr uint64_t kOwner = 16;       // i32 hero moby row + 1
inline constexpr uint64_t kLife = 20;        // i32 ticks, 300 at launch
inline constexpr uint64_t kTarget = 24;      // i32 target row + 1, 0 without a lock
inline constexpr uint64_t kTargetPoint = 28;  // 3 x f32 the point it homes on
inline constexpr uint64_t kYaw = 44;         // f32 flight yaw
inline constexpr uint64_t kPitch = 48;       // f32 flight pitch
inline constexpr uint64_t kHomingMode = 52;  // u8 1 when the target's header byte 11 is 0
inline constexpr uint64_t kTurnRate = 56;    // f32
inline constexpr uint64_t kSpeed = 60;       // f32
inline constexpr uint64_t kImpact = 64;      // u8 1: it starts at a wall
inline constexpr uint64_t kSize = 128;
}  // namespace missile_field

// Spawns one missile (nothing when the spawn fails). It homes on the locked
// moby when bit 0 of the lock kind is set and the row is valid.
void spawn_rovudedevu_missile(MobyArray& mobys, const ItemTickInfo& tick, GameServices& game, float flight_yaw,
                              float flight_pitch, float aim_height, float body_yaw, float body_pitch,
                              const std::array<float, 3>& launch, uint64_t lock_kind, uint64_t locked_moby,
                              HeroRecord& hero);

}  // namespace qz::game
