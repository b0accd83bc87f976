// The Z.E.V.I.'s missile (class 457) as the launcher creates it: its private
// block (target point, launch point, firer, life, target link and class,
// sway phases and rates), its rotation, a quartered scale and its launch
// sound; a launch point behind a wall seen from the firer starts it at the
// hit point with its explode byte 2. Its flight is the class's own update
// (the burning wreck's). Plain single precision; four draws a missile.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/hero/zevi/zevi.hpp"

namespace qz::game {

struct HeroRecord;
struct MobyArray;
struct ItemTickInfo;
class GameServices;

inline constexpr uint16_t kZeviMissileClass = 457;

// Byte offsets of the missile's private block (128 bytes).
namespace zevi_missile_field {
inline constexpr uint64_t kTargetPoint = 0;  // f32 x4 the target raised by the height (with a target)
inline constexpr uint64_t kLaunch = 16;      // f32 x4 the launch point
inline constexpr uint64_t kFirer = 32;       // i32 firer row + 1
inline constexpr uint64_t kLife = 36;        // i32 250
inline constexpr uint64_t kTarget = 40;      // i32 target row + 1, 0 none
inline constexpr uint64_t kHeight = 44;      // f32 the height offset (with a target)
inline constexpr uint64_t kPhases = 72;      // f32 x2 sway phases in [-pi, pi)
inline constexpr uint64_t kRateA = 80;       // f32 in +-0.00967
inline constexpr uint64_t kRateB = 84;       // f32 in +-0.02406
inline constexpr uint64_t kTargetClass = 88; // i32 the target's class (with a target)
inline constexpr uint64_t kInWall = 92;      // i32 1: launched inside a wall
inline constexpr uint64_t kSize = 128;
}  // namespace zevi_missile_field

// Creates one missile for the hero (the firer is the tick's hero row): 1 when
// it exists, 0 when no moby could be spawned (then nothing is drawn). A
// target is taken when `has_target` is set and the row is valid; its
// target-information block, when it has one, is marked locked on.
int32_t zevi_missile_launch(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                            uint32_t& seed, float height, float yaw, float pitch, const Ps2Vec& spawn,
                            bool has_target, uint64_t target);

// The launcher's rocket seam made real: each rocket of a salvo is a missile,
// aimed at the height above the target that the launcher's lock took.
class ZeviMissileRockets final : public ZeviRockets {
public:
    void spawn(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game, uint32_t& seed,
               uint64_t lock_flag, uint64_t target, float height, const Ps2Vec& muzzle, float yaw,
               float pitch) override;
    uint64_t launched = 0;
};

}  // namespace qz::game
