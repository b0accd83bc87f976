/*
 * Builds small world-data images in memory for tests: gameplay sections, tie, tfrag, shrub and sky
 * blocks, instance records, VIF command lists and console memory. The larger builders reserve
 * zeroed headers or tables, append the payload with a ByteWriter and patch in offsets and counts
 * once positions are known, so the order of appends decides the stored offsets. Some pieces feed
 * others: a tie packet's header is completed when its class is built, and shrub_input yields the
 * qwords that shrub_vif_list encodes. Broken inputs come from damaged, whose edit list has the
 * same three-byte format that damage_seeds writes.
 */
#include "qz-formats/tests/support/world_writers.hpp"

#include <algorithm>
#include <stdexcept>

#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::formats::world_test {

// Appends each section at the next multiple of 16 and stores that position at its header_byte.
// With header_bytes 144 and sections of 20 and 8 bytes, the stored offsets are 144 and 176.
// header_byte needs four bytes of room inside the header; words that no section names stay 0.
std::vector<uint8_t> gameplay_file(std::initializer_list<GameplaySection> sections, size_t header_bytes) {
    ByteWriter w;
    w.zeros(header_bytes);
    for (const auto& s : sections) {
        w.align(16);
        w.put_u32(s.header_byte, static_cast<uint32_t>(w.size()));
        w.raw(s.bytes);
    }
    return w.bytes;
}

// The count is written as given and not compared with the records, so the two can be made to
// disagree.
std::vector<uint8_t> counted_section(uint32_t count, std::span<const uint8_t> records) {
    ByteWriter w;
    w.u32(count).zeros(12).raw(records);
    return w.bytes;
}


