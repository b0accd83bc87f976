/*
 * Turns the game's menu draw list into HUD primitives. The walk takes the items in order and
 * carries an origin and a clip along: a Panel sets both for the items after it, until another
 * Panel or a ResetClip. Layer quads go to the separate passes, a snapshot item just raises a flag,
 * and the other drawn items join the main list, where each is cut to the clip in force. The small
 * predicates at the end judge from the menu mode whether the game's HUD is hidden or frozen.
 */
#include "qz-engine/src/menu_render/menu_prims.hpp"

#include <algorithm>

#include "core/src/checked.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/menus/pause/map_page/map_page.hpp"

namespace qz::engine::menu_render {

namespace {

namespace md = game::menus::menu_draw;
using game::strict_add;
using game::strict_sub;

// Inclusive bounds in the order left, right, top, bottom, so the 512 by 416 screen ends at 511 and
// 415.
constexpr std::array<int32_t, 4> kMenuFullClip{0, 511, 0, 415};

// Red sits in the low byte: (112, 112, 224, 128) packs to 0x80E07070. Nothing is masked, so each
// argument has to be at most 255.
constexpr uint32_t menu_rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// The walk's origin and clip.
struct MenuPrimWalk {
    int32_t ox = 0, oy = 0;
    std::array<int32_t, 4> clip = kMenuFullClip;
};

// Corners run top left, top right, bottom left, bottom right. Texel rectangles are built here too,
// so each texel corner meets its screen corner.
HudCorners menu_box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}};
}

HudPrim menu_flat(const HudCorners& corners, uint32_t colour) {
    HudPrim p;
    p.kind = static_cast<uint64_t>(HudPrimKind::Flat);
    p.corners = corners;
    p.colour = colour;
    return p;
}

HudCorners menu_points(const std::array<game::menus::MenuPoint, 4>& points, int32_t dx, int32_t dy) {
    HudCorners out{};
    for (size_t k = 0; k < 4; ++k) out[k] = {strict_add(points[k].x, dx), strict_add(points[k].y, dy)};
    return out;
}

// Kinds 6, 12 and 13: a rectangle and its texel rectangle.
void menu_image_rect(HudPrim& p, const MenuPrimWalk& at, int32_t x, int32_t y, int32_t w, int32_t h, int32_t u,
                     int32_t v, int32_t uw, int32_t vh) {
    const int32_t left = strict_add(x, at.ox), top = strict_add(y, at.oy);
    // The origin moves the screen rectangle alone; the texel rectangle stays in the image's own
    // coordinates.
    p.corners = menu_box(left, top, strict_add(left, w), strict_add(top, h));
    p.uvs = menu_box(u, v, strict_add(u, uw), strict_add(v, vh));
}

// Added in 32 bits, so the sum is whole when it is narrowed back to 16.
int16_t menu_shift16(int16_t value, int32_t by) { return game::narrow<int16_t>(strict_add(int32_t{value}, by)); }

}  // namespace

game::HudItem menu_moved_item(game::HudItem item, int32_t ox, int32_t oy) {
    namespace hi = game::hud_item;
    // The fine items count sixteenths of a pixel, so an origin of 10 has to be added to them as
    // 160.
    const int32_t fx = game::strict_mul(ox, 16), fy = game::strict_mul(oy, 16);
    std::visit(
        [&](auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, hi::Sprite> || std::is_same_v<T, hi::Text> ||
                          std::is_same_v<T, hi::Image> || std::is_same_v<T, hi::CroppedSprite>) {
                v.x = strict_add(v.x, ox);
                v.y = strict_add(v.y, oy);
            } else if constexpr (std::is_same_v<T, hi::CaptionText>) {
                // clip top, clip bottom, left, right, anchor x, anchor y
                v.layout[0] = menu_shift16(v.layout[0], oy);
                v.layout[1] = menu_shift16(v.layout[1], oy);
                v.layout[2] = menu_shift16(v.layout[2], ox);
                v.layout[3] = menu_shift16(v.layout[3], ox);
                v.layout[4] = menu_shift16(v.layout[4], ox);
                v.layout[5] = menu_shift16(v.layout[5], oy);
            } else if constexpr (std::is_same_v<T, hi::Rect>) {
                v.top = strict_add(v.top, oy);
                v.bottom = strict_add(v.bottom, oy);
                v.left = strict_add(v.left, ox);
                v.right = strict_add(v.right, ox);
            } else if constexpr (std::is_same_v<T, hi::FineSprite>) {
                v.x = strict_add(v.x, fx);
                v.y = strict_add(v.y, fy);
            } else if constexpr (std::is_same_v<T, hi::FineRect>) {
                v.x0 = strict_add(v.x0, fx);
                v.x1 = strict_add(v.x1, fx);
                v.y0 = strict_add(v.y0, fy);
                v.y1 = strict_add(v.y1, fy);
            }
        },
        item);
    // An item type with no branch above comes back unmoved. The parameter is a copy, so the draw
    // list itself keeps its coordinates.
    return item;
}

