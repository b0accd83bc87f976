/*
 * Turns text lines, wrapped text, boxes and sprites into prims appended to one HudPrimList, so the
 * order of the calls is the order of the list. draw_hud_items picks the builder for each item, and
 * the builders end in text_push_prim, which stamps the prim with the list's scissor of that
 * moment. Wrapped text changes the scissor and the colour state for its own lines and resets both
 * afterwards. Quads given in 1/16 pixel also leave their fine corners in the list's overrides,
 * tied to the prim by its index.
 */
#include "qz-engine/src/text_render/text_render.hpp"

#include <algorithm>
#include <variant>

#include "qz-game/src/core/kit.hpp"

namespace qz::engine {

using game::strict_add;
using game::strict_sub;

namespace {

// Corner order is top left, top right, bottom left, bottom right, for screen corners and texels
// alike: 10, 20, 24, 16 gives (10,20), (34,20), (10,36), (34,36). Both sets of a prim must keep
// this order or the image comes out twisted.
HudCorners text_quad_corners(int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t r = strict_add(x, w), b = strict_add(y, h);
    return {{{x, y}, {r, y}, {x, b}, {r, b}}};
}

void text_push_prim(HudPrimList& list, HudPrimKind kind, uint64_t index, const HudCorners& corners,
                    const HudCorners& uvs, uint32_t colour) {
    HudPrim p;
    p.kind = static_cast<uint64_t>(kind);
    p.index = index;
    p.corners = corners;
    p.uvs = uvs;
    p.scissor = list.scissor;
    p.colour = colour;
    list.prims.push_back(p);
}

// An index past the table, such as a negative frame turned into a huge unsigned one, gives the
// default size instead of a read out of bounds.
HudImageSize text_image_size(const HudPrimList& list, uint64_t image) {
    return image < list.image_sizes.size() ? list.image_sizes[image] : HudImageSize{};
}

// The low 8 bits of alpha become the top byte over a fixed mid grey: 128 gives 0x807F7F7F. Higher
// bits are shifted out, so 256 gives alpha 0.
uint32_t text_image_colour(int32_t alpha) { return (static_cast<uint32_t>(alpha) << 24) + 0x7F7F7Fu; }

// Font offsets and advances are signed bytes: 0xFE is -2.
int32_t text_signed(uint8_t b) { return static_cast<int32_t>(static_cast<int8_t>(b)); }

// Corners in 1/16 pixel shifted to whole pixels (arithmetic).
HudCorners text_whole_pixels(const HudCorners& fine) {
    // The shift rounds down, also below zero: 31 becomes 1 and -1 becomes -1, where a division by
    // 16 would give 0.
    HudCorners out{};
    for (size_t c = 0; c < 4; ++c) out[c] = {fine[c][0] >> 4, fine[c][1] >> 4};
    return out;
}

}  // namespace

// Walks the bytes with a pen that starts at x and moves by each glyph's advance. Colour 0 is
// stored before the early return, so even an empty line changes it unless keep_colour is set.
void draw_text_line(HudPrimList& list, ColourState& colours, const HudFont& font, uint32_t font_index, int32_t x,
                    int32_t y, uint32_t colour, std::span<const uint8_t> text, uint64_t length, uint32_t max_chars) {
    // (1)
    if (colours.keep_colour == 0) colours.colours[0] = colour;
    // (2)
    if (length == 0 || max_chars == 0) return;
    // Widened before adding, so the largest font index cannot wrap round to slot 0.
    const uint64_t slot = uint64_t{font_index} + 1;
    const uint64_t end = std::min<uint64_t>(length, text.size());
    uint32_t current = colour;
    int32_t pen = x;
    uint64_t drawn = 0;
    for (uint64_t i = 0; i < end; ++i) {
        // The limit counts bytes read, not glyphs drawn: colour codes, spaces and bytes without a
        // glyph use it up as well. With a limit of 3, a colour code followed by "ABC" shows just
        // "AB".
        if (max_chars != kNoCharacterLimit && drawn >= max_chars) break;
        ++drawn;
        const uint8_t c = text[i];
        if (c == 0) break;
        // (3)
        if (c >= 8 && c <= 15) {
            // Codes 8 to 15 pick colours 0 to 7 but keep the alpha in force: 0x80FFFFFF with entry
            // 0x000000FF becomes 0x800000FF. With colour codes off the byte is still swallowed and
            // draws nothing.
            if (colours.colour_codes != 0) current = (colours.colours[c - 8] & 0x00FFFFFFu) | (current & 0xFF000000u);
            continue;
        }
        // Entries are 4 bytes each: u, v, y offset, advance. Stopping at 231 keeps the reads
        // within bytes 0 to 927, which is also where the entries of the second prims below end
        // (167 + 64 = 231).
        if (c > 231) continue;
        const size_t g = 4 * size_t{c};
        const uint8_t u = qz::at(font, g), v = qz::at(font, g + 1);
        const int32_t y_offset = text_signed(qz::at(font, g + 2));
        const int32_t advance = text_signed(qz::at(font, g + 3));
        // A zero advance marks a byte without a glyph: nothing is drawn and the pen stays.
        if (advance == 0) continue;
        if (c == 32) {
            pen = strict_add(pen, advance);
            continue;
        }
        // The remaining low codes, 1 to 7 and 16 to 31, are wide cells of 24 by 16 drawn in grey.
        // The grey is the mean of the three channels with the alpha kept: 0x80FF0000 gives 255 / 3
        // = 85, so 0x80555555.
        if (c < 32) {
            const uint32_t r = current & 0xFF, gr = (current >> 8) & 0xFF, bl = (current >> 16) & 0xFF;
            const uint32_t mean = (r + gr + bl) / 3;
            const uint32_t grey = (current & 0xFF000000u) | (mean << 16) | (mean << 8) | mean;
            text_push_prim(list, HudPrimKind::Slot, slot, text_quad_corners(pen, strict_add(y, y_offset), 24, 16),
                           text_quad_corners(u, v, 24, 16), grey);
            pen = strict_add(pen, advance);
            continue;
        }
        // These codes draw two prims, the extra one first. It comes from the entry 64 places on,
        // where the last two bytes are its y and x offsets from the pen instead of y offset and
        // advance; code 128 reads entry 192. The pen moves once, by the base glyph's advance.
        if (c >= 128 && c <= 167) {
            const size_t o = 4 * (size_t{c} + 64);
            const int32_t ox = text_signed(qz::at(font, o + 3)), oy = text_signed(qz::at(font, o + 2));
            text_push_prim(list, HudPrimKind::Slot, slot,
                           text_quad_corners(strict_add(pen, ox), strict_add(y, oy), 16, 16),
                           text_quad_corners(qz::at(font, o), qz::at(font, o + 1), 16, 16), current);
        }
        text_push_prim(list, HudPrimKind::Slot, slot, text_quad_corners(pen, strict_add(y, y_offset), 16, 16),
                       text_quad_corners(u, v, 16, 16), current);
        pen = strict_add(pen, advance);
    }
}

// Rounds the ends by adding three ever shorter strips on each side, so the box reaches 4 pixels
// beyond left and right. The strips meet edge to edge without overlapping, so a translucent box
// keeps an even shade. With left 50, top 100 and bottom 120 they span x 48 to 50 (y 101 to 119),
// 47 to 48 (102 to 118) and 46 to 47 (104 to 116).
void draw_pill_box(HudPrimList& list, int32_t top, int32_t bottom, int32_t left, int32_t right, int32_t alpha) {
    const uint32_t colour = (static_cast<uint32_t>(alpha) << 24) + 0x040404u;
    auto flat = [&](int32_t l, int32_t r, int32_t t, int32_t b) {
        text_push_prim(list, HudPrimKind::Flat, 0, {{{l, t}, {r, t}, {l, b}, {r, b}}}, {}, colour);
    };
    flat(left, right, top, bottom);
    flat(strict_sub(left, 2), left, strict_add(top, 1), strict_sub(bottom, 1));
    flat(strict_sub(left, 3), strict_sub(left, 2), strict_add(top, 2), strict_sub(bottom, 2));
    flat(strict_sub(left, 4), strict_sub(left, 3), strict_add(top, 4), strict_sub(bottom, 4));
    flat(right, strict_add(right, 2), strict_add(top, 1), strict_sub(bottom, 1));
    flat(strict_add(right, 2), strict_add(right, 3), strict_add(top, 2), strict_sub(bottom, 2));
    flat(strict_add(right, 3), strict_add(right, 4), strict_add(top, 4), strict_sub(bottom, 4));
}

// Wraps the text to the box and draws each line clipped to it. The scissor's far edges are
// inclusive, hence the 1 taken off right and bottom. With the measure-only flag the lines are
// wrapped but none is drawn.
void draw_wrapped_text(HudPrimList& list, ColourState& colours, const HudFont& font, uint32_t font_index,
                       game::TextBox& box, uint32_t colour, std::span<const uint8_t> text, uint64_t length,
                       uint32_t max_chars) {
    // (1) to (3)
    list.scissor = {box.left, strict_sub(int32_t{box.right}, 1), box.clip_top, strict_sub(int32_t{box.clip_bottom}, 1)};
    // Stops draw_text_line from overwriting colour 0 with a line's starting colour. A line that
    // begins in colour 3 can then still return to the text's own colour through code 8.
    colours.keep_colour = 1;
    const std::span<const uint8_t> shown = text.first(std::min<uint64_t>(length, text.size()));
    // The wrapper takes -1 for no limit; other limits are capped at the int32_t maximum so that a
    // large one cannot turn negative.
    const int32_t limit = max_chars == kNoCharacterLimit ? -1 : game::saturating_cast<int32_t>(double(max_chars));
    const std::vector<game::WrappedLine> lines =
        game::wrap_text_lines(box, shown, limit, font, colours.colour_codes != 0);
    // (4)
    if ((box.flags & game::kTextBoxMeasureOnly) == 0) {
        for (const game::WrappedLine& line : lines) {
            // Set before the call below reads the palette, because a line whose colour is 0 starts
            // in this entry.
            colours.colours[0] = colour;
            const std::span<const uint8_t> from =
                line.start < shown.size() ? shown.subspan(line.start) : std::span<const uint8_t>{};
            // A negative count becomes 0, which draws nothing, instead of a huge unsigned limit.
            const uint32_t count = line.count > 0 ? static_cast<uint32_t>(line.count) : 0;
            draw_text_line(list, colours, font, font_index, line.x, line.y,
                           colours.colours[static_cast<size_t>(line.colour & 7)], from, from.size(), count);
        }
    }
    // (5)
    colours.keep_colour = 0;
    // Back to the full 512 by 416 picture, not to the scissor the caller had; a caller with its
    // own scissor has to set it again.
    list.scissor = {0, 511, 0, 415};
}

void push_image_quad_fine(HudPrimList& list, uint64_t image, int32_t x, int32_t y, int32_t w, int32_t h,
                          int32_t alpha) {
    const HudCorners fine = text_quad_corners(x, y, w, h);
    // Must come before the prim is pushed: the list's size is then the index the new prim will
    // get. At x = 24 the prim holds pixel 1 while the override keeps the exact 1.5.
    list.overrides.push_back({list.prims.size(), fine});
    const HudImageSize size = text_image_size(list, image);
    const int32_t iw = game::narrow<int32_t>(size.w), ih = game::narrow<int32_t>(size.h);
    text_push_prim(list, HudPrimKind::Image, image, text_whole_pixels(fine), text_quad_corners(0, 0, iw, ih),
                   text_image_colour(alpha));
}

void push_flat_box_fine(HudPrimList& list, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        uint32_t colour) {
    const HudCorners fine{{{left, top}, {right, top}, {left, bottom}, {right, bottom}}};
    // The same pairing as in push_image_quad_fine: override first, then its prim.
    list.overrides.push_back({list.prims.size(), fine});
    text_push_prim(list, HudPrimKind::Flat, 0, text_whole_pixels(fine), {}, colour);
}

// Items are drawn in list order. Text whose font index lies past the fonts is skipped without a
// notice, and the items after it are still drawn.
void draw_hud_items(HudPrimList& list, ColourState& colours, std::span<const HudFont> fonts,
                    const std::vector<game::HudItem>& items) {
    namespace hi = game::hud_item;
    for (const game::HudItem& item : items) {
        if (const auto* s = std::get_if<hi::Sprite>(&item)) {
            const uint64_t image = game::wrapping_cast<uint64_t>(s->frame);
            const HudImageSize size = text_image_size(list, image);
            const int32_t W = game::narrow<int32_t>(size.w), H = game::narrow<int32_t>(size.h);
            const int32_t r = strict_add(s->x, s->width), b = strict_add(s->y, s->height);
            HudCorners corners{{{s->x, s->y}, {r, s->y}, {s->x, b}, {r, b}}};
            HudCorners uvs{{{0, 0}, {W, 0}, {0, H}, {W, H}}};
            if (s->orientation == 1) {
                // Orientation 1 is a half turn: the screen's top left corner gets texel (W, H) and
                // its bottom right gets (0, 0). Corners and texels are listed in one changed
                // order, so they must be edited as a pair.
                corners = {{{s->x, b}, {s->x, s->y}, {r, b}, {r, s->y}}};
                uvs = {{{W, 0}, {W, H}, {0, 0}, {0, H}}};
            } else if (s->orientation == 2) {
                // Orientation 2 is a quarter turn anticlockwise: the image's top left lands at the
                // bottom left and its top right at the top left. Width and height are not swapped,
                // so the item must give them as they appear on screen.
                uvs = {{{W, 0}, {W, H}, {0, 0}, {0, H}}};
            }
            text_push_prim(list, HudPrimKind::Image, image, corners, uvs, text_image_colour(s->alpha));
        } else if (const auto* t = std::get_if<hi::Text>(&item)) {
            if (t->font < fonts.size())
                draw_text_line(list, colours, fonts[t->font], t->font, t->x, t->y, t->colour, t->text, t->text.size(),
                               kNoCharacterLimit);
        } else if (const auto* c = std::get_if<hi::CaptionText>(&item)) {
            if (c->font < fonts.size()) {
                // Filled by position: the eight layout values, then size, style and the last word,
                // so the order has to match the fields of TextBox. The box is local, and whatever
                // wrapping writes into it is dropped.
                game::TextBox box{c->layout[0], c->layout[1], c->layout[2], c->layout[3], c->layout[4],
                                  c->layout[5], c->layout[6], c->layout[7], c->size,      c->style,
                                  static_cast<uint32_t>(c->zero)};
                draw_wrapped_text(list, colours, fonts[c->font], c->font, box, c->colour, c->text, c->text.size(),
                                  kNoCharacterLimit);
            }
        } else if (const auto* p = std::get_if<hi::Rect>(&item)) {
            draw_pill_box(list, p->top, p->bottom, p->left, p->right, p->alpha);
        } else if (const auto* q = std::get_if<hi::Image>(&item)) {
            // Unlike a sprite, this draws from a slot, with its own texel rectangle and a full
            // colour instead of an alpha over grey.
            text_push_prim(list, HudPrimKind::Slot, game::wrapping_cast<uint64_t>(q->image),
                           text_quad_corners(q->x, q->y, q->width, q->height),
                           text_quad_corners(q->texel_x, q->texel_y, q->texel_width, q->texel_height), q->colour);
        } else if (const auto* f = std::get_if<hi::FineSprite>(&item)) {
            push_image_quad_fine(list, game::wrapping_cast<uint64_t>(f->frame), f->x, f->y, f->width, f->height,
                                 f->alpha);
        } else if (const auto* r = std::get_if<hi::FineRect>(&item)) {
            push_flat_box_fine(list, r->x0, r->y0, r->x1, r->y1, r->colour);
        } else if (const auto* k = std::get_if<hi::CroppedSprite>(&item)) {
            // The texel rectangle has the size of the screen rectangle, so the image is cut off at
            // one texel per pixel rather than scaled.
            text_push_prim(list, HudPrimKind::Image, game::wrapping_cast<uint64_t>(k->frame),
                           text_quad_corners(k->x, k->y, k->width, k->height),
                           text_quad_corners(0, 0, k->width, k->height), text_image_colour(k->alpha));
        }
    }
}

}  // namespace qz::engine
