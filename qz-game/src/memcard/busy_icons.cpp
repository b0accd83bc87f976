#include "qz-game/src/memcard/busy_icons.hpp"

#include <numbers>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::game {

MemcardBusyIcons memcard_busy_icons(uint64_t first_image, uint64_t second_image, uint64_t frame) {
    MemcardBusyIcons out;
    hud_item::Sprite card;
    card.frame = wrapping_cast<int64_t>(first_image);
    card.x = 50;
    card.y = 300;
    card.width = 64;
    card.height = 64;
    card.alpha = 128;
    out.card = card;

    const float step = static_cast<float>(frame % 55);
    const float angle = step * (-2.0f * std::numbers::pi_v<float> / 55.0f);
    const float c = host::cos_f32(angle), s = host::sin_f32(angle);
    constexpr float kCentreX = 82.0f, kCentreY = 332.0f, kHalf = 17.0f;
    constexpr std::array<std::array<float, 2>, 4> kUnit{{{-kHalf, -kHalf}, {kHalf, -kHalf}, {-kHalf, kHalf}, {kHalf, kHalf}}};
    BusyIconQuad& q = out.arrows;
    q.image = second_image;
    for (size_t k = 0; k < 4; ++k) {
        const float x = kUnit[k][0], y = kUnit[k][1];
        q.corners[k] = {saturating_cast<int32_t>(kCentreX + (x * c - y * s)),
                        saturating_cast<int32_t>(kCentreY + (x * s + y * c))};
    }
    q.uvs = {{{0, 0}, {kBusyArrowsTexels, 0}, {0, kBusyArrowsTexels}, {kBusyArrowsTexels, kBusyArrowsTexels}}};
    q.colour = 0x80808080u;
    return out;
}

}  // namespace qz::game
