/*
 * Answers whether a point lies inside a level shape named by its index. For spheres and cylinders
 * the point is moved into the shape's own frame, where the shape has unit size; cuboids and path
 * outlines go to their own routines. flyby_trigger_test chooses which shape of a record's header
 * to ask.
 */
#include "qz-game/src/cameras/cuboid/volume_tests.hpp"

#include <cmath>
#include <optional>
#include <span>

#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/cameras/level/level_cameras.hpp"
#include "qz-game/src/collision_query/level_regions.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::game {

namespace {

// The point in the local frame of shape `index` of the kind, if there is one.
std::optional<std::array<float, 3>> vt_local(const formats::SharedLevelShapes& table, formats::ShapeKind kind,
                                             const std::array<float, 3>& point, int32_t index) {
    const formats::LevelShape* shape = formats::level_shape(table, kind, index);
    if (shape == nullptr) return std::nullopt;
    return formats::point_to_shape_space(*shape, point);
}

}  // namespace

bool point_in_sphere(const formats::SharedLevelShapes& table, const std::array<float, 3>& point, int32_t index) {
    const auto q = vt_local(table, formats::ShapeKind::Sphere, point, index);
    if (!q) return false;
    const float x = (*q)[0], y = (*q)[1], z = (*q)[2];
    // The surface itself is outside, as the comparison is strict.
    return host::sqrt_f32(x * x + y * y + z * z) < 1.0f;
}

bool point_in_cylinder(const formats::SharedLevelShapes& table, const std::array<float, 3>& point, int32_t index) {
    const auto q = vt_local(table, formats::ShapeKind::Cylinder, point, index);
    if (!q) return false;
    const float x = (*q)[0], y = (*q)[1], z = (*q)[2];
    // The side is exclusive but both ends are inclusive: the local point (0.6, 0.7, 1) has radius
    // about 0.92 and is inside.
    return host::sqrt_f32(x * x + y * y) < 1.0f && z >= -1.0f && z <= 1.0f;
}

// Only x and y are tested, so an area holds at any height.
bool area_contains(const formats::SharedLevelShapes& table, const std::array<float, 3>& point, int32_t index) {
    if (table == nullptr) return false;
    return point_in_path_outline(table->paths, {point[0], point[1]}, index);
}

bool level_camera_cuboid_test(const formats::SharedLevelShapes& table, const std::array<float, 3>& point,
                              int32_t index) {
    if (table == nullptr || index == -1) return false;
    return point_in_level_cuboid(table, point, index);
}

bool flyby_trigger_test(const FollowCamera& camera, const LevelCamera& record, const std::array<float, 3>& hero) {
    const formats::SharedLevelShapes& table = camera.level_views;
    // Without a table nothing triggers, not even a record that names no shape.
    if (table == nullptr) return false;
    const ActivationHeader& h = record.header;
    // The first index that is not negative decides alone, in the order cuboid, cylinder, sphere,
    // area; a miss does not fall through to the next shape.
    if (h.cuboid_index >= 0) return point_in_level_cuboid(table, hero, h.cuboid_index);
    if (h.cylinder_index >= 0) return point_in_cylinder(table, hero, h.cylinder_index);
    if (h.sphere_index >= 0) return point_in_sphere(table, hero, h.sphere_index);
    if (h.area_index < 0) {
        const std::optional<CameraKind19Part>& f = record.kind19_20;
        // With no shape named, the record triggers wherever the hero is, provided it is not
        // disabled and its standing trigger is set.
        return f && f->disabled() == 0 && f->standing_trigger() != 0;
    }
    return area_contains(table, hero, h.area_index);
}

}  // namespace qz::game
