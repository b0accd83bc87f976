// HUD primitives that game views add for one frame, beside the 2D layer's
// own: three layer lists, drawn after the layer's static passes 0 to 2 of
// the same number. The writers run before the HUD build ("HudBuild"), after
// the menus' primitives ("MenuPrims"); the lists are emptied at the start of
// every frame.
#pragma once

#include <array>
#include <vector>

#include "platform/src/labels.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/hud_render/hud_prims.hpp"

namespace qz::engine {

inline constexpr platform::SetLabel kMenuPrimsSet{"MenuPrims"};

struct HudDrawLists {
    std::array<std::vector<HudPrim>, 3> layers{};
};

// First: empties the lists (left alone, and not marked changed, when they
// already are empty).
void clear_hud_draw_lists(platform::World& world);

}  // namespace qz::engine
