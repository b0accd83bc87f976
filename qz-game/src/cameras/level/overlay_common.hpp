// What the four overlay level cameras (the view, fixed-point, focus and
// giant overlays) share: the overlay slot they hold the main camera by, the
// one-tick requests they write to it, the right stick and the volume tests
// on the hero's position. Overlays run inside the selection's pass.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::game {

// An orbit, scripted, look or swing mode, or a class camera.
bool overlay_override(const FollowCamera& camera);
// The slot is held by another row whose priority is at least this row's.
bool overlay_slot_held_against(const FollowCamera& camera, uint64_t row);
void overlay_slot_take(FollowCamera& camera, uint64_t row);
// Empties the slot when no override is active and this row holds it.
void overlay_slot_let_go(FollowCamera& camera, uint64_t row);
void overlay_slot_empty(FollowCamera& camera);

// One-tick requests to the main camera (value under the store rule); each
// only with no override. A distance request also sets run_zoom_off when asked.
void overlay_request_distance(FollowCamera& camera, Ps2Float value, Ps2Float rate, bool zoom_off);
void overlay_request_eye_height(FollowCamera& camera, Ps2Float value, Ps2Float rate);
void overlay_request_focus_height(FollowCamera& camera, Ps2Float value, Ps2Float rate);

// The right stick, as read: x (sticks[0]) and y (sticks[1]); zero without a pad.
std::array<Ps2Float, 2> overlay_right_stick(const CameraContext& context);
// Off centre: x or y not 0 (a value that is not a number counts).
bool overlay_stick_off_centre(const CameraContext& context);
// L1 or L2 held.
bool overlay_l1_or_l2(const CameraContext& context);

// A camera or hero float in host single precision, after the load rule.
float overlay_host(Ps2Float x);
std::array<float, 3> overlay_point(const Ps2Vec& v);

// The first of the given volumes (cuboid, cylinder, sphere, area; -1 none)
// that is defined decides; false without a table or with none defined.
bool overlay_first_volume_holds(const FollowCamera& camera, const std::array<float, 3>& point, int32_t cuboid,
                                int32_t cylinder, int32_t sphere, int32_t area);

// |x| after bringing x into [-pi, pi] (a remainder by 2 pi, then one step).
float overlay_wrapped_abs(float x);

}  // namespace qz::game
