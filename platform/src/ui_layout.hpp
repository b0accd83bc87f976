// User-interface nodes drawn with a material or an image: where each node
// lies in its camera's view, in which order the nodes are drawn, and which
// camera draws them.
//
// A node is an entity with a `Node`. Its rectangle is placed inside its
// parent node's (the camera's view for a node without a parent node): left
// and top as pixels or a share of the parent's width and height (Auto: 0),
// width and height likewise (Auto: the rest of the parent from left or top).
// Sizes are in the view's logical pixels, from its top left.
//
// Order: the stacking roots (the nodes without a parent node, and any node
// with a `GlobalZIndex`) are drawn by ascending global index (0 without one),
// then by their `ZIndex` for a node without a parent, then by entity order;
// under each, a node comes before its children, and the children by ascending
// `ZIndex` (0 without one; ties keep the order they were attached in), a
// child with its own `GlobalZIndex` being drawn in its own place instead.
//
// A node with `Visibility::Hidden` is not drawn, nor are its children unless
// they are `Visible` themselves. The camera of a node is the `UiTargetCamera`
// of its root when that names an active camera, else the camera marked
// `DefaultUiCamera` (the first by entity order), else the active camera that
// draws into the window with the highest order. A camera draws its nodes
// after its sprites.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/src/camera.hpp"
#include "platform/src/material.hpp"
#include "platform/src/math.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/world.hpp"

namespace qz::platform {

// Draws `material` on the node's rectangle: the sprite quad, uv (0, 0) at
// the rectangle's top left and (1, 1) at its bottom right. The material's
// shader reads `position` and `uv` and the View block, whose clip_from_world
// maps the view's logical pixels (y down) to the view.
struct UiMaterialNode {
    Handle<Material> material;
};
// Draws the image stretched over the node's rectangle, blended by its alpha,
// as a sprite is drawn. A node with both draws its material. With a source
// rectangle (min x, min y, max x, max y in image pixels, y down) only that
// part of the image is stretched over the node.
struct UiImageNode {
    ImageHandle image;
    std::optional<std::array<float, 4>> source;
};
struct GlobalZIndex {
    int32_t value = 0;
};
struct ZIndex {
    int32_t value = 0;
};
struct UiTargetCamera {
    Entity camera;
};

struct UiRect {
    float x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const UiRect&, const UiRect&) = default;
};

struct UiDraw {
    Entity node;
    UiRect rect;
    Handle<Material> material;  // none: an image node
    ImageHandle image;
    // The part of the image shown: u, v of its top left and its width and
    // height, as shares of the image.
    std::array<float, 4> uv{0, 0, 1, 1};
};

// The uv rectangle of a source rectangle in an image of w x h pixels.
std::array<float, 4> ui_source_uv(const std::array<float, 4>& source, uint32_t w, uint32_t h);

// The camera that draws the nodes without a target camera of their own; none
// when no camera qualifies.
std::optional<Entity> default_ui_camera(World& world);

// The material and image nodes `camera` draws, in drawing order, laid out in a view of
// `view` logical pixels.
std::vector<UiDraw> ui_draws_for_camera(World& world, Entity camera, Vec2 view);

// The clip-from-world of a UI view: logical pixels, y down, over the view.
Mat4 ui_clip_from_world(Vec2 view);
// The sprite quad's transform for a rectangle.
Mat4 ui_rect_transform(const UiRect& rect);

}  // namespace qz::platform
