/*
 * Turns shapes, lock-on markers and radar blips into quads in canvas coordinates. Each pusher
 * rotates its points with one sine and cosine pair, builds items with corners, texture coordinates
 * and colour, and appends them to the caller's list, leaving earlier entries in place. They keep
 * no state between calls, so items stand in the list in call order. A call may add nothing, when a
 * strip is too short or a blip lies outside the radar.
 */
#include "qz-game/src/hud/ship_hud_items.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

namespace {

constexpr float kShipHudPi = 3.1415927f;

// The radar's sprites: u, v, width, height and the anchor, in texels.
struct ShipHudBlipSprite {
    int32_t u, v, w, h, ax, ay;
};
constexpr std::array<ShipHudBlipSprite, 3> kShipHudBlips{{{0, 8, 7, 7, 3, 3}, {9, 13, 2, 2, 0, 0}, {13, 13, 2, 2, 0, 0}}};

// Into [-pi, pi): from pi up (and NaN) pi taken off twice, below -pi pi added
// twice, each a single addition.
float ship_hud_wrap(float a) {
    // At most one full turn is removed, so the result lands in the range only for inputs between
    // about -3 pi and 3 pi. NaN stays NaN.
    if (a >= kShipHudPi || a != a) return (a + -kShipHudPi) + -kShipHudPi;
    if (a < -kShipHudPi) return (a + kShipHudPi) + kShipHudPi;
    return a;
}

}  // namespace

void hud_push_line_strip(std::vector<ShipHudItem>& list, float x, float y, float scale, float angle,
                         std::span<const ShipHudPoint> points, uint32_t colour) {
    if (points.size() < 3) return;
    const float s = host::sin_f32(angle), c = host::cos_f32(angle);
    std::vector<std::array<float, 2>> p;
    p.reserve(points.size());
    for (const ShipHudPoint& q : points) {
        const float px = static_cast<float>(q[0]), py = static_cast<float>(q[1]);
        // Rotates about the shape's own origin first, then scales, then moves, so x and y are not
        // scaled. With y downwards a positive angle turns clockwise on screen: at a quarter turn
        // the point (1, 0) lands at (x, y + scale).
        p.push_back({(c * px - s * py) * scale + x, (c * py + s * px) * scale + y});
    }
    for (size_t k = 0; k + 2 < p.size(); ++k) {
        ShipHudItem item;
        item.kind = ship_hud_kind::kFlat;
        // Neighbouring triangles share two points: four points give 0, 1, 2 and 1, 2, 3.
        item.corners = {p[k], p[k + 1], p[k + 2], p[k + 2]};
        item.colour = colour;
        list.push_back(item);
    }
}

void hud_push_marker_arrows(std::vector<ShipHudItem>& list, uint64_t texture, float x, float y, float size,
                            float angle, uint32_t colour) {
    const float l = size * 20.0f;
    float theta = angle;
    for (int j = 0; j < 4; ++j) {
        if (j > 0) theta = ship_hud_wrap(theta + kShipHudPi / 2.0f);
        const float s = host::sin_f32(theta), c = host::cos_f32(theta);
        ShipHudItem item;
        item.kind = ship_hud_kind::kSprite;
        item.texture = texture;
        // The fourth corner is the marker's centre in all four squares. At angle 0 and size 1 the
        // first square reaches from (x - 20, y) to (x, y + 20), lower left of the centre, and the
        // next quarter turn gives the lower right one.
        item.corners = {{{x + l * s - l * c, y + l * c + l * s}, {x + l * s, y + l * c}, {x - l * c, y + l * s}, {x, y}}};
        // Texel (63, 63) goes with the corner at the centre, so the picture turns along with each
        // square.
        item.uv = {{{1.0f, 1.0f}, {63.0f, 0.0f}, {0.0f, 63.0f}, {63.0f, 63.0f}}};
        item.colour = colour;
        list.push_back(item);
    }
}

void hud_push_radar_blip(const ServicesContext& ctx, std::vector<ShipHudItem>& list, float x, float y,
                         uint64_t moby, uint32_t sprite, uint32_t colour, int32_t texture_base, bool mirror) {
    const ShipHudBlipSprite& b = qz::at(kShipHudBlips, sprite);
    const hv::Vec3 at = hv::point(ctx.table[moby].position);
    // This angle takes the direction (cos yaw, sin yaw) onto positive ry, which is negated below
    // because the canvas y runs downwards. A moby 140 units straight ahead therefore appears about
    // 10 pixels above the radar's centre.
    const float theta = ship_hud_wrap(kShipHudPi / 2.0f - hv::load(ctx.camera_yaw));
    const float s = host::sin_f32(theta), c = host::cos_f32(theta);
    const float dx = at[0] - x, dy = at[1] - y;
    float rx = (c * dx - s * dy) * 0.071428575f;
    const float ry = (c * dy + s * dx) * 0.071428575f;
    const float d = host::sqrt_f32(rx * rx + ry * ry);
    if (d >= 46.0f) return;
    if (d > 38.0f) {
        const float alpha = static_cast<float>(colour >> 24);
        // The factor 0.125 spreads the fade over the 8 pixels from 38 to 46, so it joins full
        // alpha without a jump. At distance 42 an alpha of 128 becomes 4 * 128 / 8 = 64. The
        // colour bytes stay as given.
        const int32_t faded = saturating_cast<int32_t>((46.0f - d) * alpha * 0.125f);
        colour = (colour & 0x00FFFFFFu) | uint32_t{wrapping_cast<uint8_t>(faded)} << 24;
    }
    // The game state holds no mirror-mode byte yet: the mode reads as off.
    constexpr bool kShipHudMirrorMode = false;
    if (mirror && kShipHudMirrorMode) rx = -rx;
    // The offset is made a whole number before the sprite's anchor is taken off, so blips sit on
    // whole pixels.
    const float x0 = static_cast<float>(int64_t{saturating_cast<int32_t>(rx)} - b.ax + 432);
    const float y0 = static_cast<float>(int64_t{saturating_cast<int32_t>(-ry)} - b.ay + 336);
    const float w = static_cast<float>(b.w), h = static_cast<float>(b.h);
    const float u = static_cast<float>(b.u), v = static_cast<float>(b.v);
    ShipHudItem item;
    item.kind = ship_hud_kind::kSprite;
    // Widened before adding, so a base near the top of the 32-bit range can't overflow.
    item.texture = wrapping_cast<uint64_t>(int64_t{texture_base} + 42);
    item.corners = {{{x0, y0}, {x0 + w, y0}, {x0, y0 + h}, {x0 + w, y0 + h}}};
    item.uv = {{{u, v}, {u + w, v}, {u, v + h}, {u + w, v + h}}};
    item.colour = colour;
    list.push_back(item);
}

}  // namespace qz::game