// Writes texture offsets, control bytes with one entry per strip, vertices, the colours twice and
// a slot table. Vertices are numbered dinky single, dinky double, fat single, fat double, and
// strips refer to these numbers. The strips are laid out first, because the vertex records store
// where each vertex lands in the GS packet. A strip that names a vertex beyond the total throws
// through uses.at.
BuiltTiePacket build_tie_packet(const TiePacketSpec& spec) {
    const size_t dinky = spec.dinky_single + spec.dinky_double;
    const size_t fat = spec.fat_single + spec.fat_double;
    const size_t nvert = dinky + fat;
    auto is_double = [&](size_t v) {
        return (v < dinky) ? v >= spec.dinky_single : (v - dinky) >= spec.fat_single;
    };

    // Lay out the GS packet.
    std::vector<std::vector<uint16_t>> uses(nvert);
    std::vector<int32_t> dest, src;
    std::vector<std::array<uint8_t, 4>> entries;
    uint32_t pos = 0;
    size_t blocks = 0;
    for (const auto& s : spec.strips) {
        // Block 0 always opens the packet, at position 0.
        if (s.texture_before >= 0 || blocks == 0) {
            // The first block sits at position 0 and gets no dest entry, so dest is one shorter
            // than src until both are filled up to four.
            if (blocks > 0) dest.push_back(static_cast<int32_t>(pos));
            src.push_back(std::max(s.texture_before, 0) * 0x50);
            pos += 6;
            ++blocks;
        }
        entries.push_back({static_cast<uint8_t>(s.vertices.size()), 0, static_cast<uint8_t>(pos), s.winding});
        // One position goes to the strip's entry, then three to each vertex. A lone strip of 4
        // vertices starts at 6, behind block 0, and its vertices land at 7, 10, 13 and 16.
        for (size_t j = 0; j < s.vertices.size(); ++j) uses.at(s.vertices[j]).push_back(uint16_t(pos + 1 + 3 * j));
        pos += 1 + 3 * static_cast<uint32_t>(s.vertices.size());
    }
    if (blocks == 0) src.push_back(0);  // block 0 is always placed
    while (dest.size() < 4) dest.push_back(0);
    while (src.size() < 4) src.push_back(0);

    // These are eight words, two qwords, as long as there are at most four blocks; control_qwords
    // below subtracts exactly these two.
    ByteWriter w;
    for (int32_t d : dest) w.i32(d);
    for (int32_t s : src) w.i32(s);
    const size_t dinky_s = spec.dinky_single >= 4 ? spec.dinky_single - 4 : 0;
    // Gives the k-th GS position of vertex v, or a filler from 0x3f0 up when the strips use the
    // vertex less often.
    auto slot_of = [&](size_t v, size_t k) -> uint16_t {
        return k < uses[v].size() ? uses[v][k] : uint16_t(0x3f0 + (v % 8));
    };
    const uint8_t m4 = dinky ? static_cast<uint8_t>(slot_of(dinky_s, 0)) : 0;
    // A spec with double dinky vertices needs at least three dinky vertices in all, or dinky - 3
    // would wrap.
    const uint8_t m5 = spec.dinky_double ? static_cast<uint8_t>(slot_of(dinky - 3, 0)) : 0;
    const uint8_t m6 = fat ? static_cast<uint8_t>(slot_of(dinky + spec.fat_single - 1, 0)) : 0;
    const uint8_t m7 = fat ? static_cast<uint8_t>(slot_of(nvert - 1, 0)) : 0;
    w.u8(spec.dinky_double == 0).u8(fat == 0).u8(0).u8(entries.size());
    w.u8(m4).u8(m5).u8(m6).u8(m7).u8(0).u8(0).u8(dinky).u8(fat);
    for (const auto& e : entries) w.raw({e[0], e[1], e[2], e[3]});
    w.align(16);
    // With five strips the writer stands at 32 + 12 + 20 = 64 bytes, so control_qwords is 2 and
    // the vertices start at qword 4.
    const size_t control_qwords = w.size() / 16 - 2;
    const size_t vq = w.size() / 16;
    for (size_t v = 0; v < nvert; ++v) {
        const int16_t iv = static_cast<int16_t>(v);
        const uint16_t s1 = slot_of(v, 0), s2 = is_double(v) ? slot_of(v, 1) : 0;
        // Dinky records take 16 bytes and fat ones 24. The first GS position is the fourth
        // halfword in both; the second one is the last halfword and is 0 for single vertices.
        if (v < dinky) {
            w.i16(iv).i16(2 * iv).i16(3 * iv).u16(s1).u16(64 * v).u16(128 * v).u16(7).u16(s2);
        } else {
            w.i16(-iv).i16(1).i16(0).u16(s1).i16(iv).i16(2 * iv).i16(3 * iv).u16(0);
            w.u16(64 * v).u16(128 * v).u16(7).u16(s2);
        }
    }
    w.align(16);
    const size_t vert_size = w.size() / 16 - vq;
    const size_t cq = w.size() / 16;
    // Dinky vertices take one colour byte each, packed four to a word, and fat ones a whole word
    // behind them. With 5 dinky and 2 fat vertices, c is 2, the fat words start at bytes 8 and 12,
    // and colour_words is 4.
    const size_t c = (dinky + 3) / 4;
    std::vector<uint8_t> colours(std::max(dinky, 4 * (c + fat)), 0);
    for (size_t i = 0; i < dinky; ++i) colours[i] = static_cast<uint8_t>(10 + i);
    for (size_t j = 0; j < fat; ++j) {
        colours[4 * (c + j)] = static_cast<uint8_t>(20 + j);
        colours[4 * (c + j) + 1] = static_cast<uint8_t>(30 + j);
        colours[4 * (c + j) + 2] = static_cast<uint8_t>(40 + j);
    }
    colours.resize((colours.size() + 3) / 4 * 4, 0);
    const size_t colour_words = colours.size() / 4;
    w.raw(colours);
    // The colour size is a multiple of 4, so adding 12 and masking rounds it up to a multiple of
    // 16: 20 bytes become 32.
    w.pad_to(cq * 16 + ((4 * colour_words + 12) & ~size_t{15}));
    w.raw(colours);  // colour indices B: stored, never interpreted
    w.align(16);
    const size_t sq = w.size() / 16;
    w.raw(std::vector<uint8_t>(16, 0x5a));  // one qword of slot table
    w.align(16);

    BuiltTiePacket out;
    out.bytes = w.bytes;
    ByteWriter h;
    // The first word stays 0 until build_tie_class writes the packet's offset there. Positions and
    // sizes are counted in qwords or words and stored in single bytes, so each must stay below
    // 256.
    h.i32(0).u16(blocks == 0 ? 1 : blocks).u8(0).u8(control_qwords).u8(vq).u8(vert_size).u8(cq);
    h.u8(colour_words).u8(sq).u8(1).u16(0);
    std::copy(h.bytes.begin(), h.bytes.end(), out.header.begin());
    return out;
}

