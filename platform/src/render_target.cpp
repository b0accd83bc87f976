/*
 * Computes how many bytes an image's mip chain takes over its layers, and turns an RGBA picture
 * into packed RGB after checking its byte count.
 */
#include "platform/src/render_target.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace qz::platform {

size_t Image::chain_bytes() const {
    size_t n = 0;
    // The bound of 32 keeps the shift below the width of uint32_t, past which it is undefined.
    for (uint32_t k = 0; k < mip_levels && k < 32; ++k)
        n += size_t(std::max(1u, width >> k)) * std::max(1u, height >> k) * 4;
    return n * std::max(1u, array_layers);
}

Res<std::vector<uint8_t>> picture_to_rgb8(const Picture& p) {
    const uint64_t pixels = uint64_t{p.width} * p.height;
    if (p.rgba.size() != pixels * 4)
        return Err{Error(fmt::format("a {}x{} picture holds {} bytes, not {}", p.width, p.height, p.rgba.size(),
                                     pixels * 4))};
    std::vector<uint8_t> rgb(pixels * 3);
    for (uint64_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = p.rgba[i * 4 + c];
    return rgb;
}

}  // namespace qz::platform
