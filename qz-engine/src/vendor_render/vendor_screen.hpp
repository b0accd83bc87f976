// The 2D half of the vendor's screens: projecting game points with a
// screen camera, rounding projected quads, reading a quad's texel words out
// of the overlay, turning a panel's draw items and image quads into HUD
// primitives on the console screen, the glass quads, and where the three
// vendor canvases go.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-engine/src/hud_render/hud_prims.hpp"
#include "qz-engine/src/screen_canvas/canvas_layout.hpp"
#include "qz-engine/src/text_render/text_render.hpp"
#include "qz-engine/src/vendor_render/vendor_rt.hpp"
#include "qz-formats/src/containers/overlay.hpp"

namespace qz::engine::vendor_render {

using ScreenPoint = std::array<float, 2>;

// Depths at or below this are behind the near limit.
inline constexpr float kScreenNearDepth = 1e-4f;

// A point on the camera's screen; none at a depth of 1e-4 or less.
std::optional<ScreenPoint> project_screen_point(const ScreenCamera& camera, const std::array<float, 3>& p);

// a's screen position and b's minus a's (x, y, dx, dy); none when either end
// is behind the near limit (the segment is never shortened).
std::optional<std::array<float, 4>> clip_segment_to_screen(const ScreenCamera& camera, const std::array<float, 3>& a,
                                                           const std::array<float, 3>& b);

// The points at the four indices rounded half away from zero (saturating,
// NaN as 0). The indices must lie within the list.
HudCorners round_quad_corners(const std::array<uint64_t, 4>& indices, std::span<const ScreenPoint> points);

// For each index i the words at base + 8i (u) and base + 8i + 4 (v) of the
// overlay, as signed texels; a word the overlay lacks reads 0.
HudCorners read_quad_uv_words(const std::array<uint32_t, 4>& indices, const formats::LevelOverlay& image,
                              uint32_t base);

// A panel's placement on the console screen: its clip (left, right, top,
// bottom) and the scale from its own pixels; none for a panel under half a
// pixel wide or tall.
struct VendorPanelFrame {
    std::array<int32_t, 4> clip{};
    float sx = 0, sy = 0;
    friend bool operator==(const VendorPanelFrame&, const VendorPanelFrame&) = default;
};
std::optional<VendorPanelFrame> vendor_panel_frame(const VendorPanel& panel);
// w / max(a - 1, 1) and h / max(b - 1, 1).
std::array<float, 2> vendor_panel_scale(const VendorPanel& panel);

// What the panels draw with: the HUD image sizes and the level's fonts.
struct VendorDrawInputs {
    std::vector<HudImageSize> image_sizes;
    std::span<const HudFont> fonts;
};

// The frame's primitives: the panels' main list and the pass lists 0 to 2.
struct VendorPrims {
    std::vector<HudPrim> main;
    std::array<std::vector<HudPrim>, 3> passes{};
    friend bool operator==(const VendorPrims&, const VendorPrims&) = default;
};

// Whether a panel shows one of the canvases (and so has no backdrop).
bool vendor_panel_shows_canvas(const VendorPanel& panel, bool popup_moby);

// One panel's primitives appended to `out` (nothing for a skipped panel).
void vendor_panel_prims(VendorPrims& out, const VendorPanel& panel, bool popup_moby, const VendorDrawInputs& inputs);

// The glass quads in pass list 2, FX texture 25 stretched over each quad
// that lies wholly in front of the glass camera.
void vendor_glass_prims(VendorPrims& out, const VendorRt& rt, uint32_t glass_width, uint32_t glass_height);

// The three vendor canvases in order: item panel, salesman, pop-up.
inline constexpr size_t kVendorCanvases = 3;

// The first panel each canvas follows (the pop-up's only while the pop-up
// has its model); none when there is no such panel.
std::array<const VendorPanel*, kVendorCanvases> vendor_canvas_panels(const VendorRt& rt);

// The canvas record for its panel: on with the panel's rect, projection and
// centre; off (only the state written) without one.
void place_vendor_canvas(screen_canvas::CanvasView& view, const VendorPanel* panel);

// The hand-over to the 2D layer: the panels' main primitives go before its
// own, the pass lists after its pass lists.
struct VendorHookLists {
    std::vector<HudPrim>& main;
    std::array<std::vector<HudPrim>, 3>& passes;
};
void vendor_hand_over(VendorHookLists hook, const VendorPrims& prims);
// What the last hand-over added is taken out again when the 2D layer still
// holds it unchanged (nobody rewrote the lists since); returns whether it did.
bool vendor_take_back(VendorHookLists hook, const VendorPrims& last);

}  // namespace qz::engine::vendor_render
