// The digest fields of the follow camera's sub-records.
#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::game {

// Each overload feeds one sub-record into the caller's digest and returns nothing. A field added
// to a list changes the digest of every run that reaches it, and with it the pinned values.
void digest_fields(Digest& d, const HeroTrack& t) {
    d.add(t.hero, t.camera_up, t.up_target, t.up_target_previous, t.hero_position_previous, t.hero_motion,
          t.hero_motion_horizontal, t.hero_motion_vertical, t.hero_height_speed, t.camera_up_speed,
          t.hero_motion_length, t.hero_motion_horizontal_length, t.hero_motion_up, t.hero_yaw_history, t.hero_z);
}

// The requests that commands leave in the main pose, such as distance_request, look_lock and
// smooth_look, are not added here; a difference in them shows in this part only once it alters a
// listed field.
void digest_fields(Digest& d, const MainPose& m) {
    d.add(m.view_forward, m.view_side, m.view_up, m.position, m.saved_forward, m.saved_position, m.last_position,
          m.focus_target, m.vertical_target, m.vertical_start, m.vertical_apex, m.look_point, m.eye_base,
          m.focus_smoothed, m.look_anchor, m.arm, m.arm_smoothed, m.arm_end);
    d.add(m.focus_height_view, m.eye_height_view, m.view_pitch, m.focus_speed, m.vertical_speed, m.anchor_speed,
          m.focus_height, m.focus_height_rate, m.blend_step, m.apex_step, m.apex_height, m.elevation_speed,
          m.heading_speed, m.distance_speed, m.distance, m.eye_height, m.yaw_step, m.pitch_step, m.distance_rate,
          m.eye_height_rate, m.base_distance, m.yaw_input, m.pitch_input, m.look_turn_rate, m.yaw_auto,
          m.platform_yaw, m.distance_cut, m.blocked_ticks, m.run_distance);
    d.add(m.arm_follow, m.saved_forward_ticks, m.blend_ticks, m.apex_ticks, m.smooth_look_ticks, m.cut_recover_ticks,
          m.slide_state, m.cut_hold, m.run_hold_ticks, m.vertical_mode, m.vertical_mode_prev, m.apex_frozen);
}

// The first group is added on each call. The orbit group depends on the present blend_step, so it
// drops out again if the step returns to zero.
void digest_fields(Digest& d, const BlendState& b) {
    d.add(b.from_quaternion, b.capture_quaternion, b.rotation_progress, b.rotation_rate, b.position_progress,
          b.position_rate, b.blend_from_position, b.rate_a, b.rate_b, b.blend_capture_position, b.blend_length,
          b.blend_state, b.blend_kind, b.blend_kind_running);
    // Digested only once an orbit blend started, so the other runs keep their pins.
    if (!b.blend_step.is_zero())
        d.add(b.orbit_quaternion_previous, b.orbit_quaternion, b.blend_yaw, b.blend_pitch, b.blend_distance,
              b.blend_ticks_left, b.blend_step, b.forward_reference, b.side_reference, b.up_reference,
              b.orbit_position);
}

void digest_fields(Digest& d, const HeroAnchor& a) {
    d.add(a.anchor_velocity, a.anchor_gain, a.anchor_damping, a.anchor_limit, a.anchor, a.anchor_raw, a.anchor_up);
}

