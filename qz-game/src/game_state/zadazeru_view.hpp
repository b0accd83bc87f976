// The guided bomb's view as the bomb's class leaves it for the engine: whether
// the view runs, the tick it was last written on, its HUD sprites, and
// whether the screen overlay and the short draw distance are on. The engine
// shows it from the tick after the write.
#pragma once

#include <cstdint>
#include <vector>

namespace qz::game {

// One HUD sprite of the view, in the 512 x 416 HUD screen.
struct MissileHudElement {
    uint64_t kind = 0;  // 0 or 1
    uint64_t image = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t u = 0, v = 0, uv_width = 0, uv_height = 0;
    uint32_t colour = 0;
    uint8_t unused = 0;
    uint8_t layer = 0;  // HUD layer; above 2 counts as 2
    friend bool operator==(const MissileHudElement&, const MissileHudElement&) = default;
};

struct ZadazeruViewState {
    uint32_t active = 0;  // 1 while the view runs
    uint64_t stamp = 0;   // tick counter of the last write
    std::vector<MissileHudElement> hud;
    uint8_t overlay = 0;       // the screen overlay is shown
    uint8_t distance_cap = 0;  // moby and tie draw distances capped at 144
    friend bool operator==(const ZadazeruViewState&, const ZadazeruViewState&) = default;
};

}  // namespace qz::game