namespace {

void menu_fine_sprite(std::vector<HudPrim>& out, const md::FineSprite& s, const MenuPrimWalk& at,
                      std::span<const HudImageSize> sizes) {
    // From sixteenths to whole pixels before the origin is added. The division drops the fraction
    // towards zero: 40 gives 2, and -8 gives 0.
    const int32_t x0 = s.x0 / 16, y0 = s.y0 / 16, x1 = s.x1 / 16, y1 = s.y1 / 16;
    const int32_t X0 = strict_add(x0, at.ox), Y0 = strict_add(y0, at.oy);
    const int32_t X1 = strict_add(x1, at.ox), Y1 = strict_add(y1, at.oy);
    const int32_t U0 = s.s0 / 16, V0 = s.t0 / 16, U1 = s.s1 / 16, V1 = s.t1 / 16;
    HudPrim p;
    p.kind = static_cast<uint64_t>(HudPrimKind::Image);
    p.index = s.image;
    // The item supplies just the alpha, which goes in the top byte; the three colour channels are
    // fixed at 0x7F.
    p.colour = static_cast<uint32_t>(s.alpha) << 24 | 0x7F7F7Fu;
    // An index past the size table gives width 0, which rules out the wrapping branch and leaves
    // one plain quad.
    const int64_t width = s.image < sizes.size() ? int64_t{qz::at(sizes, static_cast<size_t>(s.image)).w} : 0;
    // The split needs a texel range exactly one image wide; a wrapping sprite with a shorter or
    // longer range is drawn as a single quad.
    if (s.wrap != 0 && width >= 1 && int64_t{U1} - U0 == width) {
        const auto W = static_cast<int32_t>(width);
        // The remainder keeps the sign in C++, hence the second step: U0 = -10 with W = 64 gives
        // -10, then 54.
        const int32_t u = ((U0 % W) + W) % W;
        const int64_t span = int64_t{x1} - x0;
        // The screen x where the image's right edge falls. With X0 = 100, a span of 128, W = 64
        // and u = 16 it is 100 + 48 * 128 / 64 = 196: texels 16 to 64 fill 100 to 196, and texels
        // 0 to 16 fill the rest up to 228.
        const int32_t split = game::narrow<int32_t>(X0 + (int64_t{W} - u) * span / W);
        p.corners = menu_box(X0, Y0, split, Y1);
        p.uvs = menu_box(u, V0, W, V1);
        out.push_back(p);
        // With u = 0 the split falls on X1, so the first quad already covers the sprite and a
        // second would have no width.
        if (u != 0) {
            p.corners = menu_box(split, Y0, X1, Y1);
            p.uvs = menu_box(0, V0, u, V1);
            out.push_back(p);
        }
        return;
    }
    p.corners = menu_box(X0, Y0, X1, Y1);
    p.uvs = menu_box(U0, V0, U1, V1);
    out.push_back(p);
}

}  // namespace

ColourState menu_colour_state() {
    ColourState c;
    c.colours = {menu_rgba(0, 0, 0, 128),    menu_rgba(112, 112, 224, 128), menu_rgba(64, 160, 64, 128),
                 menu_rgba(160, 96, 160, 128), menu_rgba(192, 128, 64, 128), menu_rgba(0, 0, 0, 128),
                 menu_rgba(0, 0, 0, 128),    menu_rgba(0, 0, 0, 128)};
    c.colour_codes = 1;
    c.keep_colour = 0;
    return c;
}

