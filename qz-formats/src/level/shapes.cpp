/*
 * Finds a level's volume shapes by kind and index, and reads floats straight from their raw
 * records. Offsets are in bytes, and the centre and the angles both come through shape_float.
 * point_to_shape_space subtracts the centre before it applies the stored inverse rows, which hold
 * no translation.
 */
#include "qz-formats/src/level/shapes.hpp"

#include <bit>

namespace qz::formats {

const LevelShape* level_shape(const LevelShapes& table, ShapeKind kind, int32_t index) {
    const std::vector<ShapeRecord>* list = nullptr;
    switch (kind) {
        case ShapeKind::Cuboid: list = &table.cuboids; break;
        case ShapeKind::Sphere: list = &table.spheres; break;
        case ShapeKind::Cylinder: list = &table.cylinders; break;
        case ShapeKind::Pill: list = &table.pills; break;
    }
    // An unknown kind leaves the list null and fails like a bad index. The pointer returned goes
    // into the table's own vector, so it must not outlive the table.
    if (!list || index < 0 || static_cast<size_t>(index) >= list->size()) return nullptr;
    return &(*list)[static_cast<size_t>(index)];
}

const LevelShape* level_shape(const SharedLevelShapes& table, ShapeKind kind, int32_t index) {
    return table ? level_shape(*table, kind, index) : nullptr;
}

float shape_float(const LevelShape& shape, size_t at) { return std::bit_cast<float>(shape.u32(at)); }

std::array<float, 3> shape_centre(const LevelShape& s) { return {shape_float(s, 48), shape_float(s, 52), shape_float(s, 56)}; }

std::array<float, 3> shape_euler(const LevelShape& s) {
    return {shape_float(s, 112), shape_float(s, 116), shape_float(s, 120)};
}

std::array<float, 3> point_to_shape_space(const LevelShape& shape, const std::array<float, 3>& point) {
    const std::array<float, 3> c = shape_centre(shape);
    const float dx = point[0] - c[0];
    const float dy = point[1] - c[1];
    const float dz = point[2] - c[2];
    std::array<float, 3> out{};
    for (size_t k = 0; k < 3; ++k) {
        // Component k takes word k of each row: k = 1 reads 68, 84 and 100.
        const float a = dx * shape_float(shape, 64 + 4 * k);
        const float b = dy * shape_float(shape, 80 + 4 * k);
        const float e = dz * shape_float(shape, 96 + 4 * k);
        out[k] = (a + b) + e;
    }
    return out;
}

}  // namespace qz::formats
