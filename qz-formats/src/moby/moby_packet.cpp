/*
 * Decodes moby packets into vertices and textured triangles. For each table entry,
 * read_moby_vif_list first pulls the ST, index and texture data out of the VIF list, then reads
 * the vertex table, and finally turns the index stream into triangles, which needs the finished
 * vertex count. Regular packets resolve joints through the group's skinning slots and duplicates
 * through its vertex cache, while metal packets use neither. The texture in force also passes from
 * packet to packet, so a group has to be read in order with one state, as read_packet_group does.
 */
#include "qz-formats/src/moby/moby_packet.hpp"

#include <memory>

#include <fmt/format.h>

#include "qz-formats/src/containers/vif.hpp"

namespace qz::formats {

MobyPacketEntry MobyPacketEntry::from_bytes(const std::array<uint8_t, 16>& b) {
    const Bytes s(b);
    MobyPacketEntry e;
    e.vif_offset = *read_u32_at(s, 0);
    e.vif_qwords = *read_u16_at(s, 4);
    e.unused = *read_u16_at(s, 6);
    e.vertex_table_offset = *read_u32_at(s, 8);
    e.area_end = b[12];
    e.transfer_eighths = b[13];
    e.transfer_quarters = b[14];
    e.transfer_count = b[15];
    return e;
}

void MobyVertex::set_blend(const JointBlend& b) {
    blend_kind = b.kind;
    joints = {b.j1, b.j2, b.j3};
    weights = {b.w1, b.w2, b.w3};
}

JointBlend MobyVertex::blend() const {
    return JointBlend{blend_kind, joints[0], joints[1], joints[2], weights[0], weights[1], weights[2]};
}

// A default MobyVertex is marked as an own vertex, so without this loop an unfilled slot would
// pass for a real one.
PacketGroupState::PacketGroupState() {
    for (auto& v : cache) v.source = kMobyEmptyCacheEntry;
}

namespace {

FormatError fail(const char* text) { return FormatError::msg(text); }

// The caller must pass at least eight bytes; nothing is checked here.
std::array<uint8_t, 8> eight(Bytes b) {
    std::array<uint8_t, 8> out;
    for (size_t i = 0; i < 8; ++i) out[i] = b[i];
    return out;
}

// For a successful read, secrets holds one entry more than textures: the one from the index header
// plus one per texture block. Entry i belongs to texture i, and the extra one leaves room for the
// terminator.
struct Unpacks {
    std::vector<std::array<uint16_t, 2>> st;
    std::vector<uint8_t> index_bytes;
    std::vector<uint8_t> secrets;
    std::vector<uint32_t> textures;
};

// Picks the ST, index and ad-gif unpacks out of the packet's command list.
FResult<Unpacks> read_unpacks(Bytes data, const MobyPacketEntry& entry, bool metal) {
    QZ_TRY(Bytes list, sub_slice(data, entry.vif_offset, uint64_t{entry.vif_qwords} * 16, "moby VIF list"));
    QZ_TRY(std::vector<VifCommand> all, vif_unpack(list));
    // These pointers refer into `all`, which must stay unchanged while they are in use.
    std::vector<const VifCommand*> unpacks;
    for (const auto& c : all)
        if (c.is_unpack()) unpacks.push_back(&c);

    Unpacks out;
    // Unpacks are identified by order alone: ST (absent in metal packets), then indices, then an
    // optional texture unpack. The format checks catch a list that is out of step.
    size_t next = 0;
    if (!metal) {
        if (unpacks.empty()) return fail("moby packet: fewer than 2 unpacks");
        const VifCommand& st = *unpacks[next++];
        if (st.format() != kVifV2_16) return fail("moby packet: first unpack is not V2_16");
        out.st.resize(st.count());
        for (uint32_t i = 0; i < st.count(); ++i)
            out.st[i] = {*read_u16_at(st.data, 4 * i), *read_u16_at(st.data, 4 * i + 2)};
    }
    if (next >= unpacks.size())
        return fail(metal ? "moby packet: missing index unpack" : "moby packet: fewer than 2 unpacks");
    const VifCommand& idx = *unpacks[next++];
    if (idx.format() != kVifV4_8) return fail("moby packet: index unpack is not V4_8");
    // The first four bytes are a header whose byte 2 is the first secret index.
    out.secrets.push_back(idx.data[2]);
    out.index_bytes.assign(idx.data.begin() + 4, idx.data.end());
    if (next < unpacks.size()) {
        const VifCommand& tex = *unpacks[next];
        if (tex.format() != kVifV4_32) return fail("moby packet: texture unpack is not V4_32");
        // A num of 0 stands for 256 vectors, which is 64 blocks of four; a num of 8 gives 2
        // blocks.
        const uint32_t blocks = tex.num == 0 ? 64 : tex.num / 4u;
        for (uint32_t k = 0; k < blocks; ++k) {
            // The two strides differ: texture words are one 64-byte block apart, while the secret
            // indices sit in consecutive 16-byte vectors from the start of the unpack.
            out.textures.push_back(*read_u32_at(tex.data, uint64_t{k} * 64 + 32));
            out.secrets.push_back(tex.data[uint64_t{k} * 16 + 12]);
        }
    }
    return out;
}

// Vertices and blends of a regular packet (everything but the index stream).
FResult<void> read_regular_vertices(bool second_game, Bytes data, MobyPacket& p, PacketGroupState& g) {
    const uint64_t table = p.entry.vertex_table_offset;
    const uint64_t header_size = second_game ? 16 : 32;
    QZ_TRY(Bytes header, sub_slice(data, table, header_size, "moby vertex table header"));
    // Both games have the same eight fields, as u16 in the second game and u32 in the first;
    // widening them lets the rest of the function share one path.
    for (size_t i = 0; i < 8; ++i)
        p.vertex_table[i] = second_game ? uint32_t{*read_u16_at(header, 2 * i)} : *read_u32_at(header, 4 * i);
    const auto& h = p.vertex_table;
    // With 2 two-way, 1 three-way, 5 main and 3 duplicate vertices, m is 8 and transfer is 11; the
    // entry must then hold 11, 5 eighths and 3 quarters.
    const uint64_t two_way = h[1], three_way = h[2], main_count = h[3], dups = h[4], transfer = h[5];
    const uint64_t m = two_way + three_way + main_count;
    if (m + dups != transfer) return fail("moby packet: transfer count mismatch");
    if (transfer != p.entry.transfer_count) return fail("moby packet: entry/table transfer count mismatch");
    if (p.entry.transfer_eighths != (3 * transfer + 7) / 8 || p.entry.transfer_quarters != (transfer + 3) / 4)
        return fail("moby packet: redundant entry fields do not match");

    uint64_t at = table + header_size;
    QZ_TRY(Bytes transfers, sub_slice(data, at, uint64_t{h[0]} * 2, "moby matrix transfers"));
    for (size_t i = 0; i < h[0]; ++i) p.matrix_transfers.push_back({transfers[2 * i], transfers[2 * i + 1]});
    at += transfers.size();
    // Together the two steps round an even offset up to a multiple of 8: 18 becomes 20 and then
    // 24, and 22 becomes 24 at once.
    if (at % 4) at += 2;
    if (at % 8) at += 4;
    QZ_TRY(Bytes dup_words, sub_slice(data, at, dups * 2, "moby duplicate vertices"));
    for (uint64_t i = 0; i < dups; ++i) p.duplicate_words.push_back(*read_u16_at(dup_words, 2 * i));

    const uint64_t data_offset = h[6];
    const uint64_t end = second_game ? uint64_t{p.entry.area_end} * 16 : uint64_t{h[7]};
    if (end < data_offset) return fail("moby packet: unknown_e before vertex table");
    // s counts all 16-byte records, including those after the last vertex. At least one such
    // record must exist, or the id lookup below would run past the end of the last record.
    const uint64_t s = (end - data_offset) / 16;
    const int64_t epilogue = static_cast<int64_t>(s) - static_cast<int64_t>(m);
    if (epilogue < 1 || epilogue > 6) return FormatError::msg(fmt::format("moby packet: epilogue vertex count {}", epilogue));

    if (!second_game) {
        const uint64_t mult_end = uint64_t{p.entry.area_end} * 16;
        if (mult_end < h[7]) return fail("moby packet: multiplier blob starts past the vertex data");
        QZ_TRY(Bytes mult, sub_slice(data, table + h[7], mult_end - h[7], "moby RGBA multipliers"));
        // Four bytes per transferred vertex, rounded up to 16: 11 vertices need 44 bytes and
        // occupy 48.
        if (mult.size() != ((4 * transfer + 12) & ~uint64_t{15}))
            return fail("moby packet: multiplier blob is not align16(4 * transfer_vertex_count)");
        p.rgba_multipliers.assign(mult.begin(), mult.end());
    }

    QZ_TRY(Bytes verts, sub_slice(data, table + data_offset, s * 16, "moby vertices"));
    p.vertex_data.assign(verts.begin(), verts.end());
    // Vertex k's id sits in the first u16 of vertex k + 7; the last few ids
    // come from the last record's u16 values at bytes 4, 6, ... 14.
    std::vector<uint16_t> ids(m);
    // With m = 10 and s = 12, shifted is 5: vertices 0 to 4 take their ids from records 7 to 11,
    // and vertices 5 to 9 from bytes 4 to 12 of record 11.
    const uint64_t shifted = s >= 7 ? s - 7 : 0;
    for (uint64_t k = 0; k < m; ++k) {
        const uint64_t at_id = k < shifted ? (k + 7) * 16 : (s - 1) * 16 + 4 + 2 * (k - shifted);
        ids[k] = *read_u16_at(verts, at_id) & 0x1ff;
    }

    // The transfers fill the slots that vertices load from, so they come before the vertex loop.
    // That loop must also keep file order, because each vertex may store a blend that a later one
    // loads.
    for (const auto& t : p.matrix_transfers) QZ_CHECK(skin_store(g.slots, t.address, JointBlend::single(t.joint)));
    for (uint64_t k = 0; k < m; ++k) {
        const Bytes rec = verts.subspan(k * 16, 16);
        // The record's position decides its kind. The enum values are passed on to skin_vertex,
        // whose switch expects 1 for two-way and 2 for three-way.
        const uint8_t kind = k < two_way ? kMobyTwoWay : k < two_way + three_way ? kMobyThreeWay : kMobyMain;
        MobyVertex v;
        v.commands = eight(rec);
        QZ_TRY(JointBlend blend, skin_vertex(g.slots, kind, v.commands));
        v.set_blend(blend);
        v.position = {rec[10], rec[11], rec[12], rec[13]};
        v.last_position = *read_u16_at(rec, 14);
        v.id = ids[k];
        v.normal0 = rec[8];
        v.normal1 = rec[9];
        v.position_class = kind;
        v.source = kMobyOwnVertex;
        p.vertices.push_back(v);
    }
    // Own vertices enter the cache before duplicates are resolved, so a duplicate may name one
    // from this packet; if an id repeats, the last vertex wins. The blend is already resolved, so
    // later slot writes do not alter a cached vertex.
    for (const auto& v : p.vertices) g.cache[v.id] = v;
    for (uint16_t w : p.duplicate_words) {
        // The top nine bits are the slot, at most 511, so it fits the cache; 0x0280 names slot 5.
        const uint16_t slot = w >> 7;
        MobyVertex v;
        // An empty slot still produces a placeholder vertex, because dropping it would shift every
        // later index and ST pair.
        if (g.cache[slot].source == kMobyEmptyCacheEntry) {
            ++p.empty_duplicates;
            v.position_class = kMobyMain;
        } else {
            v = g.cache[slot];
        }
        v.id = slot;
        v.source = kMobyDuplicate;
        p.vertices.push_back(v);
    }
    // ST pairs run parallel to the output list, duplicates included, so a copied vertex gets its
    // own pair here. Surplus pairs are ignored.
    if (p.vertices.size() > p.st_pairs.size()) return fail("moby packet: ST array shorter than vertex list");
    for (size_t k = 0; k < p.vertices.size(); ++k)
        p.vertices[k].st = uint32_t{p.st_pairs[k][0]} | (uint32_t{p.st_pairs[k][1]} << 16);
    return {};
}

// Metal records put position and normal first and the skinning bytes in the second half. Each
// carries its complete blend, so no group state is needed, and the id is just the running index.
FResult<void> read_metal_vertices(Bytes data, MobyPacket& p) {
    const uint64_t table = p.entry.vertex_table_offset;
    QZ_TRY(Bytes header, sub_slice(data, table, 16, "moby metal vertex table header"));
    for (size_t i = 0; i < 4; ++i) p.metal_header[i] = *read_u32_at(header, 4 * i);
    const uint64_t count = p.metal_header[0];
    if (count > 4096) return fail("moby metal packet: implausible vertex count");
    QZ_TRY(Bytes verts, sub_slice(data, table + 16, count * 16, "moby metal vertices"));
    p.vertex_data.assign(verts.begin(), verts.end());
    for (uint64_t k = 0; k < count; ++k) {
        const Bytes rec = verts.subspan(k * 16, 16);
        MobyVertex v;
        v.commands = eight(rec.subspan(8));
        QZ_TRY(JointBlend blend, metal_vertex_blend(v.commands));
        v.set_blend(blend);
        v.position = {rec[0], rec[1], rec[2], rec[3]};
        v.last_position = *read_u16_at(rec, 4);
        v.id = static_cast<uint16_t>(k);
        v.normal0 = rec[6];
        v.normal1 = rec[7];
        v.position_class = kMobyMetal;
        v.source = kMobyOwnVertex;
        p.vertices.push_back(v);
    }
    return {};
}

// The texture is captured per entry because it can change in the middle of the stream.
struct StripEntry {
    uint32_t index;
    uint32_t texture;
    bool restart;
};

// The index stream: vertex numbers, texture switches through the secret
// indices, and the strips that they make.
FResult<void> read_index_stream(MobyPacket& p, PacketGroupState& g) {
    std::vector<StripEntry> entries;
    const uint64_t vertex_count = p.vertices.size();
    auto push = [&](uint8_t byte, bool restart) -> FResult<void> {
        // The low seven bits are a vertex number counted from 1 and the top bit is the restart
        // flag: 0x85 is vertex 4 with a restart.
        const uint32_t n = byte & 0x7f;
        if (n == 0 || n > vertex_count) return fail("moby packet: vertex index out of range");
        entries.push_back({n - 1, g.texture, restart});
        return {};
    };
    size_t secret = 0;
    bool terminated = false;
    for (uint8_t byte : p.index_bytes) {
        if (byte != 0) {
            QZ_CHECK(push(byte, (byte & 0x80) != 0));
            continue;
        }
        if (secret >= p.secret_indices.size()) return fail("moby packet: ran out of secret indices");
        // A zero byte takes the next secret index. With secrets 5, 9, 0 and two textures, the
        // first zero switches to texture 0 and emits vertex 4, the second switches to texture 1
        // and emits vertex 8, and the third ends the stream. The end is tested before the texture
        // count because the terminator has no texture.
        const uint8_t value = p.secret_indices[secret];
        if (value == 0) {
            terminated = true;
            break;
        }
        if (secret >= p.textures.size()) return fail("moby packet: texture switch without an ad-gif block");
        g.texture = p.textures[secret];
        ++secret;
        QZ_CHECK(push(value, true));
    }
    if (!terminated) return fail("moby packet: index stream not terminated");
    if (entries.size() < 3) return fail("moby packet: fewer than 3 indices before the terminator");
    // The last three entries before the terminator never form triangles.
    entries.resize(entries.size() - 3);
    for (size_t i = 2; i < entries.size(); ++i) {
        // An entry closes a triangle with the two before it unless it is flagged. A strip
        // therefore starts with two flagged entries: a, b flagged and c, d plain give abc and bcd,
        // both in stream order without alternating the winding.
        if (entries[i].restart) continue;
        p.triangles.push_back({entries[i - 2].index, entries[i - 1].index, entries[i].index, entries[i].texture});
    }
    return {};
}

}  // namespace

FResult<MobyPacket> read_moby_vif_list(bool second_game, Bytes data, const MobyPacketEntry& entry, bool metal,
                                       PacketGroupState& group) {
    MobyPacket p;
    p.entry = entry;
    p.metal = metal;
    QZ_TRY(Unpacks u, read_unpacks(data, entry, metal));
    p.st_pairs = std::move(u.st);
    p.index_bytes = std::move(u.index_bytes);
    p.secret_indices = std::move(u.secrets);
    p.textures = std::move(u.textures);
    if (metal) {
        QZ_CHECK(read_metal_vertices(data, p));
    } else {
        QZ_CHECK(read_regular_vertices(second_game, data, p, group));
    }
    // Recorded before the index stream runs, since that replaces group.texture at each switch.
    p.start_texture = group.texture;
    QZ_CHECK(read_index_stream(p, group));
    return p;
}

FResult<std::vector<MobyPacket>> read_packet_group(bool second_game, Bytes data, uint64_t table_offset,
                                                   uint32_t first, uint32_t count, bool metal) {
    // The state holds 512 cached vertices, so it goes on the heap rather than the stack.
    auto group = std::make_unique<PacketGroupState>();
    std::vector<MobyPacket> out;
    out.reserve(count);
    // The 64-bit counter keeps first + count from wrapping. One unreadable packet fails the whole
    // group.
    for (uint64_t i = first; i < uint64_t{first} + count; ++i) {
        QZ_TRY(auto raw, read_bytes_at<16>(data, table_offset + 16 * i, "moby packet table"));
        QZ_TRY(MobyPacket p, read_moby_vif_list(second_game, data, MobyPacketEntry::from_bytes(raw), metal, *group));
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace qz::formats
