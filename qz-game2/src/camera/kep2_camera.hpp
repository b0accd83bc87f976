// The second game's orbit camera: its record and the damped spring its
// smoothing is built from. Host floats throughout (plain f32 in the order
// written, maths through qz::game::host).
#pragma once

#include <cstdint>

#include "qz-game2/src/hero/hero_record.hpp"

namespace qz::game2 {

struct Kep2Camera {
    Kep2Vec3 axis_forward{};  // view direction, pose row 0
    Kep2Vec3 axis_left{};     // pose row 1
    Kep2Vec3 axis_up{};       // pose row 2
    Kep2Vec3 position{};      // eye, pose row 3
    Kep2Vec3 blend_forward{};
    Kep2Vec3 desired_position{};
    float blend_rate = 0.0f;
    float focus_lift_smoothed = 0.0f;
    float focus_lift_smoothed_speed = 0.0f;
    float pitch_bias = 0.0f;
    float pitch_bias_speed = 0.0f;
    Kep2Vec3 base_height{};
    Kep2Vec3 lift_from{};
    Kep2Vec3 lift_to{};
    Kep2Vec3 base{};
    Kep2Vec3 base_speed_h{};
    Kep2Vec3 base_speed_v{};
    float lift_step = 0.0f;
    float base_gain_v = 0.0f;
    float base_gap = 0.0f;
    int32_t landing_frames = 0;
    Kep2Vec3 arm{};
    Kep2Vec3 view_offset{};
    float elevation_speed = 0.0f;
    float azimuth_speed = 0.0f;
    float length_speed = 0.0f;
    float distance = 0.0f;
    float focus_lift = 0.0f;
    float distance_speed = 0.0f;
    float focus_lift_speed = 0.0f;
    float focus_lift_gain = 0.0f;
    float yaw_input = 0.0f;
    float yaw_input_speed = 0.0f;
    float pitch_input = 0.0f;
    float pitch_input_speed = 0.0f;
    float slack = 0.0f;
    float pullback_distance = 0.0f;
    Kep2Vec3 smooth_up{};
    Kep2Vec3 smooth_up_speed{};
    Kep2Vec3 last_hero_position{};
    Kep2Vec3 hero_move_dir{};
    float hero_move = 0.0f;
    int16_t follow_arm = 0;
    int16_t blend_frames = 0;
    int16_t lift_frames = 0;
    int16_t slack_timer = 0;
    int16_t contact_side = 0;
    int16_t blocked_frames = 0;
    int16_t pullback_hold = 0;
    uint8_t mode = 0;
    uint8_t lift_frozen = 0;
    uint8_t far_start = 0;
};

// What the caller hands the camera on each call. Without a world no
// collision question is asked and every probe finds nothing. The stick
// values arrive finite (the caller bounds infinities and NaN).
struct Kep2CameraInput {
    const game::CollisionWorld* world = nullptr;
    float stick_x = 0.0f;
    float stick_y = 0.0f;
    const Kep2Hero& hero;
    uint8_t invert_x = 0;  // set: the horizontal stick is negated
    uint8_t invert_y = 0;  // set: the vertical stick is negated
};

// One damped step of x with speed s toward target: the speed gains
// gain * (target - x), loses damping * s, and is then held to the remaining
// difference, so x never overshoots. A NaN difference stops the program.
float kep2_damped_step(float x, float& speed, float target, float gain, float damping);

// The whole record in field order.
void digest_fields(game::Digest& d, const Kep2Camera& c);

// A fresh camera behind and above the hero: the rest defaults, the base
// under the hero, the eye 4.64 behind and 2 above it (pulled in short of
// anything on the line from the hero's head), looking at the head.
Kep2Camera kep2_camera_new(const Kep2CameraInput& input);

// One frame of the camera (changed in place); the caller reads the axes
// and the position afterwards.
void kep2_camera_update(Kep2Camera& camera, const Kep2CameraInput& input);

// The point under the hero the camera may rest on, and how it was found.
struct Kep2GroundPoint {
    Kep2Vec3 point{};
    int32_t status = 0;  // 1 taken without a probe, 0 found by a probe, -1 nothing found
};
Kep2GroundPoint kep2_camera_ground_point(const Kep2Camera& camera, const game::CollisionWorld* world,
                                         const Kep2Hero& hero);

// Starts a height transition of `frames` frames toward `height` above the
// ground point (along smooth_up), from the present base height.
void kep2_camera_start_lift(const game::CollisionWorld* world, const Kep2Hero& hero, Kep2Camera& camera,
                            int16_t frames, float height);

// The mode change of one update from the hero's state and group (with the
// height transitions and the orientation blend the changes start).
void kep2_camera_switch_mode(Kep2Camera& camera, const game::CollisionWorld* world, const Kep2Hero& hero);

// kep2_damped_step on each axis (x, y, z) with its own speed component.
Kep2Vec3 spring_step3(const Kep2Vec3& current, const Kep2Vec3& target, float gain, float damping,
                      Kep2Vec3& speed);

// The per-update hero bookkeeping: smooth_up springs toward straight up
// (toward a tilted up when nearly upside down, so it cannot stall), and the
// hero's horizontal move since the last update is recorded.
void kep2_camera_track_hero(Kep2Camera& camera, const Kep2Hero& hero);

// The signed angle (radians) between the view axis and the hero's head
// (1.5 along smooth_up), measured in the view's forward-up plane: positive
// with the head above the view axis, 0 with the head on the eye's side line.
float kep2_camera_head_pitch(const Kep2Camera& camera, const Kep2Hero& hero);

}  // namespace qz::game2
