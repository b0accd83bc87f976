// The least form of what the shadows need of a playing cut-scene and of the
// vendor screen, until the cut-scene player and the vendor build them whole:
// the scene's actor flag and actor-mode byte, its two actor lists, and the
// marker that hides the hero from the shadows while the vendor shows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/src/material.hpp"
#include "platform/src/world.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::engine {

struct SceneActorEntry {
    uint64_t moby = 0;
    // The class record the scene draws the actor with.
    std::shared_ptr<const formats::MobyBindPose> class_record;
};

// One actor of a running cut-scene: the moby it drives (when it has one),
// the pose the scene gives it this frame, and what the frame works out of
// its glow.
struct CutSceneActor {
    uint8_t has_moby = 0;
    uint64_t moby = 0;
    std::array<formats::Ps2Float, 3> position{};
    uint32_t phase_word = 0;
    // Bytes from the low one: current sequence, current frame, next
    // sequence, start frame.
    uint32_t anim_word = 0;
    uint8_t state = 0;  // 2: not driven by the scene
    std::shared_ptr<const formats::MobyBindPose> class_record;
    uint32_t glow_flag = 0;
    uint32_t glow_word = 0;
};

// One actor as the scene draws it from its storage buffers: the entities
// that draw it, whether and in which variant it is shown (and the pair last
// acted on), and its scale (1024 is 1.0).
struct ScenePlacedActor {
    std::vector<platform::Entity> entities;
    uint32_t show = 0;  // 1: shown
    uint32_t variant = 0;
    uint32_t acted_show = 0, acted_variant = 0;
    float scale = 1024.0f;
};

struct ActiveScene {
    uint8_t actor_flag = 0;  // 1: the scene drives its actor mobys
    uint8_t actor_mode = 0;  // 1 also hides the hero from the shadows
    std::vector<SceneActorEntry> actors_a, actors_b;
    uint8_t set_up = 0;  // 1 once a scene is set up and playing
    std::vector<CutSceneActor> actors;
    std::vector<ScenePlacedActor> placed;
    // 64-byte records, one per placed actor; bytes 12-15 its shown variant (0: hidden).
    platform::Handle<platform::StorageBuffer> actor_buffer;
    // The two animation byte arrays and their buffers (id 0: no buffer).
    std::array<std::vector<uint8_t>, 2> anim_bytes;
    std::array<platform::Handle<platform::StorageBuffer>, 2> anim_buffers;
    uint32_t frame_generation = 0;
    uint32_t uploaded_generation = 0;
    uint8_t upload_done = 0;
};

// The scene player's actor positions this frame, one (x, y, z) in game axes
// per placed actor; no resource or an empty list: the actors are hidden.
struct SceneActorPositions {
    std::vector<std::array<float, 3>> positions;
};

// Marker component: while any entity carries it, the hero casts no volume.
struct VendorHidden {};

}  // namespace qz::engine
