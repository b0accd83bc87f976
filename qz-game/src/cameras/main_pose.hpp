// The follow camera's sub-records: the hero tracking, the main camera's pose
// record (kept twice: the live one and the saved copy the requests relax
// to), the blend state, the obstruction reports and the shake channels'
// running values.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

// Written by follow_camera_track_hero at the start of every step.
struct HeroTrack {
    Ps2Vec hero{};  // x, y, smoothed height (hero_height), raw z
    Ps2Vec camera_up{};
    Ps2Vec up_target{};
    Ps2Vec up_target_previous{};
    Ps2Vec hero_position_previous{};
    Ps2Vec hero_motion{};
    Ps2Vec hero_motion_horizontal{};
    Ps2Vec hero_motion_vertical{};
    Ps2Float hero_height_speed{};
    std::array<Ps2Float, 3> camera_up_speed{};
    Ps2Float hero_motion_length{};
    Ps2Float hero_motion_horizontal_length{};
    Ps2Float hero_motion_up{};
    std::array<Ps2Float, 5> hero_yaw_history{};  // newest last
    Ps2Float hero_z{};
    uint32_t zero = 0;
    friend bool operator==(const HeroTrack&, const HeroTrack&) = default;
};

// The main camera behind the hero.
struct MainPose {
    Ps2Vec view_forward{}, view_side{}, view_up{};
    Ps2Vec position{};
    Ps2Vec saved_forward{};
    Ps2Vec saved_position{};
    Ps2Vec last_position{};
    Ps2Vec focus_target{};
    Ps2Vec vertical_target{};
    Ps2Vec vertical_start{};
    Ps2Vec vertical_apex{};
    Ps2Vec look_point{};
    Ps2Vec eye_base{};
    Ps2Vec focus_smoothed{};
    Ps2Vec look_anchor{};
    Ps2Vec arm{};
    Ps2Vec arm_smoothed{};
    Ps2Vec arm_end{};
    Ps2Float focus_height_view{}, focus_height_view_speed{}, eye_height_view{}, eye_height_view_speed{};
    Ps2Float view_pitch{}, view_pitch_speed{};
    std::array<Ps2Float, 3> focus_speed{};
    std::array<Ps2Float, 3> vertical_speed{};
    std::array<Ps2Float, 3> anchor_speed{};
    Ps2Float focus_height{}, focus_height_request{}, focus_height_rate{}, focus_height_speed{};
    Ps2Float blend_step{};
    Ps2Float apex_step{}, apex_height{};
    Ps2Float focus_stiffness{}, focus_damping{}, vertical_stiffness{}, vertical_damping{};
    Ps2Float elevation_speed{}, heading_speed{}, distance_speed{};
    Ps2Float distance{}, eye_height{};
    Ps2Float yaw_step{}, pitch_step{};
    Ps2Float distance_request{}, distance_request_speed{}, distance_rate{};
    Ps2Float eye_height_request{}, eye_height_request_speed{}, eye_height_rate{};
    Ps2Float base_distance{};
    Ps2Float yaw_input{}, yaw_input_speed{}, pitch_input{}, pitch_input_speed{};
    uint32_t look_lock = 0;
    Ps2Float look_turn_rate{}, yaw_auto{}, platform_yaw{}, pitch_auto{};
    Ps2Float distance_cut{};
    Ps2Float clearance_scale{}, probe_count{}, clearance_step{};
    uint32_t probe_mask = 0;
    int32_t blocked_ticks = 0;
    Ps2Float run_distance{}, run_distance_max{};
    int16_t arm_follow = 0, saved_forward_ticks = 0, pitched_up = 0, blend_ticks = 0, apex_ticks = 0,
            smooth_look_ticks = 0;
    int16_t focus_height_requested = 0, distance_requested = 0, eye_height_requested = 0;
    int16_t cut_recover_ticks = 0, slide_state = 0, cut_hold = 0, run_hold_ticks = 0, run_zoom_off = 0;
    uint8_t vertical_mode = 0, vertical_mode_prev = 0;
    uint8_t smooth_look = 0, apex_frozen = 0;
    friend bool operator==(const MainPose&, const MainPose&) = default;
};

// The blend from the pose of the behaviour that ended into the new one.
struct BlendState {
    Ps2Vec from_quaternion{};
    Ps2Vec capture_quaternion{};
    Ps2Vec orbit_quaternion_previous{};
    Ps2Vec orbit_quaternion{};
    Ps2Float blend_yaw{}, blend_pitch{}, blend_distance{};
    int32_t blend_ticks_left = 0;
    Ps2Float blend_step{};
    Ps2Vec forward_reference{}, side_reference{}, up_reference{};
    Ps2Vec orbit_position{};
    Ps2Float rotation_progress{}, rotation_rate{}, position_progress{}, position_rate{};
    Ps2Vec blend_from_position{};
    Ps2Float rate_a{}, rate_b{};
    Ps2Vec blend_capture_position{};
    uint32_t blend_length = 0;
    uint8_t blend_state = 0;  // 0 none, 1 start, 2 restart, 3 running
    uint8_t blend_kind = 0;   // 0 quaternion blend, 2 orbit blend
    uint8_t blend_kind_running = 0;
    friend bool operator==(const BlendState&, const BlendState&) = default;
};

// Obstruction reports, shared by the main camera and the probe command.
struct CameraProbeState {
    uint64_t probe_hit = 0;
    uint64_t probe_object = 0;
    Ps2Float probe_distance{};
    Ps2Float probe_fade{};
    uint8_t probe_enabled = 0;
    uint8_t probe_armed = 0;
    friend bool operator==(const CameraProbeState&, const CameraProbeState&) = default;
};

// What a shake channel keeps beside the amplitude and ticks left that the
// tick writes.
struct ShakeRun {
    Ps2Float offset{};
    int32_t ticks_total = 0;
    friend bool operator==(const ShakeRun&, const ShakeRun&) = default;
};

// A pose: three rows and a position.
struct CameraPoseRows {
    std::array<Ps2Vec, 3> rows{};
    Ps2Vec position{};
    friend bool operator==(const CameraPoseRows&, const CameraPoseRows&) = default;
};

}  // namespace qz::game
