/*
 * Draws several pause page widgets by pushing items onto a MenuDrawList. The four widget routines
 * find their widget by key in the menu's widget map, lay it out from its box size and answer a
 * small result code, also when the widget is absent. The globe passes through a power-of-two
 * frame, whose fit turns 1/16 pixel coordinates into box pixels. The goal list wraps a goal's text
 * first, because the wrapped height decides where its check box and the next row go. The menu and
 * the HUD data are only read; the draw list is the one thing written.
 */
#include "qz-game/src/menus/pause/widget_drawing.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

constexpr uint64_t kGlobeKeyTag = 0x676C6F62;  // "glob"
constexpr int64_t kGlobeTexelLimit = 131072;

const WidgetEntry* widget_draw_find(const PauseMenu& menu, uint32_t key) {
    const auto w = menu.widget_map.find(key);
    return w == menu.widget_map.end() ? nullptr : &w->second;
}

// The globe's picture fitted into the widget's power-of-two frame.
struct GlobeFit {
    // Margins in frame pixels left and above the fitted area, then the factors from frame pixels
    // to widget pixels.
    int64_t ox = 0, oy = 0;
    float sx = 1.0f, sy = 1.0f;
};

struct GlobeDraw {
    const PauseMenu& menu;
    GlobeFit fit;
    MenuDrawList& list;

    // Pushes globe picture n as one quad; a, b are its place and c, d its size in 1/16 frame
    // pixels. A picture missing from the page data is skipped, so the other layers still draw.
    // `scroll` shifts only the horizontal texture coordinates, not the quad.
    void layer(uint32_t n, int64_t a, int64_t b, int64_t c, int64_t d, int32_t scroll, uint8_t wrap) {
        const std::optional<uint32_t> image = at(menu.page_data.globe_pictures, n);
        if (!image) return;
        // Example for a 300 by 200 box in a 512 by 256 frame (ox 64, sx 0.78125): the frame's left
        // edge 0 lands at -50 and its right edge 8192 / 16 = 512 at 350, so the quad overhangs the
        // box by 50 pixels on both sides.
        const auto px = [&](int64_t v) {
            return saturating_cast<int32_t>(
                menu_round((static_cast<float>(v) / 16.0f - static_cast<float>(fit.ox)) * fit.sx));
        };
        const auto py = [&](int64_t v) {
            return saturating_cast<int32_t>(
                menu_round((static_cast<float>(v) / 16.0f - static_cast<float>(fit.oy)) * fit.sy));
        };
        const int32_t x0 = px(a), y0 = py(b), x1 = px(a + c), y1 = py(b + d);
        // The tag fills the upper 32 bits; below it the set times 4 leaves two bits free for the
        // layer number 0 to 2. Set 3, layer 2 gives 14.
        const uint64_t key =
            kGlobeKeyTag << 32 | (wrapping_mul(menu.page_data.globe_set, uint64_t{4}) & 0xFFFFFFFFu) | n;
        list.emplace_back(menu_picture_quad(key, {{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}},
                                            {{{scroll, 0}, {scroll + 2048, 0}, {scroll, 2048}, {scroll + 2048, 2048}}},
                                            kMenuPlainColour, wrap));
    }
};

int32_t widget_caption_width(const HudData& source, std::span<const uint8_t> text) {
    return hud_text_width(source, kHudFontCaption, text);
}

}  // namespace

std::optional<WidgetFrame> widget_frame(int32_t box_width, int32_t box_height) {
    if (box_width > kWidgetFrameLargestSide || box_height > kWidgetFrameLargestSide) return std::nullopt;
    WidgetFrame f;
    // Sides below 128, negative ones included, are raised to 128 before rounding up. A 300 by 200
    // box gives 512 by 256, exactly the texel limit; 600 by 300 gives 1024 by 512, whose height is
    // then cut to 128.
    f.width = static_cast<int64_t>(std::bit_ceil(static_cast<uint64_t>(std::max<int64_t>(box_width, 128))));
    f.height = static_cast<int64_t>(std::bit_ceil(static_cast<uint64_t>(std::max<int64_t>(box_height, 128))));
    if (f.width * f.height > kGlobeTexelLimit) f.height = std::max<int64_t>(128, kGlobeTexelLimit / f.width);
    return f;
}

