// The states of the camera behaviours that game code and the player start:
// the scripted camera, the orbit camera and the first-person look. Their
// poses (rows and position) are the follow camera's scripted_pose,
// orbit_pose and look_pose; their active flags stay in the follow camera.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/digest.hpp"

namespace qz::game {

struct ScriptedState {
    uint32_t end_request = 0;  // 1: the step ends the scripted camera
    uint8_t end_kind = 0;
    uint32_t end_rate = 0;  // 1 selects the slower blend rate
    // Bit 0: the six spring figures below replace the built-in ones
    // (position gain, damping, speed limit; angle gain, damping, limit).
    uint32_t springs_set = 0;
    std::array<Ps2Float, 6> springs{};
    std::array<Ps2Float, 3> angles{};  // Euler x, y, z of the pose
    Ps2Vec target_position{};
    std::array<Ps2Float, 3> target_angles{};
    std::array<Ps2Float, 6> velocities{};  // position x, y, z; angles x, y, z
    int32_t ticks_left = 0, ticks_total = 0;
    // The target's yaw, pitch and distance about the hero (kind 3).
    std::array<Ps2Float, 3> target_orbit{};
    Ps2Float orbit_yaw{}, orbit_pitch{}, orbit_distance{};
    Ps2Vec orbit_center{};
    Ps2Float ease_a{}, ease_b{};
    uint32_t ticks = 0;
    uint8_t option2 = 0;  // kept from the start command
    uint8_t kind = 0;     // 0 springs, 1 snap, 2 timed, 3 orbit about the hero
    friend bool operator==(const ScriptedState&, const ScriptedState&) = default;
};

// The orbit camera's five springs, in this order: yaw, pitch, distance,
// view pitch, view yaw.
struct OrbitState {
    std::array<Ps2Float, 3> angles{};  // Euler x, y, z of the pose
    std::array<Ps2Float, 5> current{}, target{}, velocity{}, gain{}, damping{}, limit{};
    Ps2Vec center{}, target_center{};
    std::array<Ps2Float, 3> center_velocity{};
    Ps2Float roll{}, yaw_offset{};
    uint32_t ticks = 0;
    uint8_t end = 0;  // 2 running, 1 end with a blend, 0 end with a cut
    uint8_t snap_center = 0;
    friend bool operator==(const OrbitState&, const OrbitState&) = default;
};

struct LookState {
    Ps2Float yaw{}, yaw_speed{};      // smoothed horizontal input
    Ps2Float pitch{}, pitch_speed{};  // smoothed vertical input
    Ps2Float pitch_angle{};           // within 84 degrees either way
    Ps2Float lift{}, lift_speed{};    // the eye's shift when looking steeply up
    uint8_t hide_hero = 0;            // the blend into the look has ended
    friend bool operator==(const LookState&, const LookState&) = default;
};

// The swing camera's own state (its pose is the follow camera's swing_pose;
// the fields command 26 sets and the active, blocked and exit bytes stay in
// the follow camera).
struct SwingState {
    uint64_t link = 0;    // the hero's link word at the (re)start; its low byte is the flag
    uint64_t target = 0;  // the hero's target at the (re)start
    Ps2Vec forward{};     // the forward row of the last tick, unit
    Ps2Vec previous_position{};
    Ps2Vec direction{};  // (cos, sin, 0) of the heading
    Ps2Float heading{}, heading_speed{};
    Ps2Float turn{};  // the forward row's turn fraction or spring value
    uint8_t started = 0;  // set by the first start; the digest takes the state from then on
    friend bool operator==(const SwingState&, const SwingState&) = default;
};

// A swing point the tick lists for the swing camera.
struct SwingCameraPoint {
    uint64_t identity = 0;
    std::array<Ps2Float, 3> position{};
    uint16_t class_id = 0;
    friend bool operator==(const SwingCameraPoint&, const SwingCameraPoint&) = default;
};

// What the tick fills while the hero swings: the current target's row (all
// ones: none), the level's swing points and the current swing point.
struct SwingTargets {
    uint64_t row = ~uint64_t{0};
    std::vector<SwingCameraPoint> points;
    std::array<Ps2Float, 3> point{};
    uint8_t flag = 0;
    friend bool operator==(const SwingTargets&, const SwingTargets&) = default;
};

void digest_fields(Digest& d, const SwingState& s);
void digest_fields(Digest& d, const SwingCameraPoint& p);
void digest_fields(Digest& d, const SwingTargets& t);

void digest_fields(Digest& d, const ScriptedState& s);
void digest_fields(Digest& d, const OrbitState& s);
void digest_fields(Digest& d, const LookState& s);

}  // namespace qz::game
