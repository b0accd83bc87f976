// The switch to a level's class camera: how the switch is blended, the class
// camera marked active, its state seeded from the chosen record and its
// paths, and its first step. And the behaviours object that the follow
// camera step reaches the class cameras through.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/cameras/follow_camera_core.hpp"

namespace qz::game {

// Classes 1, 3, 8, 14, 19, 20 and 21 are seeded and stepped; returns the class
// camera's x and y.
std::array<Ps2Float, 2> class_camera_enter(FollowCamera& camera, const CameraContext& context, uint32_t class_id,
                                           uint64_t row, const CameraPoseRows& start);

// Whether this build seeds and steps a class's camera.
bool class_camera_built(uint32_t class_id);

// The class cameras' entry and step; every other behaviour goes to `others`
// (the swing, scripted, orbit and first-person cameras), and so do the
// classes not built here (their selection stays pending).
class ClassCameraBehaviours final : public ClassCameraRoutines {
public:
    explicit ClassCameraBehaviours(ClassCameraRoutines& others) : others_(others) {}
    CameraSelection level_camera_select(FollowCamera& camera, const CameraContext& context) override {
        return others_.level_camera_select(camera, context);
    }
    void class_camera_enter(FollowCamera& camera, const CameraContext& context, uint32_t class_id, uint64_t row,
                            const CameraPoseRows& pose) override;
    void class_camera_step(FollowCamera& camera, const CameraContext& context) override;
    void swing_camera_start(FollowCamera& camera, const CameraContext& context, const CameraPoseRows& pose) override {
        others_.swing_camera_start(camera, context, pose);
    }
    std::optional<CameraPoseRows> swing_camera_step(FollowCamera& camera, const CameraContext& context) override {
        return others_.swing_camera_step(camera, context);
    }
    std::optional<CameraPoseRows> scripted_camera_step(FollowCamera& camera, const CameraContext& context) override {
        return others_.scripted_camera_step(camera, context);
    }
    std::optional<CameraPoseRows> orbit_camera_step(FollowCamera& camera, const CameraContext& context) override {
        return others_.orbit_camera_step(camera, context);
    }
    void look_start(FollowCamera& camera, const CameraContext& context, const CameraPoseRows& pose) override {
        others_.look_start(camera, context, pose);
    }
    void look_step(FollowCamera& camera, const CameraContext& context) override { others_.look_step(camera, context); }

private:
    ClassCameraRoutines& others_;
};

}  // namespace qz::game
