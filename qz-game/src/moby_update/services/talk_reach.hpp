// Two steps the talking characters share: the conversation's reach written
// into the interaction block, and keeping the character on the floor while
// it talks.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// Writes the interaction radius (the f32 at block + 12): 255.0 while the
// block's byte 8 is 1 and the hero stands in the level cuboid named by the
// i32 at `cuboid_offset`, else `radius`.
void moby_joint_on_screen(ServicesContext& ctx, uint64_t row, uint64_t block, uint64_t cuboid_offset, float radius);

// Keeps the moby on the floor below it: a probe from `up` above its place to
// `down` below, and its height that of the floor met (none met: unchanged).
void moby_settle_ground(ServicesContext& ctx, uint64_t row, float up, float down);

}  // namespace qz::game