// Lays out a 128-byte header, extension bytes, normals unless packed, one packet table for each
// LOD that has packets, and the texture blocks. The header is filled last because it holds the
// positions of the other parts.
std::vector<uint8_t> build_tie_class(const TieClassSpec& spec) {
    ByteWriter w;
    w.zeros(128);
    for (size_t i = 0; i < spec.extension_bytes; ++i) w.u8(0xe0 + i);
    size_t normals_at = 0;
    if (!spec.packed) {
        normals_at = w.size();
        for (int k = 0; k < 64; ++k) w.i16(k * 100).i16(-k).i16(32767 - k).i16(0x7777);
    }
    std::array<size_t, 3> tables{};
    for (size_t lod = 0; lod < 3; ++lod) {
        const auto& packets = spec.lods[lod];
        // An empty LOD keeps table offset 0 and gets count 0.
        if (packets.empty()) continue;
        w.align(16);
        tables[lod] = w.size();
        const size_t first_packet = tables[lod] + 16 * packets.size();
        size_t at = first_packet;
        for (const auto& p : packets) {
            std::array<uint8_t, 16> h = p.header;
            // Offsets count from the LOD's own table. Two packets of 256 and 192 bytes have 32
            // bytes of headers before them, so they store 32 and 288.
            const uint32_t rel = static_cast<uint32_t>(at - tables[lod]);
            for (int i = 0; i < 4; ++i) h[i] = static_cast<uint8_t>(rel >> (8 * i));
            w.raw(h);
            at += p.bytes.size();
        }
        for (const auto& p : packets) w.raw(p.bytes);
    }
    w.align(16);
    const size_t ad_gifs_at = w.size();
    // A block is 80 bytes, the same 0x50 step that build_tie_packet multiplies texture numbers by,
    // so texture 2 leads to the block filled with 3.
    for (size_t k = 0; k < spec.ad_gifs; ++k) w.raw(std::vector<uint8_t>(80, static_cast<uint8_t>(k + 1)));

    auto cnt = [&](size_t lod) { return static_cast<uint8_t>(spec.lods[lod].size()); };
    // Both layouts keep the table offsets at 0 and the scale at 64, but the counts, the texture
    // block offset and the sphere move: the sphere is at 48 here and at 80 when packed.
    if (!spec.packed) {
        for (size_t lod = 0; lod < 3; ++lod) w.put_u32(4 * lod, static_cast<uint32_t>(tables[lod]));
        w.put_u32(12, static_cast<uint32_t>(normals_at));
        w.put_f32(16, 100), w.put_f32(20, 200), w.put_f32(24, 300);
        for (size_t lod = 0; lod < 3; ++lod) w.put_u8(32 + lod, cnt(lod));
        w.put_u8(35, spec.ad_gifs);
        w.put_u32(44, static_cast<uint32_t>(ad_gifs_at));
        for (size_t i = 0; i < 4; ++i) w.put_f32(48 + 4 * i, spec.bsphere[i]);
        w.put_f32(64, spec.scale);
    } else {
        for (size_t lod = 0; lod < 3; ++lod) w.put_u32(4 * lod, static_cast<uint32_t>(tables[lod]));
        for (size_t lod = 0; lod < 3; ++lod) w.put_u8(12 + lod, cnt(lod));
        w.put_u8(15, spec.ad_gifs);
        w.put_f32(16, 100), w.put_f32(20, 200), w.put_f32(24, 300);
        w.put_u32(28, static_cast<uint32_t>(ad_gifs_at));
        w.put_u16(32, 0xbeef);
        w.put_u32(52, 0xdeadbeef);  // a normals offset the packed layout never follows
        w.put_f32(64, spec.scale);
        w.put_u32(68, 0x68686868);
        w.put_u32(72, 0x72727272);
        for (size_t i = 0; i < 4; ++i) w.put_f32(80 + 4 * i, spec.bsphere[i]);
    }
    return w.bytes;
}

// A record is 16 + 64 + 128 + 16 = 224 bytes. ambient 0 asks for the counting values 0 to 63;
// another value fills all 64 halfwords.
std::vector<uint8_t> tie_instance_record(int32_t o_class, const std::array<float, 16>& matrix, uint16_t light_word,
                                         uint16_t ambient) {
    ByteWriter w;
    w.i32(o_class).u32(0x44444444).u32(8).i32(-1);
    for (float f : matrix) w.f32(f);
    for (int k = 0; k < 64; ++k) w.u16(ambient ? ambient : static_cast<uint16_t>(k));
    w.u32(0xabcd0000u | light_word).i32(1234).u32(0xaaaa).u32(0xbbbb);
    return w.bytes;
}


// num counts vectors and is not checked against data. Format 9 with num 3 and imm 0x10 gives the
// word 0x69030010, and its 18 data bytes are padded to 20 so that the next command starts on a
// word.
void vif_unpack_at(ByteWriter& w, uint8_t format, uint8_t num, uint16_t imm, std::span<const uint8_t> data) {
    w.u32((uint32_t{0x60u | format} << 24) | (uint32_t{num} << 16) | imm);
    w.raw(data);
    w.align(4);
}

void vif_strow(ByteWriter& w, const std::array<uint32_t, 4>& row) {
    w.u32(0x30000000u);
    for (uint32_t v : row) w.u32(v);
}