// The fixed, follow and fly-by fields are added on each call, while the rail, chase and race
// groups each wait for a sign in their own state. A skipped group adds nothing, not even a marker.
void digest_fields(Digest& d, const ClassCameraState& s) {
    d.add(s.previous_position, s.look_dir, s.start_pose.rows, s.start_pose.position, s.fixed_turn_speed,
          s.fixed_turn_gain, s.fixed_turn_damping, s.fixed_turn_limit, s.fixed_look_height);
    d.add(s.follow_point, s.follow_point_speed, s.follow_gain, s.follow_damping, s.follow_limit,
          s.follow_height_target, s.follow_hero_height, s.follow_hero_height_speed, s.follow_look_height,
          s.follow_distance, s.follow_height, s.follow_direction, s.anchor);
    // Digested only once a rail camera ran, so the other runs keep their pins.
    if (s.rail_gain != 0.0f || s.rail_turn_gain != 0.0f)
        d.add(s.rail_cursor.index, s.rail_cursor.distance, s.rail_position_speed, s.rail_gain, s.rail_turn_gain,
              s.rail_turn_speed, s.rail_look_height, s.rail_point.x, s.rail_point.y, s.rail_point.z, s.rail_section,
              s.rail_entry_step);
    // The same kind of gate as for the rail: chase values enter only when chase_seeded is nonzero.
    if (s.chase_seeded != 0)
        d.add(s.chase_look_height, s.chase_distance, s.chase_height, s.chase_lateral, s.chase_lateral_speed,
              s.chase_lateral_gain, s.chase_lateral_damping, s.chase_lateral_limit, s.ground_distance,
              s.ground_height_set, s.ground_look_height, s.air_distance, s.air_height_set, s.air_look_height,
              s.chase_offset, s.chase_offset_speed);
    if (s.race_ticks != 0) {
        // Each table is reduced to its size and last entry: lengths 0, 4 and 9 add 3 and 9.0, so a
        // change to the middle entry alone does not show here. The 0.0 stands in for an empty
        // table, where back() would be undefined.
        for (const std::vector<float>& l : s.race_lengths) d.add(static_cast<uint64_t>(l.size()), l.empty() ? 0.0f : l.back());
        d.add(s.race_look_offsets, s.race_fixed_yaw_from, s.race_fixed_yaw_to, s.race_yaw, s.race_pitch,
              s.race_distance, s.race_yaw_speed, s.race_pitch_speed, s.race_distance_speed, s.race_look_pitch_speed,
              s.race_look_yaw_speed, s.race_ticks, s.race_key, s.race_fixed_yaw_weight, s.race_progress);
    }
    // The list holds addresses because a braced list of the vectors themselves would copy both
    // paths.
    for (const auto* path : {&s.flyby_path, &s.flyby_look_path}) {
        // The size goes first to mark where each path ends, so moving a point from one path to the
        // other changes what is added. An empty path adds just its zero size.
        d.add(static_cast<uint64_t>(path->size()));
        for (const SplinePoint& p : *path) d.add(p.x, p.y, p.z, p.length);
    }
    d.add(s.flyby_cursor.index, s.flyby_cursor.distance, s.fov_key_points, s.fov_key_degrees, s.flyby_path_length,
          s.flyby_look_path_length, s.flyby_travelled, s.flyby_speed, s.flyby_end_view_angle, s.flyby_ticks_left);
}

void digest_fields(Digest& d, const ShakeRun& s) { d.add(s.offset, s.ticks_total); }

// Covers what camera_obstruction_report writes. A refused report leaves these fields alone, so
// this part of the digest stays the same.
void digest_fields(Digest& d, const CameraProbeState& p) {
    d.add(p.probe_hit, p.probe_object, p.probe_distance, p.probe_fade, p.probe_enabled, p.probe_armed);
}

// There is no gate here, nor in the orbit, swing and look overloads below: values left over from a
// finished run still count.
void digest_fields(Digest& d, const ScriptedState& s) {
    d.add(s.end_request, s.end_kind, s.end_rate, s.springs_set, s.springs, s.angles, s.target_position,
          s.target_angles, s.velocities, s.ticks_left, s.ticks_total, s.target_orbit, s.orbit_yaw, s.orbit_pitch,
          s.orbit_distance, s.orbit_center, s.ease_a, s.ease_b, s.ticks, s.option2, s.kind);
}

void digest_fields(Digest& d, const OrbitState& s) {
    d.add(s.angles, s.current, s.target, s.velocity, s.gain, s.damping, s.limit, s.center, s.target_center,
          s.center_velocity, s.roll, s.yaw_offset, s.ticks, s.end, s.snap_center);
}

void digest_fields(Digest& d, const SwingState& s) {
    d.add(s.link, s.target, s.forward, s.previous_position, s.direction, s.heading, s.heading_speed, s.turn,
          s.started);
}

void digest_fields(Digest& d, const SwingCameraPoint& p) { d.add(p.identity, p.position, p.class_id); }

void digest_fields(Digest& d, const SwingTargets& t) { d.add(t.row, t.points, t.point, t.flag); }

void digest_fields(Digest& d, const LookState& s) {
    d.add(s.yaw, s.yaw_speed, s.pitch, s.pitch_speed, s.pitch_angle, s.lift, s.lift_speed, s.hide_hero);
}

// True when the row has a recorded state with bit 0x80 set: 0x81 gives true, 0x01 false. An
// unrecorded row also gives false, so a caller cannot tell it from one whose bit is clear.
bool watched_moby_stopped(const FollowCamera& c, uint64_t row) {
    // A lookup with find works on the const camera and adds no entry for an unknown row.
    const auto it = c.watch_states.find(row);
    return it != c.watch_states.end() && (it->second & 0x80u) != 0;
}

}  // namespace qz::game
