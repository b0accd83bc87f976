#include "qz-extract/src/export/models.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include <fmt/format.h>

namespace qz::extract {

namespace {

constexpr std::array<uint32_t, 4> kMobySampler{9729, 9985, 10497, 10497};

uint32_t moby_header_u32(const std::array<uint8_t, 72>& h, size_t at) {
    return uint32_t{h.at(at)} | uint32_t{h.at(at + 1)} << 8 | uint32_t{h.at(at + 2)} << 16 |
           uint32_t{h.at(at + 3)} << 24;
}

float moby_header_f32(const std::array<uint8_t, 72>& h, size_t at) {
    return std::bit_cast<float>(moby_header_u32(h, at));
}

}  // namespace

MobySlotMaterial moby_slot_material(int32_t slot, const std::array<uint8_t, 16>& class_textures,
                                    const LevelTextureTable& table) {
    MobySlotMaterial m;
    if (slot == -1) m.special = "untextured";
    else if (slot == -2) m.special = "chrome";
    else if (slot == -3) m.special = "glass";
    if (m.special) return m;
    m.special = "missing_texture";
    if (slot < 0 || slot > 15) return m;
    const uint8_t k = class_textures.at(static_cast<size_t>(slot));
    if (k == 255) return m;
    m.texture_index = k;
    const auto found = table.textures.find({TextureKind::Moby, k});
    if (found == table.textures.end()) return m;
    m.texture = found->second;
    m.special.reset();
    return m;
}

uint64_t moby_material(MaterialCache& cache, GltfBuilder& b, std::string_view folder, const MobySlotMaterial& m) {
    const DrawState state{1, 0x60, "moby", 0x5360B};
    return gltf_material(cache, b, folder, state, m.texture, kMobySampler, m.special);
}

JsonValue moby_primitive_extras(int32_t slot, const MobySlotMaterial& m, bool metal) {
    JsonValue o = JsonValue::object();
    o = json_obj_with_i32(std::move(o), "texture", slot);
    o = json_obj_with_opt_u8(std::move(o), "texture_index", m.texture_index);
    return json_obj_with_bool(std::move(o), "metal", metal);
}

JsonValue moby_header_json(const std::array<uint8_t, 72>& h) {
    JsonValue o = JsonValue::object();
    o = json_obj_with_f32(std::move(o), "scale", moby_header_f32(h, 36));
    o = json_obj_with_u8(std::move(o), "joint_count", h[8]);
    o = json_obj_with_u8(std::move(o), "low_lod_joint_count", h[9]);
    o = json_obj_with_u8(std::move(o), "high_lod_count", h[4]);
    o = json_obj_with_u8(std::move(o), "low_lod_count", h[5]);
    o = json_obj_with_u8(std::move(o), "metal_count", h[6]);
    o = json_obj_with_u8(std::move(o), "sequence_count", h[12]);
    o = json_obj_with_u8(std::move(o), "lod_trans", h[14]);
    o = json_obj_with_u8(std::move(o), "mip_dist", h[45]);
    o = json_obj_with_vec4(std::move(o), "bsphere",
                           {moby_header_f32(h, 48), moby_header_f32(h, 52), moby_header_f32(h, 56),
                            moby_header_f32(h, 60)});
    const uint32_t mode_bits = uint32_t{h[68]} | uint32_t{h[69]} << 8;
    o = json_obj_with_string(std::move(o), "mode_bits", fmt::format("{:#x}", mode_bits));
    o = json_obj_with_u8(std::move(o), "mode_bits2", h[71]);
    o = json_obj_with_u8(std::move(o), "ty", h[70]);
    return json_obj_with_string(std::move(o), "glow_rgba", fmt::format("{:#x}", moby_header_u32(h, 64)));
}

std::array<float, 3> moby_vertex_normal(uint8_t azimuth, uint8_t elevation) {
    const double turn = 2.0 * std::numbers::pi / 256.0;
    const double a = azimuth * turn, b = elevation * turn;
    const std::array<float, 3> n{static_cast<float>(std::cos(b) * std::cos(a)),
                                 static_cast<float>(std::cos(b) * std::sin(a)), static_cast<float>(std::sin(b))};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(len > 0.000001f) || std::isinf(len)) return {0, 0, 1};
    return {n[0] / len, n[1] / len, n[2] / len};
}

MobyVertexBinding moby_vertex_binding(uint8_t joint_count, const std::array<uint8_t, 3>& joints,
                                      const std::array<uint16_t, 3>& weights, bool static_binding,
                                      uint16_t static_joint) {
    MobyVertexBinding out;
    if (joint_count == 0 || static_binding) {
        out.joints = static_joint;
        out.weights = {1, 0, 0, 0};
        return out;
    }
    for (size_t k = 0; k < 3 && k < joint_count; ++k) {
        out.joints |= uint64_t{joints[k]} << (16 * k);
        out.weights[k] = static_cast<float>(weights[k]) / 256.0f;
    }
    return out;
}

}  // namespace qz::extract