void tfrag_vu_header(ByteWriter& w, const TfragVuSpec& vu) {
    // The fields have to add up to 40 bytes, five vectors of four halfwords, to agree with the num
    // of 5 in the unpack below.
    ByteWriter h;
    h.u32(0x12345678);
    for (uint16_t s : vu.morph_sizes) h.u16(s);
    h.u16(vu.position_address).u16(vu.vertex_info_a).u16(0).u16(vu.vertex_info_b).u16(0).u16(0).u16(0);
    h.u16(vu.index_address);
    for (uint16_t a : vu.morph_addresses) h.u16(a);
    h.u16(vu.strip_address).u16(0);
    vif_unpack_at(w, 0xd, 5, 0x4000, h.bytes);
}

// Writes the block header, a zeroed table of 64 bytes per fragment and then the data of each
// fragment, whose table entry is filled once its parts are placed.
std::vector<uint8_t> build_tfrag_block(const std::vector<TfragSpec>& fragments, float lod_scale) {
    ByteWriter w;
    w.u32(kTfragTableAt).u32(static_cast<uint32_t>(fragments.size())).f32(lod_scale).zeros(4);
    w.zeros(64 * fragments.size());
    for (size_t i = 0; i < fragments.size(); ++i) {
        const TfragSpec& f = fragments[i];
        w.align(16);
        const size_t base = w.size();
        // Offsets are 16 bits from the fragment's start, so one fragment's data has to stay below
        // 64 KiB.
        auto rel = [&] { return static_cast<uint16_t>(w.size() - base); };
        auto put_list = [&](size_t k) {
            w.raw(f.lists[k]);
            w.align(16);
        };
        // The stored order differs from the list numbers: lists[1] goes first, then 0, 2, 3 and 4.
        // Each offset must be read before its part is appended.
        const uint16_t lod2 = rel();
        put_list(1);
        const uint16_t common = rel();
        put_list(0);
        const uint16_t lod1 = rel();
        put_list(2);
        const uint16_t lod0 = rel();
        put_list(3);
        const uint16_t split = rel();
        put_list(4);
        const uint16_t rgba = rel();
        for (uint32_t c : f.rgba) w.u32(c);
        w.align(16);
        // Includes the alignment padding: three colours take 12 bytes and count as one qword.
        const size_t rgba_qwords = (rel() - rgba) / 16;
        const uint16_t origin = rel();
        for (int32_t v : f.origin) w.i32(v);
        for (const auto& l : f.lights)
            for (uint16_t v : l) w.u16(v);
        w.align(16);
        const uint16_t spheres = rel();
        for (size_t k = 0; k < 4 * f.mspheres; ++k) w.u32(0x5000 + static_cast<uint32_t>(k));
        const uint16_t cube = rel();
        if (f.cube) {
            for (const auto& corner : *f.cube)
                for (int16_t v : corner) w.i16(v);
        } else {
            for (int k = 0; k < 32; ++k) w.i16(static_cast<int16_t>(k - 16));
        }

        const size_t h = kTfragTableAt + 64 * i;
        if (f.bounds) {
            for (size_t k = 0; k < 4; ++k) w.put_f32(h + 4 * k, (*f.bounds)[k]);
        } else {
            for (int k = 0; k < 16; ++k) w.put_u8(h + k, static_cast<uint8_t>(0xb0 + k));  // bounds, stored
        }
        // Measured from the fragment table, while the 16-bit offsets below count from the
        // fragment's own data.
        w.put_i32(h + 16, static_cast<int32_t>(base - kTfragTableAt));
        w.put_u16(h + 20, lod2);
        w.put_u16(h + 22, common);
        w.put_u16(h + 24, lod1);
        w.put_u16(h + 26, lod0);
        w.put_u16(h + 30, rgba);
        // The distance from the common list to the split, in qwords and one byte, so it must stay
        // below 4096 bytes. The alignment in put_list makes the division exact.
        w.put_u8(h + 34, static_cast<uint8_t>((split - common) / 16));
        w.put_u8(h + 41, static_cast<uint8_t>(rgba_qwords));
        w.put_u8(h + 44, static_cast<uint8_t>(f.mspheres));
        w.put_u16(h + 46, spheres);
        w.put_u16(h + 48, origin);
        w.put_u8(h + 52, f.light_selector);
        w.put_u16(h + 56, cube);
        w.put_u8(h + 60, static_cast<uint8_t>(f.lights.size()));
        w.put_u8(h + 61, f.occlusion_key);
    }
    return w.bytes;
}

