/*
 * Finds a shape by kind and index, and moves world points into a shape's local frame through its
 * stored inverse.
 */
#include "qz-formats/src/shapes.hpp"

namespace qz::formats {

// The pointer refers into the table's own list, so it lasts only as long as that list is alive and
// unchanged.
const LevelShape* level_shape(const LevelShapes& table, ShapeKind kind, int32_t index) {
    const auto k = static_cast<size_t>(kind);
    if (k >= table.lists.size() || index < 0) return nullptr;
    const auto& list = table.lists[k];
    if (static_cast<size_t>(index) >= list.size()) return nullptr;
    return &list[static_cast<size_t>(index)];
}

const LevelShape* level_shape(const SharedLevelShapes& table, ShapeKind kind, int32_t index) {
    return table ? level_shape(*table, kind, index) : nullptr;
}

std::array<float, 3> point_to_shape_space(const LevelShape& shape, const std::array<float, 3>& point) {
    const float dx = point[0] - shape.matrix[12];
    const float dy = point[1] - shape.matrix[13];
    const float dz = point[2] - shape.matrix[14];
    std::array<float, 3> out{};
    for (size_t k = 0; k < 3; ++k) {
        // Component k uses column k of the inverse; the fourth float of each row is not read.
        const float a = dx * shape.inverse[k];
        const float b = dy * shape.inverse[4 + k];
        const float c = dz * shape.inverse[8 + k];
        out[k] = (a + b) + c;
    }
    return out;
}

}  // namespace qz::formats
