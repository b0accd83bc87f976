// Screen canvases: small windows of 3D models over the game picture. Each
// canvas has an offscreen image that a camera of its own draws into with the
// console's projection, and a UI image node that shows the part of that
// image under a rectangle of the 512 x 416 console screen. The users (the
// menu models, the vendor screens) put their models on the canvas's render
// layer and write the canvas record every frame; `canvas_draw_system` keeps
// the camera, the image, the node and its visibility in step with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/render_target.hpp"
#include "qz-engine/src/screen_canvas/canvas_layout.hpp"

namespace qz::engine::screen_canvas {

inline constexpr uint64_t kCanvasFirstLayer = 40;
inline constexpr uint32_t kCanvasImageWidth = 1024, kCanvasImageHeight = 832;
inline constexpr int32_t kCanvasCameraOrder = -4;
inline constexpr int32_t kCanvasTopZ = 2147483645;  // under the HUD composite
inline constexpr float kCanvasNear = 32.0f, kCanvasFar = 745472.0f;

struct Canvas {
    std::optional<platform::Entity> camera;  // none until first shown
    uint64_t layer = 0;
    platform::Entity node;
    platform::ImageHandle image;
    // Written by the canvas's user every frame.
    CanvasView view;
    uint8_t plain = 0;
};

// The level's canvases, named by their index.
struct Canvases {
    std::vector<Canvas> list;
};

// A new canvas, off: its image (1024 x 832, a render target), its node
// named "canvas NAME" (on the top z-index unless plain) and its layer (40 +
// its index). Returns the index.
uint64_t create_canvas(Canvases& canvases, platform::Commands& commands, platform::Images& images,
                       std::string_view name, bool plain);

// The clear colour of a canvas camera, as the sRGB-encoded components an
// image holds: as written when the state is 0 (sRGB), encoded from linear
// when it is 1.
platform::ClearColor canvas_clear_colour(const CanvasView& view);

// PostUpdate: every canvas's camera, image size, node placement and
// visibility for this frame (nothing without the world camera).
void canvas_draw_system(platform::World& world);

inline constexpr platform::SetLabel kResizeTargets{"ResizeTargets"};

class CanvasPlugin : public platform::Plugin {
public:
    std::string name() const override { return "CanvasPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine::screen_canvas
