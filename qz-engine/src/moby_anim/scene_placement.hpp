// The placement of a playing cut-scene's actors drawn from the scene's
// storage buffers: once a frame each actor's shown variant goes into its
// record of the actor buffer, and when the scene frame has moved on, the
// two animation buffers take the scene's bytes and every actor entity is
// placed at the scene player's position and shown or hidden.
#pragma once

#include <array>

#include "platform/src/app.hpp"
#include "platform/src/math.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/shadows/scene_presence.hpp"

namespace qz::engine {

// The transform of an actor at game position (x, y, z) with scale word
// `scale` (1024 is 1.0): the game-to-render quarter turn about x, the scale
// s = scale / 1024 on every axis (x carrying the sign of s) and the
// translation (x, z, -y).
platform::Transform scene_actor_transform(const std::array<float, 3>& position, float scale);

// One frame over the scene: queues the actor-buffer writes on `commands`,
// then (on a new scene frame) uploads the animation buffers and places the
// actor entities. `positions` may be absent; `buffers` may be absent.
void place_scene_actors(platform::World& world, ActiveScene& scene, const SceneActorPositions* positions,
                        platform::StorageBuffers* buffers);

// The system: ActiveScene (optional: nothing without it), SceneActorPositions
// and the storage buffers (both optional).
void place_scene_actors_system(platform::World& world);

inline constexpr const char* kPlaceSceneActors = "place_scene_actors";

}  // namespace qz::engine
