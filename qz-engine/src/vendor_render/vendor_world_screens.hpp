// The vendor machine's in-world screens on the console screen: each of the
// six screens is placed from three joints of the vendor's screen model and
// the layout's insets, projected through the screen camera, and the items
// the vendor logic built for it (static noise, glitch bars) are drawn as
// flat primitives inside its projected quad.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-engine/src/vendor_render/vendor_rt.hpp"
#include "qz-engine/src/vendor_render/vendor_screen.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/menus/vendor/screens/screens.hpp"

namespace qz::engine::vendor_render {

// World segments projected by `camera` (clip_segment_to_screen); the
// function keeps its own copy of the camera.
game::vendor::VendorSegmentProjection vendor_segment_projection(const ScreenCamera& camera);

// Where the four corners of a quad land on the screen: origin, origin +
// first, origin + second, origin + both (the HUD's corner order); none when
// a corner lies behind the camera.
std::optional<std::array<ScreenPoint, 4>> vendor_quad_corners(const ScreenCamera& camera,
                                                              const game::vendor::VendorScreenQuad& quad);

// One item inside a screen whose canvas is the item's width x height: its
// rectangle, moved down by its scroll, cut to the canvas and mapped onto the
// quad's corners; none for an empty canvas or a rectangle wholly outside it.
std::optional<HudPrim> vendor_world_item_prim(const std::array<ScreenPoint, 4>& corners,
                                              const game::vendor::VendorScreenItem& item);

// The camera the world is drawn from, for the HUD's 512 x 416 screen: the
// view's eye, its forward and up rows, the side axis up x forward (a point
// on it lands left of the centre) and the half-angle tangents of the view.
ScreenCamera vendor_view_camera(const game::CameraOutput& view, float tan_x, float tan_y);

// The vendor's pointer line from `a` to `b` on the camera's screen: both
// ends and the way from the first to the second; none when either end lies
// behind the camera's near limit. The ends are taken as given.
struct VendorLeaderLine {
    ScreenPoint from{}, to{};
    std::array<float, 2> along{};
    friend bool operator==(const VendorLeaderLine&, const VendorLeaderLine&) = default;
};
std::optional<VendorLeaderLine> leader_line_to_screen(const game::vendor::VendorPoint& a,
                                                      const game::vendor::VendorPoint& b,
                                                      const ScreenCamera& camera);

// Screens 0 to 5 that project, each one's items in order, into the main
// list. `joints` are the world positions of the screen model's joints.
void vendor_world_screen_prims(VendorPrims& out, const game::vendor::VendorLayout& layout,
                               std::span<const game::vendor::VendorPoint> joints, const ScreenCamera& camera,
                               const game::vendor::VendorScreens& screens);

}  // namespace qz::engine::vendor_render
