// The orbit camera: it circles a commanded centre at a distance and pitch,
// always looking back at the centre, with a spring on each of its five
// values (yaw, pitch, distance, view pitch, view yaw). Host single
// precision except the springs, which are the camera's own.
#pragma once

#include <optional>

#include "qz-game/src/cameras/camera_hero.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::game {

// Command 8: sub-kind 0 starts the orbit (the scripted camera and the look
// end), 1 steers it and 2 asks the next step to end it (with a blend when
// the camera faces the hero within 32 degrees and is nearer than 8, else a
// cut); 1 and 2 only while it runs.
void orbit_camera_command(FollowCamera& camera, const CameraCommand& command, const Ps2Vec& hero_position);
// One tick: the springs, the centre, the position and the rows.
void orbit_camera_step(FollowCamera& camera);
// The position and rows from the current values, without springs.
void orbit_camera_place(FollowCamera& camera);
// What the follow camera's step does with a running orbit camera: one tick,
// or the end the last command asked for (back to the main camera; the pose
// it blends from when the end blends).
std::optional<CameraPoseRows> orbit_camera_run(FollowCamera& camera, const CameraContext& context);

}  // namespace qz::game
