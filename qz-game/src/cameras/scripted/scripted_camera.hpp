// The scripted camera: game code places the camera at a position and
// orientation by command and then holds it (snap), springs it toward a
// moving target, moves it over a number of ticks with an eased
// interpolation, or swings it around the hero toward a target point. Host
// single precision except the springs, which are the camera's own.
#pragma once

#include <array>
#include <optional>

#include "qz-game/src/cameras/camera_hero.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::game {

// Commands 0 and 27: the camera starts at the position and angles (kind 3:
// where the output is, circling the hero); the look ends.
void scripted_camera_start(FollowCamera& camera, const Ps2Vec& position, const std::array<Ps2Float, 3>& angles,
                           uint8_t kind, int32_t ticks, uint8_t option2, const Ps2Vec& hero_position);
// The start of a command of kind 0 or 27 (the position at byte 4, the angles
// at 16, the ticks at 28, the kind in the option byte).
void scripted_camera_start(FollowCamera& camera, const CameraCommand& command, const Ps2Vec& hero_position);
// Commands 1 to 4: targets, distance eases, springs and the kind.
void scripted_camera_set(FollowCamera& camera, const CameraCommand& command, const Ps2Vec& hero_position);
// Command 5 while the scripted camera runs: the end kind and rate for the
// next step.
void scripted_camera_end_request(FollowCamera& camera, const CameraCommand& command);

// One tick of the scripted camera toward its targets; output_yaw is the
// output's heading of the tick before.
void scripted_camera_step(FollowCamera& camera, const Ps2Vec& hero_position, Ps2Float output_yaw);
// What the follow camera's step does with a running scripted camera: end it
// when asked (back to the main camera, with a blend for end kinds 2 and 4:
// the pose it blends from), else one tick.
std::optional<CameraPoseRows> scripted_camera_run(FollowCamera& camera, const CameraContext& context,
                                                  const CameraHero& hero);

}  // namespace qz::game
