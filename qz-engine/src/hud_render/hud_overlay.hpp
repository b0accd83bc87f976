// A list of HUD primitives that another renderer draws over the HUD each
// frame (the cut-scene presentation's letterbox bars, the game's text boxes
// and the scene's prompt), with its two flags: it covers the game's own HUD,
// and the HUD's frame clock jumps to the current frame.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-engine/src/hud_render/hud_prims.hpp"

namespace qz::engine {

struct SceneHudOverlay {
    std::vector<HudPrim> prims;
    uint8_t cover_hud = 0;
    uint8_t clock_jump = 0;
    friend bool operator==(const SceneHudOverlay&, const SceneHudOverlay&) = default;
};

}  // namespace qz::engine
