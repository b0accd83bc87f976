// How the level's class cameras aim: the class pose turned toward a target
// (plainly, or toward a point raised above the hero's ground and then tipped
// and turned by two offsets), and the point on the hero the chase camera
// watches. The basis is always row 1 = normalise(row 0 x D), row 2 =
// row 0 x row 1, with D the hero's gravity direction.
//
// Host single precision throughout (sine and cosine of the host maths).
#pragma once

#include <cstdint>

#include "qz-game/src/cameras/camera_hero.hpp"
#include "qz-game/src/cameras/class_cam/class_camera_state.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::game {

// v / |v|, or the zero vector when the squared length is exactly 0 (a NaN
// length still divides).
Ps2Vec aim_normalise(const Ps2Vec& v);
// v cos(angle) + (a x v) sin(angle) + a (a . v)(1 - cos(angle)), a a unit axis.
Ps2Vec rotate_about_axis(const Ps2Vec& v, const Ps2Vec& a, Ps2Float angle);

// The class pose's rows from its position toward the target.
void camera_look_at(FollowCamera& camera, const Ps2Vec& target, const CameraHero& hero);
// The same toward the target raised 1.5 against gravity, then tipped by the
// pitch offset and turned by the yaw offset (radians; below 1e-5 in size an
// offset turns nothing but the forward row is normalised again).
void camera_look_at_raised(FollowCamera& camera, const Ps2Vec& target, Ps2Float pitch, Ps2Float yaw,
                           const CameraHero& hero);
// The point 0.7 up the hero's up axis, floored on levels 5 and 16, and the
// up direction.
void hero_camera_anchor(HeroAnchor& anchor, const CameraContext& context, uint32_t level);

}  // namespace qz::game
