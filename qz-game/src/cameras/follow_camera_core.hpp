// The follow camera's routines: creation, hero tracking, the current pose,
// the per-tick step with its choice of behaviour, the main camera, the blend
// and the output. The behaviours of the level's class cameras, the swing,
// scripted, orbit and first-person cameras and the level-camera selection
// are reached through ClassCameraRoutines.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/cameras/camera_hero.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::game {

// The level-camera selection's answer: the class it names, if any.
struct CameraSelection {
    bool found = false;
    uint32_t class_id = 0;
    friend bool operator==(const CameraSelection&, const CameraSelection&) = default;
};

// The camera behaviours beside the main camera.
class ClassCameraRoutines {
public:
    virtual ~ClassCameraRoutines() = default;
    // On found it also sets level_camera_found and level_camera_row.
    virtual CameraSelection level_camera_select(FollowCamera& camera, const CameraContext& context) = 0;
    virtual void class_camera_enter(FollowCamera& camera, const CameraContext& context, uint32_t class_id,
                                    uint64_t row, const CameraPoseRows& pose) = 0;
    virtual void class_camera_step(FollowCamera& camera, const CameraContext& context) = 0;
    virtual void swing_camera_start(FollowCamera& camera, const CameraContext& context,
                                    const CameraPoseRows& pose) = 0;
    // A pose when the swing step reports one.
    virtual std::optional<CameraPoseRows> swing_camera_step(FollowCamera& camera, const CameraContext& context) = 0;
    // The scripted and orbit cameras and the first-person look are the
    // follow camera's own (scripted/, orbit/, look/); a routine set may
    // replace them. A pose when the behaviour ended with a blend from it.
    virtual std::optional<CameraPoseRows> scripted_camera_step(FollowCamera& camera, const CameraContext& context);
    virtual std::optional<CameraPoseRows> orbit_camera_step(FollowCamera& camera, const CameraContext& context);
    virtual void look_start(FollowCamera& camera, const CameraContext& context, const CameraPoseRows& pose);
    virtual void look_step(FollowCamera& camera, const CameraContext& context);
};

// The cameras of the record classes that have no routine of their own (all
// but 1, 3, 8, 14, 19, 20 and 21): the selection finds nothing, and every
// class and swing camera call is counted and leaves the camera as it is, so
// such a class stays pending. Under the level-camera selection only their
// entry and step are reached. The scripted, orbit and look cameras are the
// base's.
class OtherClassCameras final : public ClassCameraRoutines {
public:
    CameraSelection level_camera_select(FollowCamera&, const CameraContext&) override { return {}; }
    void class_camera_enter(FollowCamera&, const CameraContext&, uint32_t, uint64_t, const CameraPoseRows&) override {
        ++calls;
    }
    void class_camera_step(FollowCamera&, const CameraContext&) override { ++calls; }
    void swing_camera_start(FollowCamera&, const CameraContext&, const CameraPoseRows&) override { ++calls; }
    std::optional<CameraPoseRows> swing_camera_step(FollowCamera&, const CameraContext&) override {
        ++calls;
        return std::nullopt;
    }
    uint64_t calls = 0;
};

// The hero record of a context: its own, else the play state's.
const HeroRecord& camera_context_hero(const CameraContext& context);
// The probes of a context: its own, else none.
const CameraProbes* camera_context_probes(const CameraContext& context);

FollowCamera follow_camera_new(const CameraContext& context, const CameraSettings& settings);
void follow_camera_track_hero(FollowCamera& camera, const CameraHero& hero);
// The active behaviour's pose: rows 0 to 2 (w = 0) and the position
// (w = 1.0), store rule on every element, except the main camera's pose,
// returned as stored.
std::array<Ps2Vec, 4> follow_camera_current_pose(const FollowCamera& camera);
CameraOutput follow_camera_step(FollowCamera& camera, const CameraContext& context, ClassCameraRoutines& classes);
void follow_camera_return_to_main(FollowCamera& camera, const CameraContext& context, const CameraPoseRows& pose);
// The camera back behind the hero at once: the class and swing cameras and
// the blend end (an orbit, scripted or look camera stays as it is), the
// hero is tracked, the main camera placed in full (entry kind 2), its pose
// saved, and the output's eye and the tracked hero position set. Callers
// clear class_exit and count the reset where theirs asks for it.
void follow_camera_put_behind_hero(FollowCamera& camera, const CameraContext& context, const CameraHero& hero);

// Commands 12 and 13: a programmed turn of the main camera.
void camera_turn_toward_direction(FollowCamera& camera, Ps2Float rate, const Ps2Vec& direction, Ps2Float limit);
void camera_turn_toward_point(FollowCamera& camera, Ps2Float rate, const Ps2Vec& point, Ps2Float limit);

// The main camera: entry (kind 0 airborne re-anchoring, 1 on the ground, 2
// the full placement behind the hero) and one tick.
void main_camera_enter(FollowCamera& camera, const CameraContext& context, uint8_t kind);
void main_camera_step(FollowCamera& camera, const CameraContext& context);

struct GroundPoint {
    Ps2Vec point{};
    int32_t status = 0;  // 1 hero or near ground, 0 probed, -1 nothing below
};
GroundPoint hero_ground_point(const FollowCamera& camera, const CameraContext& context, const CameraHero& hero,
                              bool near);
Ps2Float angle_to_focus(const FollowCamera& camera, const CameraHero& hero);

// The blend of the step's last stage and the output.
void camera_blend(FollowCamera& camera, const std::optional<CameraPoseRows>& captured,
                  const std::array<Ps2Vec, 4>& to_pose, const CameraHero& hero);
CameraOutput camera_write_output(FollowCamera& camera);

// The yaw, pitch and distance of a position about a pivot in the orbit
// blend's references (host single precision): the yaw from the forward
// reference toward the side one, the pitch toward the up one.
struct OrbitAngles {
    Ps2Float yaw{}, pitch{}, distance{};
    friend bool operator==(const OrbitAngles&, const OrbitAngles&) = default;
};
OrbitAngles orbit_angles(const BlendState& blend, const Ps2Vec& pivot, const Ps2Vec& position);

// The rotation of a unit quaternion (x, y, z, w) and back (host single precision).
Ps2Vec matrix_to_quaternion(const std::array<Ps2Vec, 3>& rows);
std::array<Ps2Vec, 3> quaternion_to_rows(const Ps2Vec& q);
// The shorter arc from a to b at f (host single precision).
Ps2Vec quaternion_slerp(const Ps2Vec& a, const Ps2Vec& b, Ps2Float f);

}  // namespace qz::game