int32_t draw_planet_globe(const PauseMenu& menu, uint32_t key, uint32_t frame_counter, MenuDrawList& list) {
    const int32_t c = menu.page_data.globe_planet;
    if (c < 0) return 0;
    const WidgetEntry* w = widget_draw_find(menu, key);
    if (w == nullptr) return 0;
    // 64-bit sides keep the cross products below from overflowing, as widget_frame refuses box
    // sides beyond 2^30.
    const int64_t bw = widget_width(*w), bh = widget_height(*w);
    const std::optional<WidgetFrame> frame = widget_frame(widget_width(*w), widget_height(*w));
    if (!frame) return 0;
    const int64_t pw = frame->width, ph = frame->height;
    int64_t dw = 0, dh = 0;
    // Compares the proportions of box and frame without dividing. A box relatively taller than the
    // frame fills its height, otherwise its width: 300 by 200 in 512 by 256 compares 102400 with
    // 76800, so dh is 256 and dw is 300 * 256 / 200 = 384. The max(..., 1) guards here and below
    // keep an empty box from dividing by zero.
    if (bh * pw > bw * ph) {
        dh = ph;
        dw = bw * ph / std::max<int64_t>(bh, 1);
    } else {
        dw = pw;
        dh = bh * pw / std::max<int64_t>(bw, 1);
    }
    GlobeFit fit;
    fit.ox = (pw - dw) / 2;
    fit.oy = (ph - dh) / 2;
    fit.sx = static_cast<float>(bw) / static_cast<float>(std::max<int64_t>(dw, 1));
    fit.sy = static_cast<float>(bh) / static_cast<float>(std::max<int64_t>(dh, 1));
    int64_t cc = 16 * pw, dd = 16 * ph;
    GlobeDraw draw{menu, fit, list};
    // These three planets have a still picture with two blinking layers: layer 1 shows for 40 of
    // every 60 frames and layer 2 for 90 of every 150.
    if (c == 6 || c == 13 || c == 17) {
        draw.layer(0, 0, 0, cc, dd, 0, 0);
        if (frame_counter % 60 <= 39) draw.layer(1, 0, 0, cc, dd, 0, 0);
        if (frame_counter % 150 > 89) return 4;
        draw.layer(2, 0, 0, cc, dd, 0, 0);
        return 4;
    }
    const auto& insets = menu.page_data.globe_insets;
    // The inset is in 1/16 pixel and comes off both sides, hence the doubling below. A planet past
    // the end of the table has none.
    const int64_t g = static_cast<size_t>(c) < insets.size() ? int64_t{at(insets, static_cast<size_t>(c))} : 0;
    cc -= 2 * g;
    dd -= 2 * g;
    // The mask matches the 2048 units the quad spans, so the picture moves one unit a frame and
    // starts over after 2048 frames. The planet number shifts the start: planet 2 begins at 1366,
    // planet 3 at 2049 & 0x7FF = 1.
    const auto scroll = static_cast<int32_t>(
        wrapping_add(wrapping_mul(static_cast<uint32_t>(c), 683u), frame_counter) & 0x7FFu);
    draw.layer(0, g, g, cc, dd, scroll, 1);
    draw.layer(1, g, g, cc, dd, 0, 0);
    draw.layer(2, g, g, cc, dd, 0, 0);
    return 4;
}

int32_t draw_centred_text_list(const PauseMenu& menu, uint32_t key, const HudData& source, const MenuInput& input,
                               MenuDrawList& list) {
    const WidgetEntry* w = widget_draw_find(menu, key);
    if (w == nullptr) return 2;
    std::vector<int32_t> ids = {20206, 20207, 20218, 20219, 20220, 20192};
    // Without a planet, text 20207 is dropped, and the remaining five spread over the same height.
    if (input.planet == 0) ids.erase(ids.begin() + 1);
    const int64_t n = static_cast<int64_t>(ids.size());
    std::vector<HudText> texts;
    int32_t m = 0;
    for (const int32_t id : ids) {
        texts.push_back(port_menu_text(source, id));
        m = std::max(m, widget_caption_width(source, texts.back()));
    }
    // One left edge serves all texts, taken from the widest, so the column is centred as a block
    // and its lines stay left-aligned. With 5 pixels or less to spare the margin is 2.
    const int64_t room = int64_t{widget_width(*w)} - m;
    const auto left = room > 5 ? narrow<int32_t>(room >> 1) : 2;
    for (int64_t k = 1; k <= n; ++k) {
        // Dividing before multiplying keeps the line spacing equal. A height of 140 with six texts
        // gives steps of 20, at y 14, 34 and so on to 114.
        const int64_t y = int64_t{widget_height(*w)} / (n + 1) * k - 6;
        push_menu_text(list, 1, left, narrow<int32_t>(y), kMenuTextColour, at(texts, static_cast<size_t>(k - 1)));
    }
    return 2;
}

