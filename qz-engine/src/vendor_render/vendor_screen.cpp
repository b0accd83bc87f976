/*
 * Turns the vendor state of one frame into HUD primitives and canvas placements. For a panel,
 * vendor_panel_frame gives the scale and clip, vendor_item_prims builds primitives in panel
 * pixels, and vendor_move_prim carries them to the console screen. Panel items collect in the main
 * list of a VendorPrims, while image quads and projected glass go to its pass lists.
 * vendor_hand_over then puts that record into the hook's lists, and vendor_take_back needs the
 * same record unchanged to find and remove the primitives again. Canvases take the same panel
 * scale, so models and flat primitives line up.
 */
#include "qz-engine/src/vendor_render/vendor_screen.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <variant>

#include "core/src/checked.hpp"
#include "qz-engine/src/menu_render/menu_prims.hpp"
#include "qz-engine/src/thruster_render/flame_tables.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"

namespace qz::engine::vendor_render {

namespace {

using game::saturating_cast;
using game::strict_add;
using game::strict_sub;
namespace md = game::menus::menu_draw;

using Vec3 = std::array<float, 3>;

// Left, right, top, bottom, the order vendor_panel_frame fills too, with both ends inclusive: 512
// columns by 416 rows.
constexpr std::array<int32_t, 4> kVendorFullScissor{0, 511, 0, 415};
constexpr uint32_t kVendorBackdropColour = 0x80000000;  // black, opaque
constexpr uint32_t kVendorGlassColour = 0x80808080;
// Must stay equal to kVendorGlassFxTexture, whose picture supplies the glass size that the texture
// coordinates are built from.
constexpr uint64_t kVendorGlassTexture = 25;
// The console's projection pair of a canvas at the panel's own scale.
constexpr float kVendorCanvasFx = 406.3492126464844f, kVendorCanvasFy = 426.0112609863281f;

float vendor_dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

int32_t vendor_round_i32(float v) { return saturating_cast<int32_t>(game::menu_round(v)); }

// round(v) - 1 without leaving the i32 range.
int32_t vendor_round_before(float v) {
    // Widened to 64 bits because a value saturated at the lowest i32 would overflow when 1 is
    // taken off; the clamp then brings it back into range.
    const int64_t r = int64_t{vendor_round_i32(v)} - 1;
    return static_cast<int32_t>(std::max<int64_t>(r, std::numeric_limits<int32_t>::min()));
}

// Corner order is top left, top right, bottom left, bottom right. Positions and texture
// coordinates must both use it, and the glass corners follow it as corner, +u, +v, +u+v.
HudCorners vendor_box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}};
}

HudPrim vendor_prim(HudPrimKind kind, uint64_t index, const HudCorners& corners, const HudCorners& uvs,
                    uint32_t colour) {
    HudPrim p;
    p.kind = static_cast<uint64_t>(kind);
    p.index = index;
    p.corners = corners;
    p.uvs = uvs;
    p.colour = colour;
    return p;
}

