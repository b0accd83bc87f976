/*
 * Builds the entries the pause menu's widgets put in their draw list. The quad helpers return an
 * entry for the caller to place, and the others append theirs directly. Text goes through two
 * steps: port_menu_text finds the bytes of an id, and push_menu_text filters and queues them.
 */
#include "qz-game/src/menus/pause/menu_draw.hpp"

#include <algorithm>
#include <bit>
#include <optional>
#include <string_view>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/draw_items.hpp"

namespace qz::game {

float menu_round(float v) {
    // The fraction is exact, so no sum can round a value below one half up.
    float t = host::trunc_f32(v);
    // 2.5 leaves 0.5 and goes to 3, and -2.5 goes to -3. For an infinity the difference is NaN,
    // both tests fail and the infinity is returned.
    const float r = v - t;
    if (r >= 0.5f) t = t + 1.0f;
    if (r <= -0.5f) t = t - 1.0f;
    return t;
}

HudText port_menu_text(const HudData& source, int32_t id) {
    // The port's own text is tried first, so it wins over a level message with the same id.
    if (const std::optional<std::string_view> t = menus::port_text(id)) return HudText(t->begin(), t->end());
    const auto m = hud_message(source, std::bit_cast<uint32_t>(id));
    return HudText(m.begin(), m.end());
}

void push_menu_text(MenuDrawList& list, uint8_t font, int32_t x, int32_t y, uint32_t colour,
                    std::span<const uint8_t> text) {
    HudText kept;
    kept.reserve(text.size());
    // The item is queued even when no byte is left.
    for (const uint8_t b : text)
        if (b < 8 || b > 15) kept.push_back(b);
    list.emplace_back(HudItem{hud_item::Text{std::move(kept), x, y, colour, font}});
}

menu_draw::LevelQuad menu_frame_quad(uint64_t frame, const std::array<MenuPoint, 4>& corners,
                                     const std::array<MenuPoint, 4>& uv, uint32_t colour, uint8_t wrap) {
    return {frame, corners, uv, colour, wrap, 1};
}

menu_draw::HudImageQuad menu_picture_quad(uint64_t key, const std::array<MenuPoint, 4>& corners,
                                          const std::array<MenuPoint, 4>& uv, uint32_t colour, uint8_t wrap) {
    // The -1 stands where push_section_picture puts a section offset.
    return {{-1, key}, corners, uv, colour, wrap, 1};
}

void push_section_picture(MenuDrawList& list, uint32_t section, int64_t picture, const std::array<int32_t, 4>& rect,
                          const std::array<int32_t, 2>& texture, uint32_t colour) {
    // Must precede the unsigned cast below, which would turn -1 into a huge picture number.
    if (picture < 0) return;
    list.emplace_back(menu_draw::HudImageRect{{wrapping_cast<int32_t>(section), static_cast<uint64_t>(picture)},
                                              rect[0],
                                              rect[1],
                                              rect[2],
                                              rect[3],
                                              0,
                                              0,
                                              texture[0],
                                              texture[1],
                                              colour});
}

// Pushed from back to front: frame, fill, tick. At x = 100 the frame spans 95 to 105 and the fill
// 96 to 104, which leaves a one-pixel border.
void draw_check_box(const HudData& source, uint32_t fill, int32_t x, int32_t y, bool ticked, MenuDrawList& list) {
    list.emplace_back(
        menu_draw::FilledRect{strict_sub(x, 5), strict_sub(y, 5), strict_add(x, 5), strict_add(y, 5), kMenuTextColour});
    list.emplace_back(
        menu_draw::FilledRect{strict_sub(x, 4), strict_sub(y, 4), strict_add(x, 4), strict_add(y, 4), fill});
    if (!ticked) return;
    // The sequence number does not fit 16 signed bits, so 59806 is passed as -5730.
    const int64_t frame = hud_frame(source, wrapping_cast<int16_t>(kMenuArtSequence), 1);
    const HudFrameSize size = hud_frame_size(source, frame);
    list.emplace_back(
        HudItem{hud_item::Sprite{frame, strict_sub(x, 13), strict_sub(y, 18), size.width, size.height, 128, 0}});
}

}  // namespace qz::game