int32_t draw_widget_preview(const PauseMenu& menu, uint32_t key, MenuDrawList& list) {
    const WidgetEntry* w = widget_draw_find(menu, key);
    if (w == nullptr || w->kind != 10) return 0;
    const int32_t current = widget_word(*w, kPictureCurrent);
    // picture_widget_update sets these words. A widget starting from phase 0 is in phase 1 after
    // its first change, so its picture appears only after the following step.
    if (widget_word(*w, kPicturePhase) < 2 || current < 0) return 0;
    // Picture `current` of the section its list names, over the widget's box
    // (the panel's origin is the widget's place), texel for pixel. A negative
    // list is none (and (-1, n) would name a handed-in picture).
    const int32_t pictures = widget_word(*w, kPictureList);
    if (pictures >= 0) {
        const int32_t width = widget_width(*w), height = widget_height(*w);
        list.emplace_back(menu_draw::HudImageRect{
            {pictures, static_cast<uint64_t>(current)}, 0, 0, width, height, 0, 0, width, height, kMenuPlainColour});
    }
    // A negative list also gets this far and answers 16, though nothing was pushed.
    return 16;
}

int32_t draw_goal_list(const PauseMenu& menu, uint32_t key, const HudData& source, MenuDrawList& list) {
    const WidgetEntry* w = widget_draw_find(menu, key);
    if (w == nullptr) return 2;
    int32_t selected = -1;
    // Words 0 to 19 of a kind-9 widget hold one selection per planet, and a negative planet reads
    // word 0. Otherwise -1 stays, which selects no row.
    if (w->kind == 9 && menu.planet <= 19) selected = widget_word(*w, static_cast<size_t>(std::max(menu.planet, 0)));
    struct Listed {
        uint16_t text_id;
        bool completed;
    };
    std::vector<Listed> listed;
    // Stays true when there are no goals, or only goals with flag bit 2, so the closing caption
    // shows then too.
    bool all_done = true;
    for (const GoalEntry& g : menu.page_data.current_goals) {
        // Flag bit 2 hides a goal, state 0 keeps it off the list, and flag bit 1 hides it once
        // completed (state 2).
        if ((g.flags & 2u) == 0 && g.state != 0 && !((g.flags & 1u) != 0 && g.state == 2))
            listed.push_back({g.text_id, g.state == 2});
        // Goals with flag bit 2 do not count here, but a goal in state 0 does: it is not listed
        // and still holds back the closing caption.
        if (!((g.flags & 2u) != 0 || g.state == 2)) all_done = false;
    }
    push_menu_text(list, 2, 4, 4, kMenuTextColour, port_menu_text(source, 20313));
    int32_t y = 24;
    // Text starts at x 16, so taking off 17 ends it one pixel inside the box.
    const int32_t width = saturating_sub(widget_width(*w), 17);
    for (size_t j = 0; j < listed.size(); ++j) {
        const HudText text = port_menu_text(source, listed[j].text_id);
        const WrappedText wrapped = wrap_menu_text(source, 16, y, width, 1000, text);
        // The selection counts listed rows, not goals. cmp_equal compares by value, so -1 matches
        // no index.
        const uint32_t colour = std::cmp_equal(j, selected) ? kMenuSelectedColour : kMenuTextColour;
        for (const MenuTextLine& line : wrapped.lines) push_menu_text(list, 1, 16, line.y, colour, line.text);
        // More than one line makes the row 32 pixels high instead of 16 and moves the check box
        // down. From y 24, a one-line goal has its box at 34 and the next row at 40; a wrapped one
        // has them at 40 and 56.
        const bool tall = wrapped.height > 16;
        draw_check_box(source, menu.check_box_colour, 9, strict_add(y, tall ? 16 : 10), listed[j].completed, list);
        y = strict_add(y, tall ? 32 : 16);
    }
    if (all_done) {
        hud_item::CaptionText caption;
        caption.text = port_menu_text(source, 21053);
        caption.layout = {0,
                          wrapping_cast<int16_t>(widget_height(*w)),
                          0,
                          wrapping_cast<int16_t>(widget_width(*w)),
                          wrapping_cast<int16_t>(widget_height(*w) / 2),
                          wrapping_cast<int16_t>(y + 8),
                          0,
                          0};
        caption.size = 16;
        caption.style = 1;
        caption.zero = 0;
        caption.colour = kMenuSelectedColour;
        caption.font = 1;
        list.emplace_back(HudItem{std::move(caption)});
    }
    return 2;
}