// The panel's own primitives (in its own pixels), before they are moved.
std::vector<HudPrim> vendor_item_prims(const VendorPanel& panel, bool backdrop, const VendorDrawInputs& inputs) {
    HudPrimList list;
    list.image_sizes = inputs.image_sizes;
    if (backdrop)
        list.prims.push_back(vendor_prim(HudPrimKind::Flat, 0, vendor_box(0, 0, 512, 128), {}, kVendorBackdropColour));
    // Primitives keep the item order, after the backdrop if there is one. An item kind that
    // matches none of the branches adds nothing.
    for (const game::menus::MenuDrawItem& item : panel.items) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, game::HudItem>) {
                    // Made anew for each HUD item, so a colour change within one item does not
                    // carry over to the next.
                    ColourState colours = menu_render::menu_colour_state();
                    draw_hud_items(list, colours, inputs.fonts, {v});
                } else if constexpr (std::is_same_v<T, md::FilledRect>) {
                    // All four edges move by one pixel, so the size is kept: a rectangle from (1,
                    // 1) to (513, 129) covers the same box as the backdrop, (0, 0) to (512, 128).
                    const int32_t x0 = strict_sub(v.x0, 1), y0 = strict_sub(v.y0, 1);
                    const int32_t x1 = strict_sub(v.x1, 1), y1 = strict_sub(v.y1, 1);
                    list.prims.push_back(vendor_prim(HudPrimKind::Flat, 0, vendor_box(x0, y0, x1, y1), {}, v.colour));
                } else if constexpr (std::is_same_v<T, md::FineSprite>) {
                    // The shift leaves only the low eight bits of alpha, as the top byte: alpha
                    // 128 gives 0x807F7F7F.
                    const uint32_t colour = 0x007F7F7Fu | game::wrapping_cast<uint32_t>(v.alpha) << 24;
                    // Positions and texture coordinates come in sixteenths and lose their fraction
                    // here: 40 becomes 2.
                    list.prims.push_back(vendor_prim(HudPrimKind::Image, v.image,
                                                     vendor_box(v.x0 / 16, v.y0 / 16, v.x1 / 16, v.y1 / 16),
                                                     vendor_box(v.s0 / 16, v.t0 / 16, v.s1 / 16, v.t1 / 16), colour));
                } else if constexpr (std::is_same_v<T, md::ImageQuad>) {
                    list.prims.push_back(vendor_prim(
                        HudPrimKind::Image, v.image,
                        vendor_box(v.x, v.y, strict_add(v.x, v.width), strict_add(v.y, v.height)),
                        vendor_box(v.u, v.v, strict_add(v.u, v.texture_width), strict_add(v.v, v.texture_height)),
                        v.colour));
                }
            },
            item);
    }
    // A member of a local is not moved implicitly on return; without std::move the vector would be
    // copied.
    return std::move(list.prims);
}

// Corners from panel pixels to the console screen; the clip and flag B the panel's.
void vendor_move_prim(HudPrim& p, const VendorPanel& panel, const VendorPanelFrame& frame) {
    // Corners are rounded one by one after scaling, so two primitives that share a panel edge
    // still meet on the same screen pixel. With position 100 and scale 0.5, panel x 10 lands on
    // 105.
    for (std::array<int32_t, 2>& c : p.corners)
        c = {vendor_round_i32(panel.position[0] + frame.sx * static_cast<float>(c[0])),
             vendor_round_i32(panel.position[1] + frame.sy * static_cast<float>(c[1]))};
    p.scissor = frame.clip;
    p.flag_b = panel.flag;
}

}  // namespace

// Perspective division about the screen centre. With a 512 wide screen, depth 10 and scale 0.5, an
// offset of 5 along `right` lands on x 0 and one of -5 on x 512. Points at or nearer than
// kScreenNearDepth give no result, and the others are not limited to the screen.
std::optional<ScreenPoint> project_screen_point(const ScreenCamera& camera, const Vec3& p) {
    const Vec3 d{p[0] - camera.eye[0], p[1] - camera.eye[1], p[2] - camera.eye[2]};
    const float depth = vendor_dot(d, camera.forward);
    if (depth <= kScreenNearDepth) return std::nullopt;
    const float hw = camera.screen[0] / 2.0f, hh = camera.screen[1] / 2.0f;
    return ScreenPoint{hw - hw * vendor_dot(d, camera.right) / (depth * camera.scale[0]),
                       hh - hh * vendor_dot(d, camera.up) / (depth * camera.scale[1])};
}

// Gives the first end and the step to the second, not two points: ends (10, 20) and (50, 60) give
// {10, 20, 40, 40}. One end too near drops the whole segment, and nothing is cut at the screen's
// edges.
std::optional<std::array<float, 4>> clip_segment_to_screen(const ScreenCamera& camera, const Vec3& a, const Vec3& b) {
    const std::optional<ScreenPoint> pa = project_screen_point(camera, a);
    const std::optional<ScreenPoint> pb = project_screen_point(camera, b);
    if (!pa || !pb) return std::nullopt;
    return std::array<float, 4>{(*pa)[0], (*pa)[1], (*pb)[0] - (*pa)[0], (*pb)[1] - (*pa)[1]};
}

HudCorners round_quad_corners(const std::array<uint64_t, 4>& indices, std::span<const ScreenPoint> points) {
    HudCorners out{};
    for (size_t k = 0; k < 4; ++k) {
        const ScreenPoint& p = at(points, at(indices, k));
        at(out, k) = {vendor_round_i32(p[0]), vendor_round_i32(p[1])};
    }
    return out;
}

