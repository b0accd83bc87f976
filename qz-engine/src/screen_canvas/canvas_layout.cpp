/*
 * Works out a canvas's sizes and positions from plain values, with no state of its own. The image
 * size comes first, since canvas_placement needs it to turn a rect in 512 x 416 console pixels
 * into image pixels; the tangents and the offset depend on the view alone.
 */
#include "qz-engine/src/screen_canvas/canvas_layout.hpp"

#include <algorithm>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"

namespace qz::engine::screen_canvas {

CanvasImageSize canvas_image_size(uint32_t window_width, uint32_t window_height) {
    CanvasImageSize s;
    s.height = std::max(window_height, 1u);
    // A 1920 x 1080 window gives 1440 x 1080; one 1000 wide and 1080 high is cut to 1000, while
    // the scale stays with the height.
    const float four_thirds = game::menu_round(4.0f * static_cast<float>(s.height) / 3.0f);
    s.width = std::max(std::min(game::saturating_cast<uint32_t>(four_thirds), window_width), 1u);
    s.scale = static_cast<float>(s.height) / 416.0f;
    return s;
}

std::array<float, 2> canvas_tangents(const CanvasView& view) {
    if (view.fixed_scale != 0) return view.scale;
    // The floor keeps a zero or negative projection from dividing by zero or turning the sign.
    return {256.0f / std::max(view.projection[0], 0.001f), 208.0f / std::max(view.projection[1], 0.001f)};
}

std::array<float, 2> canvas_view_offset(const CanvasView& view) {
    return {256.0f - view.centre[0], 208.0f - view.centre[1]};
}

CanvasPlacement canvas_placement(const std::array<float, 4>& rect, const CanvasImageSize& image) {
    const float x = rect[0], y = rect[1];
    // min and max that keep the start when the sum is NaN.
    const auto low = [](float a, float b) { return b < a ? b : a; };
    const auto high = [](float a, float b) { return b > a ? b : a; };
    // A negative size is turned round: x 100 with width -20 covers 80 to 100. A NaN width leaves
    // both ends at x, so the node is hidden below.
    const float x0 = low(x, x + rect[2]), x1 = high(x, x + rect[2]);
    const float y0 = low(y, y + rect[3]), y1 = high(y, y + rect[3]);
    CanvasPlacement p;
    p.left = x0 * 100.0f / 512.0f;
    p.top = y0 * 100.0f / 416.0f;
    p.width = (x1 - x0) * 100.0f / 512.0f;
    p.height = (y1 - y0) * 100.0f / 416.0f;
    const float w = static_cast<float>(image.width);
    // Across, the real image width is used, because it may have been cut to the window and then no
    // longer matches the scale.
    const float a = x0 * w / 512.0f, b = x1 * w / 512.0f, c = y0 * image.scale, d = y1 * image.scale;
    p.source_min = {std::min(a, b), std::min(c, d)};
    p.source_max = {std::max(a, b), std::max(c, d)};
    p.visible = !(x1 - x0 < 0.5f || y1 - y0 < 0.5f);
    return p;
}

}  // namespace qz::engine::screen_canvas
