// The level's volume shapes (cuboids, spheres, cylinders, pills) and their
// lookup by kind and index, as the game logic's trigger and area tests use them.
//
// A shape is one 128-byte record as the gameplay file stores it: bytes 0-63
// the local-to-world matrix (rows; row 3 at 48 is the centre), 64-111 three
// rows of the world-to-local inverse, applied to p - centre, 112-123 the
// rotation angles and 124 a stored word.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "qz-formats/src/level/paths.hpp"

namespace qz::formats {

using LevelShape = ShapeRecord;

enum class ShapeKind : uint8_t { Cuboid = 0, Sphere = 1, Cylinder = 2, Pill = 3 };

// The game state shares one table by reference and replaces it whole; a
// caller that changes a record copies the table first when it is shared.
using SharedLevelShapes = std::shared_ptr<const LevelShapes>;

// Record `index` of the kind's list, or null when the index is out of range.
const LevelShape* level_shape(const LevelShapes& table, ShapeKind kind, int32_t index);
// The same on a table that may not be installed yet (null: every lookup fails).
const LevelShape* level_shape(const SharedLevelShapes& table, ShapeKind kind, int32_t index);

// A world point in the shape's local frame (ordinary single precision).
std::array<float, 3> point_to_shape_space(const LevelShape& shape, const std::array<float, 3>& point);

// Fields of a record.
float shape_float(const LevelShape& shape, size_t at);
std::array<float, 3> shape_centre(const LevelShape& shape);
std::array<float, 3> shape_euler(const LevelShape& shape);

}  // namespace qz::formats