namespace {

// Values depend only on the vertex number, so calls with consecutive ranges continue the numbering
// from one list to the next.
std::vector<uint8_t> rich_tfrag_positions(int first, int n) {
    ByteWriter w;
    for (int k = first; k < first + n; ++k) w.i16(int16_t(k)).i16(int16_t(10 * k)).i16(int16_t(-k));
    return w.bytes;
}

std::vector<uint8_t> rich_tfrag_vertex_info(int first, int n) {
    ByteWriter w;
    for (int k = first; k < first + n; ++k)
        w.i16(int16_t(100 * k)).i16(int16_t(200 * k)).i16(int16_t(2 * (k % 7))).i16(int16_t(2 * k));
    return w.bytes;
}

}  // namespace

// Spreads one fragment's vertices over several lists: positions 0 to 2 are in lists[0], 3 and 4 in
// lists[2], 5 and 6 in lists[4]. lists[1] is not set here; when it is empty, build_tfrag_block
// stores the same offset for lod2 and common.
TfragSpec rich_tfrag_fragment() {
    constexpr uint8_t v3_16 = 0x9, v4_32 = 0xc, v4_16 = 0xd, v4_8 = 0xe;
    using B = std::vector<uint8_t>;
    TfragVuSpec vu;
    vu.morph_sizes = {2, 1, 1, 1};
    TfragSpec f;
    ByteWriter common;
    tfrag_vu_header(common, vu);
    vif_strow(common, {0x45000000u, 1, 1, 1});  // a scale row, never an origin
    vif_unpack_at(common, v3_16, 3, 0x10, rich_tfrag_positions(0, 3));
    vif_unpack_at(common, v4_16, 3, 0x80, rich_tfrag_vertex_info(0, 3));
    // Keep this byte in step with the indices: 0x85 goes with five of them, 0x84 below with four
    // and the two 0x83 with six. The zeros behind them fill up whole vectors.
    vif_unpack_at(common, v4_8, 1, 0x1c0, B{0x85, 0, 0, 0});
    vif_unpack_at(common, v4_8, 2, 0x180, B{0, 1, 2, 3, 4, 0, 0, 0});
    f.lists[0] = common.bytes;
    // LOD 2: no strip unpack, so it takes over the common list's arrays.
    ByteWriter lod1;
    vif_unpack_at(lod1, v3_16, 2, 0x16, rich_tfrag_positions(3, 2));
    vif_unpack_at(lod1, v4_16, 2, 0x90, rich_tfrag_vertex_info(3, 2));
    vif_unpack_at(lod1, v4_8, 1, 0x200, B{0, 1, 0, 0});
    vif_unpack_at(lod1, v4_8, 1, 0x210, B{2, 0, 0, 0});
    vif_unpack_at(lod1, v4_8, 1, 0x1c0, B{0x84, 0, 0, 0});
    vif_unpack_at(lod1, v4_8, 1, 0x180, B{4, 3, 2, 1});
    vif_strow(lod1, {7, 8, 9, 10});
    f.lists[2] = lod1.bytes;
    ByteWriter lod0a;
    // The parentheses matter: they make 160 copies of 0xad, ten vectors of 16 bytes, where braces
    // would make a list of two bytes.
    vif_unpack_at(lod0a, v4_32, 10, 0x300, B(160, 0xad));
    vif_unpack_at(lod0a, v4_8, 2, 0x1c0, B{0x83, 0, 0, 0, 0x83, 0, 5, 0});
    vif_unpack_at(lod0a, v4_8, 2, 0x180, B{6, 5, 4, 3, 2, 1, 0, 0});
    f.lists[3] = lod0a.bytes;
    ByteWriter lod0b;  // no strip unpack: the first piece's arrays stay
    // Vertex info comes before positions here, the reverse of the lists above.
    vif_unpack_at(lod0b, v4_16, 1, 0xa0, rich_tfrag_vertex_info(5, 1));
    vif_unpack_at(lod0b, v3_16, 2, 0x50, rich_tfrag_positions(5, 2));
    vif_unpack_at(lod0b, v4_8, 1, 0x220, B{1, 0, 0, 0});
    f.lists[4] = lod0b.bytes;
    f.rgba = {0x11111111, 0x22222222, 0x33333333};
    f.origin = {-1, -2, -3, -4};
    f.lights = {{1, 0x0201, 0x7fff, 0x8053}, {2, 0x0403, 0x001f, 0x00f3}};
    f.mspheres = 2;
    f.light_selector = 0x83;
    f.occlusion_key = 77;
    return f;
}


