// The HUD's draw items in its 512x416 space, the routines that push boxes and
// texts, and the number text the HUD and the menus share.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace qz::game {

struct HudData;

namespace hud_item {

struct Sprite {
    int64_t frame = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t alpha = 0;
    uint8_t orientation = 0;  // 1 the mirrored end cap, 2 the upright gauge frame
    bool operator==(const Sprite&) const = default;
};

struct Text {
    std::vector<uint8_t> text;
    int32_t x = 0, y = 0;
    uint32_t colour = 0;
    uint8_t font = 0;
    bool operator==(const Text&) const = default;
};

struct CaptionText {
    std::vector<uint8_t> text;
    std::array<int16_t, 8> layout{};
    int16_t size = 16;
    int16_t style = 3;
    int32_t zero = 0;
    uint32_t colour = 0;
    uint8_t font = 1;
    bool operator==(const CaptionText&) const = default;
};

struct Rect {
    int32_t top = 0, bottom = 0, left = 0, right = 0;
    int32_t alpha = 0;
    bool operator==(const Rect&) const = default;
};

struct Image {
    int64_t image = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t texel_x = 0, texel_y = 0, texel_width = 0, texel_height = 0;
    uint32_t colour = 0;
    bool operator==(const Image&) const = default;
};

struct FineSprite {
    int64_t frame = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;  // 1/16 pixel
    int32_t alpha = 0;
    bool operator==(const FineSprite&) const = default;
};

struct FineRect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // 1/16 pixel
    uint32_t colour = 0;
    bool operator==(const FineRect&) const = default;
};

// Drawn texel for pixel from the frame's top-left corner: only width x height shows.
struct CroppedSprite {
    int64_t frame = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t alpha = 0;
    bool operator==(const CroppedSprite&) const = default;
};

}  // namespace hud_item

using HudItem = std::variant<hud_item::Sprite, hud_item::Text, hud_item::CaptionText, hud_item::Rect, hud_item::Image,
                             hud_item::FineSprite, hud_item::FineRect, hud_item::CroppedSprite>;

class Digest;
void digest_fields(Digest& d, const HudItem& item);

using HudText = std::vector<uint8_t>;

// The decimal text of a value: "-" and the magnitude for negative values.
HudText push_number_text(int32_t value);

// A font-A text whose right end is at x.
void hud_push_text_right(const HudData& data, std::vector<HudItem>& items, int32_t x, int32_t y, uint32_t colour,
                         std::span<const uint8_t> text);
// End cap, middle of width - 64 and mirrored end cap of sequence 30080.
void hud_push_box(const HudData& data, std::vector<HudItem>& items, int32_t x, int32_t y, int32_t width,
                  int32_t height, int32_t alpha);
// A font-B text centred on cx in a box, with its black copy one pixel off.
void hud_push_framed_text(const HudData& data, std::vector<HudItem>& items, int32_t cx, int32_t y, uint32_t colour,
                          std::span<const uint8_t> text);

// Small text helpers of the meter routines.
HudText hud_text(std::string_view s);
HudText hud_concat(std::span<const uint8_t> a, std::span<const uint8_t> b);
int32_t hud_text_width(const HudData& data, size_t font, std::span<const uint8_t> text);

}  // namespace qz::game
