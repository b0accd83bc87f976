// A 2D layer: a small HUD renderer of its own for screens drawn like the HUD
// that are not the game's HUD (the second game's front end draws its menus
// with one). It has its own atlas of the pictures it is given, one 512 x 416
// float target with its camera (order -10, render layer 29, as the HUD's),
// one primitive mesh drawn into the target with the HUD material, and one
// composite node that shows the target over a UI camera of the caller's
// choosing. The caller fills the mesh (build_hud_mesh), may replace any
// packed picture in place, and despawns the layer when the screen ends.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/src/material.hpp"
#include "platform/src/render_target.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/hud_render/hud_prims.hpp"

namespace qz::engine {

struct Layer2d {
    std::vector<HudRect> placements;  // of the pictures, in the order given
    platform::ImageHandle atlas;
    platform::ImageHandle target;
    std::optional<platform::Entity> camera, primitives, composite;
    // The mesh and the two materials, removed with the layer.
    platform::Handle<platform::Mesh> mesh;
    platform::Handle<platform::Material> material, composite_material;
};

// Packs the pictures into the layer's atlas (1024 wide, as tall as they
// need) and spawns "2d layer camera (512x416 offscreen)", "2d layer
// primitives" (the empty HUD mesh) and "2d layer composite" (a boxed node
// with the HUD composite material of `params`, drawn by `ui_camera`). The
// world's image, mesh and material collections are made when absent.
Layer2d spawn_2d_layer(platform::World& world, const std::vector<HudAtlasImage>& pictures,
                       const std::array<float, 4>& params, platform::Entity ui_camera);

// Overwrites picture n's rectangle in the atlas with `rgba` (rows of
// width x 4 bytes; only the whole rows present, never more than the
// rectangle's height) and marks the atlas changed. A picture number past
// the placements, or an atlas no longer in `images`, does nothing; an atlas
// whose pixels are not held here is only marked changed.
void update_2d_layer_image(const Layer2d& layer, platform::Images& images, size_t n, std::span<const uint8_t> rgba);

// Despawns the camera, then the primitives, then the composite, stopping at
// the first that is not set, and drops the layer's assets.
void despawn_2d_layer(platform::World& world, Layer2d& layer);

}  // namespace qz::engine
