/*
 * Regroups a tie class's triangles for drawing: build_tie_class_groups walks the packets of all
 * three levels of detail, sorts the triangles by texture and sampler and merges repeated vertices
 * within a group. Each vertex carries its LOD and light slots packed into words, and the group's
 * slot_mask gathers the slots it uses. tie_light_alpha reads an instance's light alphas through
 * that mask, and tie_draw_layers turns the resulting range into draw layers.
 */
#include "qz-engine/src/world/tie_mesh.hpp"

namespace qz::engine {

namespace {
constexpr uint8_t kTieAlphaReference = 96;
}  // namespace

uint16_t tie_ad_gif_tex1(const std::array<uint8_t, 80>& entry) {
    return static_cast<uint16_t>(formats::load_le32(&entry[16]) & 0xfff);
}

SamplerKey tie_ad_gif_sampler(const std::array<uint8_t, 80>& entry) {
    return {(formats::load_le32(&entry[48]) & 1) != 0, (formats::load_le32(&entry[52]) & 1) != 0};
}

TieClassGroups build_tie_class_groups(const formats::TieClass& cls) {
    TieClassGroups out;
    const float scale = cls.header.scale();
    for (uint8_t lod = 0; lod < 3; ++lod) {
        const auto& packets = cls.packets[lod];
        for (uint32_t p = 0; p < packets.size(); ++p) {
            const formats::TiePacket& packet = packets[p];
            for (const formats::TieTriangle& tri : formats::tie_packet_triangles(packet)) {
                const uint16_t ad_gif = tri[3];
                // The bounds are tested before ad_gifs is indexed below; triangles without a
                // texture are only counted.
                if (ad_gif >= kTieTexturedAdGifs || ad_gif >= cls.ad_gifs.size() || tie_class_texture(cls, ad_gif) == 255) {
                    ++out.untextured;
                    continue;
                }
                const auto& entry = cls.ad_gifs[ad_gif];
                const uint16_t tex1 = tie_ad_gif_tex1(entry);
                TieMeshGroup& g = out.groups[TieGroupKey{tie_class_texture(cls, ad_gif), tie_ad_gif_sampler(entry)}];
                ++g.triangles[lod];
                for (size_t k = 0; k < 3; ++k) {
                    const uint16_t vi = tri[k];
                    // Vertex numbers are local to a packet, and TEX1 is stored per vertex, so one
                    // packet vertex used under two TEX1 values becomes two vertices of the group.
                    const auto key = std::tuple{lod, p, vi, tex1};
                    auto it = g.vertex_map.find(key);
                    if (it == g.vertex_map.end()) {
                        const formats::TieVertex& v = packet.vertices.at(vi);
                        const auto pos = formats::decode_vertex_i16(v.position, scale);
                        const auto delta = formats::tie_vertex_delta(v, scale);
                        const auto st = formats::tie_vertex_st(v);
                        const uint32_t light = v.slots[0] & 63u, m0 = v.slots[1] & 63u, m1 = v.slots[2] & 63u;
                        const uint32_t fat = v.fat != 0 ? 1u : 0u;
                        g.positions.push_back({pos[0], pos[1], pos[2]});
                        g.uvs.push_back(st);
                        g.info.push_back(light | uint32_t{tex1} << 20);
                        // m0 takes bits 0 to 5, m1 bits 6 to 11, fat bit 12 and the LOD starts at
                        // bit 13: slots 3 and 10, fat, LOD 1 give 3 + 640 + 4096 + 8192 = 12931.
                        g.morph.push_back(m0 | m1 << 6 | fat << 12 | uint32_t{lod} << 13);
                        g.deltas.push_back({delta[0], delta[1], delta[2]});
                        g.slot_mask |= uint64_t{1} << light;
                        // The morph slots of a vertex that is not fat stay out, so they cannot
                        // widen the group's light alpha range.
                        if (fat) g.slot_mask |= (uint64_t{1} << m0) | (uint64_t{1} << m1);
                        // The per-vertex arrays have each grown by one, so the last position's
                        // index serves them all.
                        it = g.vertex_map.emplace(key, static_cast<uint32_t>(g.positions.size() - 1)).first;
                    }
                    g.indices.push_back(it->second);
                }
            }
        }
    }
    return out;
}

AlphaRange tie_light_alpha(const TieLightBlock& lights, uint64_t slot_mask) {
    std::vector<uint8_t> alphas;
    for (size_t slot = 0; slot < 64; ++slot)
        if (slot_mask >> slot & 1) alphas.push_back(lights[4 * slot + 3]);
    return AlphaRange::of(alphas);
}

std::vector<DrawLayer> tie_draw_layers(bool split_on, const AlphaRange& texels, const AlphaRange& lights) {
    return gs_alpha_split_with(split_on, kTieAlphaReference, texels.min, texels.max, lights.min, lights.max);
}

}  // namespace qz::engine