HudCorners read_quad_uv_words(const std::array<uint32_t, 4>& indices, const formats::LevelOverlay& image,
                              uint32_t base) {
    HudCorners out{};
    for (size_t k = 0; k < 4; ++k) {
        // A u, v pair takes eight bytes, u first: with base 0x100, index 3 reads 0x118 and 0x11C.
        // A word the overlay does not give counts as 0.
        const uint32_t at_u = strict_add(base, game::strict_mul(at(indices, k), uint32_t{8}));
        const uint32_t at_v = strict_add(at_u, uint32_t{4});
        at(out, k) = {game::wrapping_cast<int32_t>(overlay_word_at(image, at_u).value_or(0)),
                      game::wrapping_cast<int32_t>(overlay_word_at(image, at_v).value_or(0))};
    }
    return out;
}

// Dividing by size less one puts the last panel pixel on the far edge: a 512 wide panel shown 511
// wide has scale 1. The lower bound of 1 keeps an empty source size from dividing by zero.
std::array<float, 2> vendor_panel_scale(const VendorPanel& panel) {
    return {panel.size[0] / std::max(panel.source_size[0] - 1.0f, 1.0f),
            panel.size[1] / std::max(panel.source_size[1] - 1.0f, 1.0f)};
}

// A negative size mirrors the panel: the scale keeps its sign while the clip is put in order.
// Position 300 with width -200 clips to columns 100 to 299. Under half a pixel either way, there
// is no frame.
std::optional<VendorPanelFrame> vendor_panel_frame(const VendorPanel& panel) {
    const float x = panel.position[0], y = panel.position[1];
    const float x0 = std::min(x, x + panel.size[0]), x1 = std::max(x, x + panel.size[0]);
    const float y0 = std::min(y, y + panel.size[1]), y1 = std::max(y, y + panel.size[1]);
    if (x1 - x0 < 0.5f || y1 - y0 < 0.5f) return std::nullopt;
    const std::array<float, 2> s = vendor_panel_scale(panel);
    return VendorPanelFrame{{vendor_round_i32(x0), vendor_round_before(x1), vendor_round_i32(y0), vendor_round_before(y1)},
                            s[0], s[1]};
}

// These panels get no black backdrop from vendor_panel_prims; the canvas clears to opaque black
// instead. Keep the pop-up condition in step with vendor_canvas_panels.
bool vendor_panel_shows_canvas(const VendorPanel& panel, bool popup_moby) {
    return panel.type == kVendorItemPanel || panel.type == kVendorSalesmanPanel ||
           (panel.type == kVendorPurchasePanel && popup_moby);
}

void vendor_panel_prims(VendorPrims& out, const VendorPanel& panel, bool popup_moby, const VendorDrawInputs& inputs) {
    const std::optional<VendorPanelFrame> frame = vendor_panel_frame(panel);
    if (!frame) return;
    for (HudPrim& p : vendor_item_prims(panel, !vendor_panel_shows_canvas(panel, popup_moby), inputs)) {
        vendor_move_prim(p, panel, *frame);
        out.main.push_back(p);
    }
    for (const VendorImageQuad& q : panel.quads) {
        // Position and size are cut to whole pixels separately, before the panel scale applies: x
        // 10.75 with width 5.5 spans 10 to 15.
        const int32_t x = saturating_cast<int32_t>(q.x), y = saturating_cast<int32_t>(q.y);
        const int32_t w = saturating_cast<int32_t>(q.width), h = saturating_cast<int32_t>(q.height);
        HudPrim p = vendor_prim(HudPrimKind::Slot, q.image, vendor_box(x, y, strict_add(x, w), strict_add(y, h)),
                                vendor_box(q.uv[0], q.uv[1], q.uv[2], q.uv[3]), q.colour);
        p.flag_a = 1;
        vendor_move_prim(p, panel, *frame);
        at(out.passes, q.list != 0 ? 1 : 2).push_back(p);
    }
}

