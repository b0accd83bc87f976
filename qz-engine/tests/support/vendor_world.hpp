// The world the vendor's screen renderer runs in for its headless run and its
// benchmark: images, meshes and the canvases, a level with the two FX
// textures the cones and glass use (24 and 27), the 2D layer's hook, the
// feed with the given cone sizes, and one cone moby per entry of `states`,
// each at x = its index. The renderer's canvases are set up.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/src/world.hpp"
#include "qz-engine/src/vendor_render/vendor_render.hpp"

namespace qz::engine::test_support {

void add_vendor_world(platform::World& w, std::shared_ptr<vendor_render::ConeParams> cones,
                      std::span<const uint8_t> states);

// The plainer world of the screen canvases' frame: images, the canvases, a
// level with its HUD, the 2D layer's hook and an empty play, the renderer's
// canvases set up.
void add_vendor_frame_world(platform::World& w);

}  // namespace qz::engine::test_support
