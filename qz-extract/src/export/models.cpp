/*
 * Turns each moby class of a level into a glTF model: packet triangles become mesh primitives, and
 * a class with joints also gets a skeleton, a skin and animations. export_level_models reads the
 * level's core and texture table, then passes each decoded class to export_moby_class, which
 * collects everything in a single GltfBuilder and writes it at the end. Triangles are grouped by
 * metal flag and texture slot, once per level of detail, and the small helpers decode positions,
 * normals, joint bindings, materials and header fields. The order matters: indices are checked
 * before triangles are oriented, and joint nodes exist before the mesh nodes that refer to their
 * skin.
 */
#include "qz-extract/src/export/models.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include <limits>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "qz-extract/src/export/moby_skin.hpp"
#include "qz-formats/src/moby/joints.hpp"

namespace qz::extract {

namespace {

// glTF sampler codes: linear magnification, linear minification on the nearest mipmap, and repeat
// on both axes.
constexpr std::array<uint32_t, 4> kMobySampler{9729, 9985, 10497, 10497};

// Reads four bytes with the lowest first, whatever the host's byte order: 00 00 80 3F gives
// 0x3F800000, which moby_header_f32 returns as 1.0. An offset above 68 makes at() throw.
uint32_t moby_header_u32(const std::array<uint8_t, 72>& h, size_t at) {
    return uint32_t{h.at(at)} | uint32_t{h.at(at + 1)} << 8 | uint32_t{h.at(at + 2)} << 16 |
           uint32_t{h.at(at + 3)} << 24;
}

float moby_header_f32(const std::array<uint8_t, 72>& h, size_t at) {
    return std::bit_cast<float>(moby_header_u32(h, at));
}

// The triangles of one (metal, slot) key within a level of detail, and the
// vertex already given for each (list, packet, vertex).
struct MobyPrimitive {
    MeshStreams streams;
    // The values index this primitive's own streams, so a vertex used under two slots is stored
    // once in each.
    std::unordered_map<uint64_t, uint32_t> seen;
};

// Holds the packet by reference, so it must not outlive the packet; the exporter builds one as a
// temporary for each corner.
struct MobyVertexSource {
    const formats::MobyPacket& packet;
    uint32_t vertex;
    float scale;
    bool skinned;
    bool static_binding;
    uint16_t static_joint;
};

// The vertex's index in the primitive; a corner naming no vertex of its
// packet gives an index past the positions, which the index check reports.
uint32_t add_moby_vertex(MobyPrimitive& p, uint64_t key, const MobyVertexSource& src) {
    // A repeated corner gets the index it was given before and adds nothing to the streams.
    if (const auto it = p.seen.find(key); it != p.seen.end()) return it->second;
    if (src.vertex >= src.packet.vertices.size()) return std::numeric_limits<uint32_t>::max();
    const formats::MobyVertex& v = src.packet.vertices[src.vertex];
    // Stored positions are signed 16-bit steps of scale / 1024: with scale 2, a raw 512 becomes
    // 512 * 2 / 1024 = 1.0.
    const float k = src.scale / 1024.0f;
    // The low byte comes first, and the cast restores the sign: bytes 00 FC make 0xFC00, which is
    // -1024.
    const auto x = static_cast<int16_t>(v.position[0] | v.position[1] << 8);
    const auto y = static_cast<int16_t>(v.position[2] | v.position[3] << 8);
    const auto z = static_cast<int16_t>(v.last_position);
    // The two texture coordinates share one word, the first in the low half. Both are signed with
    // 4096 as 1.0, so coordinates below 0 or above 1 survive.
    const auto u = static_cast<int16_t>(v.st & 0xFFFF), w = static_cast<int16_t>(v.st >> 16);
    // Taken before the push, so it is the position this vertex is about to fill. Every stream in
    // use must grow by one entry per vertex, or later indices would pair a position with another
    // vertex's data.
    const uint32_t index = static_cast<uint32_t>(p.streams.positions.size());
    p.streams.positions.push_back({x * k, y * k, z * k});
    p.streams.normals.push_back(moby_vertex_normal(v.normal0, v.normal1));
    p.streams.texcoords.push_back({u / 4096.0f, w / 4096.0f});
    if (src.skinned) {
        // The blend kind is capped at 3 because a vertex stores only three joints and three
        // weights.
        const MobyVertexBinding bind =
            moby_vertex_binding(std::min<uint8_t>(v.blend_kind, 3), v.joints, v.weights, src.static_binding,
                                src.static_joint);
        p.streams.joints.push_back(bind.joints);
        p.streams.weights.push_back(bind.weights);
    }
    p.seen.emplace(key, index);
    return index;
}

std::string moby_class_folder(uint32_t level) { return fmt::format("models/levels/{:02}/mobys", level); }

}  // namespace

MobySlotMaterial moby_slot_material(int32_t slot, const std::array<uint8_t, 16>& class_textures,
                                    const LevelTextureTable& table) {
    MobySlotMaterial m;
    if (slot == -1) m.special = "untextured";
    else if (slot == -2) m.special = "chrome";
    else if (slot == -3) m.special = "glass";
    if (m.special) return m;
    // Set ahead of the lookups so that each early return below leaves the material marked as
    // missing; only a texture found in the table clears it.
    m.special = "missing_texture";
    if (slot < 0 || slot > 15) return m;
    const uint8_t k = class_textures.at(static_cast<size_t>(slot));
    // 255 marks a slot without a texture, so no texture index is recorded for it.
    if (k == 255) return m;
    // Recorded before the table lookup, so a failed lookup still shows which texture was wanted:
    // slot 2 holding 7, with no entry for 7, gives "missing_texture" with index 7.
    m.texture_index = k;
    const auto found = table.textures.find({TextureKind::Moby, k});
    if (found == table.textures.end()) return m;
    m.texture = found->second;
    m.special.reset();
    return m;
}

uint64_t moby_material(MaterialCache& cache, GltfBuilder& b, std::string_view folder, const MobySlotMaterial& m) {
    // The draw state and the sampler are the same for all moby materials, so only the folder, the
    // texture and the special name tell them apart.
    const DrawState state{1, 0x60, "moby", 0x5360B};
    return gltf_material(cache, b, folder, state, m.texture, kMobySampler, m.special);
}

// "texture" keeps the raw slot, negative codes included, while "texture_index" is what the class's
// slot table resolved it to.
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
    // Two bytes, low first: 34 12 is written as "0x1234".
    const uint32_t mode_bits = uint32_t{h[68]} | uint32_t{h[69]} << 8;
    o = json_obj_with_string(std::move(o), "mode_bits", fmt::format("{:#x}", mode_bits));
    o = json_obj_with_u8(std::move(o), "mode_bits2", h[71]);
    o = json_obj_with_u8(std::move(o), "ty", h[70]);
    return json_obj_with_string(std::move(o), "glow_rgba", fmt::format("{:#x}", moby_header_u32(h, 64)));
}

