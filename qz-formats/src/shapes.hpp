// The level's volume shapes (cuboids, spheres, cylinders, pills) and their
// lookup by kind and index, as the game logic's trigger and area tests use them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qz::formats {

// One 128-byte shape record, copied as stored.
struct LevelShape {
    std::array<float, 16> matrix{};   // local -> world, rows; row 3 (floats 12-14) is the centre
    std::array<float, 12> inverse{};  // 3 rows of 4, world -> local, applied to p - centre
    std::array<float, 3> euler{};     // rotation angles in radians
    int32_t unused_7c = 0;
};
static_assert(sizeof(LevelShape) == 128);

enum class ShapeKind : uint8_t { Cuboid = 0, Sphere = 1, Cylinder = 2, Pill = 3 };

// One list per kind, in kind order; index i is record i of that section.
// The game state shares one table by reference and replaces it whole; a caller
// that changes a record copies the table first when it is shared.
struct LevelShapes {
    std::array<std::vector<LevelShape>, 4> lists;
};
using SharedLevelShapes = std::shared_ptr<const LevelShapes>;

// Record `index` of the kind's list, or null when the index is out of range.
const LevelShape* level_shape(const LevelShapes& table, ShapeKind kind, int32_t index);
// The same on a table that may not be installed yet (null: every lookup fails).
const LevelShape* level_shape(const SharedLevelShapes& table, ShapeKind kind, int32_t index);

// A world point in the shape's local frame (ordinary single precision).
std::array<float, 3> point_to_shape_space(const LevelShape& shape, const std::array<float, 3>& point);

}  // namespace qz::formats
