// The swing gate of level 6 ("U221 55", class 55): it turns about a hinge
// (the centre of a level cuboid; the world origin when the cuboid is
// missing), keeping the distance from it measured at set-up. It opens by 20
// degrees when a scene of id 3 starts and closes from 20 degrees when a scene
// of id 8 starts, with an accelerated, braked turn; its placed tilt (rotation
// y zero or not) fixes the way it turns. Each scene start (flow mode 6) moves
// it once.
//
// Private block (grown with zero bytes to 28 every tick): 0x00 the hinge
// cuboid (i32, level), 0x04 the base heading, 0x08 the swing speed, 0x0c the
// radius, 0x10 the scene latch (u32), 0x14 the target swing, 0x18 the current
// swing (radians).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace swing_gate_pvar {
inline constexpr uint64_t kHinge = 0x00;
inline constexpr uint64_t kBase = 0x04;
inline constexpr uint64_t kSpeed = 0x08;
inline constexpr uint64_t kRadius = 0x0c;
inline constexpr uint64_t kLatch = 0x10;
inline constexpr uint64_t kTarget = 0x14;
inline constexpr uint64_t kCurrent = 0x18;
inline constexpr uint64_t kBlock = 0x1c;
}  // namespace swing_gate_pvar

inline constexpr uint16_t kRirizSwingGateClass = 55;
// The swing of a scene: 20 degrees.
inline constexpr float kRirizSwingOpen = 0.34906584f;

void swing_gate_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