MenuPrims menu_prims_from_draw_list(std::span<const game::menus::MenuDrawItem> items, const MenuPrimInputs& inputs) {
    MenuPrims out;
    HudPrimList main;
    main.image_sizes = inputs.image_sizes;
    ColourState colours = menu_colour_state();
    MenuPrimWalk at;
    for (const game::menus::MenuDrawItem& item : items) {
        // Marks where this item's primitives begin, so that the clip loop after the visit touches
        // those alone.
        const size_t before = main.prims.size();
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, md::LevelQuad> || std::is_same_v<T, md::HudImageQuad>) {
                    HudPrim p;
                    if constexpr (std::is_same_v<T, md::LevelQuad>) {
                        p.kind = static_cast<uint64_t>(HudPrimKind::Image);
                        p.index = v.image;
                    } else {
                        const std::optional<uint64_t> found = inputs.lookup ? inputs.lookup(v.image) : std::nullopt;
                        // Leaves the lambda and not the walk: an image without a fixed slot, or a
                        // missing lookup, draws nothing and the next item follows.
                        if (!found) return;
                        p.kind = static_cast<uint64_t>(HudPrimKind::FixedSlot);
                        p.index = *found;
                    }
                    p.corners = menu_points(v.corners, at.ox, at.oy);
                    p.uvs = menu_points(v.uv, 0, 0);
                    p.colour = v.colour;
                    p.flag_a = v.flag_a;
                    p.fine_uv = v.flag_b;
                    main.prims.push_back(p);
                } else if constexpr (std::is_same_v<T, game::HudItem>) {
                    // The item is moved to the panel's origin before it is drawn, since the walk's
                    // origin is not passed on; the clip is applied to the resulting primitives
                    // afterwards.
                    draw_hud_items(main, colours, inputs.fonts, {menu_moved_item(v, at.ox, at.oy)});
                } else if constexpr (std::is_same_v<T, md::FilledRect>) {
                    // Filled rectangles and lines sit one pixel up and to the left of the origin:
                    // in a panel at x 100, an x0 of 10 lands on 109. The image branches do not
                    // have this shift.
                    const int32_t dx = strict_sub(at.ox, 1), dy = strict_sub(at.oy, 1);
                    const HudCorners corners = menu_box(strict_add(v.x0, dx), strict_add(v.y0, dy),
                                                        strict_add(v.x1, dx), strict_add(v.y1, dy));
                    main.prims.push_back(menu_flat(corners, v.colour));
                } else if constexpr (std::is_same_v<T, md::Line>) {
                    // The differences are taken in 64 bits, so ends that lie far apart cannot
                    // overflow them.
                    const int64_t dx = std::abs(int64_t{v.x1} - v.x0), dy = std::abs(int64_t{v.y1} - v.y0);
                    const int32_t ex = strict_sub(at.ox, 1), ey = strict_sub(at.oy, 1);
                    const int32_t X0 = strict_add(v.x0, ex), Y0 = strict_add(v.y0, ey);
                    const int32_t X1 = strict_add(v.x1, ex), Y1 = strict_add(v.y1, ey);
                    // A line becomes a quad one pixel thick, widened in x when it is steep and in
                    // y otherwise, equal differences included. From (0, 0) to (10, 3) the corners
                    // are (0, 0), (10, 3), (0, 1) and (10, 4), before the offset.
                    const HudCorners corners =
                        dx < dy ? HudCorners{{{X0, Y0}, {strict_add(X0, 1), Y0}, {X1, Y1}, {strict_add(X1, 1), Y1}}}
                                : HudCorners{{{X0, Y0}, {X1, Y1}, {X0, strict_add(Y0, 1)}, {X1, strict_add(Y1, 1)}}};
                    main.prims.push_back(menu_flat(corners, v.colour));
                } else if constexpr (std::is_same_v<T, md::FineSprite>) {
                    menu_fine_sprite(main.prims, v, at, main.image_sizes);
                } else if constexpr (std::is_same_v<T, md::ImageQuad>) {
                    HudPrim p;
                    p.kind = static_cast<uint64_t>(HudPrimKind::Image);
                    p.index = v.image;
                    menu_image_rect(p, at, v.x, v.y, v.width, v.height, v.u, v.v, v.texture_width, v.texture_height);
                    p.colour = v.colour;
                    main.prims.push_back(p);
                } else if constexpr (std::is_same_v<T, md::Snapshot>) {
                    // No primitive is made: the flag reports that the list asked for the snapshot,
                    // which has a node of its own in the menu layer.
                    out.snapshot_shown = true;
                } else if constexpr (std::is_same_v<T, md::Dim>) {
                    // This strength adds no primitive. 48 of 128 is 0.375, the alpha of the black
                    // that menu_layer_clear gives the layer over the game.
                    if (v.alpha == 48) return;
                    // Placed on the whole screen without the origin, yet still cut by the clip
                    // loop, so a Dim that follows a Panel darkens just that panel.
                    main.prims.push_back(menu_flat(menu_box(0, 0, 512, 416), static_cast<uint32_t>(v.alpha) << 24));
                } else if constexpr (std::is_same_v<T, md::Panel>) {
                    // A panel's place is absolute: the previous origin and clip do not enter into
                    // it, so panels replace one another and do not nest.
                    main.prims.push_back(
                        menu_flat(menu_box(v.x, v.y, strict_add(v.x, v.width), strict_add(v.y, v.height)), v.colour));
                    at.ox = v.x;
                    at.oy = v.y;
                    at.clip = {v.x, strict_sub(strict_add(v.x, v.width), 1), v.y,
                               strict_sub(strict_add(v.y, v.height), 1)};
                } else if constexpr (std::is_same_v<T, md::ResetClip>) {
                    at = MenuPrimWalk{};
                } else if constexpr (std::is_same_v<T, md::LayerQuad>) {
                    HudPrim p;
                    // 0: a table-B slot, 1: a table-A image (another source wraps to a kind drawn flat).
                    p.kind = uint64_t{2} - v.source;
                    p.index = v.image;
                    menu_image_rect(p, at, v.x, v.y, v.width, v.height, v.u, v.v, v.texture_width, v.texture_height);
                    p.colour = v.colour;
                    // These quads bypass the main list, which is all that the clip loop below
                    // covers, so the clip has to be stored here.
                    p.scissor = at.clip;
                    p.flag_a = 1;
                    // A layer number above 2 is drawn with the last pass.
                    out.passes[std::min<size_t>(v.layer, 2)].push_back(p);
                } else if constexpr (std::is_same_v<T, md::HudImageRect>) {
                    const std::optional<uint64_t> found = inputs.lookup ? inputs.lookup(v.image) : std::nullopt;
                    if (!found) return;
                    HudPrim p;
                    p.kind = static_cast<uint64_t>(HudPrimKind::FixedSlot);
                    p.index = *found;
                    menu_image_rect(p, at, v.x, v.y, v.width, v.height, v.u, v.v, v.texture_width, v.texture_height);
                    p.colour = v.colour;
                    main.prims.push_back(p);
                }
            },
            item);
        // Runs after the visit, so a Panel's background is already cut by the clip it has just
        // set, which is its own rectangle.
        for (size_t k = before; k < main.prims.size(); ++k) {
            std::array<int32_t, 4>& s = main.prims[k].scissor;
            // Intersected, not overwritten, so a tighter scissor already on the primitive
            // survives: 150 to 511 under a clip of 100 to 299 becomes 150 to 299.
            s[0] = std::max(s[0], at.clip[0]);
            s[1] = std::min(s[1], at.clip[1]);
            s[2] = std::max(s[2], at.clip[2]);
            s[3] = std::min(s[3], at.clip[3]);
        }
    }
    out.main = std::move(main.prims);
    for (HudPrim& p : out.main) p.keep_scissor = 1;
    for (auto& pass : out.passes)
        for (HudPrim& p : pass) p.keep_scissor = 1;
    return out;
}

bool menu_hides_game_hud(uint8_t mode, uint8_t mode4_state, uint32_t mode4_page) {
    // The same test as menu_layer_active with mode 7 added, which hides the HUD without showing
    // the layer; a change to the mode 4 condition belongs in both.
    return mode == 3 || mode == 7 || (mode == 4 && mode4_state != 2 && mode4_page == 3);
}

MenuMode4Values menu_mode4_values(const std::optional<game::FreezeScreen>& freeze) {
    if (!freeze) return {};
    // The first value is 1 for any freeze screen, and the kind is carried over bit for bit, so a
    // kind of -1 would become 0xFFFFFFFF.
    return {1, game::wrapping_cast<uint32_t>(freeze->kind)};
}

// Wider than hiding: mode 4 freezes the HUD on every page and in every state, though
// menu_hides_game_hud hides it just for page 3 outside state 2.
bool menu_freezes_hud(uint8_t mode) { return mode != 0 && mode != 5; }

}  // namespace qz::engine::menu_render