// Walks the primitives in drawing order with c as the next free output slot, then writes a header
// qword, the tags, the texture blocks and two tables with one qword per vertex. The slots must be
// settled first, since tags, blocks and vertices store them.
ShrubInput shrub_input(const std::vector<ShrubPrimSpec>& prims) {
    using Q = std::array<uint32_t, 4>;
    // Output layout in drawing order.
    std::vector<Q> tags, blocks;
    std::vector<uint32_t> vertex_slots;
    uint32_t c = 0;
    for (size_t p = 0; p < prims.size(); ++p) {
        const ShrubPrimSpec& s = prims[p];
        // A block takes five output slots though it stores four qwords. One block followed by 4
        // vertices puts the tag in slot 5 and the vertices in 6, 9, 12 and 15, and leaves c at 18.
        if (s.new_block) {
            blocks.push_back({0xa0a0a0a0u, 0, 0, c});  // first qword: w3 is the output slot
            blocks.push_back({0xa1, 0, 0, 0});
            blocks.push_back({0xa2, 0, 0, 0});
            blocks.push_back({s.texture, 0, 0, 0});  // fourth qword: w0 is the texture slot
            c += 5;
        }
        // Bit 15 marks the last primitive. The vertex count sits below it and so must stay under
        // 32768.
        const uint64_t eop = p + 1 == prims.size() ? 1 : 0;
        const uint64_t low = s.vertices | (eop << 15) | (uint64_t{1} << 46) | (uint64_t{0x10u | s.type} << 47) |
                             (uint64_t{3} << 60);
        tags.push_back({static_cast<uint32_t>(low), static_cast<uint32_t>(low >> 32), 0x412, c});
        for (size_t j = 0; j < s.vertices; ++j) vertex_slots.push_back(c + 1 + 3 * static_cast<uint32_t>(j));
        c += 1 + 3 * static_cast<uint32_t>(s.vertices);
    }
    ShrubInput in;
    const size_t v = vertex_slots.size();
    // The last word is the qword index at which the vertex table begins, equal to in.vertex_table.
    in.qwords.push_back({static_cast<uint32_t>(blocks.size() / 4), static_cast<uint32_t>(tags.size()),
                         static_cast<uint32_t>(v), static_cast<uint32_t>(1 + tags.size() + blocks.size())});
    for (const Q& q : tags) in.qwords.push_back(q);
    for (const Q& q : blocks) in.qwords.push_back(q);
    in.vertex_table = in.qwords.size();
    in.vertex_count = v;
    for (size_t i = 0; i < v; ++i) {
        const uint32_t k = static_cast<uint32_t>(i);
        in.qwords.push_back({k, static_cast<uint32_t>(-static_cast<int32_t>(k)), 2 * k, vertex_slots[i]});
    }
    for (size_t i = 0; i < v; ++i) {
        const uint32_t k = static_cast<uint32_t>(i);
        // Marks the fourth vertex from the end. With fewer than four vertices none is marked, and
        // testing v first keeps v - 4 from wrapping. k % 24 stays within the 24 normals that
        // build_shrub_class writes.
        const uint32_t stop = (v >= 4 && i == v - 4) ? 0x8000u : 0;
        in.qwords.push_back({64 * k, 32 * k, 0x1234, stop | (k % 24)});
    }
    return in;
}

// Encodes the qwords as three unpacks: all up to the vertex table as full words, then each vertex
// table as halfwords. The low bits of imm carry the qword index of the target. The counts are cut
// to one byte, so each part must stay below 256 qwords.
std::vector<uint8_t> shrub_vif_list(const ShrubInput& in) {
    ByteWriter w;
    w.u32(0x01000404u);  // STCYCL CL = WL = 4
    w.u32(0x05000000u);  // STMOD 0
    w.u32(0);            // NOP
    const size_t vt = in.vertex_table, vc = in.vertex_count;
    ByteWriter head;
    for (size_t k = 0; k < vt; ++k)
        for (uint32_t x : in.qwords[k]) head.u32(x);
    vif_unpack_at(w, 0xc, static_cast<uint8_t>(vt), 0x8000, head.bytes);
    // Keeps the low 16 bits of each word, which preserves small negative values: -2 is 0xFFFFFFFE
    // and becomes 0xFFFE.
    auto halves = [&](size_t from, size_t n) {
        ByteWriter b;
        for (size_t k = from; k < from + n; ++k)
            for (uint32_t x : in.qwords[k]) b.u16(static_cast<uint16_t>(x));
        return b.bytes;
    };
    vif_unpack_at(w, 0xd, static_cast<uint8_t>(vc), static_cast<uint16_t>(0x8000 | vt), halves(vt, vc));
    vif_unpack_at(w, 0xd, static_cast<uint8_t>(in.qwords.size() - vt - vc), static_cast<uint16_t>(0xc000 | (vt + vc)),
                  halves(vt + vc, in.qwords.size() - vt - vc));
    return w.bytes;
}

