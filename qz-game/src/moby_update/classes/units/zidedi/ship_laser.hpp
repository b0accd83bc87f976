// The laser bolt of the combat ships ("1009 laser", class 1009). A bolt flies
// straight with the velocity it was launched with, bends by at most about 50
// degrees a second toward a target inside a narrow cone ahead of it, and
// strikes the first thing its path crosses: five sparks, and it is gone. A
// bolt that strikes nothing runs out its lifetime and fades over 13 ticks.
// Plain single precision; the trigonometry is the host maths'.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kShipLaserClass = 1009;

// The bolt's private block (48 bytes, filled by spawn_laser_1009).
namespace ship_laser_pvar {
inline constexpr uint64_t kVelocity = 0;     // 4 x f32
inline constexpr uint64_t kBrightness = 16;  // f32
inline constexpr uint64_t kLaunchLife = 20;  // i32, kept
inline constexpr uint64_t kLife = 24;        // i32, ticks left
inline constexpr uint64_t kOwner = 28;       // link: row + 1, 0 none
inline constexpr uint64_t kSeen = 32;        // 3 x f32, the target where last seen
inline constexpr uint64_t kTarget = 44;      // link: row + 1, 0 none
inline constexpr uint64_t kBlock = 48;
}  // namespace ship_laser_pvar

// The bolts' search: the cone's half-widths and the horizontal reach.
inline constexpr float kShipLaserCone = 0.2617994f;  // 15 degrees
inline constexpr float kShipLaserReach = 60.0f;

void ship_laser_update(ServicesContext& ctx, uint64_t row);

// The best target for a bolt at `position` heading along `rotation` (y the
// pitch, z the heading): among this frame's update order, the targetable
// creatures (flag 0x1000, target byte 1, class category 5) nearer than
// `range` horizontally and inside the yaw and pitch limits, the one of the
// lowest score below 10. None when no candidate scores below 10.
std::optional<uint64_t> ship_laser_find_target(ServicesContext& ctx, float yaw_limit, float pitch_limit, float range,
                                               const Ps2Vec& position, const Ps2Vec& rotation);

}  // namespace qz::game
