// What the tie and shrub level builds share: the images of a build, made
// once per texture and clamp bits, and the drawn entity of a placed instance.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/src/camera.hpp"
#include "platform/src/draw_extract.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/world/draw_layer.hpp"

namespace qz::engine {

// A placed instance's matrix (four console rows, the fourth its position)
// in render axes: every row (x, y, z, w) becomes (x, z, -y, w), the fourth
// ending in 1.0 whatever it held.
std::array<float, 16> instance_render_rows(const std::array<float, 16>& console_rows);
// The 16 values little-endian at `out`: the first 64 bytes of both
// instance records.
void store_instance_rows(uint8_t* out, const std::array<float, 16>& rows);

// The material of a tie or shrub draw: the shader, the image at texture 0,
// the fog, instance and per-frame state buffers at bindings 2, 4 and 5, the
// four parameters as uniform block 3, the attributes the mesh must carry,
// and the pipeline state of the layer.
platform::Material world_instance_material(std::string shader, platform::ImageHandle image,
                                           platform::Handle<platform::StorageBuffer> fog,
                                           platform::Handle<platform::StorageBuffer> instances,
                                           platform::Handle<platform::StorageBuffer> state,
                                           const std::array<float, 4>& params,
                                           std::vector<uint32_t> required_attributes, DrawLayer layer);

// Per texture index and clamp bits, level_texture_image with the world
// sampler of those bits, made on first use.
class LevelImageCache {
public:
    LevelImageCache(const std::map<uint64_t, std::vector<formats::RgbaPicture>>& textures, platform::Images& images,
                    const ImageFallback& fallback, std::string_view what)
        : textures_(textures), images_(images), fallback_(fallback), what_(what) {}
    const LevelImage& get(uint64_t index, bool clamp_s, bool clamp_t);
    size_t size() const { return cache_.size(); }

private:
    const std::map<uint64_t, std::vector<formats::RgbaPicture>>& textures_;
    platform::Images& images_;
    ImageFallback fallback_;
    std::string_view what_;
    std::map<std::tuple<uint64_t, bool, bool>, LevelImage> cache_;
};

// One drawn entity of a placed instance: its mesh with the material, the
// instance's transform, its index as the mesh tag, the draw order and name,
// frustum culling unless exempt, and the render layers when given.
struct WorldInstanceDraw {
    platform::Handle<platform::Mesh> mesh;
    platform::Transform transform;
    uint32_t instance = 0;
    WorldDrawOrder order;
    std::string name;
    platform::Visibility visibility = platform::Visibility::Inherited;
    bool exempt = false;
    std::optional<platform::RenderLayers> layers;
};
template <class M>
platform::Entity spawn_world_instance(platform::Commands& commands, WorldInstanceDraw d, platform::Handle<M> material) {
    const platform::Entity e = commands.spawn();
    commands.insert(e, platform::Mesh3d{d.mesh});
    commands.insert(e, platform::MeshMaterial3d<M>{material});
    commands.insert(e, d.transform);
    commands.insert(e, platform::MeshTag{d.instance});
    commands.insert(e, d.order);
    commands.insert(e, platform::Name{std::move(d.name)});
    commands.insert(e, d.visibility);
    if (d.exempt) commands.insert(e, platform::NoFrustumCulling{});
    if (d.layers) commands.insert(e, *d.layers);
    return e;
}

}  // namespace qz::engine
