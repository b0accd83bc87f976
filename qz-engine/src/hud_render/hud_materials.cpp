/*
 * Fills in platform materials and meshes as plain data and draws nothing itself. A HUD mesh goes
 * through hud_platform_mesh, which gives it the four attributes that hud_material requires; the
 * composite materials list no required attributes and carry a params block instead. That block is
 * made with the material and rewritten later through set_hud_composite_params, which reports
 * whether its bytes changed. Both material builders turn depth off, so drawing order alone decides
 * what lies on top.
 */
#include "qz-engine/src/hud_render/hud_materials.hpp"

#include <bit>
#include <cstring>

#include "qz-engine/src/hud_render/hud_prims.hpp"
#include "qz-engine/src/world/draw_layer.hpp"

namespace qz::engine {

using platform::BlendFactor;
using platform::BlendOp;
using platform::BlendState;

namespace {

// The source colour must already be multiplied by its alpha, because its own factor is One. A
// source of 0.1 with alpha 0.25 over 0.8 gives 0.1 + 0.8 * 0.75 = 0.7.
constexpr BlendState kHudPremultiplied{{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOp::Add},
                                       {BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOp::Add}};
// Zero times the source plus one times the target: the target's alpha stays as it was, whatever
// the shader writes.
constexpr platform::BlendComponent kHudKeepAlpha{BlendFactor::Zero, BlendFactor::One, BlendOp::Add};

std::vector<uint8_t> hud_params_bytes(const std::array<float, 4>& params) {
    std::vector<uint8_t> bytes(16);
    std::memcpy(bytes.data(), params.data(), 16);
    return bytes;
}

}  // namespace

std::array<float, 4> hud_composite_params(bool sharp) { return {sharp ? 0.0f : 1.0f, 0.0f, 0.0f, 0.0f}; }

platform::Material hud_material(const HudMaterial& m) {
    platform::Material out;
    out.shader = "hud";
    out.defines = {"HUD_PRIMS"};
    out.textures = {{0, m.texture}};
    out.double_sided = true;
    out.depth_test = false;
    out.depth_write = false;
    out.required_attributes = {kHudUvAttribute, kHudRgbaAttribute, kHudTexAttribute, kHudScissorAttribute};
    apply_gs_blend(DrawLayer{DrawLayer::Kind::Hud, 0}, out);
    // Set after apply_gs_blend so that this blend stands whatever the layer's state held; the
    // blend and alpha modes below are set late for the same reason.
    out.target_blend = kHudPremultiplied;
    if (m.additive) {
        out.defines.push_back("HUD_ADD");
        out.target_blend = BlendState{{BlendFactor::One, BlendFactor::One, BlendOp::Add}, kHudKeepAlpha};
    }
    out.blend = platform::BlendMode::Alpha;
    out.alpha_mode = platform::AlphaMode::Blend;
    return out;
}

platform::Material hud_composite_material(HudCompositeKind kind, platform::ImageHandle texture,
                                          const std::array<float, 4>& params) {
    platform::Material out;
    out.shader = "hud";
    out.defines = {"HUD_COMPOSITE"};
    out.textures = {{0, texture}};
    out.uniform_blocks = {{kHudParamsBinding, hud_params_bytes(params)}};
    out.double_sided = true;
    out.depth_test = false;
    out.depth_write = false;
    out.blend = platform::BlendMode::Alpha;
    out.alpha_mode = platform::AlphaMode::Blend;
    switch (kind) {
        case HudCompositeKind::Composite:
            out.defines.push_back("HUD_ENTRY_COMPOSITE");
            out.target_blend = kHudPremultiplied;
            break;
        case HudCompositeKind::Static:
            out.defines.push_back("HUD_ENTRY_COMPOSITE_STATIC");
            out.target_blend = kHudPremultiplied;
            break;
        case HudCompositeKind::OverSub:
            out.defines.push_back("HUD_ENTRY_COMPOSITE_OVER_SUB");
            // Target times source alpha, less the source colour: a target of 0.5 under a source of
            // 0.1 with alpha 0.5 becomes 0.25 - 0.1 = 0.15.
            out.target_blend = BlendState{{BlendFactor::One, BlendFactor::SrcAlpha, BlendOp::ReverseSubtract},
                                          kHudKeepAlpha};
            break;
        case HudCompositeKind::OverOut:
            out.defines.push_back("HUD_ENTRY_COMPOSITE_OVER_OUT");
            // Source less target, the other way round from OverSub: a source of 0.4 over 0.15
            // leaves 0.25.
            out.target_blend = BlendState{{BlendFactor::One, BlendFactor::One, BlendOp::Subtract}, kHudKeepAlpha};
            break;
    }
    return out;
}

bool set_hud_composite_params(platform::Material& material, const std::array<float, 4>& params) {
    std::vector<uint8_t> bytes = hud_params_bytes(params);
    for (auto& [binding, block] : material.uniform_blocks) {
        if (binding != kHudParamsBinding) continue;
        // The comparison is by bytes, so 0.0 and -0.0 count as different.
        if (block == bytes) return false;
        block = std::move(bytes);
        return true;
    }
    // Reached when the material has no block at this binding yet; the bytes are still whole, since
    // the move in the loop returns at once.
    material.uniform_blocks.emplace_back(kHudParamsBinding, std::move(bytes));
    return true;
}

// Expects one entry per position in each stream, as build_hud_mesh and empty_hud_mesh make them;
// the lengths are not compared here.
platform::Mesh hud_platform_mesh(const HudMeshData& data) {
    platform::Mesh mesh;
    mesh.topology = platform::Mesh::Topology::Triangles;
    mesh.positions.reserve(data.positions.size());
    for (const auto& p : data.positions) mesh.positions.push_back({p[0], p[1], p[2]});
    platform::VertexAttribute uv{1, "HudUv", kHudUvAttribute, platform::VertexFormat::F32, 2, {}};
    platform::VertexAttribute rgba{2, "HudRgba", kHudRgbaAttribute, platform::VertexFormat::U32, 1, {}};
    platform::VertexAttribute tex{3, "HudTex", kHudTexAttribute, platform::VertexFormat::U32, 4, {}};
    platform::VertexAttribute scissor{4, "HudScissor", kHudScissorAttribute, platform::VertexFormat::U32, 4, {}};
    // Attribute data is kept as 32-bit words, so each float goes in by its bit pattern (1.0 as
    // 0x3F800000) and is not converted to an integer.
    uv.words.reserve(2 * data.uvs.size());
    for (const auto& t : data.uvs)
        for (const float f : t) uv.words.push_back(std::bit_cast<uint32_t>(f));
    rgba.words = data.rgba;
    for (const auto& t : data.tex) tex.words.insert(tex.words.end(), t.begin(), t.end());
    for (const auto& s : data.scissor) scissor.words.insert(scissor.words.end(), s.begin(), s.end());
    mesh.attributes = {std::move(uv), std::move(rgba), std::move(tex), std::move(scissor)};
    mesh.indices = data.indices;
    return mesh;
}

}  // namespace qz::engine
