// The HUD's four materials over the one shader "hud": the primitive
// material that draws HUD meshes into the 512 x 416 float targets, and the
// three composite materials that draw a target over the window (the main
// composite, the two passes for the alpha above 1, and the static
// composite). Each is a plain material description: shader, defines, the
// texture at unit 0, the 16-byte params uniform at binding 1 and the
// colour target's blend.
#pragma once

#include <array>
#include <cstdint>

#include "platform/src/material.hpp"

namespace qz::engine {

// The attribute ids of a HUD mesh (beside the position).
inline constexpr uint32_t kHudUvAttribute = 0x48554401, kHudRgbaAttribute = 0x48554402,
                          kHudTexAttribute = 0x48554403, kHudScissorAttribute = 0x48554404;
inline constexpr uint32_t kHudParamsBinding = 1;

struct HudMaterial {
    platform::ImageHandle texture;
    bool additive = false;
};

enum class HudCompositeKind : uint8_t { Composite, OverSub, OverOut, Static };

// The composite's params: (x, 0, 0, 0); x = 0 for the sharp HUD look, else 1.
std::array<float, 4> hud_composite_params(bool sharp);

// HUD_PRIMS, both faces, the Hud draw layer's state, then the premultiplied
// blend; additive: HUD_ADD and colour one + one with the target's alpha kept.
// A mesh without the four HUD attributes is not drawn with it.
platform::Material hud_material(const HudMaterial& m);
// HUD_COMPOSITE and the pass's entry define; the main and the static
// composite blend premultiplied, the two over passes subtract (reverse for
// OverSub) and never change the target's alpha.
platform::Material hud_composite_material(HudCompositeKind kind, platform::ImageHandle texture,
                                          const std::array<float, 4>& params);
// Writes the params uniform of a composite material; false when it already held them.
bool set_hud_composite_params(platform::Material& material, const std::array<float, 4>& params);

// The four HUD mesh attributes as vertex attributes at locations 1 to 4.
platform::Mesh hud_platform_mesh(const struct HudMeshData& data);

}  // namespace qz::engine