// Both angles count 256 steps to a full turn, azimuth around z and elevation up from the xy plane.
// Azimuth 64 with elevation 0 gives about (0, 1, 0); elevation 64 gives about (0, 0, 1).
std::array<float, 3> moby_vertex_normal(uint8_t azimuth, uint8_t elevation) {
    const double turn = 2.0 * std::numbers::pi / 256.0;
    const double a = azimuth * turn, b = elevation * turn;
    const std::array<float, 3> n{static_cast<float>(std::cos(b) * std::cos(a)),
                                 static_cast<float>(std::cos(b) * std::sin(a)), static_cast<float>(std::sin(b))};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The negated comparison is also true for a NaN length, so that case takes the z axis too
    // instead of dividing by it.
    if (!(len > 0.000001f) || std::isinf(len)) return {0, 0, 1};
    return {n[0] / len, n[1] / len, n[2] / len};
}

MobyVertexBinding moby_vertex_binding(uint8_t joint_count, const std::array<uint8_t, 3>& joints,
                                      const std::array<uint16_t, 3>& weights, bool static_binding,
                                      uint16_t static_joint) {
    MobyVertexBinding out;
    // A vertex without joints, or one in a statically bound list, follows the static joint with
    // full weight; its own joints and weights are ignored.
    if (joint_count == 0 || static_binding) {
        out.joints = static_joint;
        out.weights = {1, 0, 0, 0};
        return out;
    }
    for (size_t k = 0; k < 3 && k < joint_count; ++k) {
        // Each joint takes a 16-bit lane, the first one lowest: joints 5 and 9 pack to 0x00090005.
        // Weights count 256 as 1.0, so 128 and 128 become 0.5 each; they are not normalised here.
        out.joints |= uint64_t{joints[k]} << (16 * k);
        out.weights[k] = static_cast<float>(weights[k]) / 256.0f;
    }
    return out;
}

}  // namespace qz::extract

