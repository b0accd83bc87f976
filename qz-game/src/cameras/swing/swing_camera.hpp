// The swing camera: while the hero fires, is pulled by or swings on the
// Vivavezev's rope (states 36, 37, 38, 44 and 45) it follows from behind at
// a heading, distance and height of its own, turns slowly toward the next
// swing point ahead of him, keeps him in view and is kept clear of the
// level by probes. Host single precision in the order written (the host
// maths module); the load rule on every hero and camera float read.
//
// What it reads of the hero: for states 44 and 45 the swing anchor pair
// (`swing_anchor_kind` as the link word, `swing_anchor_handle` as the
// target), otherwise the pull pair (`pull_target_kind`, `pull_target_handle`)
// and the pull point; the swing heading, the pivot's height and the rope's
// length of the Vivavezev block.
#pragma once

#include <optional>

#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/cameras/main_pose.hpp"

namespace qz::game {

// The class-803 (swing) and class-758 (pull) points the heading may turn to.
inline constexpr uint16_t kSwingPointClass = 803, kPullPointClass = 758;

// Starts the swing camera from the captured pose and runs its first tick.
void swing_camera_start(FollowCamera& camera, const CameraContext& context, const CameraPoseRows& pose);
// One tick; on a restart (the hero's rope moved to another target) the pose
// before it, for the step to blend from.
std::optional<CameraPoseRows> swing_camera_step(FollowCamera& camera, const CameraContext& context);

}  // namespace qz::game
