/*
 * Turns a level's tfrags into record buffers, meshes, images, materials and entities.
 * build_tfrag_records lays the positions and corners of the tfrags end to end and notes where each
 * tfrag starts. build_tfrag_groups needs those corner bases, so it runs second, and sorts the
 * triangles by texture and clamp flags. build_tfrag_mesh_set then uploads both results, splits
 * each group into draw layers by its alpha ranges and spawns one entity per layer. The handles
 * made on the way are collected in a TfragLodState, which build_tfrag_meshes inserts as a
 * resource.
 */
#include "qz-engine/src/world/tfrag_render.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>

#include <fmt/format.h>

#include "core/src/log.hpp"
#include "core/src/text_format.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/world/tfrag_lod.hpp"

namespace qz::engine {

using namespace qz::platform;
using formats::Tfrag;

namespace {

using SteadyClock = std::chrono::steady_clock;

double millis_since(SteadyClock::time_point t) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t).count();
}

// Reads a little-endian word byte by byte, so host byte order and alignment do not matter; at may
// be at most 76 in the 80-byte record.
uint32_t load_u32(const std::array<uint8_t, 80>& r, size_t at) {
    return uint32_t(r[at]) | uint32_t(r[at + 1]) << 8 | uint32_t(r[at + 2]) << 16 | uint32_t(r[at + 3]) << 24;
}

// The position a reference word names (half of it), when it lies in the tfrag.
std::optional<size_t> position_of(int16_t ref, size_t positions) {
    if (ref < 0) return std::nullopt;
    // The low bit is dropped, so 6 and 7 both name position 3; in a tfrag of 4 positions, 8 names
    // nothing.
    const size_t j = size_t(ref) >> 1;
    return j < positions ? std::optional(j) : std::nullopt;
}

// Position j of a tfrag with its origin added, in raw units, console axes
// (a missing position counts as the origin itself).
std::array<int64_t, 3> raw_position(const Tfrag& t, size_t j) {
    // The sum stays in integers and becomes float only in the callers, after the origin has been
    // added.
    std::array<int64_t, 3> p{t.origin[0], t.origin[1], t.origin[2]};
    if (j < t.positions.size())
        for (size_t k = 0; k < 3; ++k) p[k] += t.positions[j][k];
    return p;
}

// 1024 raw units make one world unit. Raw z becomes render y and raw y becomes negative render z:
// (1024, 2048, 512) gives (1, 0.5, -2).
Vec3 render_position(const std::array<int64_t, 3>& p) {
    return {float(p[0]) / 1024.0f, float(p[2]) / 1024.0f, -(float(p[1]) / 1024.0f)};
}

std::string f32_list_1(const std::array<float, 3>& v) {
    return fmt::format("[{:.1f}, {:.1f}, {:.1f}]", v[0], v[1], v[2]);
}

std::string debug_floats(std::span<const float> v) { return debug_list(v); }

}  // namespace

float tfrag_st(int16_t c) {
    // 0x45000000 is the bit pattern of 2048.0f, where one step of the mantissa is worth 1/4096;
    // just below 2048 a step is worth half of that. So c = 4096 gives 1.0, but c = -4096 gives
    // -0.5.
    const uint32_t bits = uint32_t(int32_t(0x45000000) + int32_t(c));
    return std::bit_cast<float>(bits) - 2048.0f;
}

