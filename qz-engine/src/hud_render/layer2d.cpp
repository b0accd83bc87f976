/*
 * Sets up, updates and tears down a self-contained 2D layer whose handles live in a Layer2d owned
 * by the caller, not in a world resource. Spawning makes the atlas and target first, because the
 * materials and the camera refer to them, then the three entities. A picture can then be
 * overwritten in place by its number, and despawning gives back both entities and assets.
 */
#include "qz-engine/src/hud_render/layer2d.hpp"

#include <algorithm>
#include <cstring>

#include "platform/src/camera.hpp"
#include "platform/src/math.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/ui_layout.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/hud_images/hud_images.hpp"
#include "qz-engine/src/hud_render/hud_materials.hpp"
#include "qz-engine/src/hud_render/hud_renderer.hpp"

namespace qz::engine {

using platform::Entity;
using platform::World;

namespace {

template <class T>
T& layer2d_collection(World& w) {
    // Inserted only when absent: replacing an existing collection would drop the assets other
    // users hold handles to.
    if (!w.has_resource<T>()) w.insert_resource(T{});
    return w.res_mut<T>();
}

}  // namespace

Layer2d spawn_2d_layer(World& w, const std::vector<HudAtlasImage>& pictures, const std::array<float, 4>& params,
                       Entity ui_camera) {
    Layer2d layer;
    platform::Images& images = layer2d_collection<platform::Images>(w);
    platform::Meshes& meshes = layer2d_collection<platform::Meshes>(w);
    platform::Materials& materials = layer2d_collection<platform::Materials>(w);
    // (1) The atlas, exactly as tall as the pictures need.
    HudAtlas packed = pack_hud_atlas(pictures, {});
    // The placements keep the order of `pictures`, so the caller's picture number is also the
    // index update_2d_layer_image takes.
    layer.placements = std::move(packed.images);
    platform::Image atlas;
    atlas.width = kHudAtlasWidth;
    atlas.height = packed.height;
    atlas.pixels = std::move(packed.rgba);
    atlas.filter = platform::ImageFilter::Nearest;
    layer.atlas = images.add(std::move(atlas));
    // (2) The target and its camera.
    layer.target = images.add(platform::Image::float_target(kHudScreenWidth, kHudScreenHeight));
    const Entity camera = w.spawn();
    platform::Camera cam;
    cam.order = kHudCameraOrder;
    cam.target = platform::RenderTarget::to_image(layer.target, 1.0f);
    cam.clear = platform::ClearColorConfig::custom({0, 0, 0, 0});
    cam.active = true;
    w.insert(camera, cam);
    w.insert(camera, platform::Camera2d{});
    w.insert(camera, platform::Hdr{});
    w.insert(camera, platform::Msaa{1});
    // This is the HUD's own render layer, so while both exist each camera on it also sees the
    // other's primitives.
    w.insert(camera, platform::RenderLayers::layer(kHudRenderLayer));
    w.insert(camera, platform::Name{"2d layer camera (512x416 offscreen)"});
    layer.camera = camera;
    // (3) The primitive mesh.
    layer.mesh = meshes.add(hud_platform_mesh(empty_hud_mesh()));
    layer.material = materials.add(hud_material({layer.atlas, false}));
    const Entity prims = w.spawn();
    w.insert(prims, platform::MeshDraw{layer.mesh, layer.material});
    w.insert(prims, platform::Transform{});
    w.insert(prims, platform::NoFrustumCulling{});
    w.insert(prims, platform::RenderLayers::layer(kHudRenderLayer));
    w.insert(prims, platform::Name{"2d layer primitives"});
    layer.primitives = prims;
    // (4) The composite over the caller's UI camera.
    layer.composite_material = materials.add(hud_composite_material(HudCompositeKind::Composite, layer.target, params));
    const Entity node = w.spawn();
    w.insert(node, platform::Node{});
    w.insert(node, UiBoxed{});
    w.insert(node, platform::UiMaterialNode{layer.composite_material});
    // The composite belongs to the caller's camera, which this layer neither creates nor despawns.
    w.insert(node, platform::UiTargetCamera{ui_camera});
    w.insert(node, platform::Name{"2d layer composite"});
    layer.composite = node;
    return layer;
}

void update_2d_layer_image(const Layer2d& layer, platform::Images& images, size_t n, std::span<const uint8_t> rgba) {
    // (1)
    if (n >= layer.placements.size()) return;
    // (2)
    const HudRect r = layer.placements[n];
    platform::Image* atlas = images.get_mut(layer.atlas);  // (4) marks it changed
    if (atlas == nullptr || atlas->pixels.empty()) return;
    // Negative values must be refused before the casts to size_t below, where they would turn into
    // huge offsets.
    if (r.x < 0 || r.y < 0 || r.w <= 0 || r.h <= 0) return;
    // (3) Whole rows only, and never past the atlas's own bytes.
    const size_t row_bytes = size_t(r.w) * 4;
    const size_t atlas_row = size_t{atlas->width} * 4;
    // A short buffer updates only the rows it fully holds. For a 32 x 16 picture a row is 128
    // bytes, so 1000 bytes give 7 rows, and the last 104 bytes are ignored.
    const size_t rows = std::min(size_t(r.h), rgba.size() / std::max<size_t>(row_bytes, 1));
    // In an atlas 1024 pixels wide a row is 4096 bytes, so a picture at x 10, y 2 starts at byte
    // 40 + 8192 = 8232.
    const size_t origin = size_t(r.x) * 4 + size_t(r.y) * atlas_row;
    for (size_t row = 0; row < rows; ++row) {
        const size_t at = origin + row * atlas_row;
        // Later rows lie further on still, so the first one that does not fit ends the copy.
        if (at + row_bytes > atlas->pixels.size()) break;
        std::memcpy(atlas->pixels.data() + at, rgba.data() + row * row_bytes, row_bytes);
    }
}

void despawn_2d_layer(World& w, Layer2d& layer) {
    // Spawning sets all three entities together, and each is reset once despawned, so a second
    // call stops at the camera and despawns nothing twice.
    for (std::optional<Entity>* e : {&layer.camera, &layer.primitives, &layer.composite}) {
        if (!*e) break;
        w.despawn(**e);
        e->reset();
    }
    // The assets go after the entities that use them, so no camera, mesh or node is left naming a
    // removed one.
    if (platform::Images* images = w.resource_mut<platform::Images>()) {
        images->remove(layer.atlas);
        images->remove(layer.target);
    }
    if (platform::Meshes* meshes = w.resource_mut<platform::Meshes>()) meshes->remove(layer.mesh);
    if (platform::Materials* materials = w.resource_mut<platform::Materials>()) {
        materials->remove(layer.material);
        materials->remove(layer.composite_material);
    }
    layer.atlas = {};
    layer.target = {};
    layer.mesh = {};
    layer.material = {};
    layer.composite_material = {};
}

}  // namespace qz::engine
