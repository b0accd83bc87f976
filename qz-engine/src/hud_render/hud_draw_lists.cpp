/*
 * Tests the layers through read-only access first; mutable access, which marks the resource
 * changed, is taken only when some layer holds a primitive.
 */
#include "qz-engine/src/hud_render/hud_draw_lists.hpp"

#include <algorithm>

namespace qz::engine {

void clear_hud_draw_lists(platform::World& world) {
    const HudDrawLists* lists = world.resource<HudDrawLists>();
    if (lists == nullptr ||
        std::all_of(lists->layers.begin(), lists->layers.end(), [](const auto& layer) { return layer.empty(); }))
        return;
    for (auto& layer : world.res_mut<HudDrawLists>().layers) layer.clear();
}

}  // namespace qz::engine
