// The draw items of the ship-combat HUDs and the two pushers their hooks
// share: a filled shape from a triangle strip of points, and the four
// quadrants of a lock-on marker. The HUD's 512 x 416 canvas, x to the right
// and y downwards; the hook appends its list to the game state's HUD items.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qz::game {

namespace ship_hud_kind {
inline constexpr uint8_t kFlat = 0;      // a coloured triangle or quad, no texture
inline constexpr uint8_t kSprite = 1;    // a textured quad
inline constexpr uint8_t kLevelled = 2;  // a textured quad with a level byte
}  // namespace ship_hud_kind

struct ShipHudItem {
    uint8_t kind = ship_hud_kind::kFlat;
    uint8_t level = 0;  // kLevelled only: 2..253
    uint64_t texture = 0;
    // Top-left, top-right, bottom-left, bottom-right for a sprite; a triangle
    // repeats its third corner as the fourth.
    std::array<std::array<float, 2>, 4> corners{};
    std::array<std::array<float, 2>, 4> uv{};
    uint32_t colour = 0;  // R in the lowest byte, A in the highest
    uint8_t flag = 0;
    friend bool operator==(const ShipHudItem&, const ShipHudItem&) = default;
};

using ShipHudPoint = std::array<int16_t, 2>;

// Every point turned by the angle, scaled and moved to (x, y); n points give
// n - 2 flat triangles of the strip (none below 3 points).
void hud_push_line_strip(std::vector<ShipHudItem>& list, float x, float y, float scale, float angle,
                         std::span<const ShipHudPoint> points, uint32_t colour);
// Four sprite squares of side 20 x size, one corner each on (x, y), turned a
// quarter turn apart starting at the angle.
void hud_push_marker_arrows(std::vector<ShipHudItem>& list, uint64_t texture, float x, float y, float size,
                            float angle, uint32_t colour);

}  // namespace qz::game
