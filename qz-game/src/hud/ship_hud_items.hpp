// The draw items of the ship-combat HUDs and the three pushers their hooks
// share: a filled shape from a triangle strip of points, the four quadrants
// of a lock-on marker, and a blip on the radar. The HUD's 512 x 416 canvas, x to the right
// and y downwards; the hook appends its list to the game state's HUD items.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qz::game {

struct ServicesContext;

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

// The moby's blip on the radar at (432, 336), radius 46: its offset from
// (x, y) turned so that the view direction points up, a fourteenth of a
// unit a pixel; none from 46 pixels out, fading beyond 38; mirrored in x
// when asked and the game's mirror mode is on (the game state holds no
// mirror mode yet: never). Sprite 0 is 7 x 7 pixels
// about its centre, 1 and 2 are 2 x 2 dots; the texture is base + 42.
void hud_push_radar_blip(const ServicesContext& ctx, std::vector<ShipHudItem>& list, float x, float y,
                         uint64_t moby, uint32_t sprite, uint32_t colour, int32_t texture_base, bool mirror);

}  // namespace qz::game
