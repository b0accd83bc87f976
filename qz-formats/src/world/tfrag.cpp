/*
 * Turns the core's terrain block into one Tfrag per table entry, then derives triangles and morph
 * links from the result. A fragment's geometry comes as VIF lists whose unpacks are told apart by
 * format and target address, and the addresses are compared with a VU header carried inside the
 * common list. parse_tfrag therefore walks the common list twice, first for that header and then
 * to store, followed by the lists of LOD 2, 1 and 0. Positions and vertex info accumulate over all
 * these lists, while strips and indices gather in TfragBuild and are moved out level by level.
 */
#include "qz-formats/src/world/tfrag.hpp"

#include <bit>
#include <cstring>

#include "qz-formats/src/containers/vif.hpp"

namespace qz::formats {

namespace {

// `b` must already be cut to at least `count` records, since nothing is checked here, and T has to
// be trivially copyable.
template <class T>
std::vector<T> copy_records(Bytes b, size_t count) {
    std::vector<T> out(count);
    if (count) std::memcpy(out.data(), b.data(), count * sizeof(T));
    return out;
}


// A byte range relative to the fragment's base; a negative start is shown as
// its wrapped value, which no block holds.
FResult<Bytes> base_slice(Bytes block, int64_t base, uint64_t offset, uint64_t size, const char* label) {
    return sub_slice(block, static_cast<uint64_t>(base + static_cast<int64_t>(offset)), size, label);
}

FResult<Bytes> list_range(Bytes block, int64_t base, uint32_t start, uint32_t end) {
    // With start past end this wraps, but the check below refuses that case, so a wrapped size
    // reaches only the error text. Equal ends give an empty list, which is valid.
    const uint64_t size = static_cast<uint64_t>(end) - static_cast<uint64_t>(start);
    const int64_t from = base + start;
    if (start > end || from < 0 || !in_bounds(block.size(), static_cast<uint64_t>(from), size))
        return FormatError::range("tfrag VIF list", static_cast<uint64_t>(from), size, block.size());
    return block.subspan(static_cast<uint64_t>(from), size);
}

}  // namespace

FResult<std::array<uint32_t, 4>> read_tfrag_block_header(Bytes block) {
    QZ_TRY(auto raw, read_bytes_at<16>(block, 0, "tfrag block header"));
    return std::array<uint32_t, 4>{load_le32(&raw[0]), load_le32(&raw[4]), load_le32(&raw[8]), load_le32(&raw[12])};
}

namespace {

// Appends `n` records of `b` to `out`.
template <class T>
void append_records(std::vector<T>& out, Bytes b, size_t n) {
    // Empty vectors and spans may hold null pointers, which memcpy must not be given even for zero
    // bytes.
    if (n == 0) return;
    const size_t at = out.size();
    out.resize(at + n);
    std::memcpy(out.data() + at, b.data(), n * sizeof(T));
}

// The commands of the list being walked: one array per thread, reused by
// every list it walks.
thread_local std::vector<VifCommand> tfrag_list_commands;

// One walk of a list. Without `kStore` only the VU header and the origin row
// are kept: the walk makes every check the storing one makes, so it fails
// exactly where that one would, but copies no payload.
template <bool kStore>
FResult<void> walk_vu_list(TfragBuild& b, Bytes list) {
    if (list.empty()) return {};
    std::vector<VifCommand>& commands = tfrag_list_commands;
    // The commands sit in the thread's shared array, so nothing inside the loop below may start
    // another walk on the same thread.
    QZ_CHECK(vif_unpack_into(list, commands));
    Tfrag& t = b.tfrag;
    // A reference, not a copy: once a header unpack in this list overwrites it, the commands that
    // follow are compared with the new addresses.
    const TfragVuHeader& vu = t.vu_header;
    for (const VifCommand& c : commands) {
        if (c.cmd == 0x30) {  // STROW
            if (c.data.size() < 16) return FormatError::range("STROW row", 0, 16, c.data.size());
            const uint32_t first = load_le32(c.data.data());
            // Rows that begin with this constant or with the vertex-info address do not carry the
            // origin. Of the remaining rows, the last one walked wins.
            if (first == 0x45000000u || first == vu.vertex_info_a()) continue;
            for (size_t k = 0; k < 4; ++k) t.origin[k] = static_cast<int32_t>(load_le32(c.data.data() + 4 * k));
            b.origin_set = true;
            continue;
        }
        if (!c.is_unpack()) continue;
        const uint32_t address = c.imm & 0x3ff;
        const uint32_t n = c.count();
        auto payload = [&](uint64_t element) -> FResult<Bytes> {
            // VIF payloads are padded to whole words, so a longer one is normal and is cut to
            // size: three V3_16 positions use 18 bytes but occupy 20.
            if (c.data.size() < element * n)
                return FormatError::msg("unpack payload smaller than element count");
            return c.data.first(element * n);
        };
        switch (c.format()) {
            case 0x9: {  // V3_16: positions
                QZ_TRY(Bytes d, payload(6));
                if constexpr (!kStore) break;
                append_records(t.positions, d, n);
                auto& pc = t.position_counts;
                // The second group is expected right behind the first, at two addresses per
                // position: from base 100 with 10 positions that is 120. This works only if the
                // first group was walked earlier. Any other address, or a repeat once a later
                // group is filled, counts as the third group.
                if (address == vu.position_address()) {
                    pc[0] = n;
                } else if (pc[1] == 0 && pc[2] == 0 && address == vu.position_address() + 2u * pc[0]) {
                    pc[1] = n;
                } else {
                    pc[2] = n;
                }
                break;
            }
            case kVifV4_32: {  // the ad-gif records, 5 qwords each
                QZ_TRY(Bytes d, payload(16));
                if constexpr (!kStore) break;
                // Unlike positions, a later ad-gif unpack replaces the earlier records. Qwords
                // left over after the division are dropped, so 12 qwords give two records.
                t.ad_gifs.clear();
                append_records(t.ad_gifs, d, n / 5);
                break;
            }
            case kVifV4_16: {
                // Address 0 with the 0x4000 flag marks the VU header, which shares its format with
                // vertex info. It is stored in both kinds of walk because the address tests depend
                // on it.
                if ((c.imm & 0x43ff) == 0x4000) {
                    if (c.data.size() < 40) return FormatError::range("tfrag VU header", 0, 40, c.data.size());
                    std::memcpy(t.vu_header.bytes.data(), c.data.data(), 40);
                    break;
                }
                QZ_TRY(Bytes d, payload(8));
                if constexpr (!kStore) break;
                append_records(t.vertex_info, d, n);
                auto& vc = t.vertex_info_counts;
                // tfrag_morph_parent cuts vertex_info into groups by these counts alone, so it
                // relies on the records having been appended in the order of the three groups.
                if (address == vu.vertex_info_a()) {
                    vc[0] = n;
                } else if (address == vu.vertex_info_b()) {
                    vc[1] = n;
                } else {
                    vc[2] = n;
                }
                break;
            }
            case kVifV4_8: {
                QZ_TRY(Bytes d, payload(4));
                const bool usn = (c.imm & 0x4000) != 0;
                // Strips are accepted only without the 0x4000 flag; index bytes and morph tables
                // are matched by address alone. Each unpack replaces the array it targets.
                if (!usn && address == vu.strip_address()) {
                    if constexpr (kStore) {
                        b.strips.clear();
                        append_records(b.strips, d, n);
                    }
                } else if (address == vu.index_address()) {
                    if constexpr (kStore) b.indices.assign(d.begin(), d.end());
                } else {
                    // A morph table of size 0 is passed over even if its address matches, so a
                    // later table at the same address can still be found.
                    size_t k = 0;
                    while (k < 4 && !(vu.morph_size(k) != 0 && vu.morph_address(k) == address)) ++k;
                    if (k == 4) return FormatError::msg("unexpected V4_8 unpack address in tfrag list");
                    if constexpr (kStore) t.morph_tables[k].assign(d.begin(), d.end());
                }
                break;
            }
            default:
                return FormatError::msg("unexpected unpack format in tfrag list");
        }
    }
    return {};
}

// How many positions and vertex-info records the lists unpack in all, read
// from their code words alone, to size the arrays once; a list that runs
// past its end counts up to there (its walk fails on it).
std::array<size_t, 2> unpacked_records(std::span<const Bytes> lists) {
    std::array<size_t, 2> sum{};
    for (Bytes list : lists) {
        uint64_t at = 0;
        // The break below keeps `at` within the list, so this subtraction cannot wrap.
        while (list.size() - at >= 4) {
            const uint32_t code = load_le32(list.data() + at);
            const uint64_t len = vif_data_length(code);
            if (len > list.size() - at - 4) break;
            const uint8_t cmd = static_cast<uint8_t>((code >> 24) & 0x7f);
            const uint8_t num = static_cast<uint8_t>(code >> 16);
            // A VIF count byte of 0 stands for 256.
            const size_t count = num == 0 ? 256u : num;
            // Codes 0x60 to 0x7f are unpacks and the low four bits give the format. Bit 0x10 is
            // ignored, so 0x69 and 0x79 both count as positions.
            if ((cmd & 0x60) == 0x60) {
                if ((cmd & 0x0f) == 0x9) sum[0] += count;
                if ((cmd & 0x0f) == kVifV4_16 && (code & 0x43ff) != 0x4000) sum[1] += count;
            }
            at += 4 + len;
        }
    }
    return sum;
}

}  // namespace

// Addresses are matched against the header in `b`, so it must be filled beforehand or unpacked by
// this list ahead of the commands that need it.
FResult<void> read_tfrag_vu_list(TfragBuild& b, Bytes list) { return walk_vu_list<true>(b, list); }

std::array<float, 4> TfragHeader::bounding_sphere() const {
    std::array<float, 4> out{};
    for (size_t i = 0; i < 4; ++i) {
        const uint32_t word = static_cast<uint32_t>(bytes[4 * i]) | (static_cast<uint32_t>(bytes[4 * i + 1]) << 8) |
                              (static_cast<uint32_t>(bytes[4 * i + 2]) << 16) |
                              (static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
        out[i] = std::bit_cast<float>(word);
    }
    return out;
}

FResult<TfragTable> read_tfrag_table(Bytes block) {
    QZ_TRY(auto head, read_tfrag_block_header(block));
    const TfragTable table{static_cast<int32_t>(head[0]), head[1]};
    // The table may not overlap the 16-byte block header. An offset word of 0x80000000 or more
    // turns negative and fails the same test, which lets parse_tfrag cast the offset to unsigned.
    if (table.offset < 16 || table.count > 100000) return FormatError::msg("implausible tfrag block header");
    return table;
}

FResult<Tfrag> parse_tfrag(Bytes block, const TfragTable& table, uint64_t i) {
    const int32_t table_offset = table.offset;
    // `i` is held against the end of the block, not against table.count.
    QZ_TRY(auto raw, read_bytes_at<64>(block, static_cast<uint64_t>(table_offset) + 64 * i, "tfrag header"));
    TfragHeader h{raw};
    const int64_t base = int64_t{table_offset} + h.data_offset();

    // Only the VU header of a first walk over the common list is kept:
    // the lists after it compare their addresses with it.
    QZ_TRY(Bytes common, list_range(block, base, h.common_start(), h.lod1_start()));
    TfragBuild scratch;
    QZ_CHECK(walk_vu_list<false>(scratch, common));

    TfragBuild b;
    b.tfrag.header = h;
    // With the header known from the start, commands that precede the header unpack are matched by
    // the right addresses too.
    b.tfrag.vu_header = scratch.tfrag.vu_header;
    Tfrag& t = b.tfrag;
    // A moved-from vector is valid but its content is unspecified. The clears ensure that a level
    // whose lists bring no strips ends up empty.
    auto take_lod = [&](size_t lod) {
        t.strips[lod] = std::move(b.strips);
        t.indices[lod] = std::move(b.indices);
        b.strips.clear();
        b.indices.clear();
    };
    // The lists in the order they are walked; a range that does not fit
    // fails when its turn comes.
    const uint32_t split = uint32_t{h.common_start()} + 16u * h.split_qwords();
    // The lists lie back to back as LOD 2, common, LOD 1 and the two LOD 0 lists, so each ends
    // where the next begins.
    const auto lod2 = list_range(block, base, h.lod2_start(), h.common_start());
    const auto lod1 = list_range(block, base, h.lod1_start(), h.lod0_start());
    const auto lod0a = list_range(block, base, h.lod0_start(), split);
    const auto lod0b = list_range(block, base, split, h.rgba_start());
    {
        std::array<Bytes, 5> lists{common};
        size_t k = 1;
        // A range that failed is merely left out of the size estimate; its error is returned
        // further down.
        for (const auto* l : {&lod2, &lod1, &lod0a, &lod0b})
            if (l->ok()) lists[k++] = l->value();
        const auto [positions, vertex_info] = unpacked_records(std::span(lists).first(k));
        t.positions.reserve(positions);
        t.vertex_info.reserve(vertex_info);
    }
    QZ_CHECK(walk_vu_list<true>(b, common));
    QZ_TRY(Bytes lod2_list, lod2);
    QZ_CHECK(walk_vu_list<true>(b, lod2_list));
    // Strips or indices from the common list end up here too, unless the LOD 2 list replaced them.
    take_lod(2);
    QZ_TRY(Bytes lod1_list, lod1);
    QZ_CHECK(walk_vu_list<true>(b, lod1_list));
    take_lod(1);
    QZ_TRY(Bytes lod0a_list, lod0a);
    QZ_CHECK(walk_vu_list<true>(b, lod0a_list));
    QZ_TRY(Bytes lod0b_list, lod0b);
    QZ_CHECK(walk_vu_list<true>(b, lod0b_list));
    // Both LOD 0 lists feed one set of strips and indices, so the hand-over waits for the second.
    take_lod(0);

    QZ_TRY(Bytes rgba, base_slice(block, base, h.rgba_start(), 16u * h.rgba_qwords(), "tfrag rgba"));
    t.rgba.resize(rgba.size() / 4);
    for (size_t k = 0; k < t.rgba.size(); ++k) t.rgba[k] = load_le32(rgba.data() + 4 * k);
    // The stored origin must lie inside the block even when a STROW row has supplied one; only its
    // value is then ignored.
    QZ_TRY(Bytes origin, base_slice(block, base, h.origin_offset(), 16, "tfrag origin"));
    if (!b.origin_set)
        for (size_t k = 0; k < 4; ++k) t.origin[k] = static_cast<int32_t>(load_le32(origin.data() + 4 * k));
    QZ_TRY(Bytes lights, base_slice(block, base, uint64_t{h.origin_offset()} + 16, 8u * h.light_count(),
                                    "tfrag lights"));
    t.lights = copy_records<std::array<uint16_t, 4>>(lights, h.light_count());
    QZ_TRY(Bytes spheres, base_slice(block, base, h.msphere_offset(), 16u * h.msphere_count(), "tfrag mspheres"));
    t.mspheres = copy_records<std::array<uint32_t, 4>>(spheres, h.msphere_count());
    QZ_TRY(Bytes cube, base_slice(block, base, h.cube_offset(), 64, "tfrag cube"));
    std::memcpy(t.cube.data(), cube.data(), 64);
    return std::move(t);
}

FResult<std::vector<Tfrag>> parse_tfrag_block(Bytes block) {
    QZ_TRY(const TfragTable table, read_tfrag_table(block));
    std::vector<Tfrag> out;
    for (uint64_t i = 0; i < table.count; ++i) {
        QZ_TRY(Tfrag t, parse_tfrag(block, table, i));
        out.push_back(std::move(t));
    }
    return out;
}

FResult<std::vector<Tfrag>> read_tfrags(const CoreHeader& header, Bytes core) {
    QZ_TRY(auto block, find_core_block(header.blocks, core, "tfrags"));
    return parse_tfrag_block(*block);
}

FResult<std::vector<TfragTriangle>> tfrag_lod_triangles(const Tfrag& tfrag, size_t lod) {
    // A level of detail above 2 is a caller's fault: at() stops with a message.
    const auto& strips = tfrag.strips.at(lod);
    const auto& idx = tfrag.indices.at(lod);
    std::vector<TfragTriangle> out;
    uint64_t d = 0;
    uint16_t t = 0;
    for (size_t e = 0; e < strips.size(); ++e) {
        const TfragStripEntry& s = strips[e];
        uint64_t length;
        bool take = false;
        // The first entry's length is always biased by 128, so -120 means 8 indices, and it must
        // name an ad-gif.
        if (e == 0) {
            length = static_cast<uint64_t>(s.length + 128);
            take = true;
        } else if (s.length > 0) {
            length = static_cast<uint64_t>(s.length);
        } else if (s.length == 0) {
            break;
        } else {
            length = static_cast<uint64_t>(s.length + 128);
            // A negative length is biased like the first, and a new ad-gif is taken unless both
            // flags and adgif have their top bit set.
            take = s.flags >= 0 || static_cast<int8_t>(s.adgif) >= 0;
        }
        if (take) {
            const int8_t g = static_cast<int8_t>(s.adgif);
            // Offsets advance by five per ad-gif: 10 selects record 2, while 7 is refused.
            if (g < 0 || g % 5 != 0 || static_cast<size_t>(g / 5) >= tfrag.ad_gifs.size())
                return FormatError::msg("strip ad-gif offset outside the ad-gif array");
            t = static_cast<uint16_t>(g / 5);
        }
        if (d + length > idx.size()) return FormatError::msg("strip runs past index array");
        // Strips of fewer than three indices yield no triangle but still use up their indices.
        for (uint64_t k = 2; k < length; ++k) {
            const uint16_t a = idx[d + k - 2], b = idx[d + k - 1], c = idx[d + k];
            // Every second triangle swaps its first two corners to keep the winding: indices 4, 5,
            // 6, 7 give (4, 5, 6) and (6, 5, 7).
            if (k % 2 == 0) {
                out.push_back({a, b, c, t});
            } else {
                out.push_back({b, a, c, t});
            }
        }
        d += length;
    }
    return out;
}

// Vertices of the first group have no parent. Those of the second look theirs up in morph tables 0
// and 1, those of the third in tables 2 and 3. Any lookup that leaves its array gives nullopt, not
// an error.
std::optional<TfragMorphLink> tfrag_morph_parent(const Tfrag& tfrag, size_t i) {
    const uint64_t a = tfrag.vertex_info_counts[0], b = tfrag.vertex_info_counts[1],
                   c = tfrag.vertex_info_counts[2];
    uint64_t start, split;
    const std::vector<uint8_t>*first, *second;
    bool group_c;
    if (a <= i && i < a + b) {
        start = a;
        split = tfrag.vu_header.morph_size(0);
        first = &tfrag.morph_tables[0];
        second = &tfrag.morph_tables[1];
        group_c = false;
    } else if (a + b <= i && i < a + b + c) {
        start = a + b;
        split = tfrag.vu_header.morph_size(2);
        first = &tfrag.morph_tables[2];
        second = &tfrag.morph_tables[3];
        group_c = true;
    } else {
        return std::nullopt;
    }
    // With 10 vertices in the first group, 6 in the second and a split of 4, vertex 15 has k = 5
    // and reads entry 1 of the second table.
    const uint64_t k = i - start;
    const bool from_first = k < split;
    const std::vector<uint8_t>& table = from_first ? *first : *second;
    const uint64_t at = from_first ? k : k - split;
    if (at >= table.size()) return std::nullopt;
    const size_t j = table[at];
    const auto& vi = tfrag.vertex_info;
    if (i >= vi.size() || j >= vi.size()) return std::nullopt;
    // References count two per position, so 14 means position 7. A negative one sign-extends to a
    // huge value, which the check against np rejects.
    auto ref = [](int16_t v) { return static_cast<uint64_t>(static_cast<int64_t>(v)) >> 1; };
    const uint64_t pi = ref(vi[i][3]), si = ref(vi[i][2]), pj = ref(vi[j][3]);
    const uint64_t np = tfrag.positions.size();
    if (pi >= np || si >= np || pj >= np) return std::nullopt;
    return TfragMorphLink{pi, j, pj, si, group_c, from_first};
}

}  // namespace qz::formats
