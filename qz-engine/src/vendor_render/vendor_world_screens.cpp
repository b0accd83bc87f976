/*
 * Turns the items of up to six in-world screens into flat HUD primitives on the main list. For
 * each screen, vendor_world_screen_prims has the game's layout code place a quad from joints,
 * projects its corners with vendor_quad_corners, then passes each item through
 * vendor_world_item_prim, which blends between those corners. A step that yields nothing drops
 * just that screen or item, and the rest still go out. The camera, built by vendor_view_camera, is
 * the one input shared by placement and projection, so both must get the same one.
 */
#include "qz-engine/src/vendor_render/vendor_world_screens.hpp"

#include <algorithm>

#include "core/src/checked.hpp"
#include "qz-engine/src/hud_render/hud_prims.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"

namespace qz::engine::vendor_render {

namespace {

using game::vendor::VendorPoint;

// The screens on the vendor model; screen 6 is the pop-up's panel.
constexpr size_t kWorldScreens = 6;

VendorPoint world_screens_plus(const VendorPoint& a, const VendorPoint& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

// The point at (u, v) of the quad spanned by the corners (bilinear).
ScreenPoint world_screens_lerp(const std::array<ScreenPoint, 4>& c, float u, float v) {
    ScreenPoint out{};
    for (size_t k = 0; k < 2; ++k) {
        // Corners 0 and 1 form the top edge, 2 and 3 the bottom one. The blend is linear in screen
        // pixels with no perspective correction; u = v = 0.5 gives the plain average of the four
        // corners.
        const float top = at(c, 0)[k] + (at(c, 1)[k] - at(c, 0)[k]) * u;
        const float bottom = at(c, 2)[k] + (at(c, 3)[k] - at(c, 2)[k]) * u;
        at(out, k) = top + (bottom - top) * v;
    }
    return out;
}

// A corner close to the near limit can project very far off screen, so the rounded value is
// saturated to the int32 range instead of being cast directly.
int32_t world_screens_round(float v) { return game::saturating_cast<int32_t>(game::menu_round(v)); }

}  // namespace

ScreenCamera vendor_view_camera(const game::CameraOutput& view, float tan_x, float tan_y) {
    const auto host = [](const formats::Ps2Vec& v) { return std::array<float, 3>{v.x.to_host(), v.y.to_host(), v.z.to_host()}; };
    ScreenCamera c;
    c.screen = {float(kHudScreenWidth), float(kHudScreenHeight)};
    c.eye = {view.eye[0].to_host(), view.eye[1].to_host(), view.eye[2].to_host()};
    c.forward = host(view.rows[0]);
    c.up = host(view.rows[2]);
    const std::array<float, 3>& f = c.forward;
    const std::array<float, 3>& u = c.up;
    // This is up x forward, not forward x up: with forward (1, 0, 0) and up (0, 0, 1) it gives (0,
    // 1, 0). Swapping the operands would mirror everything projected through this camera.
    c.right = {u[1] * f[2] - u[2] * f[1], u[2] * f[0] - u[0] * f[2], u[0] * f[1] - u[1] * f[0]};
    c.scale = {tan_x, tan_y};
    return c;
}

game::vendor::VendorSegmentProjection vendor_segment_projection(const ScreenCamera& camera) {
    return [camera](const VendorPoint& a, const VendorPoint& b) { return clip_segment_to_screen(camera, a, b); };
}

std::optional<VendorLeaderLine> leader_line_to_screen(const VendorPoint& a, const VendorPoint& b,
                                                      const ScreenCamera& camera) {
    const std::optional<std::array<float, 4>> seg = clip_segment_to_screen(camera, a, b);
    if (!seg) return std::nullopt;
    const std::array<float, 4>& v = *seg;
    // The segment arrives as a start and a difference, so the second end is rebuilt by adding:
    // (100, 50, 20, -10) ends at (120, 40).
    return VendorLeaderLine{{v[0], v[1]}, {v[0] + v[2], v[1] + v[3]}, {v[2], v[3]}};
}

std::optional<std::array<ScreenPoint, 4>> vendor_quad_corners(const ScreenCamera& camera,
                                                              const game::vendor::VendorScreenQuad& quad) {
    // The fourth corner is derived from the other three, so the world quad is always a
    // parallelogram; only projection can make it uneven.
    const std::array<VendorPoint, 4> world{quad.origin, world_screens_plus(quad.origin, quad.first),
                                           world_screens_plus(quad.origin, quad.second),
                                           world_screens_plus(world_screens_plus(quad.origin, quad.first), quad.second)};
    std::array<ScreenPoint, 4> out{};
    for (size_t k = 0; k < 4; ++k) {
        const std::optional<ScreenPoint> p = project_screen_point(camera, at(world, k));
        // One corner without a projection discards the whole quad, as no clipping against the near
        // limit is done here.
        if (!p) return std::nullopt;
        at(out, k) = *p;
    }
    return out;
}

std::optional<HudPrim> vendor_world_item_prim(const std::array<ScreenPoint, 4>& corners,
                                              const game::vendor::VendorScreenItem& item) {
    const float w = item.width, h = item.height;
    // Written as negated comparisons so that a NaN size is refused along with zero and negative
    // ones; the divisions by w and h below rely on this.
    if (!(w > 0.0f) || !(h > 0.0f)) return std::nullopt;
    const float x0 = std::clamp(static_cast<float>(item.rect[0]), 0.0f, w);
    const float x1 = std::clamp(static_cast<float>(item.rect[2]), 0.0f, w);
    // Scroll is added before the clamp, so what moves past the canvas edge is cut off. With h =
    // 100, scroll 5 and a rectangle from 90 to 110, the rows become 95 to 100, or v from 0.95 to
    // 1.
    const float y0 = std::clamp(static_cast<float>(item.rect[1]) + item.scroll, 0.0f, h);
    const float y1 = std::clamp(static_cast<float>(item.rect[3]) + item.scroll, 0.0f, h);
    // A rectangle wholly outside the canvas has both edges clamped to the same side and ends up
    // with no area. Reversed rectangles are dropped here too.
    if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
    const std::array<ScreenPoint, 4> at_uv{world_screens_lerp(corners, x0 / w, y0 / h),
                                           world_screens_lerp(corners, x1 / w, y0 / h),
                                           world_screens_lerp(corners, x0 / w, y1 / h),
                                           world_screens_lerp(corners, x1 / w, y1 / h)};
    HudPrim p;
    p.kind = static_cast<uint64_t>(HudPrimKind::Flat);
    for (size_t k = 0; k < 4; ++k)
        at(p.corners, k) = {world_screens_round(at(at_uv, k)[0]), world_screens_round(at(at_uv, k)[1])};
    // The items carry their alpha in the top byte, as the HUD's colours do.
    p.colour = item.colour;
    p.flag_a = item.flag;
    return p;
}

// The joint count limits the screens: a group takes four joints but the last one needs only its
// first three, hence the + 1. So 3 joints allow one screen, 22 allow five and 23 allow all six.
void vendor_world_screen_prims(VendorPrims& out, const game::vendor::VendorLayout& layout,
                               std::span<const VendorPoint> joints, const ScreenCamera& camera,
                               const game::vendor::VendorScreens& screens) {
    // A screen needs joints 4a .. 4a + 2.
    const size_t usable = std::min(kWorldScreens, (joints.size() + 1) / 4);
    const game::vendor::VendorSegmentProjection project = vendor_segment_projection(camera);
    for (size_t a = 0; a < usable; ++a) {
        const std::optional<game::vendor::VendorProjectedQuad> placed =
            game::vendor::vendor_screen_quad_projected(layout, a, joints, project, 1.0f);
        if (!placed) continue;
        const std::optional<std::array<ScreenPoint, 4>> corners = vendor_quad_corners(camera, placed->quad);
        if (!corners) continue;
        for (const game::vendor::VendorScreenItem& item : at(screens, a))
            if (const std::optional<HudPrim> p = vendor_world_item_prim(*corners, item)) out.main.push_back(*p);
    }
}

}  // namespace qz::engine::vendor_render
