// The follow camera routines the tick calls.
#pragma once

#include "qz-game/src/cameras/camera_commands.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"

namespace qz::game {

class FollowCameraRoutines final : public CameraRoutines {
public:
    // The level cameras' selection over the class cameras.
    FollowCameraRoutines();
    explicit FollowCameraRoutines(ClassCameraRoutines& classes) : classes_(&classes) {}
    // The scripted and orbit cameras' commands default to the built ones.
    FollowCameraRoutines(ClassCameraRoutines& classes, ScriptedCameraCommands& scripted)
        : classes_(&classes), scripted_(&scripted) {}

    FollowCamera follow_camera_new(const CameraContext& context, const CameraSettings& settings) override;
    std::array<Ps2Vec, 4> follow_camera_current_pose(const FollowCamera& camera) override;
    void follow_camera_apply_commands(FollowCamera& camera, const std::vector<CameraCommand>& commands,
                                      const CameraContext& context) override;
    CameraOutput follow_camera_step(FollowCamera& camera, const CameraContext& context) override;

private:
    ClassCameraRoutines* classes_;
    ScriptedCameraCommands* scripted_ = &scripted_camera_commands_built();
};

}  // namespace qz::game