std::vector<uint8_t> build_shrub_class(const ShrubClassSpec& spec) {
    ByteWriter w;
    w.zeros(64 + 8 * spec.packets.size());
    // Three packets end the table at byte 88, so the first packet starts at 96.
    w.align(16);
    for (size_t k = 0; k < spec.packets.size(); ++k) {
        w.put_u32(64 + 8 * k, static_cast<uint32_t>(w.size()));
        // The size leaves out the padding that follows the packet.
        w.put_u32(64 + 8 * k + 4, static_cast<uint32_t>(spec.packets[k].size()));
        w.raw(spec.packets[k]);
        w.align(16);
    }
    const size_t normals = w.size();
    for (int k = 0; k < 24; ++k) w.i16(static_cast<int16_t>(1000 * k)).i16(static_cast<int16_t>(-k)).i16(0).i16(0x7e7e);
    // Stays 0 when the spec has no billboard, and is stored that way.
    size_t billboard = 0;
    if (spec.billboard) {
        billboard = w.size();
        w.f32(50).f32(2).f32(3).f32(0.25f).u32(0xabc).i32(1);
        w.zeros(40);
    }
    for (size_t i = 0; i < 4; ++i) w.put_f32(4 * i, spec.bsphere[i]);
    w.put_f32(16, 30.0f);
    w.put_u16(20, 0x0102);
    w.put_i32(28, static_cast<int32_t>(billboard));
    w.put_f32(32, spec.scale);
    w.put_u16(40, static_cast<uint16_t>(spec.packets.size()));
    w.put_i32(44, static_cast<int32_t>(normals));
    return w.bytes;
}

// A record is 16 + 64 + 12 + 20 = 112 bytes, with the light word in the low half of its word.
std::vector<uint8_t> shrub_instance_record(int32_t o_class, const std::array<float, 16>& matrix,
                                           const std::array<uint32_t, 3>& colour, uint16_t light_word) {
    ByteWriter w;
    w.i32(o_class).u32(0x44444444).u32(8).u32(12);
    for (float f : matrix) w.f32(f);
    for (uint32_t c : colour) w.u32(c);
    w.u32(0x92).u32(0xabcd0000u | light_word).u32(1).u32(2).u32(3);
    return w.bytes;
}


// Writes the optional effect and texture parts, then the shells. Offsets and counts of a part that
// is left out stay 0. Shell offsets are words from byte 32 of the 64-byte header, so at most eight
// shells fit.
std::vector<uint8_t> build_sky(const SkySpec& spec) {
    ByteWriter w;
    w.zeros(64);
    w.put_u16(6, static_cast<uint16_t>(spec.shells.size()));
    w.put_u32(0, 0x736b7921);
    if (!spec.fx.empty()) {
        w.put_u16(14, static_cast<uint16_t>(spec.fx.size()));
        w.put_u32(24, static_cast<uint32_t>(w.size()));
        w.raw(spec.fx).align(16);
    }
    if (!spec.textures.empty()) {
        w.put_u16(12, static_cast<uint16_t>(spec.textures.size()));
        w.put_u32(16, static_cast<uint32_t>(w.size()));
        const size_t defs = w.size();
        w.zeros(16 * spec.textures.size());
        const size_t base = w.size();
        w.put_i32(20, static_cast<int32_t>(base));
        for (size_t k = 0; k < spec.textures.size(); ++k) {
            const SkyTextureSpec& t = spec.textures[k];
            // Palette and pixel offsets count from base, just behind the definitions. With a
            // 1024-byte palette and 16 pixels, the first texture stores 0 and 1024 and the second
            // palette starts at 1040.
            const size_t palette = w.size() - base;
            w.raw(t.palette);
            const size_t pixels = w.size() - base;
            w.raw(t.indices).align(16);
            w.put_i32(defs + 16 * k, static_cast<int32_t>(palette));
            w.put_i32(defs + 16 * k + 4, static_cast<int32_t>(pixels));
            w.put_i32(defs + 16 * k + 8, t.width);
            w.put_i32(defs + 16 * k + 12, t.height);
        }
    }
    for (size_t s = 0; s < spec.shells.size(); ++s) {
        const SkyShellSpec& shell = spec.shells[s];
        w.align(16);
        const size_t at = w.size();
        w.put_i32(32 + 4 * s, static_cast<int32_t>(at));
        w.u32(static_cast<uint32_t>(shell.clusters.size())).u32(shell.flags).zeros(8);
        const size_t headers = w.size();
        w.zeros(32 * shell.clusters.size());
        for (size_t c = 0; c < shell.clusters.size(); ++c) {
            const SkyClusterSpec& cl = shell.clusters[c];
            // An offset from the start of the whole block, while st, faces and size are relative
            // to it and stored in 16 bits, so a cluster must stay below 64 KiB.
            const size_t data = w.size();
            for (const auto& v : cl.vertices)
                for (int16_t x : v) w.i16(x);
            const size_t st = w.size() - data;
            for (uint32_t e : cl.entries) w.u32(e);
            const size_t faces = w.size() - data;
            for (const auto& f : cl.faces) w.raw(f);
            // Taken before the alignment, so the padding is not part of the stored size.
            const size_t size = w.size() - data;
            w.align(16);
            const size_t h = headers + 32 * c;
            for (int k = 0; k < 16; ++k) w.put_u8(h + k, static_cast<uint8_t>(0xc0 + k));
            w.put_i32(h + 16, static_cast<int32_t>(data));
            w.put_u16(h + 20, static_cast<uint16_t>(cl.vertices.size()));
            w.put_u16(h + 22, static_cast<uint16_t>(cl.faces.size()));
            w.put_u16(h + 24, 0);
            w.put_u16(h + 26, static_cast<uint16_t>(st));
            w.put_u16(h + 28, static_cast<uint16_t>(faces));
            w.put_u16(h + 30, static_cast<uint16_t>(size));
        }
    }
    return w.bytes;
}


