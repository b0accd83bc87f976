#include "qz-engine/src/world/world_build.hpp"

#include <cstring>

namespace qz::engine {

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
    std::vector<uint8_t> block(sizeof params);
    std::memcpy(block.data(), params.data(), block.size());
    m.uniform_blocks = {{3, std::move(block)}};
    m.required_attributes = std::move(required_attributes);
    apply_world_layer(layer, m);
    return m;
}

const LevelImage& LevelImageCache::get(uint64_t index, bool clamp_s, bool clamp_t) {
    auto [it, miss] = cache_.try_emplace({index, clamp_s, clamp_t});
    if (miss)
        it->second = level_texture_image(textures_, index, world_sampler(clamp_s, clamp_t), images_, fallback_, what_);
    return it->second;
}

}  // namespace qz::engine
