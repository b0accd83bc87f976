// The guided bomb's view as the bomb's class leaves it for the engine: whether
// the view runs, the tick it was last written on, its HUD sprites, and
// whether the screen overlay and the short draw distance are on. The engine
// shows it from the tick after the write.
#pragma once

#include <cstdint>
#include <deque>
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

// The bomb's own view block: whether the view runs, the bomb's slot, and
// the three view-request stamps the bomb renews every tick it flies.
struct ViewStamp {
    uint8_t flag = 0;
    uint64_t frame = 0;
    uint8_t extra = 0;  // the third byte of stamp A
    friend bool operator==(const ViewStamp&, const ViewStamp&) = default;
};

struct MissileViewBlock {
    int32_t active = 0;
    uint64_t missile = 0;
    ViewStamp stamp_a, stamp_b, stamp_c;
    friend bool operator==(const MissileViewBlock&, const MissileViewBlock&) = default;
};

// The screen overlay of the bomb's view: on byte, tint, the counter of its
// switch events, the last mode with its argument, two switch bytes and the
// overlay flag.
struct ViewOverlayBlock {
    uint8_t on = 0;
    uint8_t red = 0, green = 0, blue = 0;
    uint32_t counter = 0;
    uint8_t mode = 0, argument = 0;
    uint8_t switch_a = 0, switch_b = 0;
    uint32_t flag = 0;
    friend bool operator==(const ViewOverlayBlock&, const ViewOverlayBlock&) = default;
};

// One switch of the overlay as the view's event ring keeps it.
struct ViewEvent {
    uint32_t counter = 0;
    uint8_t mode = 0, argument = 0;
    friend bool operator==(const ViewEvent&, const ViewEvent&) = default;
};

inline constexpr size_t kViewEventLimit = 16;

}  // namespace qz::game