TfragRecords build_tfrag_records(std::span<const Tfrag> tfrags) {
    TfragRecords out;
    size_t positions = 0, corners = 0;
    for (const Tfrag& t : tfrags) {
        positions += t.positions.size();
        corners += t.vertex_info.size();
    }
    out.vertices.reserve(positions);
    out.corners.reserve(corners);
    out.position_base.reserve(tfrags.size());
    out.corner_base.reserve(tfrags.size());
    std::vector<std::array<uint32_t, 3>> rows;
    for (const Tfrag& t : tfrags) {
        // The bases are the output sizes before this tfrag is appended, so a local index plus its
        // base is a global one. After a first tfrag of 10 positions, position 2 of the second is
        // global 12.
        const uint32_t pb = uint32_t(out.vertices.size()), cb = uint32_t(out.corners.size());
        out.position_base.push_back(pb);
        out.corner_base.push_back(cb);
        const size_t np = t.positions.size(), nc = t.vertex_info.size();
        // One row per position: link kind, linked position, second position, the last two already
        // global. An unlinked position keeps zeros, which as indices would name global position 0,
        // so the kind has to be checked before they are used.
        rows.assign(np, {0, 0, 0});
        for (size_t c = 0; c < nc; ++c) {
            const auto link = formats::tfrag_morph_parent(t, c);
            // Only links from the first table reach the position records. When several corners
            // share a position, the last one with such a link overwrites the others.
            if (!link || !link->first_table) continue;
            rows[link->position] = {link->group_c ? 2u : 1u, uint32_t(link->parent_position) + pb,
                                    uint32_t(link->second_position) + pb};
        }
        // The header's count is capped by the entries present, so a larger count cannot index past
        // the list.
        const size_t lit = std::min<size_t>(t.header.light_count(), t.lights.size());
        for (size_t j = 0; j < np; ++j) {
            TfragVertexRecord r;
            const Vec3 p = render_position(raw_position(t, j));
            r.x = p.x;
            r.y = p.y;
            r.z = p.z;
            if (j < t.rgba.size()) {
                r.rgba = t.rgba[j];
            } else {
                r.rgba = 0x80808080u;
                ++out.missing_rgba;
            }
            r.link_position = rows[j][1];
            r.link_second = rows[j][2];
            r.link_kind = rows[j][0];
            // Bit 16 marks that an entry exists, which tells a light entry whose field is 0 from a
            // position that has none.
            r.light = j < lit ? 0x10000u | t.lights[j][1] : 0u;
            out.vertices.push_back(r);
        }
        for (size_t c = 0; c < nc; ++c) {
            const auto& vi = t.vertex_info[c];
            TfragCornerRecord r;
            r.s = tfrag_st(vi[0]);
            r.t = tfrag_st(vi[1]);
            // A reference that names no position falls back to the tfrag's first one.
            // build_tfrag_groups does the same for the mesh, so both agree on where the corner
            // lies.
            r.position = uint32_t(position_of(vi[3], np).value_or(0)) + pb;
            // Unlike the position records, a corner keeps its link whichever table it came from.
            if (const auto link = formats::tfrag_morph_parent(t, c)) {
                r.link_kind = link->group_c ? 2u : 1u;
                r.link_corner = uint32_t(link->parent) + cb;
                r.second_position = uint32_t(link->second_position) + pb;
            }
            out.corners.push_back(r);
        }
    }
    return out;
}

std::string SamplerKey::debug() const {
    return fmt::format("SamplerKey {{ clamp_s: {}, clamp_t: {} }}", clamp_s, clamp_t);
}

