#include "qz-game/src/hud/ship_hud_items.hpp"

#include "qz-game/src/core/host_math.hpp"

namespace qz::game {

namespace {

constexpr float kShipHudPi = 3.1415927f;

// Into [-pi, pi): from pi up (and NaN) pi taken off twice, below -pi pi added
// twice, each a single addition.
float ship_hud_wrap(float a) {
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
        p.push_back({(c * px - s * py) * scale + x, (c * py + s * px) * scale + y});
    }
    for (size_t k = 0; k + 2 < p.size(); ++k) {
        ShipHudItem item;
        item.kind = ship_hud_kind::kFlat;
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
        item.corners = {{{x + l * s - l * c, y + l * c + l * s}, {x + l * s, y + l * c}, {x - l * c, y + l * s}, {x, y}}};
        item.uv = {{{1.0f, 1.0f}, {63.0f, 0.0f}, {0.0f, 63.0f}, {63.0f, 63.0f}}};
        item.colour = colour;
        list.push_back(item);
    }
}

}  // namespace qz::game
