// The least form of what the shadows need of a playing cut-scene and of the
// vendor screen, until the cut-scene player and the vendor build them whole:
// the scene's actor flag and actor-mode byte, its two actor lists, and the
// marker that hides the hero from the shadows while the vendor shows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "qz-formats/src/moby/joints.hpp"

namespace qz::engine {

struct SceneActorEntry {
    uint64_t moby = 0;
    // The class record the scene draws the actor with.
    std::shared_ptr<const formats::MobyBindPose> class_record;
};

struct ActiveScene {
    uint8_t actor_flag = 0;  // 1: the scene drives its actor mobys
    uint8_t actor_mode = 0;  // 1 also hides the hero from the shadows
    std::vector<SceneActorEntry> actors_a, actors_b;
};

// Marker component: while any entity carries it, the hero casts no volume.
struct VendorHidden {};

}  // namespace qz::engine