// Walks the three strip lists of each tfrag and files the triangles by group. Within a group,
// triangles share a vertex when tfrag, corner, LOD and TEX1 word agree. The records must be built
// from the same tfrags in the same order, because corner_base is read by tfrag index.
TfragGroups build_tfrag_groups(std::span<const Tfrag> tfrags, const TfragRecords& records) {
    TfragGroups out;
    // The vertices of the tfrag being walked, by (corner, LOD): entries of
    // (group, TEX1 word, vertex), chained. A tfrag's vertices are made only
    // while it is walked, so the map starts empty for each one.
    struct Made {
        // Stays valid while more groups are added, because std::map does not move its elements.
        TfragMeshGroup* group;
        uint32_t tex1;
        uint32_t vertex;
        // Index of the next entry in made, or kEnd. An index survives the growth of made, where a
        // pointer would not.
        uint32_t next;
    };
    constexpr uint32_t kEnd = UINT32_MAX;
    // Chain starts, three per corner: corner 5 at LOD 1 uses slot 16.
    std::vector<uint32_t> heads;
    std::vector<Made> made;
    auto widen_box = [&](const std::array<int64_t, 3>& p) {
        // The box stays in console axes, unlike the mesh positions. The first point replaces the
        // zeroed bounds; merging with them would put the origin inside every box.
        const std::array<float, 3> q = {float(p[0]) / 1024.0f, float(p[1]) / 1024.0f, float(p[2]) / 1024.0f};
        for (size_t k = 0; k < 3; ++k) {
            out.box_min[k] = out.box_empty ? q[k] : std::min(out.box_min[k], q[k]);
            out.box_max[k] = out.box_empty ? q[k] : std::max(out.box_max[k], q[k]);
        }
        // Cleared only after the loop, since each of the three axes tests it.
        out.box_empty = false;
    };
    for (size_t i = 0; i < tfrags.size(); ++i) {
        const Tfrag& t = tfrags[i];
        const size_t nc = t.vertex_info.size(), np = t.positions.size();
        const size_t n = std::min(t.rgba.size(), np);
        // The range covers the coloured positions of the whole tfrag, not just those a group
        // draws, so a group's range can be wider than its own vertices need.
        AlphaRange range;
        for (size_t k = 0; k < n; ++k) {
            const uint8_t a = uint8_t(t.rgba[k] >> 24);
            range = k == 0 ? AlphaRange{a, a} : AlphaRange{std::min(range.min, a), std::max(range.max, a)};
        }
        heads.assign(nc * 3, kEnd);
        made.clear();
        // Record indices are local to a tfrag, so the remembered one is reset here, but it carries
        // over from one LOD to the next.
        uint32_t last_record = UINT32_MAX;
        TfragMeshGroup* group = nullptr;
        for (size_t lod = 0; lod < 3; ++lod) {
            auto tris = formats::tfrag_lod_triangles(t, lod);
            if (!tris.ok()) {
                // A list that does not read drops only this LOD; the other levels of the tfrag are
                // still tried.
                out.rejected.emplace_back(i, lod, tris.error().message());
                continue;
            }
            // Counted before the corner test, so the totals include triangles left out below.
            out.triangles[lod] += tris->size();
            for (const formats::TfragTriangle& tri : *tris) {
                if (tri[0] >= nc || tri[1] >= nc || tri[2] >= nc) {
                    ++out.outside_corners;
                    continue;
                }
                // The fourth entry of a triangle is the index of its texture record. That record
                // gives the texture index at byte 0, the TEX1 word at 16 and the clamp flags in
                // bit 0 of the words at 32 and 36.
                const auto& record = t.ad_gifs[tri[3]];
                const uint32_t tex1 = load_u32(record, 16);
                // The triangles of a strip share their record: look its group up once.
                if (tri[3] != last_record) {
                    const TfragGroupKey key{int32_t(load_u32(record, 0)),
                                            {(load_u32(record, 32) & 1) != 0, (load_u32(record, 36) & 1) != 0}};
                    auto [it, added] = out.groups.try_emplace(key);
                    group = &it->second;
                    // A new group starts with this tfrag's range; later records and tfrags that
                    // reach the same group widen it.
                    if (added) group->vertex_alpha = range;
                    else group->vertex_alpha.widen(range);
                    last_record = tri[3];
                }
                TfragMeshGroup& g = *group;
                for (size_t k = 0; k < 3; ++k) {
                    const uint16_t corner = tri[k];
                    // Held by reference, so that storing to it below puts the new entry at the
                    // front of the chain.
                    uint32_t& head = heads[size_t(corner) * 3 + lod];
                    uint32_t vertex = kEnd;
                    // A corner used in two groups gets two vertices, one in each, and a later use
                    // in either group finds its own again. A differing TEX1 word also forces a new
                    // vertex, since the word is packed into refs.
                    for (uint32_t e = head; e != kEnd; e = made[e].next)
                        if (made[e].group == &g && made[e].tex1 == tex1) {
                            vertex = made[e].vertex;
                            break;
                        }
                    if (vertex == kEnd) {
                        vertex = uint32_t(g.positions.size());
                        const size_t j = position_of(t.vertex_info[corner][3], np).value_or(0);
                        const auto raw = raw_position(t, j);
                        g.positions.push_back(render_position(raw));
                        g.refs.push_back(records.corner_base[i] + corner);
                        // For tfrag 5, LOD 2 and a TEX1 word of 0x60 this is 5 | 0x20000 |
                        // 0x1800000 = 0x1820005.
                        g.refs.push_back(uint32_t(i & 0xffff) | uint32_t(lod) << 16 | (tex1 & 0xfff) << 18);
                        made.push_back({&g, tex1, vertex, head});
                        head = uint32_t(made.size() - 1);
                        // Only the most detailed level shapes the box. A reused vertex needs no
                        // second visit, as its position is already inside.
                        if (lod == 0) widen_box(raw);
                    }
                    g.indices.push_back(vertex);
                }
            }
        }
    }
    return out;
}

