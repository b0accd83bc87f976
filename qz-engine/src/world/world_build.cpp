/*
 * Converts a placed instance's matrix to render axes and writes it out as bytes, fills the
 * material that tie and shrub draws share, and hands out level images from a cache that makes each
 * one on first request.
 */
#include "qz-engine/src/world/world_build.hpp"

#include <cstring>

namespace qz::engine {

std::array<float, 16> instance_render_rows(const std::array<float, 16>& m) {
    std::array<float, 16> out;
    for (size_t row = 0; row < 4; ++row) {
        const platform::Vec3 v = render_axes(m[4 * row], m[4 * row + 1], m[4 * row + 2]);
        out[4 * row] = v.x;
        out[4 * row + 1] = v.y;
        out[4 * row + 2] = v.z;
        // The fourth column passes through for the first three rows and is forced only on the
        // last, so a position row (5, 6, 7, 0) leaves as (5, 7, -6, 1).
        out[4 * row + 3] = row == 3 ? 1.0f : m[4 * row + 3];
    }
    return out;
}

void store_instance_rows(uint8_t* out, const std::array<float, 16>& rows) {
    for (size_t k = 0; k < rows.size(); ++k) store_le_f32(out + 4 * k, rows[k]);
}

platform::Material world_instance_material(std::string shader, platform::ImageHandle image,
                                           platform::Handle<platform::StorageBuffer> fog,
                                           platform::Handle<platform::StorageBuffer> instances,
                                           platform::Handle<platform::StorageBuffer> state,
                                           const std::array<float, 4>& params,
                                           std::vector<uint32_t> required_attributes, DrawLayer layer) {
    platform::Material m;
    m.shader = std::move(shader);
    m.textures = {{0, image}};
    m.storage_buffers = {{2, fog}, {4, instances}, {5, state}};
    // sizeof on the array reference gives the array's own 16 bytes, not a pointer's size.
    std::vector<uint8_t> block(sizeof params);
    std::memcpy(block.data(), params.data(), block.size());
    m.uniform_blocks = {{3, std::move(block)}};
    m.required_attributes = std::move(required_attributes);
    apply_world_layer(layer, m);
    return m;
}

const LevelImage& LevelImageCache::get(uint64_t index, bool clamp_s, bool clamp_t) {
    // A miss leaves an empty image under the key, which the next step fills in place. Map nodes do
    // not move, so a returned reference survives later insertions.
    auto [it, miss] = cache_.try_emplace({index, clamp_s, clamp_t});
    if (miss)
        it->second = level_texture_image(textures_, index, world_sampler(clamp_s, clamp_t), images_, fallback_, what_);
    return it->second;
}

}  // namespace qz::engine
