// The sums of a screen canvas: the size of its image for the window (the
// whole 512 x 416 console screen at the window's 4:3 resolution), the
// projection's tangents, and where its node shows the rect's part of the
// image.
#pragma once

#include <array>
#include <cstdint>

namespace qz::engine::screen_canvas {

// What the user writes into a canvas each frame.
struct CanvasView {
    int32_t state = -1;  // -1 off; 0 on, the clear colour sRGB; 1 on, linear
    std::array<float, 4> clear_colour{};
    std::array<float, 4> rect{};        // x, y, width, height in console pixels
    std::array<float, 2> projection{};  // fx, fy
    std::array<float, 2> centre{};      // cx, cy: where the optical axis falls
    uint8_t fixed_scale = 0;
    std::array<float, 2> scale{};       // tan_x, tan_y when fixed_scale
    friend bool operator==(const CanvasView&, const CanvasView&) = default;
};

// The canvas image for a window: as tall as the window, 4:3 wide but no
// wider than the window, at least 1 x 1; s the image pixels a console line.
struct CanvasImageSize {
    uint32_t width = 1, height = 1;
    float scale = 0;
    friend bool operator==(const CanvasImageSize&, const CanvasImageSize&) = default;
};
CanvasImageSize canvas_image_size(uint32_t window_width, uint32_t window_height);

// tan_x and tan_y of the canvas camera: the fixed pair, else 256 / fx and
// 208 / fy (each scale at least 0.001).
std::array<float, 2> canvas_tangents(const CanvasView& view);

// The camera's sub-view offset that puts its axis on the centre point.
std::array<float, 2> canvas_view_offset(const CanvasView& view);

// The node's layout in percent of its parent, the image's source rectangle
// (min and max corners, image pixels) and whether the node shows.
struct CanvasPlacement {
    float left = 0, top = 0, width = 0, height = 0;
    std::array<float, 2> source_min{}, source_max{};
    bool visible = false;
    friend bool operator==(const CanvasPlacement&, const CanvasPlacement&) = default;
};
CanvasPlacement canvas_placement(const std::array<float, 4>& rect, const CanvasImageSize& image);

}  // namespace qz::engine::screen_canvas