void vendor_glass_prims(VendorPrims& out, const VendorRt& rt, uint32_t glass_width, uint32_t glass_height) {
    const int32_t gw = game::narrow<int32_t>(glass_width);
    // The texture's last 64th in height is left out, so a 64 high picture is read down to 63,
    // while the width is used in full.
    const int32_t gv = saturating_cast<int32_t>(static_cast<float>(glass_height) * 0.984375f);
    for (const GlassQuad& q : rt.glass_quads) {
        const auto plus = [](const Vec3& a, const Vec3& b) { return Vec3{a[0] + b[0], a[1] + b[1], a[2] + b[2]}; };
        const std::array<Vec3, 4> corners{q.corner, plus(q.corner, q.u), plus(q.corner, q.v),
                                          plus(plus(q.corner, q.u), q.v)};
        std::array<ScreenPoint, 4> points{};
        bool in_front = true;
        for (size_t k = 0; k < 4 && in_front; ++k) {
            const std::optional<ScreenPoint> p = project_screen_point(rt.glass_camera, at(corners, k));
            if (p) {
                at(points, k) = *p;
            } else {
                in_front = false;
            }
        }
        // One corner too near drops the whole quad. The loop stopped there, so the remaining
        // points are still zeros and must not be drawn.
        if (!in_front) continue;
        HudPrim p = vendor_prim(HudPrimKind::Slot, kVendorGlassTexture, round_quad_corners({0, 1, 2, 3}, points),
                                vendor_box(0, 0, gw, gv), kVendorGlassColour);
        // The corners are already on the screen, so vendor_move_prim is not used and the clip has
        // to be set here.
        p.scissor = kVendorFullScissor;
        out.passes[2].push_back(p);
    }
}

// The order matches the canvases: item panel, salesman, pop-up. With several panels of a type the
// first wins. The pointers lead into rt.panels and hold only while that vector is unchanged.
std::array<const VendorPanel*, kVendorCanvases> vendor_canvas_panels(const VendorRt& rt) {
    const auto first = [&](uint64_t type) -> const VendorPanel* {
        for (const VendorPanel& p : rt.panels)
            if (p.type == type) return &p;
        return nullptr;
    };
    return {first(kVendorItemPanel), first(kVendorSalesmanPanel),
            rt.popup_moby ? first(kVendorPurchasePanel) : nullptr};
}

// Without a panel only the state changes; the rest of the view keeps its earlier values.
void place_vendor_canvas(screen_canvas::CanvasView& view, const VendorPanel* panel) {
    if (!panel) {
        view.state = -1;
        return;
    }
    const std::array<float, 2> s = vendor_panel_scale(*panel);
    const float x = panel->position[0], y = panel->position[1];
    view.state = 1;
    view.clear_colour = {0.0f, 0.0f, 0.0f, 1.0f};
    view.rect = {x, y, panel->size[0], panel->size[1]};
    view.projection = {kVendorCanvasFx * s[0], kVendorCanvasFy * s[1]};
    // The middle of a 512 by 128 panel, taken through the panel's scale: position 100 with scale
    // 0.5 gives a centre x of 228.
    view.centre = {x + 256.0f * s[0], y + 64.0f * s[1]};
    view.fixed_scale = 0;
}

// Main primitives go ahead of those already in the hook, pass primitives behind them.
// vendor_take_back looks in exactly these places, so the two must change together.
void vendor_hand_over(VendorHookLists hook, const VendorPrims& prims) {
    if (!prims.main.empty()) hook.main.insert(hook.main.begin(), prims.main.begin(), prims.main.end());
    for (size_t k = 0; k < 3; ++k) at(hook.passes, k).insert(at(hook.passes, k).end(), at(prims.passes, k).begin(),
                                                            at(prims.passes, k).end());
}

// Checks all four lists before removing anything, so a mismatch returns false with the hook
// untouched. That happens, for example, when something was appended to a pass after the hand-over.
// An empty record also returns false.
bool vendor_take_back(VendorHookLists hook, const VendorPrims& last) {
    if (last == VendorPrims{}) return false;
    if (hook.main.size() < last.main.size() || !std::equal(last.main.begin(), last.main.end(), hook.main.begin()))
        return false;
    for (size_t k = 0; k < 3; ++k) {
        const std::vector<HudPrim>& have = at(hook.passes, k);
        const std::vector<HudPrim>& put = at(last.passes, k);
        // The size test must come first: it keeps the start of the compared tail inside the list.
        if (have.size() < put.size() || !std::equal(put.begin(), put.end(), have.end() - std::ptrdiff_t(put.size())))
            return false;
    }
    hook.main.erase(hook.main.begin(), hook.main.begin() + std::ptrdiff_t(last.main.size()));
    for (size_t k = 0; k < 3; ++k)
        at(hook.passes, k).resize(at(hook.passes, k).size() - at(last.passes, k).size());
    return true;
}

}  // namespace qz::engine::vendor_render
