/*
 * Turns a cell coordinate into its leaf, and a leaf's packed words into vertices that carry both a
 * cell-relative position and an outcode. The outcodes come from integer arithmetic against the
 * query's box, before the floats are used, so the face walk can reject a triangle by ANDing three
 * words.
 */
#include "qz-game/src/collision_query/level_cells.hpp"

#include "qz-formats/src/level/level_lookups.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::game {
namespace {

// Bits above the field are masked off, so callers may pass a shifted word as it is. Flipping the
// sign bit and subtracting it gives the signed value: for 10 bits, 0x3FF becomes 0x1FF, less 0x200
// is -1.
int32_t sign_extend(uint32_t v, unsigned bits) {
    const uint32_t sign = 1u << (bits - 1);
    v &= (1u << bits) - 1;
    return wrapping_cast<int32_t>(v ^ sign) - wrapping_cast<int32_t>(sign);
}

// The outcode bits of one axis: the sign of the 16-bit wrapped differences.
uint32_t axis_outcode(int32_t v, int16_t lo, int16_t hi, uint32_t below, uint32_t above) {
    // With lo = -100 and v = -164 the difference is -64, or 0xFFC0, so the below bit is set. A
    // vertex exactly on a bound gives 0 and counts as inside.
    const auto to_min = wrapping_cast<uint16_t>(wrapping_sub(wrapping_cast<uint32_t>(v), wrapping_cast<uint32_t>(lo)));
    const auto to_max = wrapping_cast<uint16_t>(wrapping_sub(wrapping_cast<uint32_t>(hi), wrapping_cast<uint32_t>(v)));
    return ((to_min & 0x8000u) != 0 ? below : 0u) | ((to_max & 0x8000u) != 0 ? above : 0u);
}

}  // namespace

void collision_leaf_vertices_into(std::span<const uint32_t> words, const CellBox& box_min, const CellBox& box_max,
                                  std::vector<DecodedVertex>& out) {
    out.resize(words.size());
    DecodedVertex* v = out.data();
    for (uint32_t w : words) {
        const int32_t x = sign_extend(w, 10) * 64;
        const int32_t y = sign_extend(w >> 10, 10) * 64;
        const int32_t z = sign_extend(w >> 20, 12) * 16;
        v->p = {formats::ps2_int_to_float(x), formats::ps2_int_to_float(y), formats::ps2_int_to_float(z), {}};
        v->outcode = axis_outcode(x, box_min[0], box_max[0], outcode::kXBelow, outcode::kXAbove) |
                     axis_outcode(y, box_min[1], box_max[1], outcode::kYBelow, outcode::kYAbove) |
                     axis_outcode(z, box_min[2], box_max[2], outcode::kZBelow, outcode::kZAbove);
        ++v;
    }
}

std::vector<DecodedVertex> collision_leaf_vertices(std::span<const uint32_t> words, const CellBox& box_min,
                                                   const CellBox& box_max) {
    std::vector<DecodedVertex> out;
    collision_leaf_vertices_into(words, box_min, box_max, out);
    return out;
}

const CollisionLeaf* collision_find_leaf(const LevelCollision& world, int32_t x, int32_t y, int32_t z) {
    const int16_t cx = wrapping_cast<int16_t>(x), cy = wrapping_cast<int16_t>(y), cz = wrapping_cast<int16_t>(z);
    // The key search needs one key per leaf, in the same order, because the key's position is used
    // as the leaf's index. When the counts differ, the leaves themselves are searched.
    if (world.leaf_keys.size() == world.leaves.size()) {
        // The keys order as the (z, y, x) tuples do, so the search takes the
        // same steps and ends at the same leaf as over the leaves themselves.
        const uint64_t key = formats::collision_cell_key(cx, cy, cz);
        const auto it = std::lower_bound(world.leaf_keys.begin(), world.leaf_keys.end(), key);
        if (it == world.leaf_keys.end() || *it != key) return nullptr;
        return &qz::at(world.leaves, static_cast<size_t>(it - world.leaf_keys.begin()));
    }
    const auto [found, index] = formats::search_cell_by_coords(world.leaves, cx, cy, cz);
    if (!found) return nullptr;
    return &qz::at(world.leaves, index);
}

}  // namespace qz::game
