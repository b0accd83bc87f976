/*
 * Turns the packets of a shrub class into indexed triangle groups, one per texture and sampler,
 * which build_shrubs uploads as meshes. The ad-gif blocks are read first and give each texture
 * slot its sampler and TEX1 bits; the triangles are then sorted into groups by the state of their
 * slot. Vertices are shared inside a group and carry a palette index that is adjusted for one
 * vertex of 6-vertex packets.
 */
#include "qz-engine/src/world/shrub_mesh.hpp"

#include "core/src/log.hpp"
#include "qz-engine/src/world/tie_mesh.hpp"
#include "qz-formats/src/world/light_bake.hpp"
#include "qz-engine/src/world/shrub_level.hpp"

namespace qz::engine {

namespace {
constexpr uint32_t kTex1Register = 0x14;
constexpr uint32_t kClampRegister = 0x08;
constexpr uint32_t kTexturedSlots = 16;
constexpr uint32_t kQuirkBase = 486;
}  // namespace

std::pair<uint32_t, ShrubSlotState> shrub_ad_gif_state(const std::array<uint8_t, 64>& block) {
    ShrubSlotState state;
    for (size_t q = 0; q < 4; ++q) {
        const uint8_t* qword = &block[16 * q];
        const uint32_t address = formats::load_le32(qword + 8) & 0xff;
        if (address == kTex1Register) state.tex1 = static_cast<uint16_t>(formats::load_le32(qword) & 0xfff);
        if (address == kClampRegister)
            state.sampler = {(formats::load_le32(qword) & 1) != 0, (formats::load_le32(qword + 4) & 1) != 0};
    }
    return {formats::load_le32(&block[48]), state};
}

// With c = 10 the word looked up is 10 + 486 = 496. A slot kind other than 0 leaves the vertex's
// own index in place, with quirk set and remapped clear.
ShrubPaletteIndex shrub_palette_index(uint8_t c, uint16_t vertex, size_t packet_vertices) {
    ShrubPaletteIndex out{c, false, false};
    if (vertex != 3 || packet_vertices != 6) return out;
    out.quirk = true;
    const formats::ShrubVuSlot slot = formats::shrub_vu_slot(uint32_t{c} + kQuirkBase);
    if (slot.kind == 0) {
        out.index = slot.index;
        out.remapped = true;
    }
    return out;
}

ShrubClassGroups build_shrub_class_groups(const formats::ShrubClass& cls) {
    ShrubClassGroups out;
    std::map<uint32_t, ShrubSlotState> slots;
    for (const formats::ShrubPacket& packet : cls.packets)
        for (const auto& block : packet.ad_gifs) {
            const auto [slot, state] = shrub_ad_gif_state(block);
            // try_emplace keeps the first block found for a slot; a later one, even in another
            // packet, changes nothing. The state is therefore per class, and this pass has to
            // finish before the triangles are walked.
            slots.try_emplace(slot, state);
        }
    const float scale = cls.header.scale();
    for (uint64_t p = 0; p < cls.packets.size(); ++p) {
        const formats::ShrubPacket& packet = cls.packets[p];
        for (const formats::ShrubTriangle& tri : formats::shrub_packet_triangles(packet)) {
            const uint8_t slot = static_cast<uint8_t>(tri[3]);
            // The range test comes first so that a slot of 16 or more never reaches the lookup,
            // which takes 0 to 15.
            if (slot >= kTexturedSlots || shrub_class_texture(cls, slot) == 255) {
                ++out.untextured;
                continue;
            }
            // Tested after the texture, so a triangle that fails both tests counts as untextured
            // and not as dropped.
            if (tri[0] >= packet.vertices.size() || tri[1] >= packet.vertices.size() ||
                tri[2] >= packet.vertices.size()) {
                ++out.dropped;
                continue;
            }
            const auto found = slots.find(slot);
            const ShrubSlotState state = found == slots.end() ? ShrubSlotState{} : found->second;
            ShrubMeshGroup& g = out.groups[ShrubGroupKey{shrub_class_texture(cls, slot), state.sampler}];
            ++g.triangles;
            for (size_t k = 0; k < 3; ++k) {
                const uint16_t vi = tri[k];
                // TEX1 is part of the key because two slots can share texture and sampler, and so
                // a group, yet differ in TEX1. The same packet vertex then needs two copies, since
                // its info word holds those bits.
                const auto key = std::tuple{p, vi, uint32_t{state.tex1}};
                auto it = g.vertex_map.find(key);
                if (it == g.vertex_map.end()) {
                    const formats::ShrubVertex& v = packet.vertices[vi];
                    const ShrubPaletteIndex c = shrub_palette_index(v.normal, vi, packet.vertices.size());
                    if (c.quirk) ++out.quirk_vertices;
                    if (c.remapped) ++out.remapped_vertices;
                    const auto pos = formats::decode_vertex_i16(v.position, scale);
                    g.positions.push_back({pos[0], pos[1], pos[2]});
                    g.uvs.push_back(formats::shrub_vertex_st(v));
                    // The index fills bits 0 to 7 and TEX1 bits 20 to 31: index 5 with TEX1 0x041
                    // gives 0x04100005.
                    g.info.push_back(uint32_t{c.index} + (uint32_t{state.tex1} << 20));
                    it = g.vertex_map.emplace(key, static_cast<uint32_t>(g.positions.size() - 1)).first;
                }
                g.indices.push_back(it->second);
            }
        }
    }
    if (out.dropped)
        log_warn("shrubs", "shrub class {}: {} triangles name a vertex past their packet's; left out", cls.class_id,
                 out.dropped);
    return out;
}

ShrubLayerLists shrub_layer_lists(bool split_on, const AlphaRange& t) {
    return {gs_alpha_split_with(split_on, 32, t.min, t.max, 128, 128),
            gs_alpha_split_with(split_on, 12, t.min, t.max, 0, 127)};
}

}  // namespace qz::engine
