// A copy of an offscreen image at a new size: what the HUD targets, the menu
// layer and its snapshot, and the screen canvases ask for when the size they
// need changes, before pointing their cameras and nodes at the copy.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/src/render_target.hpp"

namespace qz::engine {

// A new image with the source's description (format, usage, filter,
// sampler) at max(w, 1) x max(h, 1), one mip level, its pixel bytes (when it
// holds any) cut or zero-extended to the new size without moving rows; the
// source is not changed. None when the source is not in `images`.
std::optional<platform::ImageHandle> resized_image_copy(platform::Images& images, platform::ImageHandle source,
                                                        uint32_t w, uint32_t h);

}  // namespace qz::engine
