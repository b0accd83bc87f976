// The rail camera (class 3): a camera that slides along a rail of its own laid
// beside the path the hero rides, keeping pace with him, and turns with a
// spring toward a point ahead of him. Three ways to place it: parallel (the
// hero's cursor carried over to the rail), sectioned (marks on both paths map
// the hero's progress onto the rail) and nearest point.
//
// Host single precision in the order written (arc sine of the host maths);
// hero and camera floats through the load rule.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/cameras/camera_hero.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::game {

// The rail block's parameters, at their byte offsets in the record's block:
// the placing mode (0 parallel, 2 sectioned, any other nearest point) 32, the
// camera's rail (first path list) 40, the path the hero rides and the
// reference of the sections (rails' list) 44, the rail's section marks
// (first list) 48, the reverse flag (i16) 52, the reference's section marks
// (first list, i16) 54, the look-ahead 56 and the step along the rail 60.
struct RailParams {
    uint32_t mode = 0;
    int32_t rail_path = -1;
    int32_t ref_path = -1;
    int32_t rail_marks_path = -1;
    int16_t reverse = 0;
    int32_t ref_marks_path = -1;
    float look_ahead = 0;
    float step = 0;
    friend bool operator==(const RailParams&, const RailParams&) = default;
};

// Absent when the record has no rail block (not of class 3, or a block the
// reader refuses).
std::optional<RailParams> rail_params_of(const LevelCamera& record);

// The class-3 part of the switch into the record at class_row: the look
// height carried over, the rail from the record's path, whether the camera
// starts ahead of the hero (nearest-point rails), the gains and, for a
// sectioned rail, its two tables (built once per record). The class pose is
// the start pose already.
void rail_camera_enter(FollowCamera& camera, const CameraHero& hero, float carried_height);

// One tick of the active rail camera; nothing when its record has no rail
// block or class_row names no record.
void rail_camera_step(FollowCamera& camera, const CameraContext& context);

}  // namespace qz::game