// Applies edits of three bytes each: offset low, offset high, new value. A remainder of one or two
// bytes is ignored. Empty input returns early, since the modulo below would divide by zero.
std::vector<uint8_t> damaged(std::vector<uint8_t> valid, const uint8_t* data, size_t size) {
    if (valid.empty()) return valid;
    for (size_t k = 0; k + 3 <= size; k += 3) {
        // Wrapping keeps each edit inside the file: bytes 10 01 mean 272, which in a 200-byte file
        // hits byte 72.
        const size_t at = (size_t{data[k]} | (size_t{data[k + 1]} << 8)) % valid.size();
        valid[at] = data[k + 2];
    }
    return valid;
}

// Returns edit lists for damaged, not damaged files. Each of the two seeds holds 48 edits spread
// evenly, one writing 0xff and the other 0x00.
testing::FuzzSeeds damage_seeds(const std::string& name, std::span<const uint8_t> valid) {
    testing::FuzzSeeds seeds;
    // An edit's offset has 16 bits, so only the first 64 KiB can be reached. For 4800 bytes the
    // offsets are 0, 100, 200 and so on to 4700.
    const size_t reach = std::min<size_t>(valid.size(), 0x10000);
    for (const uint8_t value : {uint8_t{0xff}, uint8_t{0x00}}) {
        std::vector<uint8_t> in;
        for (size_t k = 0; k < 48; ++k) {
            const size_t at = reach * k / 48;
            in.insert(in.end(), {uint8_t(at & 0xff), uint8_t(at >> 8), value});
        }
        seeds.push_back({name + (value ? "-spread-ff" : "-spread-00"), std::move(in)});
    }
    return seeds;
}


ConsoleMemory& ConsoleMemory::section(uint32_t base, size_t size, uint8_t fill) {
    sections_.push_back({base, std::vector<uint8_t>(size, fill)});
    return *this;
}

// Finds the first section that holds all n bytes, so an access across two adjoining sections
// throws. With base 0x1000 and 16 bytes, four bytes at 0x100C fit and at 0x100D do not. The sum is
// made in 64 bits so that it cannot wrap.
uint8_t* ConsoleMemory::at(uint32_t address, size_t n) {
    for (Section& s : sections_)
        if (address >= s.base && uint64_t{address} - s.base + n <= s.data.size()) return s.data.data() + (address - s.base);
    throw std::out_of_range("fixture writes outside its console memory");
}

void ConsoleMemory::put_u32(uint32_t address, uint32_t v) {
    // Asks for all four bytes before writing, so a write that does not fit changes nothing.
    uint8_t* p = at(address, 4);
    for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}
void ConsoleMemory::put_u16(uint32_t address, uint16_t v) {
    uint8_t* p = at(address, 2);
    p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
}
void ConsoleMemory::put_f32(uint32_t address, float v) { put_u32(address, std::bit_cast<uint32_t>(v)); }
void ConsoleMemory::put_bytes(uint32_t address, std::span<const uint8_t> bytes) {
    // Without this, an empty write at an address outside the sections would throw.
    if (bytes.empty()) return;
    std::copy(bytes.begin(), bytes.end(), at(address, bytes.size()));
}

// Copies the sections in the order they were added, so later writes do not change a file already
// made.
std::vector<uint8_t> ConsoleMemory::overlay() const {
    std::vector<testing::OverlaySectionSpec> specs;
    for (const Section& s : sections_) specs.push_back({s.base, s.data, 1});
    return testing::overlay_file(specs);
}

}  // namespace qz::formats::world_test