WrappedText wrap_menu_text(const HudData& source, int32_t x0, int32_t y0, int32_t width, int32_t height_limit,
                           std::span<const uint8_t> text) {
    WrappedText out;
    // The first line exists before any byte is read, so emit has a line to append to and an empty
    // text still yields one line.
    out.lines.push_back({y0, {}});
    const int64_t right = int64_t{x0} + width;
    const int64_t bottom = int64_t{y0} + height_limit;
    int64_t x = x0, y = y0;
    const auto byte_width = [&](uint8_t b) { return widget_caption_width(source, std::span<const uint8_t>(&b, 1)); };
    const auto new_line = [&] {
        y += 16;
        x = x0;
        out.lines.push_back({narrow<int32_t>(y), {}});
    };
    const auto emit = [&](uint8_t b) {
        // A byte without width in the caption font is left out of the line altogether.
        const int32_t bw = byte_width(b);
        if (bw == 0) return;
        out.lines.back().text.push_back(b);
        x += bw;
    };
    size_t i = 0;
    // The height test also ends the retries of a word wider than `width`, which open new lines
    // without consuming a byte.
    while (y + 16 <= bottom && i < text.size() && text[i] != 0) {
        const uint8_t b = text[i];
        if (b > 15 && b != ' ') {
            size_t end = i;
            // The whole word is measured before any of it is placed, so words are not split. With
            // x0 0 and width 100, a 50 pixel word at x 60 would end at 110, so it is tried again
            // on a new line.
            int64_t word = 0;
            while (end < text.size() && text[end] > 15 && text[end] != ' ') word += byte_width(text[end++]);
            if (x + word > right) {
                new_line();
                continue;
            }
            for (; i < end; ++i) emit(text[i]);
        } else if (b == ' ') {
            // A space may run past the right edge; one that starts beyond it becomes the line
            // break and is not kept.
            if (x <= right)
                emit(b);
            else
                new_line();
            ++i;
        } else {
            if (x <= right) {
                // Of the control bytes only 1 to 7 can reach the line. 8 to 15 are dropped, though
                // past the right edge any of them breaks the line.
                if (b < 8) emit(b);
            } else {
                new_line();
            }
            ++i;
        }
    }
    // Counts the last line opened, even an empty one below the limit: with a limit of 16, a single
    // break gives 32.
    out.height = narrow<int32_t>(y - y0 + 16);
    return out;
}

void push_boxed_text(int16_t first, int16_t second, const HudData& source, MenuDrawList& list, int32_t text_id,
                     int16_t y, uint16_t style) {
    hud_item::CaptionText caption;
    caption.text = port_menu_text(source, text_id);
    // `first` takes the slot where the ammunition caption puts its box height and `second` the one
    // for the width; half of `second` is the text's x.
    caption.layout = {0, first, 0, second, narrow<int16_t>(second / 2), y, 0, 0};
    caption.size = 16;
    caption.style = std::bit_cast<int16_t>(style);
    caption.zero = 0;
    caption.colour = 0x80F0F0F0;
    caption.font = 1;
    list.emplace_back(HudItem{std::move(caption)});
}

void push_number_underline(MenuDrawList& list, int32_t w) {
    for (int32_t k = 0; k <= 6; ++k) {
        // Each step is two pixels narrower and 0x10 higher in the top colour byte. For w 30 the
        // first rectangle runs from 87 to 123 with 0x20, the last from 93 to 117 with 0x80.
        const uint32_t colour = (0x20u + 0x10u * static_cast<uint32_t>(k)) << 24 | 0x959544u;
        list.emplace_back(
            menu_draw::FilledRect{strict_add(strict_sub(117, w), k), 109, strict_sub(123, k), 112, colour});
    }
}

}  // namespace qz::game
