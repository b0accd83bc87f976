// StandIn: a camera that stays where it is, which the tick runs until the
// demo level's pinned runs and captures are taken with the follow camera. A
// new camera is empty but for its settings, its pose has the current eye as
// position, commands change nothing and a step returns the current view.
#pragma once

#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::game {

class CameraRoutinesStandIn final : public CameraRoutines {
public:
    FollowCamera follow_camera_new(const CameraContext&, const CameraSettings& settings) override {
        FollowCamera camera;
        camera.settings_copy = settings;
        return camera;
    }
    std::array<Ps2Vec, 4> follow_camera_current_pose(const FollowCamera& camera) override {
        const CameraOutput& v = camera.view;
        return {v.rows[0], v.rows[1], v.rows[2], Ps2Vec{v.eye[0], v.eye[1], v.eye[2], formats::ps2::kOne}};
    }
    void follow_camera_apply_commands(FollowCamera&, const std::vector<CameraCommand>&,
                                      const CameraContext&) override {}
    CameraOutput follow_camera_step(FollowCamera& camera, const CameraContext&) override { return camera.view; }
};

}  // namespace qz::game
