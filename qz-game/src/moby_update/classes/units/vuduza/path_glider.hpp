// The level-0 path glider (class 1564): glides endlessly along a level path
// at about 0.1 units a tick, like a bird circling, its height offset from
// the path's, its pitch halved; a path whose last point lies one segment
// from its first is flown round as a loop. At the end of each wing-beat
// cycle it picks its next: gliding (one time in three) while level or
// descending, flapping while rising. Plain single precision.
//
// Private block (at least 120 bytes, else nothing happens): 96 path (i32, a
// region table entry), 100 height offset (f32), 104 start (f32, a fraction
// of the point count), 108 parameter (f32, in points), 112 looped (u32),
// 116 step (f32, the parameter's advance a tick).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace path_glider_pvar {
inline constexpr uint64_t kPath = 96, kHeight = 100, kStart = 104, kParameter = 108, kLooped = 112, kStep = 116,
                          kBlock = 120;
}  // namespace path_glider_pvar

inline constexpr uint16_t kPathGliderClass = 1564;

// The unit's update ("U36"). A path of one point (or whose first two points
// coincide) gives a step of 0: the glider stays on its point.
void path_glider_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
