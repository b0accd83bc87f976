/*
 * Turns HUD text, boxes, the message line and the overlay into entries appended to a list of draw
 * items. The small helpers measure text and push sprites, and the framed text combines them for
 * the message line. The message line and the overlay also keep state between calls: the first
 * advances its own timer and alpha, while the second reads its mode and progress and stores the
 * size it last reached for a later mode to start from.
 */
#include "qz-game/src/hud/hud_items.hpp"

#include <algorithm>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/hud/hud_state.hpp"
#include "qz-game/src/hud/meters/meter_draw.hpp"

namespace qz::game {

// The alternative's index goes in first, so two kinds of item holding the same numbers still feed
// the digest differently. The last branch takes whatever kind is not named above it, so a new kind
// with those field names would land there without a compile error.
void digest_fields(Digest& d, const HudItem& item) {
    d.add(static_cast<uint8_t>(item.index()));
    std::visit(
        [&d](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, hud_item::Sprite>)
                d.add(v.frame, v.x, v.y, v.width, v.height, v.alpha, v.orientation);
            else if constexpr (std::is_same_v<T, hud_item::Text>)
                d.add(v.text, v.x, v.y, v.colour, v.font);
            else if constexpr (std::is_same_v<T, hud_item::CaptionText>)
                d.add(v.text, v.layout, v.size, v.style, v.zero, v.colour, v.font);
            else if constexpr (std::is_same_v<T, hud_item::Rect>)
                d.add(v.top, v.bottom, v.left, v.right, v.alpha);
            else if constexpr (std::is_same_v<T, hud_item::Image>)
                d.add(v.image, v.x, v.y, v.width, v.height, v.texel_x, v.texel_y, v.texel_width, v.texel_height,
                      v.colour);
            else if constexpr (std::is_same_v<T, hud_item::FineSprite>)
                d.add(v.frame, v.x, v.y, v.width, v.height, v.alpha);
            else if constexpr (std::is_same_v<T, hud_item::FineRect>)
                d.add(v.x0, v.y0, v.x1, v.y1, v.colour);
            else
                d.add(v.frame, v.x, v.y, v.width, v.height, v.alpha);
        },
        item);
}

HudText push_number_text(int32_t value) {
    // The magnitude is taken in unsigned arithmetic because negating the lowest int32_t would
    // overflow; this way it becomes 2147483648.
    uint32_t m = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    HudText digits;
    // Digits come out lowest first and the sign last, so -25 is collected as 5, 2, - and then
    // reversed. Testing at the end of the loop lets 0 still produce one digit.
    do {
        digits.push_back(static_cast<uint8_t>('0' + m % 10));
        m /= 10;
    } while (m != 0);
    if (value < 0) digits.push_back('-');
    std::ranges::reverse(digits);
    return digits;
}

HudText hud_text(std::string_view s) { return HudText(s.begin(), s.end()); }

