// The shuttle's path events (level 6). The points of the camera path it
// rides carry event codes in their w (truncated toward zero): 0..7 set off a
// blast at one of the shuttle's eight level cuboids, 10 throws a group of
// mobys apart with sparks and fire; a point that has fired holds w = -1.
// Each point fires once, the shuttle marking it in the level's path table.
//
// Plain single precision in the order written; the generator, its
// directions and the frame scaling are the console's.
#pragma once

#include <cstdint>
#include <span>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

namespace shuttle_pvar {
inline constexpr uint64_t kEventGroup = 0xcc;  // i32 (level data): the group of event 10
inline constexpr uint64_t kCuboids = 0xd0;     // 8 x i32 (level data): the level cuboid of event k
}  // namespace shuttle_pvar

// The event of the ride's point `index` of path `path` (its level path index,
// and the points as the ride reads them) and of the point before it.
void shuttle_path_event(ServicesContext& ctx, uint64_t row, int32_t path, std::span<const Ps2Vec> points,
                        uint64_t index);

// A blast of size `size` at `position` caused by moby `row`: the explosion
// effect, `count` fire sprites drifting by `drift`, five sparks a sprite.
void shuttle_blast(ServicesContext& ctx, float size, uint64_t row, const Ps2Vec& position, const Ps2Vec& drift,
                   int32_t count);

// Hands a thrown moby its velocity and spin (its private words 0x00..0x1c)
// and puts it in state 2, its block grown to 32 bytes when shorter.
void shuttle_fling_member(ServicesContext& ctx, uint64_t row, const Ps2Vec& velocity, const Ps2Vec& spin);

}  // namespace qz::game
