/*
 * Turns specs of a class into its binary form for tests. encode_class drives the work: it appends
 * each packet to one writer through append_packet, gathers the 16-byte entries those calls return
 * into a table, then adds the remaining blocks and the sequences. Stored block offsets count from
 * the start of that writer, and header fields are patched in once the position of their block is
 * known. Optional override fields replace computed counts without moving any data, so a test can
 * make counts disagree with the contents.
 */
#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::formats::test {

uint32_t vif_code(uint8_t cmd, uint8_t num, uint16_t imm) {
    return (uint32_t{cmd} << 24) | (uint32_t{num} << 16) | imm;
}

// num goes into the code as given and is not checked against data. Each caller counts in its own
// unit: 4-byte pairs in vif_st, 4-byte words in vif_indices, 16-byte rows in vif_adgif.
void vif_unpack_to(ByteWriter& w, uint8_t cmd, uint8_t num, std::span<const uint8_t> data) {
    w.u32(vif_code(cmd, num));
    w.raw(data);
    w.align(4);
}

void vif_st(ByteWriter& w, const std::vector<std::array<uint16_t, 2>>& pairs, uint8_t cmd) {
    ByteWriter d;
    for (const auto& p : pairs) d.u16(p[0]).u16(p[1]);
    vif_unpack_to(w, cmd, static_cast<uint8_t>(pairs.size()), d.bytes);
}

void vif_indices(ByteWriter& w, uint8_t first_secret, const std::vector<uint8_t>& indices, uint8_t cmd) {
    ByteWriter d;
    // Four header bytes come first, with first_secret in the third, and they count towards num:
    // seven indices make 4 + 7 = 11 bytes, padded to 12, so num is 3.
    d.u8(0).u8(0).u8(first_secret).u8(0).raw(indices).align(4);
    vif_unpack_to(w, cmd, static_cast<uint8_t>(d.size() / 4), d.bytes);
}

void vif_adgif(ByteWriter& w, const std::vector<uint32_t>& textures, const std::vector<uint8_t>& secrets,
               uint8_t cmd) {
    ByteWriter d;
    d.zeros(64 * textures.size());
    for (size_t k = 0; k < textures.size(); ++k) d.put_u32(64 * k + 32, textures[k]);
    // Secrets sit in byte 12 of successive 16-byte rows, four rows to a texture's 64-byte block,
    // so a list longer than four per texture would run past the blocks laid out above.
    for (size_t k = 0; k < secrets.size(); ++k) d.put_u8(16 * k + 12, secrets[k]);
    vif_unpack_to(w, cmd, static_cast<uint8_t>(4 * textures.size()), d.bytes);
}

PacketSpec single_joint_packet(uint8_t joint) {
    PacketSpec p;
    p.transfers = {{joint, 0}};
    for (uint16_t k = 0; k < 3; ++k) {
        VertexSpec v;
        // The joint is shifted up one bit because append_packet clears the low bit of byte 1 and
        // keeps the ninth bit of a vertex id there.
        v.cmd = {0, static_cast<uint8_t>(joint << 1), 0, 4, 0, 0, 0, 0};
        v.pos = {static_cast<uint8_t>(k), 0, 0, 0, 0, 0};
        v.id = k;
        p.main.push_back(v);
    }
    ByteWriter w;
    vif_st(w, {{0, 0}, {1, 0}, {0, 1}});
    vif_indices(w, 0, {1, 2, 3, 1, 2, 3, 0});
    p.vif = w.bytes;
    return p;
}

PacketSpec metal_packet(uint8_t joint) {
    PacketSpec p;
    p.metal = true;
    for (uint8_t k = 0; k < 3; ++k) p.metal_vertices.push_back({k, 0, 0, 0, 0, 0, 0, 0, joint, 0, 0, 1, 0, 0, 0, 0});
    ByteWriter w;
    vif_indices(w, 0, {1, 2, 3, 1, 2, 3, 0});
    p.vif = w.bytes;
    return p;
}

