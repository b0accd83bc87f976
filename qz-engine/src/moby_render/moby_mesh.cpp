/*
 * Turns a class's packets into meshes in two stages: triangles are sorted into builders by a key,
 * then each builder becomes one stored mesh with an entry describing it. The textured build keys
 * on texture and packet kind, the metal build on slot code and a reflection flag; both share the
 * corner merging and the storing, and differ in what they append per vertex. The textured build
 * works out vertex colours for the whole list beforehand, because a vertex may take the colour
 * left by an earlier packet.
 */
#include "qz-engine/src/moby_render/moby_mesh.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "core/src/checked.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"

namespace qz::engine {

namespace {

using formats::MobyPacket;
using formats::MobyVertex;

// Joins two position bytes, low byte first, and reads the result as signed: bytes 0xFE and 0xFF
// give -2. The values stay unscaled in the mesh; the instance record's rows carry the 1/1024
// factor.
int16_t vertex_x(const MobyVertex& v) { return static_cast<int16_t>(v.position[0] | v.position[1] << 8); }
int16_t vertex_y(const MobyVertex& v) { return static_cast<int16_t>(v.position[2] | v.position[3] << 8); }
int16_t vertex_z(const MobyVertex& v) { return static_cast<int16_t>(v.last_position); }

// A joint count of 0 still looks at the first joint, so joints {5, 9, 9} with count 0 give 5, and
// with count 2 give 9.
uint8_t vertex_max_joint(const MobyVertex& v) {
    const uint8_t n = std::max<uint8_t>(moby_vertex_joint_count(v), 1);
    uint8_t m = 0;
    for (uint8_t i = 0; i < n; ++i) m = std::max(m, v.joints[i]);
    return m;
}

// One mesh being built: its vertices and, per (packet, vertex), the index
// already given.
struct Builder {
    std::vector<platform::Vec3> positions;
    std::vector<platform::Vec2> uvs;
    std::vector<uint32_t> skin, vid, indices;
    std::unordered_map<uint64_t, uint32_t> seen;
    uint64_t triangles = 0;
    uint8_t alpha_min = 255, alpha_max = 0;  // of the vertex colours; a builder has a vertex
};

// Moves the arrays out of the builder, so it can be stored once; the triangle count and alpha
// range stay readable. All arrays must describe the same vertices in the same order: four skin
// words for each position, and in textured meshes one uv and one vid.
platform::Handle<platform::Mesh> store_mesh(Builder& b, bool textured, platform::Meshes& meshes) {
    platform::Mesh mesh;
    mesh.positions = std::move(b.positions);
    platform::VertexAttribute skin{kMobySkinLocation, "MobySkin", kMobySkinAttribute, platform::VertexFormat::U32, 4,
                                   std::move(b.skin)};
    if (textured) {
        mesh.uvs = std::move(b.uvs);
        mesh.attributes.push_back(std::move(skin));
        mesh.attributes.push_back(
            {kMobyVidLocation, "MobyVid", kMobyVidAttribute, platform::VertexFormat::U32, 1, std::move(b.vid)});
    } else {
        mesh.attributes.push_back(std::move(skin));
    }
    mesh.indices = std::move(b.indices);
    return meshes.add(std::move(mesh));
}

// Adds a triangle of packet `d` to the builder `builder_of()` gives, unless
// it names a vertex past the packet's: a corner already given in that
// builder keeps its index, a new one is added by `add_vertex(b, vertex, i)`.
template <class BuilderOf, class AddVertex>
void add_triangle(const MobyPacket& p, size_t d, const formats::MobyTriangle& t, BuilderOf&& builder_of,
                  AddVertex&& add_vertex) {
    const std::array<uint32_t, 3> corner = {t.a, t.b, t.c};
    if (std::any_of(corner.begin(), corner.end(), [&](uint32_t i) { return i >= p.vertices.size(); })) return;
    // The builder is fetched only after the corner check, since asking for it can create a map
    // entry: a rejected triangle must not leave a builder without vertices behind.
    Builder& b = builder_of();
    ++b.triangles;
    for (uint32_t i : corner) {
        // Packet index in the high half, vertex index in the low half: vertex 5 of packet 2 has
        // key 0x200000005. Equal vertex numbers in different packets thus stay separate.
        const uint64_t key = uint64_t{d} << 32 | i;
        // The index offered is the position count before the push below, so a fresh corner must
        // add exactly one position and the callback one set of matching attributes.
        auto [at, fresh] = b.seen.try_emplace(key, static_cast<uint32_t>(b.positions.size()));
        if (fresh) {
            const MobyVertex& v = p.vertices[i];
            b.positions.push_back({float(vertex_x(v)), float(vertex_y(v)), float(vertex_z(v))});
            add_vertex(b, v, i);
        }
        b.indices.push_back(at->second);
    }
}

// One entry per builder, in key order: its mesh stored, its triangle count
// and the class flag set, the rest by `fill(entry, key, builder)`.
template <class Entry, class Key, class Fill>
std::vector<Entry> builder_entries(std::map<Key, Builder>& builders, bool textured, const MobyClassMeshInfo& info,
                                   platform::Meshes& meshes, Fill&& fill) {
    std::vector<Entry> out;
    for (auto& [key, b] : builders) {
        Entry e;
        fill(e, key, b);
        e.triangles = b.triangles;
        e.class_flag = info.class_flag;
        e.mesh = store_mesh(b, textured, meshes);
        out.push_back(e);
    }
    return out;
}

// The metal words of a packet: the carried words of its metal header that are set.
std::vector<uint32_t> metal_words(const MobyPacket& p) {
    std::vector<uint32_t> out;
    for (size_t i = 1; i < 4; ++i)
        if (p.metal_header[i] != 0) out.push_back(p.metal_header[i]);
    return out;
}

}  // namespace

MobyClassMeshInfo moby_class_mesh_info(const formats::LevelMobyClass& c) {
    MobyClassMeshInfo info;
    for (size_t i = 0; i < 16; ++i) qz::at(info.textures, i) = qz::at(c.entry.bytes, 16 + i);
    return info;
}

uint8_t moby_vertex_joint_count(const MobyVertex& v) { return std::min<uint8_t>(v.blend_kind, 3); }

std::array<uint32_t, 4> moby_skin_words(const MobyVertex& v, bool rigid, bool second_kind, uint32_t colour) {
    const uint32_t count = rigid ? 0 : moby_vertex_joint_count(v);
    std::array<uint32_t, 4> w{};
    // With normals 0x12 and 0x34, two joints and the second kind set, word 0 is 0x01023412. A
    // rigid vertex differs only in its count of 0; its joints and weights are still written.
    w[0] = uint32_t{v.normal0} | uint32_t{v.normal1} << 8 | count << 16 | (second_kind ? 1u << 24 : 0u);
    w[1] = uint32_t{v.joints[0]} | uint32_t{v.joints[1]} << 8 | uint32_t{v.joints[2]} << 16;
    // Weights sit ten bits apart: 128, 64 and 64 pack to 0x04010080.
    w[2] = uint32_t{v.weights[0]} | uint32_t{v.weights[1]} << 10 | uint32_t{v.weights[2]} << 20;
    w[3] = colour;
    return w;
}

std::vector<std::vector<uint32_t>> packet_vertex_colours(std::span<const MobyPacket> packets) {
    // Slots outlive the packet loop, so the packets must be passed in list order. They start grey,
    // which is what a vertex gets from a slot that nothing has filled.
    std::array<uint32_t, 512> slots;
    slots.fill(kMobyGrey);
    std::vector<std::vector<uint32_t>> out;
    out.reserve(packets.size());
    for (const MobyPacket& p : packets) {
        const std::vector<uint32_t> list = formats::moby_packet_multipliers(p);
        const auto& v = p.vertices;
        size_t lead = 0;
        while (lead < v.size() && v[lead].source != formats::kMobyDuplicate) ++lead;
        std::vector<uint32_t> colours(v.size(), kMobyGrey);
        for (size_t k = 0; k < lead; ++k) {
            colours[k] = k < list.size() ? list[k] : kMobyGrey;
            // Ids wrap at 512, so 513 shares slot 1, and the latest writer wins.
            slots[v[k].id & 0x1ff] = colours[k];
        }
        // From the first duplicate on, slots are read and not written, even for a vertex that is
        // not itself a duplicate.
        for (size_t k = lead; k < v.size(); ++k) colours[k] = slots[v[k].id & 0x1ff];
        out.push_back(std::move(colours));
    }
    return out;
}

MobyMeshBuild<MobyMeshEntry> build_moby_packet_mesh(const MobyClassMeshInfo& info, std::span<const MobyPacket> packets,
                                                    bool rigid, uint8_t first_kind_count, platform::Meshes& meshes) {
    const std::vector<std::vector<uint32_t>> colours = packet_vertex_colours(packets);
    std::map<std::pair<int64_t, bool>, Builder> builders;
    MobyMeshBuild<MobyMeshEntry> out;
    // Number of vertices in the packets before this one, used or not: with 10 vertices in packet
    // 0, vertex 3 of packet 1 gets vid 13.
    uint32_t base = 0;
    for (size_t d = 0; d < packets.size(); ++d) {
        const MobyPacket& p = qz::at(packets, d);
        const bool second = d >= first_kind_count;
        for (const formats::MobyTriangle& t : p.triangles) {
            int64_t texture = -1;
            if (t.texture != formats::kMobyNoTexture) {
                // A slot past the table or marked 255 has no texture to draw with, so its triangle
                // is dropped; kMobyNoTexture keeps its triangle under key -1.
                if (t.texture >= 16 || info.textures[t.texture] == 255) continue;
                texture = info.textures[t.texture];
            }
            add_triangle(
                p, d, t, [&]() -> Builder& { return builders[{texture, second}]; },
                [&](Builder& b, const MobyVertex& v, uint32_t i) {
                    const uint32_t colour = colours[d][i];
                    // s is the low half and t the high half, both signed with 4096 as 1.0:
                    // 0x08001000 gives (1.0, 0.5).
                    b.uvs.push_back({float(static_cast<int16_t>(v.st & 0xffff)) / 4096.0f,
                                     float(static_cast<int16_t>(v.st >> 16)) / 4096.0f});
                    const auto skin = moby_skin_words(v, rigid, second, colour);
                    b.skin.insert(b.skin.end(), skin.begin(), skin.end());
                    b.vid.push_back(base + i);
                    if (!rigid) out.max_joint = std::max(out.max_joint, vertex_max_joint(v));
                    const uint8_t alpha = static_cast<uint8_t>(colour >> 24);
                    b.alpha_min = std::min(b.alpha_min, alpha);
                    b.alpha_max = std::max(b.alpha_max, alpha);
                });
        }
        base += static_cast<uint32_t>(p.vertices.size());
    }
    out.entries = builder_entries<MobyMeshEntry>(builders, true, info, meshes,
                                                 [](MobyMeshEntry& e, const auto& key, const Builder& b) {
                                                     e.texture = key.first;
                                                     e.second_kind = key.second;
                                                     e.alpha_min = b.alpha_min;
                                                     e.alpha_max = b.alpha_max;
                                                 });
    return out;
}

MobyMeshBuild<MobyMeshEntry> build_moby_low_mesh(const formats::LevelMobyClass& c, platform::Meshes& meshes) {
    const std::vector<MobyPacket>& list = c.cls.packets1;
    // The cap at 255 keeps the count from wrapping in uint8_t, where 300 would become 44.
    return build_moby_packet_mesh(moby_class_mesh_info(c), list, !moby_class::low_detail_skinned(c),
                                  static_cast<uint8_t>(std::min<size_t>(list.size(), 255)), meshes);
}

MobyMeshBuild<MobyMetalMeshEntry> build_moby_metal_mesh(const MobyClassMeshInfo& info,
                                                        std::span<const MobyPacket> packets,
                                                        platform::Meshes& meshes) {
    // Reflection runs from the start of the list: packet 0 needs a set metal word, and later
    // packets follow as long as none has one. Word counts 2, 0, 0, 1, 0 give true, true, true,
    // false, false. The last set word of packet 0 is the texture code a reflecting triangle must
    // match.
    std::vector<bool> reflects(packets.size(), false);
    uint32_t reference = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        const std::vector<uint32_t> words = metal_words(packets[i]);
        if (i == 0) {
            reflects[0] = !words.empty();
            if (!words.empty()) reference = words.back();
        } else {
            reflects[i] = words.empty() && reflects[i - 1];
        }
    }
    std::map<std::pair<int32_t, bool>, Builder> builders;
    MobyMeshBuild<MobyMetalMeshEntry> out;
    for (size_t d = 0; d < packets.size(); ++d) {
        const MobyPacket& p = qz::at(packets, d);
        for (const formats::MobyTriangle& t : p.triangles) {
            const auto code = static_cast<int32_t>(t.texture);
            if (code != -2 && code != -3) continue;
            add_triangle(
                p, d, t, [&]() -> Builder& { return builders[{code, reflects[d] && t.texture == reference}]; },
                [&](Builder& b, const MobyVertex& v, uint32_t) {
                    const auto skin = moby_skin_words(v, false, false, 0);
                    b.skin.insert(b.skin.end(), skin.begin(), skin.end());
                    out.max_joint = std::max(out.max_joint, vertex_max_joint(v));
                });
        }
    }
    out.entries = builder_entries<MobyMetalMeshEntry>(builders, false, info, meshes,
                                                      [](MobyMetalMeshEntry& e, const auto& key, const Builder&) {
                                                          e.slot_code = key.first;
                                                          e.reflection = key.second;
                                                      });
    return out;
}

uint8_t moby_max_joint_index(const formats::MobyClass& c) {
    uint8_t m = 0;
    for (const auto* list : {&c.packets0, &c.metal_packets})
        for (const MobyPacket& p : *list)
            for (const MobyVertex& v : p.vertices) m = std::max(m, vertex_max_joint(v));
    return m;
}

}  // namespace qz::engine
