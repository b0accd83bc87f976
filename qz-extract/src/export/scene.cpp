/*
 * Assembles the glTF document of one level from its core and gameplay data. export_level_scene
 * exports the mesh of each tie and shrub class first, then turns the instances into nodes that
 * refer to those meshes, all collected in one LevelSceneBuild. The node lists are then grouped
 * under root nodes into a full scene, two coarser ones and, where there is one, a sky. Damaged
 * terrain, tie or shrub data ends the export with an error, while damaged moby or sky data is
 * noted and left out. Terrain and sky go through the SceneWorldExporters interface, whose standard
 * implementation at the end forwards to the namespace's own functions.
 */
#include "qz-extract/src/export/scene.hpp"

#include <bit>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "qz-extract/src/export/sky.hpp"
#include "qz-extract/src/export/textures.hpp"
#include "qz-extract/src/export/tfrag_meshes.hpp"
#include "qz-formats/src/moby/moby_instances.hpp"

namespace qz::extract {

namespace {

// This text goes into the document beside the ambient values, which are passed on as stored; the
// expansion it describes is left to the reader of the document.
const char* const kSceneTieColourNote =
    "per light slot (_PS2_TIE_SLOTS.x): RGBA5551 ambient, expanded like PEXT5 (5 bits to bits 7..3, alpha bit to "
    "0x80)";
const char* const kLodSceneNote = "tfrag strip list and tie meshes of this LOD; shrubs and mobys are in scene 0";
const char* const kSkySceneNote =
    "camera-relative: the game draws the shells around the camera (view translation removed), in shell order, "
    "before everything else; raw sky units";

// The stored matrix with its sixteenth value written as 1.
JsonValue scene_matrix(const std::array<float, 16>& m) {
    // The first fifteen values keep their stored order, without a transpose. glTF matrices are
    // column-major, so the sixteenth is the bottom right element, which has to be 1 for an affine
    // transform; whatever the record holds there is dropped.
    JsonArray out;
    for (size_t i = 0; i < 15; ++i) out.emplace_back(m[i]);
    out.emplace_back(1.0f);
    return JsonValue(std::move(out));
}

// Reinterprets the bits of the word at offset `at` instead of converting its value: 0x3F800000
// reads as 1.0.
float scene_f32_at(const formats::MobyInstanceRecord& r, size_t at) { return std::bit_cast<float>(r.u32(at)); }

// What one export builds up; all of it is owned by the call.
struct LevelSceneBuild {
    // Everything below stores indices into this builder's node list, so the lists make sense only
    // together with it.
    GltfBuilder b = gltf_builder_new();
    MaterialCache cache;
    // Node indices by level of detail: entry 0 goes into the full scene, 1 and 2 into the coarser
    // scenes.
    std::array<std::vector<uint64_t>, 3> tie_nodes;
    std::vector<uint64_t> shrub_nodes, moby_nodes;
};

// Writes up to three nodes per instance, one for each tier in which its class has a mesh, all with
// the same name and matrix. The class map must be complete before this runs, because an instance
// whose class is not in it is noted and skipped.
void scene_tie_nodes(LevelSceneBuild& s, ExportContext& ctx, uint32_t level, std::span<const formats::TieInstance> ties,
                     const std::unordered_map<int32_t, TierMeshes>& classes) {
    for (size_t i = 0; i < ties.size(); ++i) {
        const formats::TieInstance& t = ties[i];
        const auto it = classes.find(t.o_class);
        if (it == classes.end()) {
            note_skipped(ctx,
                         fmt::format("level {:02} tie instance {}: class {} has no geometry", level, i, t.o_class));
            continue;
        }
        for (size_t tier = 0; tier < 3; ++tier) {
            // A class may lack some tiers; that leaves out the node without a note.
            if (!it->second[tier]) continue;
            JsonValue extras = json_obj_with_i32(JsonValue::object(), "o_class", t.o_class);
            // The index counts skipped instances too, so it remains the position in the gameplay
            // list.
            extras = json_obj_with_u64(std::move(extras), "index", i);
            extras = json_obj_with_i32(std::move(extras), "uid", t.uid);
            // The full set of values is written once, on the finest tier. Nodes of the coarser
            // tiers carry just the class, index and uid, and the shared index leads back to the
            // rest.
            if (tier == 0) {
                extras = json_obj_with_i32(std::move(extras), "draw_distance", static_cast<int32_t>(t.draw_distance));
                extras = json_obj_with_i32(std::move(extras), "occlusion_index", t.occlusion_index);
                extras = json_obj_with_i32(std::move(extras), "directional_lights", t.directional_lights);
                extras = json_obj_with_u16_list(std::move(extras), "ambient_rgba5551", t.ambient_rgba5551);
                extras = json_obj_with_str(std::move(extras), "colour_note", kSceneTieColourNote);
            }
            JsonValue node =
                gltf_node_object(fmt::format("tie_{:04}_{}", t.o_class, i), it->second[tier], std::move(extras));
            json_obj_push_value(node, "matrix", scene_matrix(t.matrix));
            // The push returns the new node's index, which the scene groups use later to adopt it
            // as a child.
            s.tie_nodes[tier].push_back(gltf_push_value(s.b.nodes, std::move(node)));
        }
    }
}

// Like the tie nodes, but a shrub has a single mesh and so at most one node, which goes into scene
// 0.
void scene_shrub_nodes(LevelSceneBuild& s, ExportContext& ctx, uint32_t level,
                       std::span<const formats::ShrubInstance> shrubs,
                       const std::unordered_map<int32_t, std::optional<uint64_t>>& classes) {
    for (size_t i = 0; i < shrubs.size(); ++i) {
        const formats::ShrubInstance& sh = shrubs[i];
        const auto it = classes.find(sh.o_class);
        // A class can be missing from the map or be present with an empty mesh; both count as
        // having no geometry. The end test has to come first, since the entry is read after it.
        if (it == classes.end() || !it->second) {
            note_skipped(ctx,
                         fmt::format("level {:02} shrub instance {}: class {} has no geometry", level, i, sh.o_class));
            continue;
        }
        JsonValue extras = json_obj_with_i32(JsonValue::object(), "o_class", sh.o_class);
        extras = json_obj_with_u64(std::move(extras), "index", i);
        // The field holds the bits of a float: 0x42C80000 becomes 100.0, where a numeric
        // conversion would give 1120403456. The tie field of the same name is cast to an integer
        // instead.
        extras = json_obj_with_f32(std::move(extras), "draw_distance", std::bit_cast<float>(sh.draw_distance));
        extras = json_obj_with_i32x3(std::move(extras), "colour",
                                     {static_cast<int32_t>(sh.colour[0]), static_cast<int32_t>(sh.colour[1]),
                                      static_cast<int32_t>(sh.colour[2])});
        // Written as a hexadecimal string with its prefix, so 15 becomes "0xf".
        extras = json_obj_with_string(std::move(extras), "dir_lights", fmt::format("{:#x}", sh.dir_lights));
        JsonValue node = gltf_node_object(fmt::format("shrub_{:04}_{}", sh.o_class, i), it->second, std::move(extras));
        json_obj_push_value(node, "matrix", scene_matrix(sh.matrix));
        s.shrub_nodes.push_back(gltf_push_value(s.b.nodes, std::move(node)));
    }
}

// Moby nodes have no mesh here. Each one places a separate model document, named in its extras by
// a path, and holds the transform read from fixed offsets of the raw record.
void scene_moby_nodes(LevelSceneBuild& s, std::string_view folder, uint32_t level,
                      std::span<const formats::MobyInstanceRecord> mobys) {
    for (size_t i = 0; i < mobys.size(); ++i) {
        const formats::MobyInstanceRecord& m = mobys[i];
        const int32_t o_class = m.i32(24);
        JsonValue extras = json_obj_with_i32(JsonValue::object(), "o_class", o_class);
        extras = json_obj_with_u64(std::move(extras), "index", i);
        extras = json_obj_with_i32(std::move(extras), "pvar_index", m.pvar_index());
        extras = json_obj_with_i32(std::move(extras), "group", m.i32(72));
        // The path is formed from the level and class numbers alone: class 12 of level 3 is
        // models/levels/03/mobys/0012.gltf, then made relative to this document's folder. Whether
        // that file exists is not checked here, so the pattern must match the one the model
        // exporter writes.
        extras = json_obj_with_string(
            std::move(extras), "model",
            relative_to_root(folder, fmt::format("models/levels/{:02}/mobys/{:04}.gltf", level, o_class)));
        JsonValue node = gltf_node_object(fmt::format("moby_{:04}_{}", o_class, i), std::nullopt, std::move(extras));
        const float scale = scene_f32_at(m, 28);
        // The record stores position, angles and one scale factor rather than a matrix, so the
        // node uses glTF's separate properties; a node may not have both these and a matrix.
        node = json_obj_with_vec3(std::move(node), "translation",
                                  {scene_f32_at(m, 48), scene_f32_at(m, 52), scene_f32_at(m, 56)});
        node = json_obj_with_vec4(std::move(node), "rotation",
                                  euler_to_quat({scene_f32_at(m, 60), scene_f32_at(m, 64), scene_f32_at(m, 68)}));
        // The single factor applies to all three axes.
        node = json_obj_with_vec3(std::move(node), "scale", {scale, scale, scale});
        s.moby_nodes.push_back(gltf_push_value(s.b.nodes, std::move(node)));
    }
}

// The node naming a tier's tfrag mesh, when the tier has one.
void scene_tfrag_node(LevelSceneBuild& s, std::vector<uint64_t>& children, std::string name,
                      const std::optional<uint64_t>& mesh) {
    // Without a mesh neither a node nor a child is added, so a tier without terrain leaves no
    // empty entry.
    if (mesh) children.push_back(gltf_push_value(s.b.nodes, gltf_node_object(std::move(name), mesh, std::nullopt)));
}

}  // namespace

// Takes radians and returns x, y, z, w, the order glTF expects. The products amount to turning
// about the fixed X axis first, then Y, then Z; another order would give other rotations as soon
// as two angles are non-zero. Angles of 0, 0 and a quarter turn give about (0, 0, 0.707, 0.707).
std::array<float, 4> euler_to_quat(const std::array<float, 3>& angles) {
    const float cx = std::cos(angles[0] / 2.0f), sx = std::sin(angles[0] / 2.0f);
    const float cy = std::cos(angles[1] / 2.0f), sy = std::sin(angles[1] / 2.0f);
    const float cz = std::cos(angles[2] / 2.0f), sz = std::sin(angles[2] / 2.0f);
    return {sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
            cx * cy * cz + sx * sy * sz};
}

// Runs once per class, so instances share meshes instead of repeating them. The first class that
// fails ends the whole call, and a class number that occurs twice keeps the later result.
XResult<std::unordered_map<int32_t, TierMeshes>> export_tie_classes(const ClassMeshContext& ctx, GltfBuilder& b,
                                                                    MaterialCache& cache,
                                                                    std::span<const formats::TieClass> classes) {
    std::unordered_map<int32_t, TierMeshes> out;
    for (const formats::TieClass& c : classes) {
        QZ_TRY(const TierMeshes meshes, export_tie_class(ctx, b, cache, c));
        out[c.class_id] = meshes;
    }
    return out;
}

// A class without geometry still gets an entry, holding an empty value; scene_shrub_nodes has to
// test for that.
XResult<std::unordered_map<int32_t, std::optional<uint64_t>>> export_shrub_classes(
    const ClassMeshContext& ctx, GltfBuilder& b, MaterialCache& cache, std::span<const formats::ShrubClass> classes) {
    std::unordered_map<int32_t, std::optional<uint64_t>> out;
    for (const formats::ShrubClass& c : classes) {
        QZ_TRY(const std::optional<uint64_t> mesh, export_shrub_class(ctx, b, cache, c));
        out[c.class_id] = mesh;
    }
    return out;
}

// The steps add to one builder in a fixed order, which decides the node and scene numbers in the
// output. Classes come before their instances, and node lists are filled before they are grouped.
XResult<void> export_level_scene(const fs::path& data, ExportContext& ctx, uint32_t level,
                                 const SceneWorldExporters& world) {
    const std::string folder = fmt::format("levels/{:02}", level);
    const std::string core_path = folder + "/core_data.bin";
    const std::string gameplay_path = folder + "/gameplay_ntsc.bin";
    QZ_TRY(const LevelCore core, read_level_core(data, level));
    QZ_TRY(const LevelTextureTable textures, load_level_texture_table(core));
    QZ_TRY(const ByteBuffer gameplay_bytes, read_packed_archive_file(data, gameplay_path));
    const Bytes gameplay(gameplay_bytes.data(), gameplay_bytes.size());
    const Bytes core_data(core.core.data(), core.core.size());
    const ClassMeshContext mesh_ctx{folder, core, textures};
    LevelSceneBuild s;

    // These two attach the path of the file being parsed to a format error; each failure below has
    // to use the one for the data it came from.
    const auto core_fault = [&](const formats::FormatError& e) { return archive_format_error(core_path, e); };
    const auto gameplay_fault = [&](const formats::FormatError& e) { return archive_format_error(gameplay_path, e); };

    // Terrain.
    const formats::FResult<std::optional<Bytes>> tfrag_block =
        formats::find_core_block(core.header.blocks, core_data, "tfrags");
    if (!tfrag_block.ok()) return core_fault(tfrag_block.error());
    // A core without this block continues with empty bytes, and the two parsers below decide
    // whether that is acceptable.
    const Bytes tfrag_bytes = tfrag_block->value_or(Bytes{});
    const formats::FResult<std::vector<formats::Tfrag>> tfrags = formats::parse_tfrag_block(tfrag_bytes);
    if (!tfrags.ok()) return core_fault(tfrags.error());
    const formats::FResult<std::array<uint32_t, 4>> tfrag_head = formats::read_tfrag_block_header(tfrag_bytes);
    if (!tfrag_head.ok()) return core_fault(tfrag_head.error());
    // The third header word holds float bits. It is the unit L from which the switch distances
    // near the end are worked out.
    const float unit = std::bit_cast<float>((*tfrag_head)[2]);
    QZ_TRY(const TierMeshes tfrag_meshes, world.tfrag_meshes(*tfrags, mesh_ctx, s.b, s.cache));

    // Ties.
    const formats::FResult<std::vector<formats::TieClass>> tie_classes =
        formats::read_tie_classes(core.header, core_data);
    if (!tie_classes.ok()) return core_fault(tie_classes.error());
    QZ_TRY(const auto tie_map, export_tie_classes(mesh_ctx, s.b, s.cache, *tie_classes));
    const formats::FResult<std::vector<formats::TieInstance>> ties = formats::read_tie_instances(gameplay);
    if (!ties.ok()) return gameplay_fault(ties.error());
    scene_tie_nodes(s, ctx, level, *ties, tie_map);

    // Shrubs.
    const formats::FResult<std::vector<formats::ShrubClass>> shrub_classes =
        formats::read_shrub_classes(core.header, core_data);
    if (!shrub_classes.ok()) return core_fault(shrub_classes.error());
    QZ_TRY(const auto shrub_map, export_shrub_classes(mesh_ctx, s.b, s.cache, *shrub_classes));
    const formats::FResult<std::vector<formats::ShrubInstance>> shrubs = formats::read_shrub_instances(gameplay);
    if (!shrubs.ok()) return gameplay_fault(shrubs.error());
    scene_shrub_nodes(s, ctx, level, *shrubs, shrub_map);

    // Mobys: a damaged section leaves them out.
    const formats::FResult<std::vector<formats::MobyInstanceRecord>> mobys =
        formats::read_moby_instance_records(gameplay);
    // Unlike the sections above, a failure here does not return: the level is still written, with
    // an empty moby list.
    if (mobys.ok()) {
        scene_moby_nodes(s, folder, level, *mobys);
    } else {
        note_skipped(ctx, fmt::format("{} moby instances: {}", gameplay_path, mobys.error().message()));
    }

    // Scene 0 and the two coarser tiers.
    std::vector<uint64_t> children;
    // The terrain node appears only if there is a mesh, whereas the three groups are requested
    // even for empty lists.
    scene_tfrag_node(s, children, "tfrag", tfrag_meshes[0]);
    children.push_back(gltf_group_node(s.b, "ties", s.tie_nodes[0]));
    children.push_back(gltf_group_node(s.b, "shrubs", s.shrub_nodes));
    children.push_back(gltf_group_node(s.b, "mobys", s.moby_nodes));
    const uint64_t root = gltf_root_node(s.b, fmt::format("level_{:02}", level), std::move(children));
    // The order of the gltf_scene calls must agree with the numbering given in the "scenes" text
    // below.
    gltf_scene(s.b, "level", std::span<const uint64_t>(&root, 1), std::nullopt);
    // The coarser scenes hold terrain and ties alone. Both are written even if a tier has no
    // meshes, so the sky remains scene 3.
    for (size_t tier = 1; tier < 3; ++tier) {
        std::vector<uint64_t> lod_children;
        scene_tfrag_node(s, lod_children, fmt::format("tfrag_lod{}", tier), tfrag_meshes[tier]);
        lod_children.push_back(gltf_group_node(s.b, fmt::format("ties_lod{}", tier), s.tie_nodes[tier]));
        const uint64_t lod_root =
            gltf_root_node(s.b, fmt::format("level_{:02}_lod{}", level, tier), std::move(lod_children));
        gltf_scene(s.b, fmt::format("lod{}", tier), std::span<const uint64_t>(&lod_root, 1),
                   json_obj_with_str(JsonValue::object(), "note", kLodSceneNote));
    }

    // The sky.
    const formats::FResult<std::optional<formats::Sky>> sky = world.read_sky_block(core.header.blocks, core_data);
    // Three outcomes: a damaged sky is noted, a present one becomes a scene, and an absent one
    // adds nothing and leaves no note.
    if (!sky.ok()) {
        note_skipped(ctx, fmt::format("{} sky: {}", core_path, sky.error().message()));
    } else if (*sky) {
        const formats::Sky& k = **sky;
        const std::vector<uint64_t> shells = world.sky_shells(mesh_ctx, s.b, s.cache, k.shells);
        const uint64_t sky_root = gltf_root_node(s.b, fmt::format("sky_{:02}", level), shells);
        JsonValue extras = json_obj_with_str(JsonValue::object(), "note", kSkySceneNote);
        // The colour is the first four bytes of the sky header, read as a little-endian word.
        extras = json_obj_with_rgba(std::move(extras), "colour", formats::load_le32(k.header.bytes.data()));
        gltf_scene(s.b, "sky", std::span<const uint64_t>(&sky_root, 1), std::move(extras));
    }

    JsonValue lod = json_obj_with_f32(JsonValue::object(), "L", unit);
    // With L = 32 the distances are 192, 128 and 64.
    lod = json_obj_with_vec3(std::move(lod), "distances", {6.0f * unit, 4.0f * unit, 2.0f * unit});
    lod = json_obj_with_str(std::move(lod), "note",
                            "switch distances D0, D1, D2 = 6L, 4L, 2L; vertices morph between tiers (not baked)");
    JsonValue asset = json_obj_with_u32(JsonValue::object(), "level", level);
    json_obj_push_value(asset, "sources",
                        JsonValue(JsonArray{JsonValue(core_path), JsonValue(level_file_path(core, "core_index.bin")),
                                            JsonValue(level_file_path(core, "gs_ram.bin")), JsonValue(gameplay_path)}));
    json_obj_push_str(asset, "units",
                      "game world units (1024 raw tfrag units = 1); buffers are Z up, the scene roots rotate to Y up");
    json_obj_push_object(asset, "tfrag_lod", std::move(lod));
    // The two escapes are the UTF-8 bytes of the multiplication sign. The literal is split after
    // them because a hex escape takes in every hex digit that follows, and would swallow the 2.
    json_obj_push_str(asset, "vertex_colours",
                      "COLOR_0 = stored PS2 RGBA \xc3\x97"
                      "2 (0x80 = 1.0), clamped, sRGB-decoded; _PS2_RGBA = the stored bytes; load-time lighting not "
                      "applied");
    json_obj_push_str(asset, "scenes", "0 level (LOD 0), 1 lod1, 2 lod2, 3 sky");
    // The builder takes the bare object, so the value has to be an object at this point; it is
    // moved out and `asset` is not used again.
    s.b.asset_extras = std::get<JsonObject>(std::move(asset.v));
    s.b.extensions_used.push_back("KHR_materials_unlit");

    // Holds ctx by reference and so must not outlive this call.
    const ExportFileWrite write = [&ctx](const std::string& rel, std::span<const uint8_t> bytes) {
        return write_export_file(ctx, rel, bytes);
    };
    // Gives the builder away, so nothing may read s.b after this; every scene and extra has to be
    // in place before it.
    return write_gltf_pair(write, folder, "level", std::move(s.b));
}

// Unpacks the shared mesh context into the separate arguments the terrain exporter takes.
XResult<TierMeshes> LevelSceneWorldExporters::tfrag_meshes(std::span<const formats::Tfrag> tfrags,
                                                           const ClassMeshContext& ctx, GltfBuilder& b,
                                                           MaterialCache& cache) const {
    return export_tfrag_meshes(tfrags, ctx.folder, ctx.core.level, ctx.textures, b, cache);
}

formats::FResult<std::optional<formats::Sky>> LevelSceneWorldExporters::read_sky_block(
    std::span<const formats::CoreBlock> blocks, Bytes core) const {
    // The qualification is needed: inside the class the plain name finds this member first, and
    // the call would recurse without end.
    return qz::extract::read_sky_block(blocks, core);
}

std::vector<uint64_t> LevelSceneWorldExporters::sky_shells(const ClassMeshContext& ctx, GltfBuilder& b,
                                                           MaterialCache& cache,
                                                           std::span<const formats::SkyShell> shells) const {
    return export_sky_shells(ctx.folder, ctx.textures, b, cache, shells);
}

// Runs the export with the standard terrain and sky steps; the overload with four arguments lets a
// caller supply others. The object is built on the first call and shared by later ones, so it
// should stay free of per-level state.
XResult<void> export_level_scene(const fs::path& data, ExportContext& ctx, uint32_t level) {
    static const LevelSceneWorldExporters world;
    return export_level_scene(data, ctx, level, world);
}

}  // namespace qz::extract
