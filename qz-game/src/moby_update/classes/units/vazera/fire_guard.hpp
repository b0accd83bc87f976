// The fire-breathing guard of level 2. It sleeps (puffing smoke) until the
// hero comes near its post, wakes, drops onto the post and stands guard:
// with its target out of reach it strolls to random points around the post;
// with the target in reach it goes back to the post, turns to face it, winds
// up and breathes a jet of flame that hurts what it touches. Hits of 1.0 or
// more knock it about; a lethal hit flings it away, and where it lands it
// explodes into five kinds of debris. Other guards' hits do nothing.
//
// Plain single precision with the host maths; frame counts through the
// frame-time factor; random numbers from the console generator.
//
// Private block (at least 548 bytes, else the guard does nothing): 32 the
// sense record (health first), 64 walk result, 72 fall speed, 96 flash
// record, 112 rig record, 208 walker record, 384 reach, 388 wake range, 392
// post cuboid, 396 wake cuboid (-1 none), 404 start mode, 416 the joint-1
// manipulator, 480 stroll point, 492 stroll height, 496 flame jet block,
// 532 turn rate, 544 target index + 1.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/creature/host_values.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kFireGuardClass = 612;
inline constexpr uint64_t kFireGuardBlock = 548;

// The unit's update ("U96 612").
void fire_guard_update(ServicesContext& ctx, uint64_t moby);

// The centre of the post cuboid with fourth word 1.0 (the zero point for a
// missing cuboid).
creature_host::Vec4 fire_guard_post(const ServicesContext& ctx, uint64_t moby);
// The position of the moby that pvar 544 names (zero when none).
creature_host::Vec4 fire_guard_target_position(const ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
