// The follow camera's commands: what game code asks of the camera, applied
// in list order, twice a tick (before the hero's update and after the items
// and gadgets). The scripted and orbit cameras take their own commands; four
// kinds adjust the focus-overlay and fly-by blocks of a level camera record.
#pragma once

#include <vector>

#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::game {

// The commands that start, steer and end the scripted and orbit cameras:
// by default the follow camera's own scripted and orbit cameras (scripted/,
// orbit/), the hero's position read from the context.
class ScriptedCameraCommands {
public:
    virtual ~ScriptedCameraCommands() = default;
    // Kind 0, and kind 27 while the scripted camera is idle.
    virtual void scripted_camera_start(FollowCamera& camera, const CameraContext& context,
                                       const CameraCommand& command);
    // Kinds 1 to 4: target, eases, springs and kind of the scripted camera.
    virtual void scripted_camera_set(FollowCamera& camera, const CameraContext& context,
                                     const CameraCommand& command);
    // Kind 5 while the scripted camera runs: the request to end it.
    virtual void scripted_camera_end_request(FollowCamera& camera, const CameraCommand& command);
    // Kind 8.
    virtual void orbit_camera_command(FollowCamera& camera, const CameraContext& context,
                                      const CameraCommand& command);
};

// The commands the follow camera routines take by default.
ScriptedCameraCommands& scripted_camera_commands_built();

// Applies each command in list order.
void follow_camera_apply_commands(FollowCamera& camera, const std::vector<CameraCommand>& commands,
                                  const CameraContext& context, ScriptedCameraCommands& scripted);

// Kind 9: an obstruction report (report 1) between point a (above) and
// point b from the object `reporter`, or a reset of the reports (any other
// report word); `stick` is the right stick's vertical value.
void camera_obstruction_report(FollowCamera& camera, uint32_t report, const Ps2Vec& a, const Ps2Vec& b,
                               uint64_t reporter, Ps2Float stick);

}  // namespace qz::game
