/*
 * Brings a cut-scene's placed actors up to date in two stages. The first compares each actor's
 * shown variant on every call with what was last queued and turns differences into commands. The
 * second runs when the frame generation has moved on or nothing has been uploaded yet, and writes
 * animation bytes, transforms and visibility at once instead of queueing them. Both need the first
 * animation buffer's handle, and without it no buffer or entity is written.
 */
#include "qz-engine/src/moby_anim/scene_placement.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/src/checked.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-game/src/core/convert.hpp"

namespace qz::engine {

namespace {

constexpr size_t kActorVariantByte = 12;

void queue_actor_variant(platform::Commands& commands, platform::Handle<platform::StorageBuffer> buffer,
                         uint32_t record, uint32_t word) {
    // The values are captured by copy because the command outlives this call. The storage buffers
    // are looked up when it runs, and if they are absent then, the write is dropped.
    commands.add([buffer, record, word](platform::World& w) {
        platform::StorageBuffers* buffers = w.resource_mut<platform::StorageBuffers>();
        if (!buffers) return;
        uint8_t bytes[4];
        std::memcpy(bytes, &word, 4);
        write_buffer_bytes(*buffers, buffer, record, kActorVariantByte, bytes);
    });
}

void upload_anim_bytes(platform::StorageBuffers& buffers, platform::Handle<platform::StorageBuffer> h,
                       const std::vector<uint8_t>& bytes) {
    const platform::StorageBuffer* now = buffers.get(h);
    // Bytes are replaced in place at equal length; a missing buffer or another size is left as it
    // is. Equal bytes return before mutable access is asked for.
    if (!now || now->bytes.size() != bytes.size() || now->bytes == bytes) return;
    buffers.get_mut(h)->bytes = bytes;
}

}  // namespace

platform::Transform scene_actor_transform(const std::array<float, 3>& position, float scale) {
    const float s = scale / 1024.0f;
    const float size = std::fabs(s);
    // The determinant is s cubed: its sign is the sign of s (zero counts as
    // positive, which also keeps the rotation of a zero scale a quarter turn).
    const float sign = s < 0.0f ? -1.0f : 1.0f;
    platform::Transform t;
    t.translation = {qz::at(position, 0), qz::at(position, 2), -qz::at(position, 1)};
    // A scale of -512 gives s = -0.5, so the scale is (-0.5, 0.5, 0.5) and the axes are (1, 0, 0),
    // (0, 0, 1), (0, -1, 0). Keeping the mirror in x leaves a proper rotation, which a quaternion
    // can hold.
    t.scale = {sign * size, size, size};
    // The columns (s, 0, 0), (0, 0, -s), (0, s, 0) over that scale.
    t.rotation = platform::Quat::from_axes({1, 0, 0}, {0, 0, -sign}, {0, sign, 0});
    return t;
}

void place_scene_actors(platform::World& world, ActiveScene& scene, const SceneActorPositions* positions,
                        platform::StorageBuffers* buffers) {
    if (scene.anim_buffers[0]) {
        for (size_t n = 0; n < scene.placed.size(); ++n) {
            ScenePlacedActor& actor = qz::at(scene.placed, n);
            // Just the low byte of the remembered value decides whether the actor counts as shown.
            const bool acted_shown = (actor.acted_show & 0xFF) != 0;
            bool queued = false;
            // A write is due when the actor appears or its variant changes while shown. If variant
            // 3 was last queued as shown, show 1 with variant 3 queues nothing, and with variant 4
            // it queues 4.
            if (actor.show == 1 && (!acted_shown || actor.variant != actor.acted_variant)) {
                queue_actor_variant(world.commands(), scene.actor_buffer, game::narrow<uint32_t>(n), actor.variant);
                queued = true;
            } else if (actor.show != 1 && acted_shown) {
                // Hiding is expressed as variant word 0 in the actor's record.
                queue_actor_variant(world.commands(), scene.actor_buffer, game::narrow<uint32_t>(n), 0);
                queued = true;
            }
            if (queued) {
                actor.acted_show = actor.show;
                actor.acted_variant = actor.variant;
            }
        }
    }

    // The done flag covers the first upload, when the two generations may already be equal. Empty
    // animation bytes return before the generation is recorded, so the same frame is tried again
    // on the next call.
    if ((scene.upload_done != 0 && scene.uploaded_generation == scene.frame_generation) || scene.anim_bytes[0].empty())
        return;
    scene.upload_done = 1;
    scene.uploaded_generation = scene.frame_generation;
    if (!scene.anim_buffers[0]) return;

    if (buffers) {
        upload_anim_bytes(*buffers, scene.anim_buffers[1], scene.anim_bytes[1]);
        upload_anim_bytes(*buffers, scene.anim_buffers[0], scene.anim_bytes[0]);
    }

    // No positions at all hides the whole cast. A list that is merely too short does not: with 2
    // positions for 3 actors, the third is placed at the origin and shown.
    const bool placed = positions != nullptr && !positions->positions.empty();
    const platform::Visibility shown = placed ? platform::Visibility::Inherited : platform::Visibility::Hidden;
    for (size_t n = 0; n < scene.placed.size(); ++n) {
        const ScenePlacedActor& actor = qz::at(scene.placed, n);
        const std::array<float, 3> at =
            positions != nullptr && n < positions->positions.size() ? qz::at(positions->positions, n)
                                                                    : std::array<float, 3>{0, 0, 0};
        const platform::Transform t = scene_actor_transform(at, actor.scale);
        for (platform::Entity e : actor.entities) {
            // An entity may be gone or lack a component. Both components are checked before either
            // is written, so an entity is not left half updated.
            if (!world.alive(e) || !world.get<platform::Transform>(e) || !world.get<platform::Visibility>(e)) continue;
            *world.get_mut<platform::Transform>(e) = t;
            if (*world.get<platform::Visibility>(e) != shown) *world.get_mut<platform::Visibility>(e) = shown;
        }
    }
}

void place_scene_actors_system(platform::World& world) {
    ActiveScene* scene = world.resource_mut<ActiveScene>();
    if (!scene) return;
    place_scene_actors(world, *scene, world.resource<SceneActorPositions>(),
                       world.resource_mut<platform::StorageBuffers>());
}

}  // namespace qz::engine
