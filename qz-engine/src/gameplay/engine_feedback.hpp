// Small systems that carry state between the game logic's records in `Play`
// and the engine's entities outside the tick: which mobys the engine shows
// (written back into the moby records), the twin selector of each placed
// moby's slot, and the hero's own meshes hidden with his moby.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/math.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"

namespace qz::engine::gameplay {

// The system that copies the game camera into the world's cameras.
inline constexpr platform::SystemLabel kGameCameraSyncSystem{"game_camera_sync_system"};

// Per moby row: the placed-instance slot it draws, when it has one.
std::vector<std::optional<uint64_t>> slots_of_rows(const Play& play);

// Whether the engine shows the moby of `slot`: it is linked to an animation
// entry and its level of detail is not hidden (2).
bool slot_shown(const MobyOcclusion& occlusion, uint64_t slot);

// The moby records' engine-visible byte: each static row from its slot, the
// hero's always 1, each dynamic row from the item run's visible byte (rows
// past that list keep theirs), the adopted moby's from its slot.
void moby_visible_feedback(Play& play, const MobyOcclusion& occlusion);
// Each placed moby's slot takes its material twin: 1 for a moby row in the
// twin set (the mobys that cast shadow volumes, as for the hero), else the
// moby's twin request (flags bit 0x800); true when a selector changed.
bool twin_selector_sync(const Play& play, MobyOcclusion& occlusion, const std::set<uint64_t>* twin_set);
// The hero's render entities hidden while his moby's flags carry bit 0.
void hero_hidden_sync(platform::World& w);

// The camera view a record describes, as the engine camera's transform: the
// eye and the first and third rotation rows (forward and up) turned into
// render axes, a component that is not finite taken as the largest finite
// float of its sign. A forward row of zero length, or one along the up row,
// is no orientation: then there is none (the follow camera has not placed
// the view yet).
std::optional<platform::Transform> camera_view_transform(const game::CameraOutput& view);
// The widening of the game's horizontal view for a window: width / height
// (each 0 taken as 1), at least 4/3, over 4/3.
float camera_aspect_factor(uint32_t width, uint32_t height);

// The cut-scene presentation's camera: while `present` is 1 and `enabled`
// is not 0 it holds the view the scene shows.
struct SceneCamera {
    uint32_t present = 0;
    game::CameraOutput view{};
    uint32_t enabled = 0;
};

// While the game camera drives the view: every world camera takes the play
// view's transform, and its game projection the view's tangent (widened for
// the window) and far distance; each only where it differs.
void game_camera_sync(platform::World& w);
// While a scene holds a camera (and the game camera, when the mode is known,
// drives the view): every world camera takes the scene camera's transform.
void scene_camera_sync(platform::World& w);

// The slots a death reload took away: their moby mesh entities hidden and
// their level of detail set hidden. Empties the play state's list.
void instance_hide(platform::World& w);
// Leaving the level: the hero's mesh entities and their two parents go.
void unload_despawn(platform::World& w);

// In PostUpdate: the twin selectors before the moby LOD update, the
// feedback after it, the hero sync before visibility propagation; after the frame's fixed steps the game
// camera, then the scene camera; the instance hide in Update; the despawn
// when the level is left.
void add_engine_feedback_systems(platform::App& app);

}  // namespace qz::engine::gameplay
