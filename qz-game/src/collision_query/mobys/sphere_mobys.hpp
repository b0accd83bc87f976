// The moby sphere query: which mobys a sphere touches. Every moby whose mesh
// or primitives the sphere reaches is listed once, in the order of the grid
// walk (rows, then columns, then each cell's list), without distances or hit
// points. Console arithmetic throughout.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/collision_query/mobys/moby_collision.hpp"

namespace qz::game {

// The slots touched; empty when the sphere fails the world-box test (or its
// radius is not above 0). Bit 0 of the ignore flag leaves the ignore slot out.
// Flag 0x4 chooses pose count A and primitive set 1 (else B and set 2);
// flags 0x20 (with bits 8-12) and 0x80 filter mesh faces; flags 0x1, 0x2 and
// 0x8 change nothing here.
std::vector<uint64_t> collision_query_mobys_sphere(const MobyCollisionContext& ctx, const Ps2Vec& centre,
                                                   Ps2Float radius, uint32_t flags, uint64_t ignore_flag,
                                                   uint64_t ignore_slot);

}  // namespace qz::game