std::array<float, 20> tfrag_lod_constants_with(const std::array<uint32_t, 4>& header, const LevelFog& fog, float tint) {
    const float L = std::bit_cast<float>(header[2]);
    const float a = fog.near_value, b = fog.far_value;
    // The change of the fog value per unit of distance, times 1024. L, the fog distances and the
    // fog values must leave this finite and non-zero, because g0 and g1 are reciprocals of gaps
    // scaled by it.
    const float d = (b - a) / ((fog.far - fog.near) * 0.0009765625f);
    const float d0 = 6.0f * L * d, d1 = 4.0f * L * d, d2 = 2.0f * L * d;
    const float g0 = 1.0f / (d0 - d1), g1 = 1.0f / (d1 - d2);
    // The factors 32 and 1/32 cancel, leaving the plain slope (b - a) / (far - near); 1024 times
    // this is d, up to rounding.
    const float ramp = ((b - a) * 32.0f / (fog.far - fog.near)) * 0.03125f;
    // Rows 0 and 2 hold the factors and offsets of one pair of linear fades, rows 1 and 3 those of
    // the next. With L * d = 1, d0 = 6, d1 = 4 and g0 = 0.5, so row 0 starts 0.25, -0.5 and row 2
    // starts -1, 3. Factor times x plus offset then gives 0 and 1 at x = 4, and 0.5 and 0 at x =
    // 6, so the fades end exactly at d1 and d0.
    return {0.5f * g0,        -g0,     0, d0,                                  //
            0.5f * g1,        -g1,     0, d1,                                  //
            -0.5f * d1 * g0,  d0 * g0, 0, 0,                                   //
            -0.5f * d2 * g1,  d1 * g1, 0, 0,                                   //
            ramp,             tint,    32.0f, 0};
}

std::array<float, 20> tfrag_lod_constants(const std::array<uint32_t, 4>& header, const LevelFog& fog) {
    // The environment is read here and not in tfrag_lod_constants_with, whose result depends on
    // its arguments alone.
    const bool tint = env_counts_as("QZ_LOD_TINT", "1");
    return tfrag_lod_constants_with(header, fog, tint ? 1.0f : 0.0f);
}

Material TfragMaterial::as_material() const {
    Material m;
    m.shader = "tfrag";
    m.textures = {{0, image}};
    // These binding numbers, and 0 and 3 for the image and the constants, have to match the ones
    // the tfrag shader declares.
    m.storage_buffers = {{2, fog}, {4, vertices}, {5, corners}, {6, lod}};
    // Copies all 96 bytes, so row 5 with the highest mip goes along with the fade rows.
    std::vector<uint8_t> rows(sizeof constants);
    std::memcpy(rows.data(), constants.data(), rows.size());
    m.uniform_blocks = {{3, std::move(rows)}};
    m.required_attributes = {kTfragRefAttribute};
    apply_world_layer(layer, m);
    return m;
}

