// The last stage of every tick: the follow camera's view of the level (the
// ride group, the camera targets and the four watch maps) is rebuilt from the
// moby table, the follow camera runs, and the requests it left are handed to
// the game state: fade, HUD projection, scene request, camera word, a moby to
// spawn or remove, and a hit.
#pragma once

#include <cstdint>

#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/tick/tick_stages.hpp"

namespace qz::game {

struct CollisionWorld;
struct Play;
class TickStateServices;

inline constexpr uint16_t kCameraSpawnClass = 1007;
inline constexpr int32_t kCameraHitKind = 0x800000;

// `controlled_row` is the row of the hero frame update.
CameraStageResult camera_stage(CameraRoutines& cameras, Play& play, TickStateServices* services,
                               uint64_t controlled_row, const CollisionWorld& world);

// The steps before the follow camera runs: ride, targets and watch maps.
void camera_stage_watch(Play& play, TickStateServices* services);

}  // namespace qz::game
