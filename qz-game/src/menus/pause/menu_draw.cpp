#include "qz-game/src/menus/pause/menu_draw.hpp"

#include <algorithm>
#include <bit>
#include <string_view>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

struct PortText {
    int32_t id;
    std::string_view text;
};

// The port's own texts (ids -256 .. -403), in id order from -256 down.
constexpr PortText kPortTexts[] = {
    {-256, "Port Options"},
    {-257, "Port Options"},
    {-258, "Settings of this port that the original game does not have"},
    {-272, "Anti-aliasing"},
    {-273, "2x"},
    {-274, "4x"},
    {-275, "8x"},
    {-288, "Shadows"},
    {-304, "Resolution"},
    {-305, "Window"},
    {-306, "416p"},
    {-307, "720p"},
    {-308, "1080p"},
    {-309, "1440p"},
    {-310, "2160p"},
    {-320, "Fullscreen"},
    {-336, "Aspect ratio"},
    {-337, "4:3"},
    {-338, "16:9"},
    {-339, "16:10"},
    {-340, "Fill"},
    {-352, "Preset"},
    {-353, "Original"},
    {-354, "Enhanced"},
    {-355, "Custom"},
    {-368, "HUD"},
    {-369, "Sharp pixels"},
    {-384, "Texture filtering"},
    {-385, "Smooth"},
    {-386, "Sharp"},
    {-400, "Detail distance"},
    {-401, "Far"},
    {-402, "Farther"},
    {-403, "Maximum"},
};

}  // namespace

float menu_round(float v) {
    // The fraction is exact, so no sum can round a value below one half up.
    float t = host::trunc_f32(v);
    const float r = v - t;
    if (r >= 0.5f) t = t + 1.0f;
    if (r <= -0.5f) t = t - 1.0f;
    return t;
}

HudText port_menu_text(const HudData& source, int32_t id) {
    if (id < 0) {
        for (const PortText& t : kPortTexts)
            if (t.id == id) return HudText(t.text.begin(), t.text.end());
    }
    const auto m = hud_message(source, std::bit_cast<uint32_t>(id));
    return HudText(m.begin(), m.end());
}

void push_menu_text(MenuDrawList& list, uint8_t font, int32_t x, int32_t y, uint32_t colour,
                    std::span<const uint8_t> text) {
    HudText kept;
    kept.reserve(text.size());
    for (const uint8_t b : text)
        if (b < 8 || b > 15) kept.push_back(b);
    list.emplace_back(HudItem{hud_item::Text{std::move(kept), x, y, colour, font}});
}

void draw_check_box(const HudData& source, uint32_t fill, int32_t x, int32_t y, bool ticked, MenuDrawList& list) {
    list.emplace_back(menu_item::Rect{strict_sub(x, 5), strict_sub(y, 5), strict_add(x, 5), strict_add(y, 5),
                                      kMenuTextColour});
    list.emplace_back(menu_item::Rect{strict_sub(x, 4), strict_sub(y, 4), strict_add(x, 4), strict_add(y, 4), fill});
    if (!ticked) return;
    const int64_t frame = hud_frame(source, wrapping_cast<int16_t>(kMenuArtSequence), 1);
    const HudFrameSize size = hud_frame_size(source, frame);
    list.emplace_back(
        HudItem{hud_item::Sprite{frame, strict_sub(x, 13), strict_sub(y, 18), size.width, size.height, 128, 0}});
}

}  // namespace qz::game
