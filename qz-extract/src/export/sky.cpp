/*
 * Turns a level's sky into glTF: the sky block is located in the core and parsed, then the
 * triangles of each shell are sorted by sky texture into vertex streams, one primitive per
 * texture. The two steps meet in the caller, which passes the parsed shells on together with a
 * table naming the PNG of each sky texture. Materials go through the shared cache, while meshes
 * and nodes are appended to the builder, so the returned indices hold for that builder only.
 */
#include "qz-extract/src/export/sky.hpp"

#include <bit>
#include <map>

#include <fmt/format.h>

#include "qz-extract/src/export/vertex_colour.hpp"

namespace qz::extract {

namespace {

// The texture number that selects the gouraud material instead of a lookup in the sky table.
constexpr uint8_t kSkyUntextured = 255;

// Every sky draw samples linearly and repeats.
constexpr std::array<uint32_t, 4> kSkySampler{9729, 9729, 10497, 10497};

// A number that is missing from the table keeps the textured draw state but gets an empty
// reference, so a sky texture that did not decode does not stop its shell.
uint64_t sky_material(std::string_view folder, const LevelTextureTable& table, GltfBuilder& b, MaterialCache& cache,
                      uint8_t texture) {
    if (texture == kSkyUntextured) {
        const DrawState gouraud{0, 0, "sky_gouraud", 0x30000};
        return gltf_material(cache, b, folder, gouraud, std::nullopt, kSkySampler, "gouraud");
    }
    const DrawState textured{0, 0, "sky_textured", 0x3180B};
    std::optional<TextureRef> ref;
    if (const auto it = table.sky.find(texture); it != table.sky.end()) ref = it->second;
    return gltf_material(cache, b, folder, textured, ref, kSkySampler, "vertex_alpha");
}

}  // namespace

formats::FResult<std::optional<formats::Sky>> read_sky_block(std::span<const formats::CoreBlock> blocks,
                                                             formats::Bytes core) {
    QZ_TRY(std::optional<formats::Bytes> block, formats::find_core_block(blocks, core, "sky"));
    if (!block) return std::optional<formats::Sky>{};
    QZ_TRY(formats::Sky sky, formats::read_sky(*block));
    return std::optional<formats::Sky>(std::move(sky));
}

std::vector<uint64_t> export_sky_shells(std::string_view folder, const LevelTextureTable& table, GltfBuilder& b,
                                        MaterialCache& cache, std::span<const formats::SkyShell> shells) {
    std::vector<uint64_t> nodes;
    for (size_t n = 0; n < shells.size(); ++n) {
        const formats::SkyShell& shell = shells[n];
        // Zero flags mean textured. Any set bit drops the texcoords and keeps the full vertex
        // colours, but the material still follows each vertex's own texture number.
        const bool textured = shell.flags == 0;
        // An ordered map, so the primitives come out by ascending texture number.
        std::map<uint8_t, MeshStreams> by_texture;
        for (const formats::SkyCluster& cluster : shell.clusters) {
            for (const formats::SkyVertex& v : formats::sky_shell_mesh(shell, cluster)) {
                MeshStreams& s = by_texture[v.texture];
                // Taken before the position is pushed, so each vertex points at itself: 0, 1, 2
                // and so on within its texture.
                s.indices.push_back(static_cast<uint32_t>(s.positions.size()));
                s.positions.push_back({static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)});
                if (textured) s.texcoords.push_back({v.s, v.t});
                const uint32_t shown = display_colour(v.colour);
                // A textured vertex keeps its alpha and turns white, 0x80402010 becoming
                // 0x80FFFFFF, because glTF multiplies the vertex colour into the texture.
                s.colours.push_back(textured ? (shown & 0xFF000000u) | 0x00FFFFFFu : shown);
                s.ps2_rgba.push_back(v.colour);
            }
        }
        JsonArray primitives;
        for (const auto& [texture, streams] : by_texture) {
            const uint64_t material = sky_material(folder, table, b, cache, texture);
            primitives.push_back(
                mesh_primitive(b, streams, material, json_obj_with_u8(JsonValue::object(), "texture", texture)));
        }
        const std::string name = fmt::format("sky_shell_{}", n);
        JsonValue extras = JsonValue::object();
        extras = json_obj_with_u64(std::move(extras), "shell", n);
        extras = json_obj_with_i32(std::move(extras), "flags", std::bit_cast<int32_t>(shell.flags));
        extras = json_obj_with_bool(std::move(extras), "textured", textured);
        // A glTF mesh needs at least one primitive: a shell without triangles
        // keeps its node, with the shell's details, and has no mesh.
        if (primitives.empty()) {
            nodes.push_back(gltf_push_value(b.nodes, gltf_node_object(name, std::nullopt, std::move(extras))));
            continue;
        }
        JsonValue mesh = JsonValue::object();
        json_obj_push_string(mesh, "name", name);
        json_obj_push_value(mesh, "primitives", JsonValue(std::move(primitives)));
        json_obj_push_value(mesh, "extras", std::move(extras));
        const uint64_t m = gltf_push_value(b.meshes, std::move(mesh));
        nodes.push_back(gltf_push_value(b.nodes, gltf_node_object(name, m, std::nullopt)));
    }
    return nodes;
}

}  // namespace qz::extract