// Appends the packet's vif data and vertex table to w and returns the entry that locates them. The
// caller must store the entry itself. Offsets are taken from w.size(), so w has to hold the class
// from its first byte. Metal packets return early with a plain count, words and vertices, whatever
// second_game says.
std::array<uint8_t, 16> append_packet(ByteWriter& w, const PacketSpec& p, bool second_game) {
    std::array<uint8_t, 16> entry{};
    ByteWriter e;
    w.align(16);
    const uint32_t vif_at = static_cast<uint32_t>(w.size());
    w.raw(p.vif).align(16);
    const uint32_t vif_qwords = static_cast<uint32_t>((w.size() - vif_at) / 16);
    const uint32_t table = static_cast<uint32_t>(w.size());

    if (p.metal) {
        w.u32(p.metal_count.value_or(static_cast<uint32_t>(p.metal_vertices.size())));
        for (uint32_t v : p.metal_words) w.u32(v);
        for (const auto& v : p.metal_vertices) w.raw(v);
        e.u32(vif_at).u16(static_cast<uint16_t>(vif_qwords)).u16(0).u32(table).u32(0);
        std::copy(e.bytes.begin(), e.bytes.end(), entry.begin());
        return entry;
    }

    std::vector<VertexSpec> verts;
    verts.insert(verts.end(), p.two_way.begin(), p.two_way.end());
    verts.insert(verts.end(), p.three_way.begin(), p.three_way.end());
    verts.insert(verts.end(), p.main.begin(), p.main.end());
    // m counts the vertices, s the records written for them; the epilogue adds records that carry
    // only ids. Duplicates add to the transfer count but get no record.
    const size_t m = verts.size();
    const size_t s = static_cast<size_t>(static_cast<int>(m) + p.epilogue);
    const uint32_t transfer = static_cast<uint32_t>(m + p.duplicates.size());

    // Header, transfers, duplicates, then the vertex data on a 16-byte boundary.
    ByteWriter t;
    t.zeros(second_game ? 16 : 32);
    for (const auto& [joint, address] : p.transfers) t.u8(joint).u8(address);
    size_t at = table + t.size();
    // Brings the duplicates to an 8-byte boundary in two steps. With one transfer and the 32-byte
    // header, 34 grows to 36 and then to 40.
    if (at % 4) {
        t.zeros(2);
        at += 2;
    }
    if (at % 8) {
        t.zeros(4);
        at += 4;
    }
    for (uint16_t d : p.duplicates) t.u16(d);
    t.align(16);
    const uint32_t data_offset = static_cast<uint32_t>(t.size());
    std::vector<std::array<uint8_t, 16>> records(s);
    for (size_t k = 0; k < m; ++k) {
        auto& r = records[k];
        // Byte 0 of cmd is not copied, since that byte of a record belongs to the id of an earlier
        // vertex.
        for (size_t i = 1; i < 8; ++i) r[i] = verts[k].cmd[i];
        r[1] &= 0xfe;
        r[8] = verts[k].normal0;
        r[9] = verts[k].normal1;
        for (size_t i = 0; i < 6; ++i) r[10 + i] = verts[k].pos[i];
    }
    // Ids run seven records behind their vertices, and the last six go into the final record from
    // byte 4 on. With ten vertices and an epilogue of 1, s is 11 and shifted is 4: ids 0 to 3 land
    // in records 7 to 10, ids 4 to 9 at bytes 4 to 14 of record 10. An epilogue of at least 1
    // gives every id a place and keeps that final record from being a vertex's own.
    const size_t shifted = s >= 7 ? s - 7 : 0;
    for (size_t k = 0; k < m; ++k) {
        const uint16_t id = verts[k].id & 0x1ff;
        if (k < shifted) {
            records[k + 7][0] = id & 0xff;
            records[k + 7][1] = static_cast<uint8_t>((records[k + 7][1] & 0xfe) | (id >> 8));
        } else if (k - shifted < 6 && s > 0) {
            auto& last = records[s - 1];
            const size_t at_id = 4 + 2 * (k - shifted);
            last[at_id] = id & 0xff;
            last[at_id + 1] = static_cast<uint8_t>(id >> 8);
        }
    }
    for (const auto& r : records) t.raw(r);
    const uint32_t data_end = static_cast<uint32_t>(t.size());
    uint32_t area_end = data_end;
    if (!second_game) {
        // Four bytes per transfer, rounded up to 16: 3 transfers give 24 & ~15 = 16, and 5 give
        // 32. The delta then makes the area longer or shorter than the transfer count implies.
        const size_t mult = ((4 * transfer + 12) & ~size_t{15}) + p.multiplier_delta;
        for (size_t i = 0; i < mult; ++i) t.u8(static_cast<uint8_t>(0x80 + i));
        area_end = static_cast<uint32_t>(t.size());
    }
    t.align(16);

    const uint32_t end_field = p.end_before_data ? data_offset - 16 : data_end;
    const uint32_t fields[8] = {static_cast<uint32_t>(p.transfers.size()), static_cast<uint32_t>(p.two_way.size()),
                                static_cast<uint32_t>(p.three_way.size()), static_cast<uint32_t>(p.main.size()),
                                static_cast<uint32_t>(p.duplicates.size()), p.table_transfer_count.value_or(transfer),
                                data_offset, end_field};
    for (size_t i = 0; i < 8; ++i) {
        if (second_game)
            t.put_u16(2 * i, static_cast<uint16_t>(fields[i]));
        else
            t.put_u32(4 * i, fields[i]);
    }
    w.raw(t.bytes);

    // The entry's end covers the multiplier area in the first layout, while the header's end field
    // stops at the vertex records. The second layout has no such area and uses the header's value
    // for both.
    const uint32_t end_byte = second_game ? end_field : area_end;
    e.u32(vif_at).u16(static_cast<uint16_t>(vif_qwords)).u16(0).u32(table);
    e.u8(static_cast<uint8_t>(end_byte / 16));
    // Both sizes round up: 3 transfers give (9 + 7) / 8 = 2 here and (3 + 3) / 4 = 1 in the next
    // byte.
    e.u8(p.entry_eighths.value_or(static_cast<uint8_t>((3 * transfer + 7) / 8)));
    e.u8(p.entry_quarters.value_or(static_cast<uint8_t>((transfer + 3) / 4)));
    e.u8(p.entry_transfer_count.value_or(static_cast<uint8_t>(transfer)));
    std::copy(e.bytes.begin(), e.bytes.end(), entry.begin());
    return entry;
}

