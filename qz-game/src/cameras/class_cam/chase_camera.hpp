// The chase camera (class 8): it trails the hero at a distance and height
// that change when he is high in the air, keeps clear of the world by
// sweeping a probe along its move, and shifts its look point sideways toward
// where he faces.
//
// Host single precision in the order written; hero and camera floats
// through the load rule, probe points through the store rule.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/cameras/camera_hero.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::game {

// The class-8 block's parameters, at their byte offsets in the record's
// block: present (1) 32; the ground distance, height and look height 36, 40,
// 44; the air distance, height and look height 48, 52, 56; the springs pair
// (gain, damping) of the anchor and the sideways shift 60, 64 (either
// negative: 0.01 and 0.2); the shift's limit 68; the height spring's speed
// 72, which the camera writes back.
struct ChaseParams {
    uint32_t present = 0;
    float ground_distance = 0, ground_height = 0, ground_look_height = 0;
    float air_distance = 0, air_height = 0, air_look_height = 0;
    float gain = 0, damping = 0;
    float lateral_limit = 0;
    float height_speed = 0;
    friend bool operator==(const ChaseParams&, const ChaseParams&) = default;
};

// Absent when the record has no class-8 block.
std::optional<ChaseParams> chase_params_of(const LevelCamera& record);

// The class-8 part of the switch into the record at class_row (only when its
// block is present with 1): the settings, the anchor on the hero, and the
// camera placed behind him (against his facing row) at the ground distance
// and height, looking at the anchor raised by the look height, as the first
// step places it.
void chase_camera_enter(FollowCamera& camera, const CameraContext& context);

// One tick of the active chase camera; nothing without its block.
void chase_camera_step(FollowCamera& camera, const CameraContext& context);

}  // namespace qz::game
