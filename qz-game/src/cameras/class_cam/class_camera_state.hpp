// What the level's class cameras keep between ticks inside the follow
// camera: the previous position and look direction, the start pose, the
// fixed camera's turning spring, the hero-following camera's springs, the
// chase camera's anchor and the fly-by's paths, keys and counters.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/cameras/main_pose.hpp"
#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

// The chase camera's anchor on the hero. hero_camera_anchor writes only
// anchor, anchor_raw and anchor_up.
struct HeroAnchor {
    std::array<Ps2Float, 3> anchor_velocity{};
    Ps2Float anchor_gain{}, anchor_damping{}, anchor_limit{};
    Ps2Vec anchor{};      // height floored on the levels that have a floor
    Ps2Vec anchor_raw{};  // never floored
    Ps2Vec anchor_up{};   // unit, against the hero's gravity
    friend bool operator==(const HeroAnchor&, const HeroAnchor&) = default;
};

inline constexpr size_t kFlybyKeys = 8;

struct ClassCameraState {
    Ps2Vec previous_position{};
    Ps2Vec look_dir{};  // unit; kept by the fixed and hero-following cameras
    CameraPoseRows start_pose{};
    // Class 1: the turning spring and the height of the watched point.
    Ps2Float fixed_turn_speed{}, fixed_turn_gain{}, fixed_turn_damping{}, fixed_turn_limit{};
    Ps2Float fixed_look_height{};
    // Class 14.
    Ps2Vec follow_point{};
    std::array<Ps2Float, 3> follow_point_speed{};
    Ps2Float follow_gain{}, follow_damping{}, follow_limit{}, follow_height_target{};
    Ps2Float follow_hero_height{}, follow_hero_height_speed{};
    Ps2Float follow_look_height{}, follow_distance{}, follow_height{};
    Ps2Vec follow_direction{};
    // Class 8.
    HeroAnchor anchor{};
    // Classes 19 and 20.
    std::vector<SplinePoint> flyby_path, flyby_look_path;
    SplineCursor flyby_cursor{};
    std::array<int16_t, kFlybyKeys> fov_key_points{-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<float, kFlybyKeys> fov_key_degrees{};
    float flyby_path_length = 0, flyby_look_path_length = 0, flyby_travelled = 0;
    float flyby_speed = 0;
    float flyby_end_view_angle = 0;  // radians, the full view angle
    int16_t flyby_ticks_left = 0;    // 0: no budget
    friend bool operator==(const ClassCameraState&, const ClassCameraState&) = default;
};

void digest_fields(Digest& d, const HeroAnchor& a);
void digest_fields(Digest& d, const ClassCameraState& s);

}  // namespace qz::game
