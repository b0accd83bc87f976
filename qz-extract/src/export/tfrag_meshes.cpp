/*
 * Turns the decoded terrain fragments into glTF geometry, one detail tier at a time. Within a tier
 * the triangles of every fragment are sorted into groups by texture and sampler state, and each
 * group collects its own vertex streams, so a primitive can span many fragments. When the tier is
 * read, its groups become primitives with materials and the mesh goes into the builder. An error
 * returns at once, and meshes of earlier tiers then remain in the builder.
 */
#include "qz-extract/src/export/tfrag_meshes.hpp"

#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "qz-extract/src/export/export_files.hpp"
#include "qz-extract/src/export/vertex_colour.hpp"

namespace qz::extract {

namespace {

// These are the glTF (OpenGL) wrap codes: 33071 is clamp to edge, 10497 is repeat.
constexpr uint32_t kTfragClamp = 33071;
constexpr uint32_t kTfragRepeat = 10497;
// The GS filter codes in order: nearest, linear, then the four mipmapped
// forms; codes 5 to 7 all mean linear-mipmap-linear.
constexpr std::array<uint32_t, 8> kTfragMinFilters{9728, 9729, 9984, 9986, 9985, 9987, 9987, 9987};

// Reads a little-endian word at a byte offset; nothing checks the offset, so it must be at most
// 76.
uint32_t tfrag_word_at(const std::array<uint8_t, 80>& r, size_t at) {
    return uint32_t{r[at]} | uint32_t{r[at + 1]} << 8 | uint32_t{r[at + 2]} << 16 | uint32_t{r[at + 3]} << 24;
}

using TfragGroupKey = std::tuple<int32_t, uint32_t, uint32_t, uint32_t>;

// One future primitive. The values in emitted index the streams, so both must grow together; the
// fragment number in the key keeps equal record numbers of two fragments apart.
struct TfragGroup {
    MeshStreams streams;
    std::unordered_map<uint64_t, uint32_t> emitted;  // (fragment << 16 | vertex record) -> vertex
    std::set<int16_t> ks;
};

// The vertex of record `v`: position p from the record's position word (0
// when it is negative or past the positions), its colour word (mid grey
// when the fragment stores fewer), the record's texture coordinates.
void tfrag_emit_vertex(MeshStreams& s, const formats::Tfrag& f, const std::array<int16_t, 4>& record) {
    // The word is twice the position index, so 6 selects position 3.
    const int16_t word = record[3];
    size_t p = word >= 0 ? static_cast<size_t>(word / 2) : 0;
    // Position 0 must exist, which the caller ensures by rejecting fragments without positions.
    // The colour below follows the corrected index too.
    if (p >= f.positions.size()) p = 0;
    const uint32_t w = p < f.rgba.size() ? f.rgba[p] : 0x80808080u;
    const std::array<int16_t, 3>& pos = f.positions[p];
    std::array<float, 3> xyz{};
    for (size_t k = 0; k < 3; ++k) {
        // The sum is taken in 64 bits so that it cannot overflow. An origin of 2048 with an offset
        // of 512 gives 2560, which is 2.5 world units.
        const int64_t sum = int64_t{f.origin[k]} + int64_t{pos[k]};
        xyz[k] = static_cast<float>(sum) * (1.0f / 1024.0f);
    }
    // Every call appends one element to all four streams, which keeps them parallel under a single
    // index.
    s.positions.push_back(xyz);
    s.texcoords.push_back({static_cast<float>(record[0]) * (1.0f / 4096.0f),
                           static_cast<float>(record[1]) * (1.0f / 4096.0f)});
    s.colours.push_back(display_colour(w));
    s.ps2_rgba.push_back(w);
}

}  // namespace

TfragSampling tfrag_sampling(const std::array<uint8_t, 80>& g) {
    TfragSampling out;
    out.texture = static_cast<int32_t>(tfrag_word_at(g, 0));
    const uint32_t k12 = tfrag_word_at(g, 16) & 0xFFFu;
    // Sign extension by hand: 0x7FF stays 2047, 0x800 becomes -2048 and 0xFFF becomes -1.
    out.k = static_cast<int16_t>(k12 >= 0x800u ? static_cast<int32_t>(k12) - 0x1000 : static_cast<int32_t>(k12));
    out.min_filter = kTfragMinFilters[tfrag_word_at(g, 20) & 7u];
    const uint32_t s = tfrag_word_at(g, 32);
    const uint32_t t = tfrag_word_at(g, 36);
    out.wrap_s = (s & 3u) != 0 ? kTfragClamp : kTfragRepeat;
    // T clamps on either of two sources: the low two bits of its own word, or bits 2 and 3 of the
    // S word. With s = 4 and t = 0, S repeats and T clamps.
    out.wrap_t = (t & 3u) != 0 || (s & 0xCu) != 0 ? kTfragClamp : kTfragRepeat;
    return out;
}

XResult<std::array<std::optional<uint64_t>, 3>> export_tfrag_meshes(std::span<const formats::Tfrag> tfrags,
                                                                    std::string_view folder, uint32_t level,
                                                                    const LevelTextureTable& table, GltfBuilder& b,
                                                                    MaterialCache& cache) {
    const std::string source = fmt::format("levels/{:02}/core_data.bin", level);
    std::array<std::optional<uint64_t>, 3> meshes;
    for (size_t tier = 0; tier < 3; ++tier) {
        // The ordered map makes the primitive order depend on the key values alone, not on which
        // fragment comes first.
        std::map<TfragGroupKey, TfragGroup> groups;
        for (size_t k = 0; k < tfrags.size(); ++k) {
            const formats::Tfrag& f = tfrags[k];
            auto triangles = formats::tfrag_lod_triangles(f, tier);
            if (!triangles.ok()) return archive_format_error(source, triangles.error());
            const auto outside = [&] {
                return archive_format_error(
                    source, formats::FormatError::msg(fmt::format("tfrag {}: record outside its tables", k)));
            };
            for (const formats::TfragTriangle& tri : *triangles) {
                // The fourth element of a triangle is its ad-gif index; the first three are vertex
                // records.
                if (tri[3] >= f.ad_gifs.size()) return outside();
                const TfragSampling g = tfrag_sampling(f.ad_gifs[tri[3]]);
                TfragGroup& group = groups[{g.texture, g.wrap_s, g.wrap_t, g.min_filter}];
                group.ks.insert(g.k);
                for (size_t c = 0; c < 3; ++c) {
                    const uint16_t v = tri[c];
                    if (v >= f.vertex_info.size() || f.positions.empty()) return outside();
                    const uint64_t key = uint64_t{k} << 16 | v;
                    // The stream size before the insertion is the index the new vertex will get;
                    // for a known key it is ignored and the stored index is reused.
                    auto [it, fresh] =
                        group.emitted.try_emplace(key, static_cast<uint32_t>(group.streams.positions.size()));
                    if (fresh) tfrag_emit_vertex(group.streams, f, f.vertex_info[v]);
                    group.streams.indices.push_back(it->second);
                }
            }
        }
        // A tier without triangles keeps its empty optional and adds nothing to the builder.
        if (groups.empty()) continue;
        JsonArray primitives;
        for (const auto& [key, group] : groups) {
            const auto& [texture, wrap_s, wrap_t, min_filter] = key;
            std::optional<TextureRef> ref;
            // A negative texture word, or one the table lacks, leaves the reference empty; the
            // primitive is still written.
            if (texture >= 0) {
                const auto it = table.textures.find({TextureKind::Tfrag, static_cast<uint32_t>(texture)});
                if (it != table.textures.end()) ref = it->second;
            }
            const DrawState state{1, 96, "tfrag", 0x5360b};
            const uint64_t material =
                gltf_material(cache, b, folder, state, ref, {9729, min_filter, wrap_s, wrap_t}, std::nullopt);
            // K is not part of the group key, so triangles that differ only in K share a
            // primitive, and its distinct values are listed here in ascending order.
            const std::vector<int32_t> ks(group.ks.begin(), group.ks.end());
            JsonValue extras = json_obj_with_i32(JsonValue::object(), "texture_index", texture);
            extras = json_obj_with_i32_list(std::move(extras), "tex1_lod_k_raw", ks);
            primitives.push_back(mesh_primitive(b, group.streams, material, std::move(extras)));
        }
        JsonValue mesh = JsonValue::object();
        json_obj_push_string(mesh, "name", fmt::format("tfrag_lod{}", tier));
        json_obj_push_value(mesh, "primitives", JsonValue(std::move(primitives)));
        meshes[tier] = gltf_push_value(b.meshes, std::move(mesh));
    }
    return meshes;
}

}  // namespace qz::extract
