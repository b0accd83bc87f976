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
    // Class 3: the hero's cursor copied and the rail point ahead of it
    // (parallel rail), the position's spring speeds, the gains, the turning
    // spring, the look point's height, the current section (sectioned rail)
    // and the entry's step, which the rail camera keeps but never reads.
    SplineCursor rail_cursor{};
    std::array<float, 3> rail_position_speed{};
    float rail_gain = 0, rail_turn_gain = 0, rail_turn_speed = 0, rail_look_height = 0;
    SplineVec rail_point{};
    uint32_t rail_section = 0;
    float rail_entry_step = 0;
    // Class 8: the anchor on the hero, the trailing distance, height and look
    // height with their ground and air settings, the sideways shift of the
    // look point and the offset that pushes the camera clear.
    HeroAnchor anchor{};
    float chase_look_height = 0, chase_distance = 0, chase_height = 0;
    float chase_lateral = 0, chase_lateral_speed = 0, chase_lateral_gain = 0, chase_lateral_damping = 0,
          chase_lateral_limit = 0;
    float ground_distance = 0, ground_height_set = 0, ground_look_height = 0;
    float air_distance = 0, air_height_set = 0, air_look_height = 0;
    std::array<float, 3> chase_offset{}, chase_offset_speed{};
    uint8_t chase_seeded = 0;
    // Class 21: the cumulative lengths of the three race paths, the orbit with
    // its springs, the look offsets, the fixed yaws, the script's keyframe and
    // the hero's progress.
    std::array<std::vector<float>, 3> race_lengths{};
    std::array<float, 2> race_look_offsets{};  // pitch, yaw
    float race_fixed_yaw_from = 0, race_fixed_yaw_to = 0;
    float race_yaw = 0, race_pitch = 0, race_distance = 0;
    float race_yaw_speed = 0, race_pitch_speed = 0, race_distance_speed = 0;
    float race_look_pitch_speed = 0, race_look_yaw_speed = 0;
    uint32_t race_ticks = 0, race_key = 0;
    float race_fixed_yaw_weight = 0, race_progress = 0;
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
