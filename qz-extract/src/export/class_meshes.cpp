/*
 * Converts one decoded tie or shrub class at a time into glTF meshes added to a shared
 * GltfBuilder. Both exporters walk the class's packets and sort the strip triangles by their
 * fourth element into one ClassMeshPrimitive per ad-gif or texture slot. When all packets are
 * gathered, each primitive is oriented, given a material through the MaterialCache and pushed with
 * its streams; class facts go into the mesh extras. Vertices are shared within a packet but not
 * between packets. The normal and filter helpers are also visible to other code.
 */
#include "qz-extract/src/export/class_meshes.hpp"

#include <bit>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "qz-formats/src/world/texture.hpp"

namespace qz::extract {

namespace {

// glTF stores filters and wrap modes as OpenGL enumerants; these are linear filtering, repeat and
// clamp to edge.
constexpr uint32_t kClassMeshLinear = 9729;
constexpr uint32_t kClassMeshRepeat = 10497;
constexpr uint32_t kClassMeshClamp = 33071;
// Magnification, minification, wrap S, wrap T of a draw without an ad-gif record.
constexpr std::array<uint32_t, 4> kClassMeshDefaultSampler{kClassMeshLinear, 9985, kClassMeshRepeat, kClassMeshRepeat};
constexpr uint8_t kNoClassTexture = 255;

// Does no bounds check: the caller must make sure that four bytes from `at` lie inside the span,
// and eight for the 64-bit reader.
uint32_t class_mesh_le32(std::span<const uint8_t> bytes, size_t at) { return formats::load_le32(&bytes[at]); }
// The low word comes first in memory: words 1 and 2 read as 0x200000001.
uint64_t class_mesh_le64(std::span<const uint8_t> bytes, size_t at) {
    return uint64_t{class_mesh_le32(bytes, at)} | uint64_t{class_mesh_le32(bytes, at + 4)} << 32;
}
// Registers go into the JSON as hex strings because many readers hold numbers as doubles, which
// are exact only up to 2^53.
std::string class_mesh_hex(uint64_t v) { return fmt::format("{:#x}", v); }

// Reinterprets the stored bits, not their integer value: 0x3F800000 becomes 1.0.
std::array<float, 4> class_mesh_floats(const std::array<uint32_t, 4>& bits) {
    return {std::bit_cast<float>(bits[0]), std::bit_cast<float>(bits[1]), std::bit_cast<float>(bits[2]),
            std::bit_cast<float>(bits[3])};
}

// The result keeps the order of kClassMeshDefaultSampler. Magnification is linear whatever the
// record holds; only the minification filter and the two wrap modes follow it.
std::array<uint32_t, 4> class_mesh_sampler(uint32_t selector, bool clamp_s, bool clamp_t) {
    return {kClassMeshLinear, ad_gif_min_filter(selector), clamp_s ? kClassMeshClamp : kClassMeshRepeat,
            clamp_t ? kClassMeshClamp : kClassMeshRepeat};
}

ExtractError class_record_fault(const LevelCore& core, std::string_view kind, int32_t class_id) {
    return xerr(fmt::format("{}: {} class {}: record outside its tables; run `quelm-extract verify` and re-extract",
                            level_file_path(core, "core_data.bin"), kind, class_id),
                kDamaged);
}

// A class texture number of slot `slot`: none past the 16 slots or for 255.
std::optional<uint8_t> class_texture_number(std::span<const uint8_t> table_entry, uint32_t slot) {
    // The slot numbers are bytes 16 to 31 of the table entry, so slot 3 reads byte 19. Without
    // this test a larger slot would read bytes that are not slot numbers.
    if (slot > 15) return std::nullopt;
    const uint8_t k = table_entry[16 + slot];
    if (k == kNoClassTexture) return std::nullopt;
    return k;
}

// Gives none both when the slot has no number and when the level's table has no texture of that
// kind under it. Callers still write the number to the extras, so the two cases can be told apart
// in the output.
std::optional<TextureRef> class_mesh_texture(const LevelTextureTable& table, TextureKind kind,
                                             std::optional<uint8_t> k) {
    if (!k) return std::nullopt;
    const auto it = table.textures.find({kind, *k});
    if (it == table.textures.end()) return std::nullopt;
    return it->second;
}

uint64_t class_mesh_material(MaterialCache& cache, GltfBuilder& b, std::string_view folder, const DrawState& state,
                             const std::optional<TextureRef>& texture, const std::array<uint32_t, 4>& sampler) {
    // Only a draw without a texture gets the special name; a textured one passes none.
    const std::optional<std::string_view> special =
        texture ? std::nullopt : std::optional<std::string_view>("missing_texture");
    return gltf_material(cache, b, folder, state, texture, sampler, special);
}

// One primitive under construction: its streams and, per (packet, vertex
// index), the vertex already emitted.
struct ClassMeshPrimitive {
    MeshStreams streams;
    // The packet is part of the key because vertex indices restart in each packet: index 5 of
    // packet 0 and index 5 of packet 1 are different vertices.
    std::map<std::pair<uint32_t, uint16_t>, uint32_t> emitted;
};

// The \xc2\xb7 pair is a UTF-8 middle dot. The literal must break right after it, since a hex
// escape swallows every hex digit that follows and "delta" begins with two of them.
const char* const kTieAttributesNote =
    "_PS2_TIE_SLOTS = (light slot, morph slot 0, morph slot 1, fat); _PS2_MORPH_DELTA: a fat vertex is drawn at "
    "POSITION + k\xc2\xb7"
    "delta as it morphs; NORMAL = the class normal of the light slot";
const char* const kShrubAttributesNote =
    "_PS2_SHRUB_SLOTS = (normal / instance palette index, VU1 stop flag, 0, 0); NORMAL = that class normal";

void add_tie_vertex(ClassMeshPrimitive& prim, const formats::TieClass& c, uint32_t packet, uint16_t index,
                    const formats::TieVertex& v) {
    // The candidate number is the current vertex count, so it has to be taken before anything is
    // pushed to positions. If the count is 12, a new vertex becomes number 12; when a later
    // triangle names it again, the stored 12 comes back and the count stays as it is.
    const auto [it, fresh] =
        prim.emitted.try_emplace({packet, index}, static_cast<uint32_t>(prim.streams.positions.size()));
    prim.streams.indices.push_back(it->second);
    // A repeated corner needs its index but no new attributes. Past this point every stream grows
    // by exactly one entry, which keeps them parallel.
    if (!fresh) return;
    const float scale = c.header.scale();
    MeshStreams& s = prim.streams;
    s.positions.push_back(formats::decode_vertex_i16(v.position, scale));
    s.morph_deltas.push_back(formats::tie_vertex_delta(v, scale));
    s.normals.push_back(class_normal(c.normals, v.slots[0]));
    s.texcoords.push_back(formats::tie_vertex_st(v));
    // Four bytes packed low byte first, in the order the attributes note gives: slots 3, 1, 2 with
    // fat 1 give 0x01020103.
    s.slots.push_back(uint32_t{v.slots[0]} | uint32_t{v.slots[1]} << 8 | uint32_t{v.slots[2]} << 16 |
                      uint32_t{v.fat} << 24);
}

JsonValue tie_class_primitive(const ClassMeshContext& ctx, GltfBuilder& b, MaterialCache& cache,
                              const formats::TieClass& c, uint16_t ad_gif, ClassMeshPrimitive& prim) {
    // Must run on the complete streams and before mesh_primitive_named puts them into the builder.
    orient_triangles(prim.streams);
    // The ad-gif number doubles as the texture slot, so a number above 15 has no texture even when
    // the class holds a record for it.
    const std::optional<uint8_t> k = class_texture_number(c.table_entry.bytes, ad_gif);
    const std::optional<TextureRef> texture = class_mesh_texture(ctx.textures, TextureKind::Tie, k);
    std::array<uint32_t, 4> sampler = kClassMeshDefaultSampler;
    JsonValue extras =
        json_obj_with_opt_u8(json_obj_with_u16(JsonValue::object(), "ad_gif", ad_gif), "texture_index", k);
    // A number past the class's records keeps the default sampler and leaves "ad_gif_regs" out of
    // the extras.
    if (ad_gif < c.ad_gifs.size()) {
        const std::span<const uint8_t> r = c.ad_gifs[ad_gif];
        // The selector is the upper word of the value listed below as tex1, and the two wrap flags
        // are bit 0 of the lower and upper words of clamp.
        sampler = class_mesh_sampler(class_mesh_le32(r, 20), (class_mesh_le32(r, 48) & 1) != 0,
                                     (class_mesh_le32(r, 52) & 1) != 0);
        JsonValue regs = JsonValue::object();
        static constexpr std::array<const char*, 5> kRegisterNames{"tex0", "tex1", "miptbp1", "clamp", "miptbp2"};
        // Each register fills the first 8 bytes of a 16-byte step, so the five are read at 0, 16,
        // 32, 48 and 64.
        for (size_t i = 0; i < kRegisterNames.size(); ++i)
            json_obj_push_string(regs, kRegisterNames[i], class_mesh_hex(class_mesh_le64(r, 16 * i)));
        json_obj_push_object(extras, "ad_gif_regs", std::move(regs));
    }
    // The draw state is the same for all tie primitives; only texture and sampler tell their
    // materials apart.
    const uint64_t material =
        class_mesh_material(cache, b, ctx.folder, DrawState{1, 0x60, "tie", 0x5360B}, texture, sampler);
    return mesh_primitive_named(b, prim.streams, "_PS2_TIE_SLOTS", material, std::move(extras));
}

}  // namespace

std::array<float, 3> class_normal(std::span<const std::array<int16_t, 4>> table, size_t index) {
    if (index >= table.size()) return {0, 0, 1};
    // The fourth component is not used. Entry (3000, 4000, 0) comes out as (0.6, 0.8, 0).
    const std::array<int16_t, 4>& e = table[index];
    const std::array<float, 3> n{static_cast<float>(e[0]) / 32767.0f, static_cast<float>(e[1]) / 32767.0f,
                                 static_cast<float>(e[2]) / 32767.0f};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The negated comparison would also catch a NaN. The shortest non-zero entry has length
    // 1/32767, about 0.00003, so with 16-bit input only an all-zero entry falls back here.
    if (!(len > 0.000001f) || std::isinf(len)) return {0, 0, 1};
    return {n[0] / len, n[1] / len, n[2] / len};
}

uint32_t ad_gif_min_filter(uint32_t selector) {
    // Indexed by selector and not in numeric order: 3 gives 9986 (nearest, blending mips) and 4
    // gives 9985 (linear, nearest mip). Any selector from 5 up gives 9987, linear in both.
    static constexpr std::array<uint32_t, 5> kFilters{9728, 9729, 9984, 9986, 9985};
    return selector < kFilters.size() ? kFilters[selector] : 9987;
}

XResult<std::array<std::optional<uint64_t>, 3>> export_tie_class(const ClassMeshContext& ctx, GltfBuilder& b,
                                                                 MaterialCache& cache, const formats::TieClass& c) {
    // Indexed by level of detail and not compacted: a class with triangles only in level 2 returns
    // none, none and a mesh index.
    std::array<std::optional<uint64_t>, 3> out;
    for (uint32_t lod = 0; lod < 3; ++lod) {
        // An ordered map, so the primitives come out by ascending ad-gif number and the output is
        // repeatable.
        std::map<uint16_t, ClassMeshPrimitive> prims;
        const std::vector<formats::TiePacket>& packets = c.packets[lod];
        for (uint32_t p = 0; p < packets.size(); ++p) {
            const formats::TiePacket& packet = packets[p];
            for (const formats::TieTriangle& t : formats::tie_packet_triangles(packet)) {
                ClassMeshPrimitive& prim = prims[t[3]];
                for (size_t corner = 0; corner < 3; ++corner) {
                    // Checked before the vertex is read. Levels finished earlier are already in
                    // the builder when this returns.
                    if (t[corner] >= packet.vertices.size()) return class_record_fault(ctx.core, "tie", c.class_id);
                    add_tie_vertex(prim, c, p, t[corner], packet.vertices[t[corner]]);
                }
            }
        }
        // glTF requires at least one primitive in a mesh, so an empty level gets no mesh at all.
        if (prims.empty()) continue;
        JsonArray primitives;
        for (auto& [ad_gif, prim] : prims) primitives.push_back(tie_class_primitive(ctx, b, cache, c, ad_gif, prim));
        const std::array<float, 4> sphere = class_mesh_floats(c.header.bsphere_bits());
        JsonValue extras = json_obj_with_i32(JsonValue::object(), "o_class", c.class_id);
        extras = json_obj_with_u32(std::move(extras), "lod", lod);
        extras = json_obj_with_f32(std::move(extras), "scale", c.header.scale());
        extras = json_obj_with_vec4(std::move(extras), "bsphere", sphere);
        extras = json_obj_with_vec3(std::move(extras), "lod_distances",
                                    {c.header.lod_distance(0), c.header.lod_distance(1), c.header.lod_distance(2)});
        extras = json_obj_with_str(std::move(extras), "attributes", kTieAttributesNote);
        // Class 57 at level 1 is named tie_0057_lod1.
        JsonValue mesh =
            json_obj_with_string(JsonValue::object(), "name", fmt::format("tie_{:04}_lod{}", c.class_id, lod));
        json_obj_push_value(mesh, "primitives", JsonValue(std::move(primitives)));
        json_obj_push_object(mesh, "extras", std::move(extras));
        out[lod] = gltf_push_value(b.meshes, std::move(mesh));
    }
    return out;
}

namespace {

// Shares vertices the same way as add_tie_vertex, but shrubs have no morph deltas, and one normal
// index takes the place of the three slots.
void add_shrub_vertex(ClassMeshPrimitive& prim, const formats::ShrubClass& c, uint32_t packet, uint16_t index,
                      const formats::ShrubVertex& v) {
    const auto [it, fresh] =
        prim.emitted.try_emplace({packet, index}, static_cast<uint32_t>(prim.streams.positions.size()));
    prim.streams.indices.push_back(it->second);
    if (!fresh) return;
    MeshStreams& s = prim.streams;
    s.positions.push_back(formats::decode_vertex_i16(v.position, c.header.scale()));
    s.normals.push_back(class_normal(c.normals, v.normal));
    s.texcoords.push_back(formats::shrub_vertex_st(v));
    // Normal 5 with stop 1 packs to 0x0105; the upper two bytes stay 0.
    s.slots.push_back(uint32_t{v.normal} | uint32_t{v.stop} << 8);
}

// The billboard's exported picture as seen from the document, when the core's
// shrub class table lists the class and its billboard was exported.
JsonValue shrub_billboard_texture(const ClassMeshContext& ctx, int32_t class_id) {
    const std::vector<formats::Record48>& table = ctx.core.header.shrub_classes;
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].i32(4) != class_id) continue;
        // Billboard textures are keyed by the class's row in the core table, not by its class
        // number: class 700 in row 4 looks up billboard 4. The first matching row decides.
        const auto it = ctx.textures.textures.find({TextureKind::Billboard, static_cast<uint32_t>(i)});
        if (it == ctx.textures.textures.end()) return nullptr;
        return JsonValue(relative_to_root(ctx.folder, it->second.path));
    }
    return nullptr;
}

}  // namespace

