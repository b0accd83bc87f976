// The class cameras' per-tick step: the dispatch over the active class, the
// fixed camera (class 1) that stays where it was placed and turns toward the
// hero, the hero-following camera (class 14), and the exit tests the follow
// camera step runs before the selection.
//
// Host single precision in the order written (arc sine, sine and cosine of
// the host maths); hero and camera floats through the load rule.
#pragma once

#include "qz-game/src/cameras/camera_hero.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::game {

// Runs the active class camera (1, 3, 8, 14, 19, 20 and 21; other classes do nothing).
void class_camera_step(FollowCamera& camera, const CameraContext& context);

// The exit tests of classes 1, 3, 14 and 21: each sets class_exit when the
// hero has left what holds its camera.
void class_camera_exit_tests(FollowCamera& camera, const CameraContext& context);
// The same with the hero as the cameras read him.
void class_camera_exit_tests_for(FollowCamera& camera, const CameraHero& hero);

// One step of the native spring of an angle: d = target - angle wrapped into
// [-pi, pi); v = gain d - damping speed + speed, held to +-limit when the limit
// is not 0 and then to +-|d|; speed = v; the result angle + v, wrapped.
float class_angle_spring_step(float angle, float target, float gain, float damping, float limit, float& speed);
// The same for a value, without the wraps.
float class_value_spring_step(float value, float target, float gain, float damping, float limit, float& speed);

}  // namespace qz::game