HudText hud_concat(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    HudText out(a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

int32_t hud_text_width(const HudData& data, size_t font, std::span<const uint8_t> text) {
    return formats::text_width(text, -1, at(data.fonts, font));
}

void hud_push_text_right(const HudData& data, std::vector<HudItem>& items, int32_t x, int32_t y, uint32_t colour,
                         std::span<const uint8_t> text) {
    // The given x is the right edge: a text 120 wide at x = 500 starts at 380.
    const int32_t w = hud_text_width(data, kHudFontA, text);
    items.emplace_back(hud_item::Text{HudText(text.begin(), text.end()), strict_sub(x, w), y, colour,
                                      static_cast<uint8_t>(kHudFontA)});
}

// Two 32-wide caps enclose a stretched middle. For x = 100 and width 200 the pieces cover 100 to
// 132, 132 to 268 and 268 to 300. A width below 64 would make the middle's width negative.
void hud_push_box(const HudData& data, std::vector<HudItem>& items, int32_t x, int32_t y, int32_t width,
                  int32_t height, int32_t alpha) {
    const int64_t middle = hud_frame(data, 30080, 0);
    const int64_t cap = hud_frame(data, 30080, 1);
    items.emplace_back(hud_item::Sprite{cap, x, y, 32, height, alpha, 0});
    items.emplace_back(hud_item::Sprite{middle, strict_add(x, 32), y, strict_sub(width, 64), height, alpha, 0});
    items.emplace_back(hud_item::Sprite{cap, strict_sub(strict_add(x, width), 32), y, 32, height, alpha, 1});
}

void hud_push_framed_text(const HudData& data, std::vector<HudItem>& items, int32_t cx, int32_t y, uint32_t colour,
                          std::span<const uint8_t> text) {
    const int32_t w = hud_text_width(data, kHudFontB, text);
    const int32_t left = strict_sub(cx, w >> 1);
    const auto font = static_cast<uint8_t>(kHudFontB);
    // A copy with the colour's alpha but black RGB, one pixel right and down, serves as the
    // shadow. It enters the list before the box, and the text itself comes last.
    items.emplace_back(hud_item::Text{HudText(text.begin(), text.end()), strict_add(left, 1), strict_add(y, 1),
                                      colour & 0xFF000000u, font});
    // The box is centred on cx by doubling the distance to its left edge. With cx = 256 and a text
    // 100 wide, the text starts at 206, the box at 175 with width 162, leaving 31 on both sides.
    const int32_t box_x = strict_sub(strict_add(left, 1), 32);
    const int32_t alpha = std::min(static_cast<int32_t>(colour >> 24), 80);
    hud_push_box(data, items, box_x, strict_sub(y, 8), strict_mul(2, strict_sub(cx, box_x)), 32, alpha);
    items.emplace_back(hud_item::Text{HudText(text.begin(), text.end()), left, y, colour, font});
}

// Fades in by 16 a call up to 128 while the timer runs, then fades out by the same step using the
// text still stored. While hidden, the early return freezes both timer and alpha, so a message
// resumes where it stopped; only its y goes back to 100.
void hud_message_line(HudState& s, std::vector<HudItem>& items) {
    const int32_t hide = s.input.hide_message;
    bool draw = false;
    if (s.message_timer != 0) {
        if (hide == 0) {
            s.message_alpha = std::min(s.message_alpha + 16, 128);
            draw = true;
        }
    } else if (s.message_alpha != 0 && hide == 0) {
        s.message_alpha = std::max(s.message_alpha - 16, 0);
        draw = true;
    }
    if (!draw) {
        s.message_y = 100;
        return;
    }
    const uint32_t colour = static_cast<uint32_t>(s.message_alpha) << 24 | 0xF0F0F0u;
    if (s.message_timer != 0) {
        s.message_timer = strict_sub(s.message_timer, 1);
        // Reaching 1000 ends the message at once, so a timer started at 1120 lasts 120 drawn
        // calls, while one started at 1000 or less counts down to 0.
        if (s.message_timer == 1000) s.message_timer = 0;
    }
    hud_push_framed_text(s.data, items, 256, s.message_y, colour, s.message_text);
}

void hud_overlay_draw(HudState& s, std::vector<HudItem>& items) {
    HudOverlay& o = s.overlay;
    if (o.mode == 0 || o.enable[0] == 0 || o.enable[1] == 0) return;
    const int32_t X = o.centre_x, Y = o.centre_y, V = o.progress;
    // Takes half extents around the centre, so w = 32 gives a rectangle 64 wide.
    const auto rect = [&](int32_t w, int32_t h, int32_t alpha) {
        items.emplace_back(hud_item::Rect{strict_sub(Y, h), strict_add(Y, h), strict_sub(X, w), strict_add(X, w), alpha});
    };
    const auto image = [&](uint32_t colour) {
        items.emplace_back(hud_item::Image{4, strict_sub(X, 32), strict_sub(Y, 32), 64, 64, 0, 0, 64, 64, colour});
    };
    switch (o.mode) {
    case 1:
        // Grows with progress: V = 6 gives 32, the fixed half size of mode 2.
        o.work_width = o.work_height = strict_add(strict_mul(4, V), 8);
        rect(o.work_width, o.work_width, 96);
        break;
    case 2:
        o.work_width = o.work_height = 32;
        rect(32, 32, 96);
        image(0x7E808080u);
        break;
    case 3:
        // Interpolates from 32 at V = 0 to the full half size at V = 8; a half width of 160 gives
        // 96 at V = 4. The image fades meanwhile and reaches alpha 0 at V = 8.
        o.work_width = strict_add(strict_mul(V, strict_sub(o.half_width, 32)) / 8, 32);
        o.work_height = strict_add(strict_mul(V, strict_sub(o.half_height, 32)) / 8, 32);
        rect(o.work_width, o.work_height, 96);
        image(static_cast<uint32_t>(std::max(strict_sub(128, strict_mul(16, V)), 0)) << 24 | 0x808080u);
        break;
    case 7: {
        // Shrinks from the stored work size towards 8 and keeps the result in locals. Writing it
        // back would make the next call shrink an already reduced size.
        const int32_t w = strict_sub(o.work_width, strict_mul(strict_sub(o.work_width, 8), V) / 8);
        const int32_t h = strict_sub(o.work_height, strict_mul(strict_sub(o.work_height, 8), V) / 8);
        rect(w, h, strict_sub(96, strict_mul(12, V)));
        break;
    }
    case 4:
    case 5:
    case 6: {
        o.work_width = o.half_width;
        o.work_height = o.half_height;
        rect(o.half_width, o.half_height, 96);
        // Without a caption, or with an index past the message table, only the rectangle is drawn.
        if (o.has_caption == 0 || o.caption >= s.data.messages.size()) break;
        // Mode 4 fades in, mode 5 holds and mode 6 fades out; V from 0 to 4 spans the whole range,
        // so V = 2 gives 64 in either fade.
        const int32_t alpha = o.mode == 4 ? strict_mul(32, V) : o.mode == 5 ? 128 : strict_sub(128, strict_mul(32, V));
        const auto& text = at(s.data.messages, static_cast<size_t>(o.caption)).text;
        hud_item::CaptionText c;
        c.text = text;
        c.layout = {240, 480, 44, 468, 256, wrapping_cast<int16_t>(Y), 0, 0};
        c.colour = wrapping_cast<uint32_t>(alpha) << 24 | 0xFFA888u;
        items.emplace_back(std::move(c));
        break;
    }
    default: break;
    }
}

}  // namespace qz::game