std::string tfrag_build_line(const TfragBuildStats& s) {
    return fmt::format(
        "tfrags: {} tfrags, {} LOD-0 triangles, {} vertices, {} meshes ({} with the GS alpha-test split), {} images; "
        "mesh build {:.1f} ms, asset upload {:.1f} ms; vertex AABB {} .. {}",
        s.tfrags, s.lod0_triangles, s.vertices, s.meshes, s.split_groups, s.images, s.mesh_build_ms, s.upload_ms,
        f32_list_1(s.box_min), f32_list_1(s.box_max));
}

namespace {

struct CachedTexture {
    ImageHandle image;
    AlphaRange texels;
    // Index of the last mip level; 0 for the single-level fallback.
    uint32_t highest_mip = 0;
};

CachedTexture texture_image(const LevelData& level, const TfragGroupKey& key, Images& images, ImageHandle fallback) {
    const auto& list = level.tfrag_mips.textures;
    // The index comes from a tfrag's texture record, so it may be negative, past the list or name
    // a slot left empty. All three cases draw the fallback, with a default alpha range.
    if (key.texture < 0 || size_t(key.texture) >= list.size() || !list[size_t(key.texture)]) {
        log_warn("tfrags", "tfrag texture index {} has no decoded texture; drawing magenta", key.texture);
        return {fallback, {}, 0};
    }
    // Needs at least one level: front() sets the image size and size() - 1 the highest mip.
    const auto& levels = *list[size_t(key.texture)];
    Image img;
    img.width = levels.front().width;
    img.height = levels.front().height;
    img.mip_levels = uint32_t(levels.size());
    std::vector<uint8_t> alphas;
    for (const formats::RgbaPicture& p : levels) {
        // Levels are packed back to back in list order. The start offset keeps the loop to the
        // level just added, so each alpha byte is converted exactly once.
        const size_t at = img.pixels.size();
        img.pixels.insert(img.pixels.end(), p.rgba.begin(), p.rgba.end());
        for (size_t k = at + 3; k < img.pixels.size(); k += 4) {
            img.pixels[k] = console_alpha(img.pixels[k]);
            // Collected after conversion and over all levels, because a smaller mip can hold alpha
            // values the first one lacks.
            alphas.push_back(img.pixels[k]);
        }
    }
    img.copy_source = true;
    Sampler s;
    s.address_u = key.sampler.clamp_s ? AddressMode::ClampToEdge : AddressMode::Repeat;
    s.address_v = key.sampler.clamp_t ? AddressMode::ClampToEdge : AddressMode::Repeat;
    s.address_w = AddressMode::ClampToEdge;
    s.anisotropy_clamp = 16;
    img.sampler = s;
    return {images.add(std::move(img)), AlphaRange::of(alphas), uint32_t(levels.size() - 1)};
}

void put_bytes(StorageBuffer& b, const void* data, size_t size) {
    b.bytes.resize(size);
    // The size test avoids calling memcpy for an empty vector, whose data() may be null.
    if (size) std::memcpy(b.bytes.data(), data, size);
}

}  // namespace

TfragBuildStats build_tfrag_meshes(Commands& commands, const LevelData& level, StorageBuffers& buffers,
                                   Images& images, Meshes& meshes, TfragMaterials& materials,
                                   std::optional<RenderLayers> layers) {
    TfragMeshSet set = build_tfrag_mesh_set(commands, level, buffers, images, meshes, materials, layers);
    // Only the state is moved out, so the stats can still be returned.
    commands.insert_resource(std::move(set.state));
    return set.stats;
}