std::vector<uint8_t> encode_frame(const FrameSpec& f) {
    ByteWriter pl;
    for (const auto& q : f.quats) pl.i16(q[0]).i16(q[1]).i16(q[2]).i16(q[3]);
    for (const auto& s : f.scales)
        pl.u16(s[0]).u16(s[1]).u16(s[2]).u8(static_cast<uint8_t>(s[3])).u8(static_cast<uint8_t>(s[4]));
    for (const auto& t : f.translations) pl.i16(t[0]).i16(t[1]).i16(t[2]).u8(static_cast<uint8_t>(t[3])).u8(0);
    const uint32_t q = static_cast<uint32_t>(8 * f.quats.size());
    const uint32_t x = q + static_cast<uint32_t>(8 * f.scales.size());
    const uint32_t n_t = static_cast<uint32_t>(f.translations.size());
    // Every item is 8 bytes, so adding 8 is enough to round up to 16: three quats and one
    // translation take 32 bytes and give 40 / 16 = 2. The offsets q and x count from the end of
    // the 16-byte frame header.
    const uint32_t qwc = (x + 8 * n_t + 8) / 16;
    pl.pad_to(qwc * 16);
    ByteWriter w;
    w.f32(f.step).u16(f.word4).u16(static_cast<uint16_t>(qwc)).u16(static_cast<uint16_t>(q));
    w.u16(static_cast<uint16_t>(f.scales.size())).u16(static_cast<uint16_t>(x)).u16(static_cast<uint16_t>(n_t));
    w.raw(pl.bytes);
    return w.bytes;
}

// base is the offset of this sequence within the class and is added to each frame pointer. It must
// be a multiple of 16, or the frames aligned here would be misaligned in the class.
std::vector<uint8_t> encode_sequence(const SequenceSpec& s, uint32_t base) {
    ByteWriter w;
    w.raw(s.head);
    w.u8(static_cast<uint8_t>(s.frames.size())).u8(s.flags).u8(static_cast<uint8_t>(s.triggers.size())).u8(0);
    w.u32(0).f32(s.step);
    const size_t pointers = w.size();
    w.zeros(4 * s.frames.size());
    for (uint32_t t : s.triggers) w.u32(t);
    for (size_t i = 0; i < s.frames.size(); ++i) {
        w.align(16);
        w.put_u32(pointers + 4 * i, base + static_cast<uint32_t>(w.size()));
        w.raw(encode_frame(s.frames[i]));
    }
    return w.bytes;
}

