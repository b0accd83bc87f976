/*
 * Decides which overlay row may steer the main camera and writes that row's wishes to it. A rule
 * asks overlay_slot_held_against, takes the slot, files its requests, and lets the slot go when it
 * stops. Slot and requests live in the FollowCamera; an override blocks the requests and
 * overlay_slot_let_go, but not overlay_slot_take or overlay_slot_empty. The other helpers read the
 * pad, convert floats and test the level's volumes.
 */
#include "qz-game/src/cameras/level/overlay_common.hpp"

#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/cuboid/volume_tests.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::game {

bool overlay_override(const FollowCamera& c) {
    return c.orbit_active || c.scripted_active || c.look_active || c.swing_active || c.class_active;
}

bool overlay_slot_held_against(const FollowCamera& c, uint64_t row) {
    // A row's own hold never counts against it. A tie goes to the holder: against a holder of
    // priority 3, another row of priority 3 is refused and one of 4 may take over.
    if (c.overlay_tag != 1 || c.overlay_row == row) return false;
    const uint8_t holder = qz::at(c.level_cameras, c.overlay_row).header.priority;
    return holder >= qz::at(c.level_cameras, row).header.priority;
}

void overlay_slot_take(FollowCamera& c, uint64_t row) {
    c.overlay_tag = 1;
    c.overlay_row = row;
}

void overlay_slot_empty(FollowCamera& c) {
    c.overlay_tag = 0;
    c.overlay_row = 0;
}

void overlay_slot_let_go(FollowCamera& c, uint64_t row) {
    // Under an override the slot keeps its row, so a rule that stops then still leaves its row in
    // overlay_row.
    if (!overlay_override(c) && c.overlay_tag == 1 && c.overlay_row == row) overlay_slot_empty(c);
}

void overlay_request_distance(FollowCamera& c, Ps2Float value, Ps2Float rate, bool zoom_off) {
    if (overlay_override(c)) return;
    c.main.distance_requested = 1;
    c.main.distance_rate = rate;
    c.main.distance_request = camera_store(value);
    if (zoom_off) c.main.run_zoom_off = 1;
}

void overlay_request_eye_height(FollowCamera& c, Ps2Float value, Ps2Float rate) {
    if (overlay_override(c)) return;
    c.main.eye_height_requested = 1;
    c.main.eye_height_rate = rate;
    c.main.eye_height_request = camera_store(value);
}

void overlay_request_focus_height(FollowCamera& c, Ps2Float value, Ps2Float rate) {
    if (overlay_override(c)) return;
    c.main.focus_height_requested = 1;
    c.main.focus_height_rate = rate;
    c.main.focus_height_request = camera_store(value);
}

std::array<Ps2Float, 2> overlay_right_stick(const CameraContext& context) {
    if (context.pad == nullptr) return {};
    return {context.pad->sticks[0], context.pad->sticks[1]};
}

bool overlay_stick_off_centre(const CameraContext& context) {
    const std::array<Ps2Float, 2> s = overlay_right_stick(context);
    return !(s[0].to_host() == 0.0f) || !(s[1].to_host() == 0.0f);
}

bool overlay_l1_or_l2(const CameraContext& context) {
    return context.pad != nullptr && (context.pad->buttons & (pad::kL1 | pad::kL2)) != 0;
}

float overlay_host(Ps2Float x) { return camera_load(x).to_host(); }

std::array<float, 3> overlay_point(const Ps2Vec& v) { return {overlay_host(v.x), overlay_host(v.y), overlay_host(v.z)}; }

bool overlay_first_volume_holds(const FollowCamera& c, const std::array<float, 3>& p, int32_t cuboid,
                                int32_t cylinder, int32_t sphere, int32_t area) {
    if (c.level_views == nullptr) return false;
    // A defined volume ends the search even when the point is outside it: with cuboid 4 and sphere
    // 2, the sphere is not tested.
    if (cuboid >= 0) return level_camera_cuboid_test(c.level_views, p, cuboid);
    if (cylinder >= 0) return point_in_cylinder(c.level_views, p, cylinder);
    if (sphere >= 0) return point_in_sphere(c.level_views, p, sphere);
    if (area >= 0) return area_contains(c.level_views, p, area);
    return false;
}

float overlay_wrapped_abs(float x) {
    // The remainder keeps the sign of x and stays below 2 pi in size, so one step is enough: 4
    // becomes -2.283 and 2.283 is returned.
    float d = host::fmod_f32(x, 6.2831855f);
    if (d > 3.1415927f) d -= 6.2831855f;
    if (d < -3.1415927f) d += 6.2831855f;
    return d < 0.0f ? -d : d;
}

}  // namespace qz::game
