// The fly-by cameras (classes 19 and 20): their parameters in the record's
// fly-by block, the start that fills the class state from the record and its
// paths, and the per-tick step: class 19 fades out, flies and fades out again
// before it hands back; class 20 cuts in and out and places the camera on the
// hero's path at its end.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::game {

// The fly-by block's parameters, at their byte offsets in the record's block:
// flags 32, camera path 36, looked-at moby 40 (negative: along the look path),
// look path 44, duration (ticks, i16) 58, speed (units a second) 60, follow-on
// 64, quiet end 68, the group hand-over flag (low byte) 72, the hold request
// flag 73, the hold's volume 76 (a cuboid of the level's volume table); the
// group's moby is the class-20 extension's row at 80.
struct FlybyParams {
    uint32_t flags = 0;
    int32_t path_index = -1;
    int32_t look_moby = -1;
    int32_t look_path_index = -1;
    int16_t duration = 0;
    float speed = 0;
    int32_t follow_on = 0;
    int32_t quiet_end = 0;
    uint8_t follow_group_set = 0;
    int32_t follow_group_moby = -1;
    uint8_t hold_request = 0;
    int32_t hold_volume = -1;
    friend bool operator==(const FlybyParams&, const FlybyParams&) = default;
};

// Absent when the record has no fly-by block.
std::optional<FlybyParams> flyby_params_of(const LevelCamera& record);

// Fills the fly-by's paths, keys, speed and counters from the record at
// class_row and takes the class pose from the start pose. False (and nothing
// changed) when the record has no fly-by block or its bit 0 is clear. With
// `substitute`, a key above 180 degrees stands for the camera's own view angle.
bool flyby_start(FollowCamera& camera, const CameraPoseRows& start, bool substitute);

// One tick of the active fly-by of class 19 or 20.
void flyby_step(FollowCamera& camera, const CameraContext& context);

// The view angle (degrees) the keys give at a cursor of the path, if a pair
// of keys holds its segment (the last matching pair stands).
std::optional<float> flyby_key_angle(const ClassCameraState& state, const SplineCursor& cursor);

}  // namespace qz::game
