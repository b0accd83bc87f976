// The scene actors on screen: while a scene plays its actors are drawn by
// render entities of their classes ("scene actor {k}") over a render state of
// their own, whose instance records and joint palette are the actor set's
// buffers, handed to the GPU after every pose.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "platform/src/material.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/scene_render/cut_scene_actors.hpp"

namespace qz::engine {
struct MobyGroupRenderState;
}

namespace qz::engine::scene_render {

// The render side of one scene's actors (none until the first spawn of a
// scene with a renderer present).
struct SceneActorRender {
    std::shared_ptr<MobyGroupRenderState> group;
};

// The entities of actor `k` of `set` (its buffers already sized for the
// scene): the class's moby meshes in the actors' render state, made on the
// first actor, visible; none without the renderer's stores or a class that
// the level lacks.
std::vector<platform::Entity> scene_actor_spawn_entities(platform::World& world, SceneActorRender& render,
                                                         const SceneActorSet& set, size_t k,
                                                         const SceneActorClass& cls);
// The set's instance records and palette into the render state's buffers
// (each at least as long as when the state was made); nothing without one.
void scene_actor_upload(platform::World& world, SceneActorRender& render, const SceneActorSet& set);
// The buffer becomes `bytes`, padded with zeros to its length when they are
// shorter (an actor left without a pose draws nothing); marked changed only
// when a byte differs. Nothing for a buffer that is gone.
void scene_actor_write(platform::StorageBuffers& buffers, platform::Handle<platform::StorageBuffer> handle,
                       const std::vector<uint8_t>& bytes);
// The entities despawned.
void scene_actor_despawn_entities(platform::World& world, std::span<const platform::Entity> entities);

}  // namespace qz::engine::scene_render
