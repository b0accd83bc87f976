// The group releaser (class 815): an invisible moby tied to one moby group of
// creatures. Whenever every live member of the group is parked (state 12) it
// sends the first live member off from its own place and heading, primed to
// run and turned away from the hero, in state 9; five releases at most.
// Plain single precision.
//
// Private block (at least 12 bytes, else the releaser does nothing): 0 group
// (i32, negative none); 8 releases made (u32).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace group_releaser_pvar {
inline constexpr uint64_t kGroup = 0, kCount = 8, kBlock = 12;
}  // namespace group_releaser_pvar

// What the releaser writes into a released member's creature block, which
// it touches only when the block holds more than 595 bytes.
namespace released_pvar {
inline constexpr uint64_t kLeastBlock = 596;
inline constexpr uint64_t kRig = 96;
inline constexpr uint64_t kSpeedScale = 592, kWaitA = 32, kMode = 368, kRange = 548;
inline constexpr uint64_t kTurnMode = 132, kTurnSpeedInt = 128, kTurnRate = 176, kTurnSpeed = 136, kTurnLimit = 180,
                          kLaunchAcross = 120, kLaunchUp = 124;
}  // namespace released_pvar

inline constexpr int32_t kParkedState = 12;
inline constexpr uint8_t kReleasedState = 9;
inline constexpr uint32_t kReleaseLimit = 4;  // no release once the count exceeds it

// Kind 28.
void group_releaser_update(ServicesContext& ctx, uint64_t slot);

// The heading from a point at (x, y) facing away from the hero at (hx, hy):
// atan2(hy - y, hx - x) + pi wrapped into [-pi, pi) (pi or more, or a NaN,
// loses 2 pi; below -pi gains it), and -pi when both points are the same.
float release_heading(float hx, float hy, float x, float y);

}  // namespace qz::game
