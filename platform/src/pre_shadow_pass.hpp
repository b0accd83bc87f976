// World draws made before the shadows.
//
// Blended world surfaces that write no depth sit in the main pass's
// transparent phase, which comes after the shadow volumes (so they would
// not be darkened). With the `PreShadowPass` resource present, each 3D
// camera's main transparent phase is first reordered: the items whose
// entity is in `entities` come first, ordered by their five order words
// (compared one after another, smaller first; items of equal words keep
// the phase's order), then every other item in the phase's order. The
// leading run of those items is taken out of the phase and drawn, with
// their own pipelines, right after the opaque and alpha-mask items and
// before the shadow volumes (shadow_volume_pass.hpp), so the shadow resolve
// darkens them like the opaque world; after the transparent phase they go
// back into it. Nothing changes for a camera whose transparent phase holds
// none of the entities.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/src/draw_list.hpp"

namespace qz::platform {

struct PreShadowPass {
    // The entities, each with the index of its order in `orders`. Refilled
    // every frame by its owner.
    EntitySet entities;
    std::vector<DrawOrderWords> orders;

    void clear() {
        entities.clear();
        orders.clear();
    }
    // A second tag of an entity keeps its first order.
    void tag(Entity e, const DrawOrderWords& order) {
        if (entities.contains(e)) return;
        entities.insert(e, uint32_t(orders.size()));
        orders.push_back(order);
    }
    // The entity's order, or null when it is not tagged.
    const DrawOrderWords* order(Entity e) const {
        const uint32_t* i = entities.find(e);
        return i && *i < orders.size() ? &orders[*i] : nullptr;
    }
};

// What the last frame's pre-shadow draws did, inserted by the renderer
// after every frame drawn while `PreShadowPass` exists.
struct PreShadowStats {
    uint64_t views_drawn = 0;     // cameras that drew items before their shadows
    uint64_t items_drawn = 0;     // items taken out and drawn there, summed over the views
    uint64_t items_failed = 0;    // of those, the items not drawn (no program, or no mesh)
};

}  // namespace qz::platform
