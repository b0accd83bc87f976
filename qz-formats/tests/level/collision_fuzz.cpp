// Collision blocks of any shape: the grid, the leaves, the hero groups and
// the flattening of whatever parses.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/level/collision.hpp"

using namespace qz::formats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes block(data, size);
    auto c = read_collision_block(block);
    if (c.ok()) (void)collision_triangles(*c);
    LevelCollision target;
    (void)read_hero_collision(block, target);
    return 0;
}
