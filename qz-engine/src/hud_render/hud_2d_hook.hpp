// What other renderers hand the HUD frame build each frame: the menus and the
// vendor screens write it, the frame build reads it. The HUD plug-in makes it
// at start (whether or not the HUD is drawn) and sets it back to its defaults
// whenever a level is left.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-engine/src/hud_render/hud_prims.hpp"

namespace qz::engine {

struct Hud2dHook {
    // Non-zero: the frame build leaves out the game's own HUD items; 1 also
    // while the layer covers the picture, which keeps the under-water tint off.
    uint8_t state = 0;
    // Appended to the HUD's own primitives ("hud primitives").
    std::vector<HudPrim> main;
    // Of the static HUD passes 0, 1 (additive) and 2.
    std::array<std::vector<HudPrim>, 3> passes{};
    // Non-zero: the frame build holds its HUD tick counter where it is.
    uint8_t freeze = 0;
};

}  // namespace qz::engine
