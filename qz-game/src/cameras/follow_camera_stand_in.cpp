/*
 * Provides a camera that holds its view: creation stores the settings, commands do nothing and a
 * step hands back the stored view.
 */
#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::game {

FollowCamera CameraRoutinesStandIn::follow_camera_new(const TickOptions&, const CameraSettings& settings) {
    FollowCamera camera;
    camera.settings_copy = settings;
    return camera;
}

std::array<Ps2Vec, 4> CameraRoutinesStandIn::follow_camera_view(const FollowCamera& camera) {
    const CameraView& v = camera.view;
    // The eye gets w = 1 as a position, while the three rows keep the w they were stored with.
    return {v.rows[0], v.rows[1], v.rows[2], Ps2Vec{v.eye[0], v.eye[1], v.eye[2], formats::ps2::kOne}};
}

void CameraRoutinesStandIn::follow_camera_apply_commands(FollowCamera&, const std::vector<CameraCommand>&,
                                                         const CameraEnv&) {}

CameraView CameraRoutinesStandIn::follow_camera_step(FollowCamera& camera, const CameraEnv&) { return camera.view; }

}  // namespace qz::game
