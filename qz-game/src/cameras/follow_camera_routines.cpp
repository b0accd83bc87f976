/*
 * Connects the tick's camera calls to the free functions of the core. Creation and pose pass
 * straight through; commands and steps first make sure the context has collision probes, then run
 * with the class cameras and scripted commands this object points to. It owns neither of these, so
 * both must outlive it.
 */
#include "qz-game/src/cameras/follow_camera_routines.hpp"

#include "qz-game/src/cameras/camera_probes.hpp"
#include "qz-game/src/cameras/level/level_camera_select.hpp"
#include "qz-game/src/cameras/rail/class_camera_enter.hpp"

namespace qz::game {

namespace {

// The level cameras' selection over the class cameras, and over the classes
// without a routine of their own.
ClassCameraRoutines& fcr_default_classes() {
    // Each object holds a reference to the one before it, so they are built in this order and
    // destroyed in reverse. Routines made with the default constructor share these three,
    // including the call count.
    static OtherClassCameras others;
    static ClassCameraBehaviours behaviours(others);
    static LevelCameraSelection classes(behaviours);
    return classes;
}

}  // namespace

FollowCameraRoutines::FollowCameraRoutines() : classes_(&fcr_default_classes()) {}

FollowCamera FollowCameraRoutines::follow_camera_new(const CameraContext& context, const CameraSettings& settings) {
    return qz::game::follow_camera_new(context, settings);
}

std::array<Ps2Vec, 4> FollowCameraRoutines::follow_camera_current_pose(const FollowCamera& camera) {
    return qz::game::follow_camera_current_pose(camera);
}

void FollowCameraRoutines::follow_camera_apply_commands(FollowCamera& camera,
                                                        const std::vector<CameraCommand>& commands,
                                                        const CameraContext& context) {
    // Probes already in the context win. Otherwise they are built from the world on a copy, which
    // points at a local: nothing may keep that pointer after the call.
    if (context.probes == nullptr && context.world != nullptr) {
        const WorldCameraProbes probes(*context.world);
        CameraContext with = context;
        with.probes = &probes;
        qz::game::follow_camera_apply_commands(camera, commands, with, *scripted_);
        return;
    }
    qz::game::follow_camera_apply_commands(camera, commands, context, *scripted_);
}

CameraOutput FollowCameraRoutines::follow_camera_step(FollowCamera& camera, const CameraContext& context) {
    if (context.probes == nullptr && context.world != nullptr) {
        const WorldCameraProbes probes(*context.world);
        CameraContext with = context;
        with.probes = &probes;
        return qz::game::follow_camera_step(camera, with, *classes_);
    }
    return qz::game::follow_camera_step(camera, context, *classes_);
}

}  // namespace qz::game
