// The space actors of a travel scene as the engine draws them: one record
// per actor slot of the scene's first chunk, their render entities and the
// render state (instance records and joint matrices) they share.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/src/world.hpp"
#include "qz-formats/src/moby/joints.hpp"

namespace qz::engine {
struct MobyGroupRenderState;
}

namespace qz::engine::gameplay {

// The actors' lighting: the light word and the low bytes of the red, green
// and blue words of the hero's placed instance (or of an override).
struct SpaceActorTint {
    uint32_t light = 0;
    std::array<uint8_t, 3> colour{};
    friend bool operator==(const SpaceActorTint&, const SpaceActorTint&) = default;
};

struct SpaceActor {
    std::optional<uint32_t> class_id;  // none: the slot is not drawn
    std::shared_ptr<const formats::MobyBindPose> anim;
    uint64_t slot = 0;
    uint32_t joint_base = 0, joint_count = 0;
    std::vector<platform::Entity> entities;
    float scale = 1.0f;
    std::array<uint8_t, 2> flags{};  // the class's mode bits, low byte first
    bool variant = false;            // a gadget's variant (gold) flag
};

struct SpaceActorBlock {
    bool posed = false;
    uint64_t posed_stamp = 0;
    std::vector<SpaceActor> actors;
    std::shared_ptr<MobyGroupRenderState> render_state;  // none before the first build
    uint64_t built_scene = 0;
    std::optional<bool> built_layer26;  // none: not built yet
    uint64_t pose_stamp = 0;            // one up each time new key frames arrive
    uint32_t joint_total = 0;
    SpaceActorTint tint;
    // Entities of actors dropped without the world at hand (a new scene set,
    // a block reset): the next despawn removes them with the rest.
    std::vector<platform::Entity> dropped_entities;
};

// The block as after start-up, its actors dropped but their entities kept
// for the next despawn.
inline void space_actor_block_reset(SpaceActorBlock& block) {
    std::vector<platform::Entity> dropped = std::move(block.dropped_entities);
    for (SpaceActor& a : block.actors) dropped.insert(dropped.end(), a.entities.begin(), a.entities.end());
    block = SpaceActorBlock{};
    block.dropped_entities = std::move(dropped);
}

}  // namespace qz::engine::gameplay
