#include "qz-engine/src/hud_render/image_copy.hpp"

#include <algorithm>

namespace qz::engine {

std::optional<platform::ImageHandle> resized_image_copy(platform::Images& images, platform::ImageHandle source,
                                                        uint32_t w, uint32_t h) {
    // (1)
    const platform::Image* found = images.get(source);
    if (found == nullptr) return std::nullopt;
    // (2) and (3)
    platform::Image copy = *found;
    copy.width = std::max(w, 1u);
    copy.height = std::max(h, 1u);
    // The bytes are one level's: a chain of several would no longer match them.
    copy.mip_levels = 1;
    // Every format holds four bytes a pixel here (a float target's bytes are
    // still 8-bit RGBA).
    if (!copy.pixels.empty()) copy.pixels.resize(size_t{copy.width} * copy.height * 4, 0);
    // (4)
    return images.add(std::move(copy));
}

}  // namespace qz::engine
