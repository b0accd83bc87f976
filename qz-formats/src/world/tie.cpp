/*
 * Turns a tie class blob into its header, normals, ad-gifs and the packets of three levels of
 * detail, and also reads tie instances and computes sway and vertex values. read_tie_class settles
 * the header first, rearranged into the common layout if the blob is packed, then passes each
 * packet header to read_tie_packet. There the vertices name the GS slots they are written to and
 * the strips name the slots they read, so a slot map joins the two and a mismatch either way is an
 * error. tie_packet_triangles expects a packet built like that.
 */
#include "qz-formats/src/world/tie.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

namespace qz::formats {

namespace {


FormatError tie_packet_error(std::string_view text) { return FormatError::msg(fmt::format("tie packet: {}", text)); }

// Byte offsets inside a class are formed from a signed table offset; a
// negative start is reported as the wrapped unsigned value, which no buffer holds.
uint64_t at(int64_t v) { return static_cast<uint64_t>(v); }

// Cuts `b` into N-byte records. A tail shorter than N would be dropped, but the callers pass whole
// multiples.
template <size_t N>
std::vector<std::array<uint8_t, N>> split(Bytes b) {
    std::vector<std::array<uint8_t, N>> out(b.size() / N);
    if (!out.empty()) std::memcpy(out.data(), b.data(), out.size() * N);
    return out;
}

}  // namespace

FResult<TiePacket> read_tie_packet(Bytes cls, uint64_t table_offset, const TiePacketHeader& header, bool packed) {
    TiePacket pk;
    pk.header = header;
    // The packet offset counts from the packet table, not from the class, and the qword offsets
    // further down count from this point.
    const int64_t p = static_cast<int64_t>(table_offset) + header.packet_offset();

    QZ_TRY(auto dest, read_bytes_at<16>(cls, at(p), "tie ad_gif_dest"));
    QZ_TRY(auto src, read_bytes_at<16>(cls, at(p + 16), "tie ad_gif_src"));
    QZ_TRY(auto unpack, read_bytes_at<12>(cls, at(p + 32), "tie unpack header"));
    for (size_t i = 0; i < 4; ++i) {
        pk.ad_gif_dest[i] = static_cast<int32_t>(load_le32(&dest[4 * i]));
        pk.ad_gif_src[i] = static_cast<int32_t>(load_le32(&src[4 * i]));
    }
    pk.unpack.bytes = unpack;
    const TieUnpackHeader& u = pk.unpack;
    const uint64_t strip_count = u.strip_count();
    QZ_TRY(Bytes strips, sub_slice(cls, at(p + 44), 4 * strip_count, "tie strips"));
    pk.strip_entries = split<4>(strips);

    const uint64_t dinky_count = u.dinky_count(), fat_count = u.fat_count();
    // The control region holds the 12-byte unpack header and 4 bytes per strip, so 5 strips need
    // 32 bytes, or two qwords.
    if (16u * header.control_qwords() < 4 * strip_count + 12)
        return tie_packet_error("control region smaller than unpack header + strips");
    // Three dinky vertices of 16 bytes and two fat ones of 24 take 96 bytes, so vert_size must be
    // at least 6.
    if (16u * header.vert_size() < 24 * fat_count + 16 * dinky_count)
        return tie_packet_error("vertices overrun vert_size");

    const int64_t vstart = p + 16 * int64_t{header.vertex_qwords_offset()};
    QZ_TRY(Bytes dinky, sub_slice(cls, at(vstart), 16 * dinky_count, "tie dinky vertices"));
    QZ_TRY(Bytes fat, sub_slice(cls, at(vstart + 16 * int64_t(dinky_count)), 24 * fat_count, "tie fat vertices"));
    const uint64_t colour_bytes = 4u * header.colour_words();
    const int64_t cstart = p + 16 * int64_t{header.colour_qwords_offset()};
    QZ_TRY(Bytes colour_a, sub_slice(cls, at(cstart), colour_bytes, "tie colour indices"));
    // colour_bytes is a multiple of 4, so adding 12 is enough to round up to a qword: 16 stays 16
    // and 20 becomes 32.
    const int64_t bstart = cstart + static_cast<int64_t>((colour_bytes + 12) & ~uint64_t{15});
    QZ_TRY(Bytes colour_b, sub_slice(cls, at(bstart), colour_bytes, "tie colour indices B"));
    QZ_TRY(Bytes slots, sub_slice(cls, at(p + 16 * int64_t{header.slot_table_qwords_offset()}),
                                  16u * header.slot_table_qwords(), "tie slot table"));
    pk.dinky = split<16>(dinky);
    pk.fat = split<24>(fat);
    pk.colour_a.assign(colour_a.begin(), colour_a.end());
    pk.colour_b.assign(colour_b.begin(), colour_b.end());
    pk.slot_table.assign(slots.begin(), slots.end());

    if (packed) {
        // Zero padding brings a short packed array up to the length demanded further down: 5 dinky
        // and 2 fat vertices need 13 bytes, rounded up to 16.
        const size_t want = (dinky_count + 4 * fat_count + 3) & 0x7fc;
        if (pk.colour_a.size() < want) pk.colour_a.resize(want, 0);
        if (pk.colour_b.size() < want) pk.colour_b.resize(want, 0);
    }

    // The vector unit's phase markers: which vertices it wrote twice.
    auto dinky_slot = [&](size_t i) { return load_le16(&pk.dinky[i][6]); };
    auto fat_slot = [&](size_t i) { return load_le16(&pk.fat[i][6]); };
    // A start equal to the count means that no dinky vertex is written twice. A single-only packet
    // arrives at the same value through s + 4.
    uint64_t dinky_double_from = dinky_count;
    if (dinky_count != 0) {
        // The marker sits on the fourth-last vertex of the single-write phase. If it is vertex 4,
        // double writes start at 8, and a second marker on vertex 9 must be the third-last of 12
        // vertices.
        size_t s = 0;
        while (s < dinky_count && dinky_slot(s) != u.dinky_single_marker()) ++s;
        if (s == dinky_count) return tie_packet_error("dinky single-write marker not found");
        uint64_t end;
        if (u.dinky_single_only()) {
            end = s + 4;
        } else {
            size_t d = s + 4;
            while (d < dinky_count && dinky_slot(d) != u.dinky_double_marker()) ++d;
            if (d >= dinky_count) return tie_packet_error("dinky double-write marker not found");
            end = d + 3;
        }
        if (end != dinky_count) return tie_packet_error("dinky phase markers do not end at the last dinky vertex");
        dinky_double_from = s + 4;
    }
    uint64_t fat_double_from = fat_count;
    // The flag and the fat count must agree in both directions.
    if (u.no_fat()) {
        if (fat_count != 0) return tie_packet_error("fat vertices present with no_fat set");
    } else {
        if (fat_count == 0) return tie_packet_error("no fat vertices but no_fat clear");
        // Here the marker is the last single-write vertex itself, and the second marker must be
        // the very last fat vertex. A packet with fat vertices therefore has at least two of them.
        size_t f = 0;
        while (f < fat_count && fat_slot(f) != u.fat_single_marker()) ++f;
        if (f == fat_count) return tie_packet_error("fat single-write marker not found");
        size_t d = f + 1;
        while (d < fat_count && fat_slot(d) != u.fat_double_marker()) ++d;
        if (d != fat_count - 1) return tie_packet_error("fat double-write marker is not the last fat vertex");
        fat_double_from = f + 1;
    }

    // Dinky colours take one byte each, rounded up to whole words, and every fat vertex has a word
    // after them. With 5 dinky vertices c is 2, so the fat colours start at byte 8.
    const uint64_t c = (dinky_count + 3) / 4;
    if (pk.colour_a.size() < 4 * (c + fat_count) || pk.colour_a.size() < dinky_count)
        return tie_packet_error("colour indices too short");

    for (size_t i = 0; i < dinky_count; ++i) {
        const uint8_t* d = pk.dinky[i].data();
        TieVertex v;
        for (size_t k = 0; k < 3; ++k) {
            v.position[k] = static_cast<int16_t>(load_le16(d + 2 * k));
            v.texture[k] = load_le16(d + 8 + 2 * k);
        }
        v.gs_slot = load_le16(d + 6);
        if (i >= dinky_double_from) {
            v.gs_slot_2 = load_le16(d + 14);
            // Zero in gs_slot_2 means "no second write" to the slot map below, so a zero here
            // would silently lose that write.
            if (v.gs_slot_2 == 0) return tie_packet_error("double-write dinky vertex with gs_slot_2 = 0");
        }
        // A dinky vertex has a single colour index, repeated to give it the same three slots as a
        // fat one.
        v.slots = {pk.colour_a[i], pk.colour_a[i], pk.colour_a[i]};
        pk.vertices.push_back(v);
    }
    for (size_t j = 0; j < fat_count; ++j) {
        const uint8_t* d = pk.fat[j].data();
        TieVertex v;
        for (size_t k = 0; k < 3; ++k) {
            // A fat vertex puts its delta first, where a dinky one has its position; the position
            // follows at byte 8 and the texture values at 16.
            v.delta[k] = static_cast<int16_t>(load_le16(d + 2 * k));
            v.position[k] = static_cast<int16_t>(load_le16(d + 8 + 2 * k));
            v.texture[k] = load_le16(d + 16 + 2 * k);
        }
        v.gs_slot = load_le16(d + 6);
        if (j >= fat_double_from) {
            v.gs_slot_2 = load_le16(d + 22);
            if (v.gs_slot_2 == 0) return tie_packet_error("double-write fat vertex with gs_slot_2 = 0");
        }
        const size_t ci = 4 * (c + j);
        // The fourth byte of each fat colour group is not read.
        v.slots = {pk.colour_a[ci], pk.colour_a[ci + 1], pk.colour_a[ci + 2]};
        v.fat = 1;
        pk.vertices.push_back(v);
    }

    // Where the ad-gif blocks sit in the GS packet; block 0 is always at 0.
    std::vector<int32_t> places{0};
    for (int32_t d : pk.ad_gif_dest) {
        // The first value below 1 ends the list of destinations.
        if (d < 1) break;
        places.push_back(d);
    }
    // Five places mean that all four destinations were positive and no end was found. Refusing
    // that here also keeps the ad_gif_src index below within its four entries.
    if (places.size() == 5) return tie_packet_error("ad_gif_dest[3] > 0 (VU1 L2 would never terminate)");
    if (places.size() != (header.shader_count() & 0xff)) return tie_packet_error("placed ad-gif count != shader_count");
    for (size_t k = 0; k < places.size(); ++k)
        if (pk.ad_gif_src[k] < 0 || pk.ad_gif_src[k] % 0x50 != 0)
            return tie_packet_error("ad_gif_src not a multiple of 0x50");

    constexpr int32_t kEmpty = -1;
    std::array<int32_t, 1024> slot_map;
    slot_map.fill(kEmpty);
    std::array<bool, 1024> read{};
    for (size_t v = 0; v < pk.vertices.size(); ++v) {
        const TieVertex& tv = pk.vertices[v];
        // Both slots are checked before they index the 1024-entry maps. If two vertices write the
        // same slot, the later one stays.
        if (tv.gs_slot >= 0x400 || tv.gs_slot_2 > 0x3ff) return tie_packet_error("GS slot out of range");
        slot_map[tv.gs_slot] = static_cast<int32_t>(v);
        if (tv.gs_slot_2 != 0) slot_map[tv.gs_slot_2] = static_cast<int32_t>(v);
    }

    // Replay the GS packet: ad-gif blocks of 6 qwords, then a GIF tag and
    // three qwords per strip vertex.
    uint64_t pos = 0;
    size_t k = 0;
    uint8_t texture = 0;
    for (const auto& e : pk.strip_entries) {
        // Several blocks may follow one another before a tag, and the last one sets the texture.
        // The texture also carries over to later strips that have no block of their own.
        while (k < places.size() && static_cast<uint64_t>(places[k]) == pos) {
            texture = static_cast<uint8_t>(pk.ad_gif_src[k] / 0x50);
            pos += 6;
            ++k;
        }
        // The third byte of a strip entry is the tag's own position and must agree with the
        // replay.
        if (e[2] != pos) return tie_packet_error(fmt::format("no GIF tag at GS packet offset {}", pos));
        TieStrip strip;
        for (uint64_t j = 0; j < e[0]; ++j) {
            const uint64_t slot = pos + 1 + 3 * j;
            if (slot >= slot_map.size() || slot_map[slot] == kEmpty)
                return tie_packet_error(fmt::format("strip reads unwritten GS slot {}", slot));
            read[slot] = true;
            strip.vertices.push_back(static_cast<uint16_t>(slot_map[slot]));
        }
        strip.texture = texture;
        strip.winding = e[3];
        pk.strips.push_back(std::move(strip));
        pos += 1 + 3 * uint64_t{e[0]};
    }
    // A packet without strips places only the implicit block 0 and draws nothing.
    const size_t consumed = pk.strips.empty() ? 1 : k;
    if (consumed < places.size()) return tie_packet_error("ad-gif block after the last strip");
    // The converse of the check in the replay: each slot a vertex was written to must also have
    // been read by some strip.
    for (const TieVertex& tv : pk.vertices)
        if (!read[tv.gs_slot] || (tv.gs_slot_2 != 0 && !read[tv.gs_slot_2]))
            return tie_packet_error("vertex written to a GS slot no strip reads");
    return pk;
}

// Every second triangle is reversed to undo the strip's alternation, and a nonzero winding flips
// the whole pattern. With winding 0, vertices 3, 4, 5, 6 give (3, 4, 5) and (6, 5, 4). Strips
// shorter than three vertices give nothing.
std::vector<TieTriangle> tie_packet_triangles(const TiePacket& packet) {
    std::vector<TieTriangle> out;
    for (const TieStrip& s : packet.strips) {
        const auto& i = s.vertices;
        for (size_t j = 2; j < i.size(); ++j) {
            const bool even = j % 2 == 0;
            const bool in_order = (s.winding == 0) == even;
            if (in_order) {
                out.push_back({i[j - 2], i[j - 1], i[j], s.texture});
            } else {
                out.push_back({i[j], i[j - 1], i[j - 2], s.texture});
            }
        }
    }
    return out;
}

float TieClassHeader::lod_distance(size_t k) const { return std::bit_cast<float>(load_le32(&bytes[16 + 4 * k])); }
std::array<uint32_t, 4> TieClassHeader::bsphere_bits() const {
    return {load_le32(&bytes[48]), load_le32(&bytes[52]), load_le32(&bytes[56]), load_le32(&bytes[60])};
}
float TieClassHeader::scale() const { return std::bit_cast<float>(scale_bits()); }

namespace {

// Stores the value little-endian, the order in which the header's accessors load it.
void put32(std::array<uint8_t, 128>& h, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Rebuilds the plain 128-byte header layout from a packed class, so the rest of the parser can use
// one set of accessors for both kinds.
FResult<TieClassHeader> packed_header(Bytes cls) {
    TieClassHeader h;
    auto& b = h.bytes;
    // The first words decide the length needed, in this order.
    QZ_TRY(uint32_t lod0, read_u32_at(cls, 0));
    QZ_TRY(uint32_t lod1, read_u32_at(cls, 4));
    QZ_TRY(uint32_t lod2, read_u32_at(cls, 8));
    // Reading the word at 52 proves that 56 bytes are present, which is what lets the unchecked
    // loads from bytes 12 to 33 go ahead below.
    QZ_TRY(uint32_t normals, read_u32_at(cls, 52));
    put32(b, 0, lod0);
    put32(b, 4, lod1);
    put32(b, 8, lod2);
    put32(b, 12, normals);
    put32(b, 16, load_le32(&cls[16]));
    struct Move {
        uint64_t from;
        size_t to;
    };
    // Each pair is a source offset in the packed class and a target in the plain header; the word
    // at 72 goes to both 28 and 72. The furthest source is 92, so a class shorter than 96 bytes
    // fails in this loop.
    static constexpr Move moves[] = {{20, 20}, {24, 24}, {72, 28}, {28, 44}, {80, 48}, {84, 52},
                                     {88, 56}, {92, 60}, {64, 64}, {68, 68}, {72, 72}};
    for (const Move& m : moves) {
        QZ_TRY(uint32_t v, read_u32_at(cls, m.from));
        put32(b, m.to, v);
    }
    for (size_t i = 0; i < 4; ++i) b[32 + i] = cls[12 + i];
    // A 16-bit value in the packed form, widened to a full word here.
    put32(b, 36, load_le16(&cls[32]));
    return h;
}

}  // namespace

// Matches only a block that starts exactly at `offset`, not one that merely contains it. The
// pointer leads into `blocks` and is valid no longer than that array.
const CoreBlock* detail::class_block(std::span<const CoreBlock> blocks, std::string_view prefix, uint64_t offset) {
    for (const CoreBlock& b : blocks)
        if (b.name.starts_with(prefix) && b.offset == offset) return &b;
    return nullptr;
}

FResult<TieClass> read_tie_class(bool packed, Bytes cls) {
    TieClass tc;
    if (packed) {
        QZ_TRY(tc.header, packed_header(cls));
    } else {
        QZ_TRY(auto raw, read_bytes_at<128>(cls, 0, "tie class header"));
        tc.header.bytes = raw;
    }
    const TieClassHeader& h = tc.header;

    // Finds the lowest packet table in use, which is where the header extension ends. Tables at
    // 0x200 and 0x180 give 0x180, hence 256 bytes of extension; without any table it runs to the
    // end of the class.
    uint64_t r = cls.size();
    bool found = false;
    for (size_t lod = 0; lod < 3; ++lod) {
        const int32_t t = h.packet_table(lod);
        if (h.packet_count(lod) == 0 || t <= 0) continue;
        // The first table replaces the class size even if it lies beyond it, so a table outside
        // the class makes the slice below fail rather than go unnoticed.
        if (!found || static_cast<uint64_t>(t) < r) r = static_cast<uint64_t>(t);
        found = true;
    }
    // This has to come before r - 128, which would wrap for a smaller r.
    if (r < 128) return FormatError::msg("tie packet table overlaps the class header");
    QZ_TRY(Bytes ext, sub_slice(cls, 128, r - 128, "tie header extension"));
    tc.header_extension.assign(ext.begin(), ext.end());

    // Packed classes leave tc.normals empty, though their header still carries the offset.
    if (!packed) {
        using Normal = std::array<int16_t, 4>;
        QZ_TRY(tc.normals, read_pod_array<Normal>(cls, h.normals_offset(), 64, "tie normals"));
    }

    for (size_t lod = 0; lod < 3; ++lod) {
        const uint64_t n = h.packet_count(lod);
        // A level without packets is skipped whatever its table offset says, and its packet list
        // stays empty.
        if (n == 0) continue;
        const int32_t t = h.packet_table(lod);
        if (t < 1) return FormatError::msg("tie LOD with packets but no packet table");
        QZ_TRY(Bytes table, sub_slice(cls, static_cast<uint64_t>(t), 16 * n, "tie packet headers"));
        for (uint64_t i = 0; i < n; ++i) {
            TiePacketHeader ph;
            std::memcpy(ph.bytes.data(), table.data() + 16 * i, 16);
            QZ_TRY(TiePacket pk, read_tie_packet(cls, static_cast<uint64_t>(t), ph, packed));
            tc.packets[lod].push_back(std::move(pk));
        }
    }

    if (h.ad_gif_count() != 0) {
        using AdGif = std::array<uint8_t, 80>;
        QZ_TRY(tc.ad_gifs, read_pod_array<AdGif>(cls, h.ad_gif_offset(), h.ad_gif_count(), "tie ad-gifs"));
    }
    return tc;
}

FResult<std::vector<TieClass>> read_tie_classes(const CoreHeader& header, Bytes core) {
    // The whole core uses one layout, so the choice is made once for all its classes.
    const bool packed = header.second_game;
    return detail::load_classes<TieClass>(std::span<const Record32>(header.tie_classes), header.blocks, core,
                                          "tie_class/", "tie class", "tie class blob",
                                          [&](Bytes blob) { return read_tie_class(packed, blob); });
}

FResult<std::vector<TieInstance>> read_tie_instances(Bytes gameplay) {
    return detail::read_instance_section<TieInstance>(gameplay, 52, "tie instance section",
                                                      "implausible tie instance count", "tie instances");
}

// Returns one record per call. nullopt means either the end or a failed read, so callers must look
// at it.error to tell them apart. After a failure `next` has not moved, so another call tries the
// same record again.
std::optional<TieInstance> kep2_tie_instance(Kep2TieInstances& it) {
    if (it.next >= it.count) return std::nullopt;
    // A 16-byte section header comes first, then 96 bytes per record, so record 2 starts at 208.
    const uint64_t off = 16 + 96 * uint64_t{it.next};
    auto rec = read_bytes_at<96>(it.section, off, "tie instance");
    if (!rec.ok()) {
        it.error = std::move(rec).error();
        return std::nullopt;
    }
    ++it.next;
    TieInstance t;
    // This depends on the member order and padding of TieInstance. The remaining 16 bytes are
    // placed field by field because the layouts differ from there on.
    std::memcpy(static_cast<void*>(&t), rec->data(), 80);  // the first 80 bytes share the layout
    t.directional_lights = static_cast<int32_t>(load_le32(&(*rec)[80]));
    t.uid = static_cast<int32_t>(load_le32(&(*rec)[84]));
    t.stored_216 = {load_le32(&(*rec)[88]), load_le32(&(*rec)[92])};
    return t;
}

// Stops at the first unreadable record and returns those before it, so a short result has to be
// checked against it.error.
std::vector<TieInstance> kep2_collect_tie_instances(Kep2TieInstances& it) {
    std::vector<TieInstance> out;
    while (auto t = kep2_tie_instance(it)) out.push_back(*t);
    return out;
}

namespace {

// The console's sway wave: sin over 256 steps, times -127, truncated.
const std::array<int8_t, 256>& sway_wave() {
    // Built once on first use, and that initialisation is thread-safe. Entry 64, a quarter turn,
    // is -127 and entry 192 is 127.
    static const std::array<int8_t, 256> table = [] {
        std::array<int8_t, 256> t{};
        for (int n = 0; n < 256; ++n) {
            const double v = std::trunc(std::sin(n * 2.0 * 3.14159265358979323846 / 256.0) * -127.0);
            t[n] = static_cast<int8_t>(std::clamp(v, -128.0, 127.0));
        }
        return t;
    }();
    return table;
}

std::optional<std::pair<float, float>> sway(int16_t mode, uint32_t t, uint32_t phase,
                                            const std::array<float, 3>& o) {
    if (mode == 0) return std::nullopt;
    const float d = o[2] * o[2] + (o[0] * o[0] + o[1] * o[1]);
    // `d` is the squared distance, so the limit lies at about 77.5 units. Written as a negated
    // test, it turns away NaN as well.
    if (!(d <= 6000.0f)) return std::nullopt;
    // The fade is linear in the squared distance: 1 at the centre, 0.75 at d = 1500 and 0 at the
    // limit.
    const float fade = d * (-1.0f / 6000.0f) + 1.0f;
    // Unsigned overflow does no harm here, because only the low nine bits of `p` and `q` are used.
    const uint32_t p = t * 67 + phase;
    uint32_t q = t * 123 + phase;
    // Every mode except 0 and 1 counts the phase twice in `q`, so its second wave drifts apart
    // between objects of different phase.
    if (mode != 1) q += phase;
    const auto& w = sway_wave();
    const float a1 = w[p & 0xff], a2 = w[(p >> 1) & 0xff];
    // The product of two waves lies between -1 and 1, which keeps this between 0.06 and 0.1.
    // Before the fade, `first` therefore always leans to the positive side, while `second` swings
    // around zero by up to 0.02.
    const float base = ((a2 * (1.0f / 128.0f)) * (a1 * (1.0f / 128.0f)) * 0.2f + 0.8f) * 0.1f;
    const float b1 = w[(q >> 1) & 0xff], b2 = w[(q + 64) & 0xff];
    float first = fade * (base + b2 * (1.0f / 128.0f) * 0.02f);
    float second = fade * (b1 * (1.0f / 128.0f) * 0.02f);
    if (mode == 1) {
        first *= 0.5f;
        second *= 0.5f;
    }
    return std::pair{first, second};
}

}  // namespace

std::optional<std::pair<float, float>> tie_sway(int16_t mode, uint32_t time, uint32_t phase,
                                                const std::array<float, 3>& offset) {
    // Tie time is divided by 512 before it drives the wave, whereas shrub_sway uses its time as
    // given.
    return sway(mode, time >> 9, phase, offset);
}

std::optional<std::pair<float, float>> shrub_sway(int16_t mode, uint32_t time, uint32_t phase,
                                                  const std::array<float, 3>& offset) {
    return sway(mode, time, phase, offset);
}

// Positions are in 1/1024 steps of the class scale: a raw 2048 with scale 0.5 gives 1.0.
std::array<float, 3> decode_vertex_i16(const std::array<int16_t, 3>& position, float scale) {
    const float k = scale * (1.0f / 1024.0f);
    return {static_cast<float>(position[0]) * k, static_cast<float>(position[1]) * k,
            static_cast<float>(position[2]) * k};
}

std::array<float, 3> tie_vertex_delta(const TieVertex& v, float scale) { return decode_vertex_i16(v.delta, scale); }

// The stored words are unsigned but hold signed values with 4096 as 1.0, so 0xf000 becomes -1.0.
// Without the cast it would come out as 15.0.
std::array<float, 2> tie_vertex_st(const TieVertex& v) {
    return {static_cast<float>(static_cast<int16_t>(v.texture[0])) * (1.0f / 4096.0f),
            static_cast<float>(static_cast<int16_t>(v.texture[1])) * (1.0f / 4096.0f)};
}

}  // namespace qz::formats
