/*
 * Exports one level's collision as a single glTF document. export_collision reads the level core,
 * has collision_surface_map group the triangles by surface byte, turns each group into one
 * material and one primitive of a shared mesh, and writes the finished builder through the export
 * context. Colours depend on the surface byte alone, so a surface looks the same in every level.
 */
#include "qz-extract/src/export/collision.hpp"

#include <fmt/format.h>

namespace qz::extract {

SurfaceMap collision_surface_map(std::span<const formats::CollisionTriangle> triangles) {
    SurfaceMap map;
    for (const formats::CollisionTriangle& t : triangles) {
        SurfaceMesh& s = map[t.surface];
        // Parts 0 and 1 count a face. Any other part adds its triangle but no face, which keeps
        // the second half of a quad from being counted twice.
        if (t.quad_part == 0 || t.quad_part == 1) ++s.faces;
        for (const formats::CollisionPoint& p : t.vertices) {
            // The index is the vertex count before the push, so indices simply run 0, 1, 2 and so
            // on.
            s.streams.indices.push_back(static_cast<uint32_t>(s.streams.positions.size()));
            s.streams.positions.push_back({p[0].to_host(), p[1].to_host(), p[2].to_host()});
        }
    }
    return map;
}

std::array<float, 3> surface_colour(uint8_t b) {
    // The product wraps at 32 bits. For b = 1 it is 0x9e3779b1, whose low bytes 177, 121 and 55
    // give about (0.69, 0.55, 0.39). Channels stay between 0.25 and 0.8875, never black or full
    // white.
    const uint32_t h = uint32_t{b} * 0x9e3779b1u;
    std::array<float, 3> c{};
    for (size_t k = 0; k < 3; ++k) {
        const float quotient = static_cast<float>((h >> (8 * k)) & 0xFFu) / 400.0f;
        c[k] = 0.25f + quotient;
    }
    return c;
}

JsonValue surface_extras(uint8_t b, uint64_t faces) {
    // Byte 0x45 gives id 5, sound class 2 and no high bit. Byte 0xFF gives id -1, sound class 0 (a
    // stored 3 is reported as 0) and the high bit set.
    const uint8_t id = b & 0x1F;
    const uint8_t sound = (b >> 5) & 3;
    JsonValue e = JsonValue::object();
    e = json_obj_with_u8(std::move(e), "surface", b);
    e = json_obj_with_i32(std::move(e), "surface_id", id == 0x1F ? -1 : int32_t{id});
    e = json_obj_with_u8(std::move(e), "sound_class", sound == 3 ? uint8_t{0} : sound);
    e = json_obj_with_bool(std::move(e), "high_bit", (b & 0x80) != 0);
    return json_obj_with_u64(std::move(e), "faces", faces);
}

namespace {

JsonValue surface_material(uint8_t b) {
    const std::array<float, 3> c = surface_colour(b);
    JsonValue pbr = JsonValue::object();
    json_obj_push_value(pbr, "baseColorFactor", JsonValue(JsonArray{JsonValue(c[0]), JsonValue(c[1]),
                                                                    JsonValue(c[2]), JsonValue(1.0f)}));
    json_obj_push_f32(pbr, "metallicFactor", 0.0f);
    json_obj_push_f32(pbr, "roughnessFactor", 1.0f);
    JsonValue m = JsonValue::object();
    json_obj_push_string(m, "name", fmt::format("surface_{:#04x}", b));
    // The triangles keep the winding they were read with, as nothing here orients them; drawing
    // both sides keeps each face visible.
    json_obj_push_value(m, "doubleSided", JsonValue(true));
    json_obj_push_value(m, "pbrMetallicRoughness", std::move(pbr));
    return m;
}

}  // namespace

XResult<void> export_collision(const fs::path& data, ExportContext& ctx, uint32_t level) {
    QZ_TRY(LevelCore core, read_level_core(data, level));
    const std::string source = level_file_path(core, "core_data.bin");
    auto collision = formats::read_collision(core.header, core.core);
    // Fails before anything is written, with the core file named as the source.
    if (!collision.ok()) return archive_format_error(source, collision.error());
    SurfaceMap surfaces = collision_surface_map(formats::collision_triangles(*collision));

    GltfBuilder b = gltf_builder_new();
    JsonArray primitives;
    for (auto& [surface, mesh] : surfaces) {
        const uint64_t material = gltf_push_value(b.materials, surface_material(surface));
        primitives.push_back(mesh_primitive(b, mesh.streams, material, surface_extras(surface, mesh.faces)));
        // The streams are not needed once the primitive is built; clearing them here keeps a large
        // level from holding every group twice.
        mesh.streams = {};
    }
    std::vector<uint64_t> children;
    // A level without collision triangles still gets a document, with a root node but no mesh.
    if (!primitives.empty()) {
        JsonValue m = JsonValue::object();
        json_obj_push_str(m, "name", "collision");
        json_obj_push_value(m, "primitives", JsonValue(std::move(primitives)));
        const uint64_t mesh = gltf_push_value(b.meshes, std::move(m));
        children.push_back(gltf_push_value(b.nodes, gltf_node_object("collision", mesh, std::nullopt)));
    }
    const uint64_t root = gltf_root_node(b, fmt::format("collision_{:02}", level), std::move(children));
    gltf_scene(b, "collision", std::span<const uint64_t>(&root, 1), std::nullopt);

    JsonValue extras = JsonValue::object();
    extras = json_obj_with_u32(std::move(extras), "level", level);
    extras = json_obj_with_string(std::move(extras), "source", source);
    extras = json_obj_with_str(std::move(extras), "surfaces",
                               "one primitive per surface byte: surface_id = bits 0..4 (0x1f = none), sound_class = "
                               "bits 5..6, high_bit = bit 7");
    extras = json_obj_with_str(std::move(extras), "note",
                               "every face of every 4-unit cell; quads split along v0-v2; faces shared by cells "
                               "appear once per cell (qz_formats::collision::collision_triangles)");
    extras = json_obj_with_u64(std::move(extras), "cells", collision->leaves.size());
    extras = json_obj_with_u64(std::move(extras), "hero_groups", collision->hero_groups.size());
    // The asset extras take a bare object, so it is moved out of the JsonValue; std::get would
    // throw if that held another type.
    b.asset_extras = std::get<JsonObject>(std::move(extras.v));

    const ExportFileWrite write = [&ctx](const std::string& rel, std::span<const uint8_t> bytes) {
        return write_export_file(ctx, rel, bytes);
    };
    // The level is padded to two digits: level 3 goes to levels/03.
    return write_gltf_pair(write, fmt::format("levels/{:02}", level), "collision", std::move(b));
}

}  // namespace qz::extract