namespace qz::extract {

XResult<void> export_moby_class(ExportContext& ctx, const LevelCore& core, const LevelTextureTable& table,
                                const formats::LevelMobyClass& c) {
    const std::string folder = moby_class_folder(core.level);
    GltfBuilder b = gltf_builder_new();
    const MobySequenceList sequences = moby_class_sequences(ctx, core, c);
    const uint32_t joint_count = c.cls.joint_count();
    const bool skinned = joint_count != 0;
    // Can exceed the joint count, since vertices may name higher joints: with 10 joints and a
    // vertex naming joint 12, n is 13. The static joint then sits at index n, just after the
    // ordinary ones.
    const uint32_t n = skinned ? moby_skeleton_size(c.cls) : 0;
    const float scale = moby_header_f32(c.cls.header, 36);
    std::array<uint8_t, 16> class_textures{};
    for (size_t i = 0; i < 16; ++i) class_textures[i] = c.entry.bytes.at(16 + i);

    struct PacketList {
        const std::vector<formats::MobyPacket>* packets;
        uint32_t lod;
        bool static_binding;
    };
    // The position in this array becomes part of the vertex key. The first two lists form the high
    // level of detail; the third is the low one, bound to the static joint when the header gives
    // it no joints.
    const std::array<PacketList, 3> lists{{{&c.cls.packets0, 0, false},
                                           {&c.cls.metal_packets, 0, false},
                                           {&c.cls.packets1, 1, c.cls.header[9] == 0}}};
    MaterialCache cache;
    std::array<std::optional<uint64_t>, 2> meshes;
    const std::string source = level_file_path(core, "core_data.bin");
    for (uint32_t lod = 0; lod < 2; ++lod) {
        // An ordered map, so primitives come out in a fixed order: non-metal before metal, then by
        // ascending slot with the negative codes first.
        std::map<std::pair<bool, int32_t>, MobyPrimitive> prims;
        for (uint32_t l = 0; l < lists.size(); ++l) {
            if (lists[l].lod != lod) continue;
            const auto& packets = *lists[l].packets;
            for (uint32_t pi = 0; pi < packets.size(); ++pi) {
                const formats::MobyPacket& p = packets[pi];
                for (const formats::MobyTriangle& t : p.triangles) {
                    MobyPrimitive& prim = prims[{p.metal, static_cast<int32_t>(t.texture)}];
                    for (const uint32_t corner : {t.a, t.b, t.c}) {
                        // List, packet and vertex get separate bit ranges, because vertex numbers
                        // restart in each packet. List 1, packet 2, vertex 5 gives
                        // 0x0001000200000005.
                        const uint64_t key = uint64_t{l} << 48 | uint64_t{pi} << 32 | corner;
                        prim.streams.indices.push_back(add_moby_vertex(
                            prim, key,
                            MobyVertexSource{p, corner, scale, skinned, lists[l].static_binding,
                                             static_cast<uint16_t>(n)}));
                    }
                }
            }
        }
        if (prims.empty()) continue;
        JsonArray primitives;
        for (auto& [key, prim] : prims) {
            // Must run before the triangles are oriented, as it catches the out-of-range index
            // add_moby_vertex returns for a bad corner. A fault ends the export before the model
            // is written.
            if (auto fault = triangle_index_fault(prim.streams, source)) return *fault;
            orient_triangles_counted(prim.streams);
            const MobySlotMaterial m = moby_slot_material(key.second, class_textures, table);
            const uint64_t material = moby_material(cache, b, folder, m);
            primitives.push_back(mesh_primitive_opt_material(b, prim.streams, "_PS2_SLOTS", material,
                                                             moby_primitive_extras(key.second, m, key.first)));
        }
        JsonValue mesh = JsonValue::object();
        json_obj_push_string(mesh, "name", fmt::format("moby_{:04}_{}", c.class_id, lod == 0 ? "high" : "low"));
        json_obj_push_value(mesh, "primitives", JsonValue(std::move(primitives)));
        meshes[lod] = gltf_push_value(b.meshes, std::move(mesh));
    }
    // A class without triangles counts as success and produces no model.
    if (!meshes[0] && !meshes[1]) return {};

    const formats::MobyBindPose rig = formats::moby_class_bind_pose(c.cls, sequences);
    std::optional<MobySkeletonNodes> skeleton;
    float max_shear = 0.0f;
    if (skinned) {
        skeleton = add_moby_skeleton(b, n, c.class_id);
        // Only the first joint_count nodes are animated; any extra joints and the static one keep
        // their node transforms. The scale is the one applied to the vertices, so translations
        // match the mesh.
        max_shear = add_moby_animations(b, rig, joint_count, scale, skeleton->joints);
    }
    std::array<std::vector<uint64_t>, 2> mesh_nodes;
    for (uint32_t lod = 0; lod < 2; ++lod) {
        if (!meshes[lod]) continue;
        JsonValue node = gltf_node_object(fmt::format("moby_{:04}_{}", c.class_id, lod == 0 ? "high" : "low"),
                                          meshes[lod], std::nullopt);
        // Both levels of detail use the same skin, which is why n is computed over all three
        // packet lists.
        if (skeleton) node = json_obj_with_u64(std::move(node), "skin", skeleton->skin);
        mesh_nodes[lod].push_back(gltf_push_value(b.nodes, std::move(node)));
    }
    std::optional<uint64_t> skeleton_root;
    if (skeleton) skeleton_root = add_skeleton_root(b, skeleton->skeleton);
    // The skeleton root joins the model in each scene, so the joints the skin refers to belong to
    // whichever scene is shown.
    const auto scene_nodes = [&](uint64_t model) {
        std::vector<uint64_t> nodes{model};
        if (skeleton_root) nodes.push_back(*skeleton_root);
        return nodes;
    };
    // The high scene is added even when only the low mesh exists, and its root then has no mesh
    // node; the low scene appears only with a low mesh.
    const uint64_t high = gltf_root_node(b, fmt::format("moby_{:04}", c.class_id), mesh_nodes[0]);
    gltf_scene(b, "high_lod", scene_nodes(high), std::nullopt);
    if (!mesh_nodes[1].empty()) {
        const uint64_t low = gltf_root_node(b, fmt::format("moby_{:04}_low", c.class_id), mesh_nodes[1]);
        JsonValue extras = JsonValue::object();
        json_obj_push_str(extras, "note", "low LOD, drawn beyond lod_trans × 1024 depth; same skeleton");
        gltf_scene(b, "low_lod", scene_nodes(low), std::move(extras));
    }

    JsonValue extras = JsonValue::object();
    if (skinned) extras = json_obj_with_f32(std::move(extras), "max_shear_dropped", max_shear);
    extras = json_obj_with_i32(std::move(extras), "o_class", c.class_id);
    extras = json_obj_with_u32(std::move(extras), "level", core.level);
    extras = json_obj_with_str(std::move(extras), "source", source);
    extras = json_obj_with_object(std::move(extras), "header", moby_header_json(c.cls.header));
    extras = json_obj_with_u8_list(std::move(extras), "class_textures", class_textures);
    extras = json_obj_with_u64(std::move(extras), "sequences", moby_present_sequences(sequences));
    json_obj_push_str(extras, "skinning",
                      "joint node j = the game's palette entry F_j = P_j·S_j (stored pose → posed); inverse bind = "
                      "identity; the extra 'static' joint is the identity the game uses for low-LOD lists drawn "
                      "with joint count 0");
    std::vector<JointMatrix> rows;
    for (const formats::Ps2Mat4& m : rig.bind) rows.push_back(joint_matrix_of(m));
    json_obj_push_value(extras, "skeleton_rows", moby_skeleton_rows(rows));
    json_obj_push_value(extras, "joint_parents", moby_joint_parents(rig.joint_words));
    // Moves the object out of the JSON value, so every extra has to be added above this point.
    b.asset_extras = std::get<JsonObject>(std::move(extras.v));
    b.extensions_used.push_back("KHR_materials_unlit");

    const ExportFileWrite write = [&ctx](const std::string& rel, std::span<const uint8_t> bytes) {
        return write_export_file(ctx, rel, bytes);
    };
    return write_gltf_pair(write, folder, fmt::format("{:04}", c.class_id), std::move(b));
}

// The core and the texture table are loaded once and shared by all classes of the level. A class
// blob that cannot be decoded is reported against core_data.bin before any class is exported.
XResult<void> export_level_models(const fs::path& data, ExportContext& ctx, uint32_t level) {
    QZ_TRY(LevelCore core, read_level_core(data, level));
    QZ_TRY(LevelTextureTable table, load_level_texture_table(core));
    auto classes = formats::load_moby_class_blob(core.header, core.core);
    if (!classes.ok()) return archive_format_error(level_file_path(core, "core_data.bin"), classes.error());
    for (const formats::LevelMobyClass& c : *classes) QZ_CHECK(export_moby_class(ctx, core, table, c));
    return {};
}

}  // namespace qz::extract
