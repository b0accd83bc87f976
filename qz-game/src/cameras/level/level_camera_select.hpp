// The level cameras' selection: once per call of the follow camera step it
// walks the level's camera records and names the one that should take the
// camera now (its class), by the records' priorities, activation kinds and
// the short rules of their classes; and the first-person look request and
// the view-cone test the overlays use.
//
// Host single precision for the angles (the host maths module).
#pragma once

#include <cstdint>

#include "qz-game/src/cameras/camera_hero.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"

namespace qz::game {

// The camera's mode: 6 orbit, 5 scripted, 4 look, 7 swing, the class id of
// an active class camera, else 0 (the main camera).
uint32_t level_camera_mode(const FollowCamera& camera);

// found: a record takes over (level_camera_found = 1 and level_camera_row =
// its row), or the look request fired (class 4, level_camera_found = 0).
// Not found: the class of the pass's best candidate, if any.
CameraSelection level_camera_select(FollowCamera& camera, const CameraContext& context);
// The same with the hero's fields already gathered.
CameraSelection level_camera_select(FollowCamera& camera, const CameraContext& context, const CameraHero& hero);

// The first-person look request of the hero (camera request 4 or 81): true on
// its seventh tick; a request that ends early turns the camera back behind
// the hero.
bool look_request_check(FollowCamera& camera, const CameraContext& context);
// The same with the hero's fields already gathered (the yaw is the context's
// hero record's own).
bool look_request_check(FollowCamera& camera, const CameraContext& context, const CameraHero& hero);

// Whether the point lies within the limits (degrees; 0 = no limit) around
// the main camera's view: true when both limits are 0, false when the point
// is not present.
struct ConePoint {
    uint32_t present = 0;
    Ps2Vec point{};
};
bool point_in_view_cone(const FollowCamera& camera, Ps2Float horizontal_deg, Ps2Float vertical_deg,
                        const ConePoint& point);

// The routines of the level cameras over another set: the selection is this
// module's, every behaviour the other set's.
class LevelCameraSelection final : public ClassCameraRoutines {
public:
    explicit LevelCameraSelection(ClassCameraRoutines& behaviours) : behaviours_(behaviours) {}
    CameraSelection level_camera_select(FollowCamera& camera, const CameraContext& context) override;
    void class_camera_enter(FollowCamera& camera, const CameraContext& context, uint32_t class_id, uint64_t row,
                            const CameraPoseRows& pose) override {
        behaviours_.class_camera_enter(camera, context, class_id, row, pose);
    }
    void class_camera_step(FollowCamera& camera, const CameraContext& context) override {
        behaviours_.class_camera_step(camera, context);
    }
    // The swing camera is this module's neighbour (swing/), not a behaviour
    // of the other set.
    void swing_camera_start(FollowCamera& camera, const CameraContext& context, const CameraPoseRows& pose) override;
    std::optional<CameraPoseRows> swing_camera_step(FollowCamera& camera, const CameraContext& context) override;
    std::optional<CameraPoseRows> scripted_camera_step(FollowCamera& camera, const CameraContext& context) override {
        return behaviours_.scripted_camera_step(camera, context);
    }
    std::optional<CameraPoseRows> orbit_camera_step(FollowCamera& camera, const CameraContext& context) override {
        return behaviours_.orbit_camera_step(camera, context);
    }
    void look_start(FollowCamera& camera, const CameraContext& context, const CameraPoseRows& pose) override {
        behaviours_.look_start(camera, context, pose);
    }
    void look_step(FollowCamera& camera, const CameraContext& context) override {
        behaviours_.look_step(camera, context);
    }

private:
    ClassCameraRoutines& behaviours_;
};

}  // namespace qz::game
