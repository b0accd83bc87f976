// The first-person look: the camera moves into the hero's eyes and the
// player turns and pitches the view with the sticks or the direction
// buttons, up to 84 degrees up or down; the eye shifts forward a little when
// looking steeply up, and the hero's model hides once the blend into the
// view has ended. Host single precision.
#pragma once

#include "qz-game/src/cameras/camera_hero.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::game {

// The look starts from the captured pose: a blend into it at 0.05 a tick.
void look_start(FollowCamera& camera, const CameraContext& context, const CameraPoseRows& pose);
// One tick of the look under the pad.
void look_step(FollowCamera& camera, const CameraContext& context);

// The eye's height above the hero's position: 0.9 (1.2 for the body
// variant) in body 1, 9.5 in body 2, else 1.6.
float look_eye_height(const CameraHero& hero);

}  // namespace qz::game
