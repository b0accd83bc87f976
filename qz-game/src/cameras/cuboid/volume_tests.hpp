// The point tests of the level cameras on the level's volume table: the
// cuboid, sphere and cylinder frames (each the unit volume in its own space)
// and the area outlines, the cuboid activation and the fly-by trigger.
//
// Plain single precision throughout. A missing table, a negative index or an
// index past its list never holds a point.
#pragma once

#include <array>
#include <cstdint>

#include "qz-formats/src/level/shapes.hpp"

namespace qz::game {

struct FollowCamera;
struct LevelCamera;

// Inside the unit ball (strictly: a point on the sphere is outside).
bool point_in_sphere(const formats::SharedLevelShapes& table, const std::array<float, 3>& point, int32_t index);
// Inside the unit disc in x and y (strictly) and -1 <= z <= 1 (the caps count).
bool point_in_cylinder(const formats::SharedLevelShapes& table, const std::array<float, 3>& point, int32_t index);
// The crossing rule on outline `index` (the table's path list) in x and y.
bool area_contains(const formats::SharedLevelShapes& table, const std::array<float, 3>& point, int32_t index);
// Activation kind 4: the point inside cuboid `index`; false without a table
// or for index -1.
bool level_camera_cuboid_test(const formats::SharedLevelShapes& table, const std::array<float, 3>& point,
                              int32_t index);

// The trigger of the fly-by classes 19 and 20 for the hero's position (load
// rule applied here): the record's first defined volume of cuboid, cylinder,
// sphere, area; with none, the record's own standing trigger. `record` is a
// record of the camera's list.
bool flyby_trigger_test(const FollowCamera& camera, const LevelCamera& record, const std::array<float, 3>& hero);

}  // namespace qz::game
