// The zurorad spline flyer (class 438): a craft that flies a looping level
// spline at a constant pace, a random height above it, trailing engine
// particles. Shot down it explodes, tumbles and falls until it touches
// something (a second explosion) or sinks below height 10. Shooting one
// down from a turret raises story flag 12. Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace zurorad_flyer_pvar {
inline constexpr uint64_t kSpline = 0;    // i32: the spline, -1 none
inline constexpr uint64_t kAlong = 4;     // float: the place on it (a fraction at first, then points)
inline constexpr uint64_t kPace = 8;      // float: points a tick
inline constexpr uint64_t kHeight = 12;   // float: above the spline
inline constexpr uint64_t kFall = 16;     // vec4: the falling velocity
inline constexpr uint64_t kBlock = 32;    // below it the flyer does nothing
}  // namespace zurorad_flyer_pvar

namespace zurorad_flyer_state {
inline constexpr uint8_t kStart = 0, kFlying = 1, kShotDown = 2;
}

inline constexpr uint16_t kZuroradFlyerClass = 438;
inline constexpr uint32_t kZuroradFlyerStoryFlag = 12;

// "U274 438".
void zurorad_flyer_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