TfragMeshSet build_tfrag_mesh_set(Commands& commands, const LevelData& level, StorageBuffers& buffers,
                                  Images& images, Meshes& meshes, TfragMaterials& materials,
                                  std::optional<RenderLayers> layers) {
    TfragBuildStats stats;
    const auto mesh_clock = SteadyClock::now();
    std::span<const Tfrag> tfrags(level.tfrags);
    if (tfrags.size() > kMaxTfrags) {
        log_warn("tfrags", "the level has {} tfrags, more than a tfrag reference can name; the first {} are drawn",
                 tfrags.size(), kMaxTfrags);
        // Index 65536 would wrap to 0 in the 16-bit field of the vertex reference. The statistic
        // below still counts the level's full list.
        tfrags = tfrags.first(kMaxTfrags);
    }
    stats.tfrags = level.tfrags.size();
    const TfragRecords records = build_tfrag_records(tfrags);
    if (records.missing_rgba) log_warn("tfrags", "{} tfrag positions had no RGBA entry; used 0x80 grey", records.missing_rgba);
    TfragGroups groups = build_tfrag_groups(tfrags, records);
    constexpr size_t kSaid = 20;
    // Up to 20 rejections are logged one by one; of 23, the last 3 appear only as a number.
    for (size_t k = 0; k < groups.rejected.size() && k < kSaid; ++k) {
        const auto& [i, lod, why] = groups.rejected[k];
        log_warn("tfrags", "tfrag {} LOD {}: {}; that level of detail is not drawn", i, lod, why);
    }
    if (groups.rejected.size() > kSaid)
        log_warn("tfrags", "... and {} more strip lists that do not read", groups.rejected.size() - kSaid);
    if (groups.outside_corners)
        log_warn("tfrags", "{} tfrag triangles name a corner their tfrag does not have; left out", groups.outside_corners);
    log_info("tfrags", "tfrag triangles per strip list (LOD 0 / 1 / 2): {}",
             debug_list(std::vector<uint64_t>(groups.triangles.begin(), groups.triangles.end())));
    stats.lod0_triangles = groups.triangles[0];
    // Without any LOD-0 vertex the box in the stats stays all zero.
    if (!groups.box_empty) {
        stats.box_min = groups.box_min;
        stats.box_max = groups.box_max;
    }
    stats.mesh_build_ms = millis_since(mesh_clock);

    const auto upload_clock = SteadyClock::now();
    StorageBuffer vertex_buffer, corner_buffer;
    // The records are copied byte for byte, so the shader has to read the 32-byte and 24-byte
    // layouts that the static_asserts fix.
    put_bytes(vertex_buffer, records.vertices.data(), records.vertices.size() * sizeof(TfragVertexRecord));
    put_bytes(corner_buffer, records.corners.data(), records.corners.size() * sizeof(TfragCornerRecord));
    vertex_buffer.label = "tfrag vertex records";
    corner_buffer.label = "tfrag corner records";
    const auto vertex_h = buffers.add(std::move(vertex_buffer));
    const auto corner_h = buffers.add(std::move(corner_buffer));

    TfragLodState state = tfrag_lod_state_new(level, buffers);
    // The record buffers join the state's own, so their handles are kept with the rest of the set.
    state.buffers.insert(state.buffers.end(), {vertex_h, corner_h});
    const auto lod_h = state.lod_buffer;

    const std::array<float, 20> rows = tfrag_lod_constants(level.tfrag_mips.block_header, level.fog);
    // The logged D uses L alone, while rows 0 and 1 carry the same distances multiplied by the fog
    // slope.
    const float L = level.tfrag_mips.lod_scale();
    log_info("tfrags", "tfrag LOD: L = {}, D = {}, VU qw666 {} qw667 {} qw668 {} qw669 {}", display_f32(L),
             debug_list(std::vector<float>{6.0f * L, 4.0f * L, 2.0f * L}), debug_floats(std::span(rows).subspan(0, 4)),
             debug_floats(std::span(rows).subspan(4, 4)), debug_floats(std::span(rows).subspan(8, 4)),
             debug_floats(std::span(rows).subspan(12, 4)));

    Image magenta;
    // One RGBA texel, written with its final alpha because it does not pass through the conversion
    // in texture_image.
    magenta.pixels = {255, 0, 255, 128};
    magenta.copy_source = true;
    const ImageHandle fallback = images.add(std::move(magenta));
    state.images.push_back(fallback);

    const Handle<StorageBuffer> fog = fog_buffer();
    std::map<TfragGroupKey, CachedTexture> cache;
    uint32_t ordinal = 0;
    // The map runs in key order, by texture, then clamp_s, then clamp_t, so the ordinals come out
    // the same for the same level data.
    for (auto& [key, group] : groups.groups) {
        auto [cached, miss] = cache.try_emplace(key);
        if (miss) {
            cached->second = texture_image(level, key, images, fallback);
            // The fallback is already in state.images; adding it for each missing texture would
            // list it again.
            if (cached->second.image != fallback) state.images.push_back(cached->second.image);
        }
        const CachedTexture& tex = cached->second;
        // Texel and vertex alpha ranges together decide the layers. Each layer gets its own
        // material and entity, while all of them share one mesh.
        const std::vector<DrawLayer> layer_list =
            gs_alpha_split(96, tex.texels.min, tex.texels.max, group.vertex_alpha.min, group.vertex_alpha.max);
        if (!(layer_list.size() == 1 && layer_list[0] == DrawLayer::opaque())) {
            ++stats.split_groups;
            log_info("tfrags", "tfrag tex {} {}: texel alpha {}, vertex alpha {}: draws {}", key.texture,
                     key.sampler.debug(), tex.texels.debug(), group.vertex_alpha.debug(), debug_layers(layer_list));
        }
        Mesh mesh;
        mesh.positions = std::move(group.positions);
        mesh.attributes.push_back({1, "TfragRef", kTfragRefAttribute, VertexFormat::U32, 2, std::move(group.refs)});
        mesh.indices = std::move(group.indices);
        // Counted before the mesh is moved into the store, which takes its positions along.
        stats.vertices += mesh.positions.size();
        const auto mesh_h = meshes.add(std::move(mesh));
        state.meshes.push_back(mesh_h);
        ++stats.meshes;
        for (const DrawLayer& layer : layer_list) {
            TfragMaterial m;
            m.image = tex.image;
            m.fog = fog;
            m.vertices = vertex_h;
            m.corners = corner_h;
            m.lod = lod_h;
            // Fills floats 0 to 19. Float 21 is the second of row 5, and the others in that row
            // stay zero.
            std::copy(rows.begin(), rows.end(), m.constants.begin());
            m.constants[21] = float(tex.highest_mip);
            m.layer = layer;
            const auto material_h = materials.add(std::move(m));
            state.materials.push_back(material_h);
            const Entity e = commands.spawn();
            commands.insert(e, Mesh3d{mesh_h});
            commands.insert(e, MeshMaterial3d<TfragMaterial>{material_h});
            // The layers of one group share an ordinal, as it grows only once per group.
            commands.insert(e, WorldDrawOrder{{0, ordinal, 0, 0, 0}});
            commands.insert(e, Name{fmt::format("tfrag tex {} {}", key.texture, layer.debug())});
            commands.insert(e, Transform{});
            commands.insert(e, Visibility::Inherited);
            // The shader culls and morphs each tfrag itself.
            commands.insert(e, NoFrustumCulling{});
            if (layers) commands.insert(e, *layers);
        }
        ++ordinal;
    }
    // Counts texture and sampler pairs, including those that fell back to magenta.
    stats.images = cache.size();
    stats.upload_ms = millis_since(upload_clock);
    return TfragMeshSet{stats, std::move(state)};
}

void build_tfrag_meshes_system(World& world) {
    const LevelData* level = world.resource<LevelData>();
    if (!level) return;
    // The stores have to exist before references to them are taken below.
    ensure_world_build_stores<TfragMaterial>(world);
    const TfragBuildStats s =
        build_tfrag_meshes(world.commands(), *level, world.res_mut<StorageBuffers>(), world.res_mut<Images>(),
                           world.res_mut<Meshes>(), world.res_mut<TfragMaterials>());
    std::fputs((tfrag_build_line(s) + "\n").c_str(), stdout);
    // Flushed at once, so the line does not wait in the stdout buffer.
    std::fflush(stdout);
}

}  // namespace qz::engine