XResult<std::optional<uint64_t>> export_shrub_class(const ClassMeshContext& ctx, GltfBuilder& b, MaterialCache& cache,
                                                    const formats::ShrubClass& c) {
    // Holds pointers into the packets of `c`, so the loops below must bind packets and records by
    // reference; a copy would leave them dangling.
    std::unordered_map<uint16_t, const std::array<uint8_t, 64>*> samplers;
    std::map<uint16_t, ClassMeshPrimitive> prims;
    for (uint32_t p = 0; p < c.packets.size(); ++p) {
        const formats::ShrubPacket& packet = c.packets[p];
        // The slot is the 16-bit value at byte 48 of the record. The first record seen for a slot
        // wins, and later packets that repeat it change nothing.
        for (const std::array<uint8_t, 64>& r : packet.ad_gifs) samplers.try_emplace(formats::load_le16(&r[48]), &r);
        for (const formats::ShrubTriangle& t : formats::shrub_packet_triangles(packet)) {
            ClassMeshPrimitive& prim = prims[t[3]];
            for (size_t corner = 0; corner < 3; ++corner) {
                if (t[corner] >= packet.vertices.size()) return class_record_fault(ctx.core, "shrub", c.class_id);
                add_shrub_vertex(prim, c, p, t[corner], packet.vertices[t[corner]]);
            }
        }
    }
    // Nothing has been pushed to the builder yet, so a class without triangles, like one that
    // fails above, leaves it unchanged.
    if (prims.empty()) return std::optional<uint64_t>{};
    JsonArray primitives;
    for (auto& [slot, prim] : prims) {
        orient_triangles(prim.streams);
        const std::optional<uint8_t> k = class_texture_number(c.table_entry.bytes, slot);
        const std::optional<TextureRef> texture = class_mesh_texture(ctx.textures, TextureKind::Shrub, k);
        std::array<uint32_t, 4> sampler = kClassMeshDefaultSampler;
        if (const auto it = samplers.find(slot); it != samplers.end()) {
            const std::span<const uint8_t> r = *it->second;
            // The same three facts as for ties, but the shrub record keeps them at bytes 4, 16 and
            // 20.
            sampler = class_mesh_sampler(class_mesh_le32(r, 4), (class_mesh_le32(r, 16) & 1) != 0,
                                         (class_mesh_le32(r, 20) & 1) != 0);
        }
        const uint64_t material =
            class_mesh_material(cache, b, ctx.folder, DrawState{1, 0x20, "shrub", 0x5320B}, texture, sampler);
        JsonValue extras =
            json_obj_with_opt_u8(json_obj_with_u16(JsonValue::object(), "texture_slot", slot), "texture_index", k);
        primitives.push_back(mesh_primitive_named(b, prim.streams, "_PS2_SHRUB_SLOTS", material, std::move(extras)));
    }
    JsonValue extras = json_obj_with_i32(JsonValue::object(), "o_class", c.class_id);
    extras = json_obj_with_f32(std::move(extras), "scale", c.header.scale());
    extras = json_obj_with_vec4(std::move(extras), "bsphere", class_mesh_floats(c.header.bsphere_bits()));
    extras = json_obj_with_f32(std::move(extras), "mip_distance", c.header.mip_distance());
    extras = json_obj_with_string(std::move(extras), "mode_bits", class_mesh_hex(c.header.mode_bits()));
    extras = json_obj_with_str(std::move(extras), "attributes", kShrubAttributesNote);
    // Needs both the decoded billboard and a non-zero first value in the table entry; testing the
    // optional first is what allows the dereference below.
    if (c.billboard && formats::shrub_billboard(c.table_entry).i16(0) != 0) {
        const formats::ShrubBillboard& bb = *c.billboard;
        JsonValue o = json_obj_with_f32(JsonValue::object(), "fade_distance", bb.fade_distance());
        o = json_obj_with_f32(std::move(o), "width", bb.width());
        o = json_obj_with_f32(std::move(o), "height", bb.height());
        o = json_obj_with_f32(std::move(o), "z_ofs", bb.z_ofs());
        o = json_obj_with_string(std::move(o), "tex1", class_mesh_hex(class_mesh_le64(bb.bytes, 16)));
        // The key is written even without an exported picture; its value is then null.
        o = json_obj_with_value(std::move(o), "texture", shrub_billboard_texture(ctx, c.class_id));
        json_obj_push_object(extras, "billboard", std::move(o));
    }
    JsonValue mesh = json_obj_with_string(JsonValue::object(), "name", fmt::format("shrub_{:04}", c.class_id));
    json_obj_push_value(mesh, "primitives", JsonValue(std::move(primitives)));
    json_obj_push_object(mesh, "extras", std::move(extras));
    return std::optional<uint64_t>{gltf_push_value(b.meshes, std::move(mesh))};
}

}  // namespace qz::extract