// header_extra must be 72 bytes long, because the sequence pointers are reserved right behind it
// and filled in later at 72 + 4 * i.
std::vector<uint8_t> encode_class(const ClassSpec& c) {
    ByteWriter w;
    w.raw(c.header_extra);
    const size_t n_seq = c.sequences.size();
    w.zeros(4 * n_seq).align(16);

    std::vector<std::array<uint8_t, 16>> entries;
    // The entry table keeps this order, which is what lets byte 7 give the index of the first
    // metal entry as the sum of the two group sizes.
    for (const auto* group : {&c.group0, &c.group1, &c.metal})
        for (const auto& p : *group) entries.push_back(append_packet(w, p, c.second_game));
    const size_t packets = entries.size();
    if (packets) {
        w.align(16);
        w.put_i32(0, static_cast<int32_t>(w.size()));
        for (const auto& e : entries) w.raw(e);
    }
    w.put_u8(4, static_cast<uint8_t>(c.group0.size()));
    w.put_u8(5, static_cast<uint8_t>(c.group1.size()));
    w.put_u8(6, static_cast<uint8_t>(c.metal.size()));
    w.put_u8(7, c.first_metal.value_or(static_cast<uint8_t>(c.group0.size() + c.group1.size())));
    w.put_u8(8, c.joint_count);
    w.put_u8(12, static_cast<uint8_t>(n_seq));

    w.align(16);
    if (c.shadow) {
        w.raw(*c.shadow);
        w.put_u8(15, static_cast<uint8_t>(c.shadow->size() / 16));
    }
    // The skeleton offset is written for a shadow even when there are no joints, since the shadow
    // ends exactly there and can be located by going back 16 bytes for each unit in byte 15.
    if (!c.skeleton.empty() || c.shadow) {
        w.put_i32(20, static_cast<int32_t>(w.size()));
        for (const auto& m : c.skeleton)
            for (float f : m) w.f32(f);
    }
    if (!c.common.empty()) {
        w.put_i32(24, static_cast<int32_t>(w.size()));
        for (const auto& t : c.common) w.f32(t.x).f32(t.y).f32(t.z).u32(t.parent);
    }
    if (!c.joint_lists.empty()) {
        const size_t table = w.size();
        w.put_i32(28, static_cast<int32_t>(table));
        w.i32(static_cast<int32_t>(c.joint_lists.size())).zeros(4 * c.joint_lists.size());
        for (size_t n = 0; n < c.joint_lists.size(); ++n) {
            // Each list's offset is patched just before the list is written, because the lists
            // vary in length and follow one another without padding.
            w.put_i32(table + 4 + 4 * n, static_cast<int32_t>(w.size()));
            const auto& [a, b] = c.joint_lists[n];
            w.u16(static_cast<uint16_t>(a.size())).u16(static_cast<uint16_t>(b.size())).raw(a).raw(b).u8(0xff);
        }
    }
    if (c.collision) {
        w.align(16);
        w.put_i32(16, static_cast<int32_t>(w.size()));
        w.raw(*c.collision);
    }
    for (size_t i = 0; i < n_seq; ++i) {
        // An absent sequence still counts in byte 12 and leaves its pointer zero, so the later
        // ones keep their indices.
        if (!c.sequences[i]) continue;
        w.align(16);
        const uint32_t at = static_cast<uint32_t>(w.size());
        w.put_u32(72 + 4 * i, at);
        w.raw(encode_sequence(*c.sequences[i], at));
    }
    return w.bytes;
}

Record32 class_table_entry(int64_t offset, int32_t id) {
    Record32 e;
    ByteWriter w;
    // The offset is narrowed to 32 bits; with the id and 24 zero bytes this fills the 32-byte
    // record.
    w.i32(static_cast<int32_t>(offset)).i32(id).zeros(24);
    std::copy(w.bytes.begin(), w.bytes.end(), e.bytes.begin());
    return e;
}

}  // namespace qz::formats::test
