#include "qz-formats/src/world/tfrag.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "qz-formats/src/containers/vif.hpp"

#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::formats {
namespace {

using namespace world_test;

constexpr uint8_t kV4_8 = 0xe, kV2_16 = 0x5;

TfragVuSpec vu_spec() {
    TfragVuSpec vu;
    vu.morph_sizes = {2, 1, 1, 1};
    return vu;
}

std::vector<uint8_t> bytes_of(std::initializer_list<uint8_t> b) { return b; }

TEST(TfragBlock, ReadsEveryListIntoItsLevelOfDetail) {
    const auto block = build_tfrag_block({rich_tfrag_fragment()});
    auto r = parse_tfrag_block(block);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 1u);
    const Tfrag& t = (*r)[0];
    ASSERT_EQ(t.positions.size(), 7u);
    EXPECT_EQ(t.positions[4], (std::array<int16_t, 3>{4, 40, -4}));
    EXPECT_EQ(t.position_counts, (std::array<uint32_t, 3>{3, 2, 2}));
    EXPECT_EQ(t.vertex_info.size(), 6u);
    EXPECT_EQ(t.vertex_info_counts, (std::array<uint32_t, 3>{3, 2, 1}));
    EXPECT_EQ(t.vu_header.strip_address(), 0x1c0);

    ASSERT_EQ(t.strips[2].size(), 1u);  // taken over from the common list
    EXPECT_EQ(t.strips[2][0].length, int8_t(0x85));
    EXPECT_EQ(t.indices[2], (std::vector<uint8_t>{0, 1, 2, 3, 4, 0, 0, 0}));
    EXPECT_EQ(t.indices[1], (std::vector<uint8_t>{4, 3, 2, 1}));
    ASSERT_EQ(t.strips[0].size(), 2u);  // the first piece's, kept through the second
    EXPECT_EQ(t.indices[0].size(), 8u);
    EXPECT_EQ(t.morph_tables[0], (std::vector<uint8_t>{0, 1, 0, 0}));
    EXPECT_EQ(t.morph_tables[2], (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_TRUE(t.morph_tables[3].empty());
    ASSERT_EQ(t.ad_gifs.size(), 2u);
    EXPECT_EQ(t.ad_gifs[1][79], 0xad);

    EXPECT_EQ(t.origin, (std::array<int32_t, 4>{7, 8, 9, 10}));  // the STROW of LOD 1
    EXPECT_EQ(t.rgba, (std::vector<uint32_t>{0x11111111, 0x22222222, 0x33333333, 0}));
    ASSERT_EQ(t.lights.size(), 2u);
    EXPECT_EQ(t.lights[0], (std::array<uint16_t, 4>{1, 0x0201, 0x7fff, 0x8053}));
    ASSERT_EQ(t.mspheres.size(), 2u);
    EXPECT_EQ(t.mspheres[1][3], 0x5007u);
    EXPECT_EQ(t.cube[0], (std::array<int16_t, 4>{-16, -15, -14, -13}));
    EXPECT_EQ(t.header.light_selector(), 0x83);
    EXPECT_EQ(t.header.occlusion_key(), 77);
    EXPECT_EQ(t.header.bytes[0], 0xb0);
}

TEST(TfragBlock, OriginAndEmptyLevelsOfDetail) {
    TfragSpec f;
    ByteWriter common;
    tfrag_vu_header(common, vu_spec());
    vif_strow(common, {0x80, 5, 5, 5});  // first word = vertex-info address A: ignored
    vif_unpack_at(common, kV4_8, 1, 0x1c0, bytes_of({0x83, 0, 0, 0}));
    vif_unpack_at(common, kV4_8, 1, 0x180, bytes_of({0, 1, 2, 0}));
    f.lists[0] = common.bytes;
    f.origin = {100, 200, 300, 1};
    TfragSpec g = f;
    g.bounds = std::array<float, 4>{10240.0f, -2048.5f, 0.25f, 5120.0f};
    auto r = parse_tfrag_block(build_tfrag_block({f, g}));
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 2u);
    const Tfrag& t = (*r)[1];
    EXPECT_EQ(t.origin, (std::array<int32_t, 4>{100, 200, 300, 1}));
    // The header's first four words, as little-endian floats.
    EXPECT_EQ(t.header.bounding_sphere(), (std::array<float, 4>{10240.0f, -2048.5f, 0.25f, 5120.0f}));
    EXPECT_EQ(t.strips[2].size(), 1u);
    EXPECT_TRUE(t.strips[1].empty());  // each level's arrays are moved out and cleared
    EXPECT_TRUE(t.indices[1].empty());
    EXPECT_TRUE(t.strips[0].empty());
}

TEST(TfragBlock, BlockHeaderLimits) {
    std::vector<uint8_t> fifteen(15, 0);
    EXPECT_EQ(parse_tfrag_block(fifteen).error(), FormatError::range("tfrag block header", 0, 16, 15));
    EXPECT_EQ(read_tfrag_block_header(fifteen).error(), FormatError::range("tfrag block header", 0, 16, 15));

    ByteWriter w;
    w.u32(16).u32(0).zeros(8);
    EXPECT_TRUE(parse_tfrag_block(w.bytes)->empty());
    EXPECT_EQ(*read_tfrag_block_header(w.bytes), (std::array<uint32_t, 4>{16, 0, 0, 0}));
    for (uint32_t table : {15u, 0xfffffff0u}) {
        w.put_u32(0, table);
        EXPECT_EQ(parse_tfrag_block(w.bytes).error().message(), "implausible tfrag block header") << table;
    }
    w.put_u32(0, 16);
    w.put_u32(4, 100001);
    EXPECT_EQ(parse_tfrag_block(w.bytes).error().message(), "implausible tfrag block header");

    // 100000 all-zero headers: empty lists, the origin and cube at the base.
    w.put_u32(4, 100000);
    w.zeros(64 * 100000);
    auto many = parse_tfrag_block(w.bytes);
    ASSERT_TRUE(many.ok()) << many.error().message();
    EXPECT_EQ(many->size(), 100000u);

    w.bytes.resize(16 + 64 * 3);
    EXPECT_EQ(parse_tfrag_block(w.bytes).error(), FormatError::range("tfrag header", 16 + 64 * 3, 64, w.size()));
}

TEST(TfragBlock, DamagedFragmentsFail) {
    struct Case {
        const char* name;
        std::vector<uint8_t> extra_common;  // appended to the common list
        size_t header_byte;                 // 0: none
        uint32_t header_value;
        size_t header_width;
        const char* message;  // message errors
        const char* label;    // or the range error's label
    };
    ByteWriter v48, v2, usn, morph0, past;
    vif_unpack_at(v48, kV4_8, 1, 0x3f0, bytes_of({0, 0, 0, 0}));
    vif_unpack_at(v2, kV2_16, 1, 0x40, bytes_of({0, 0, 0, 0}));
    vif_unpack_at(usn, kV4_8, 1, 0x41c0, bytes_of({0, 0, 0, 0}));  // USN set: not the strip array
    vif_unpack_at(morph0, kV4_8, 1, 0x210, bytes_of({0, 0, 0, 0}));
    past.u32((0x6cu << 24) | (4u << 16));  // a V4_32 unpack of 4 qwords with none behind it
    const Case cases[] = {
        {"V4_8 address", v48.bytes, 0, 0, 0, "unexpected V4_8 unpack address in tfrag list", nullptr},
        {"V2_16", v2.bytes, 0, 0, 0, "unexpected unpack format in tfrag list", nullptr},
        {"USN strips", usn.bytes, 0, 0, 0, "unexpected V4_8 unpack address in tfrag list", nullptr},
        {"list past its end", past.bytes, 0, 0, 0, "VIF packet runs past end of list", nullptr},
        {"lod1 before common", {}, 24, 8, 2, nullptr, "tfrag VIF list"},
        {"rgba", {}, 41, 0xff, 1, nullptr, "tfrag rgba"},
        {"origin", {}, 48, 0xfff0, 2, nullptr, "tfrag origin"},
        {"lights", {}, 60, 0xff, 1, nullptr, "tfrag lights"},
        {"spheres", {}, 44, 0xff, 1, nullptr, "tfrag mspheres"},
        {"cube", {}, 56, 0xfff0, 2, nullptr, "tfrag cube"},
    };
    for (const Case& c : cases) {
        TfragSpec f;
        ByteWriter common;
        tfrag_vu_header(common, vu_spec());
        common.raw(c.extra_common);
        f.lists[0] = common.bytes;
        f.lists[1] = std::vector<uint8_t>(16, 0);  // a LOD 2 list of NOPs: the common list starts at 16
        auto block = build_tfrag_block({f});
        const size_t h = kTfragTableAt;
        if (c.header_width == 1) block[h + c.header_byte] = static_cast<uint8_t>(c.header_value);
        if (c.header_width == 2) {
            block[h + c.header_byte] = static_cast<uint8_t>(c.header_value);
            block[h + c.header_byte + 1] = static_cast<uint8_t>(c.header_value >> 8);
        }
        auto r = parse_tfrag_block(block);
        ASSERT_FALSE(r.ok()) << c.name;
        if (c.message) {
            EXPECT_EQ(r.error().message(), c.message) << c.name;
        }
        if (c.label) {
            ASSERT_TRUE(r.error().is_range()) << c.name << ": " << r.error().message();
            EXPECT_STREQ(r.error().label, c.label) << c.name;
        }
    }
}

TEST(TfragBlock, MorphTableOfSizeZeroIsNotAccepted) {
    TfragVuSpec vu = vu_spec();
    vu.morph_sizes[1] = 0;
    TfragSpec f;
    ByteWriter common;
    tfrag_vu_header(common, vu);
    vif_unpack_at(common, kV4_8, 1, 0x210, bytes_of({0, 0, 0, 0}));
    f.lists[0] = common.bytes;
    EXPECT_EQ(parse_tfrag_block(build_tfrag_block({f})).error().message(),
              "unexpected V4_8 unpack address in tfrag list");
}

TEST(TfragBlock, ListRangeErrorShowsTheUnsignedDifference) {
    TfragSpec f;
    ByteWriter common;
    tfrag_vu_header(common, vu_spec());
    f.lists[0] = common.bytes;
    f.lists[1] = std::vector<uint8_t>(32, 0);
    auto block = build_tfrag_block({f});
    const size_t h = kTfragTableAt;
    const uint16_t common_start = static_cast<uint16_t>(block[h + 22] | (block[h + 23] << 8));
    block[h + 24] = static_cast<uint8_t>(common_start - 16);  // lod1_start below common_start
    block[h + 25] = static_cast<uint8_t>((common_start - 16) >> 8);
    const uint64_t base = 16 + 64;
    EXPECT_EQ(parse_tfrag_block(block).error(),
              FormatError::range("tfrag VIF list", base + common_start, uint64_t(0) - 16, block.size()));
}

TEST(TfragBlock, LocatedThroughTheCoreBlocks) {
    TfragSpec f;
    ByteWriter common;
    tfrag_vu_header(common, vu_spec());
    f.lists[0] = common.bytes;
    ByteWriter core;
    core.zeros(32).raw(build_tfrag_block({f}));
    CoreHeader h;
    h.blocks = {{"tfrags", 32, core.size() - 32}};
    auto r = read_tfrags(h, core.bytes);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->size(), 1u);
    EXPECT_EQ(read_tfrags(CoreHeader{}, core.bytes).error().message(), "level core has no tfrags block");
    h.blocks = {{"tfrags", 32, core.size()}};
    EXPECT_EQ(read_tfrags(h, core.bytes).error(), FormatError::range("tfrags block", 32, core.size(), core.size()));
}

// ---- triangles and morph links ---------------------------------------------------

Tfrag with_strips(std::vector<TfragStripEntry> strips, size_t indices, size_t ad_gifs) {
    Tfrag t;
    t.strips[1] = std::move(strips);
    for (size_t k = 0; k < indices; ++k) t.indices[1].push_back(static_cast<uint8_t>(k));
    t.ad_gifs.resize(ad_gifs);
    return t;
}
TfragStripEntry entry(uint8_t length, int8_t flags = -1, uint8_t adgif = 0xff) {
    return {static_cast<int8_t>(length), flags, adgif, 0};
}

TEST(TfragTriangles, StripLengthsAndWinding) {
    // 0x85: a first strip of 5 indices; 0x00 ends the walk early.
    auto r = tfrag_lod_triangles(with_strips({entry(0x85, 0, 5), entry(0x00), entry(3)}, 8, 2), 1);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(*r, (std::vector<TfragTriangle>{{0, 1, 2, 1}, {2, 1, 3, 1}, {2, 3, 4, 1}}));

    // A first byte 0x05 is a length of 133.
    auto long_strip = tfrag_lod_triangles(with_strips({entry(0x05, 0, 0)}, 133, 1), 1);
    ASSERT_TRUE(long_strip.ok()) << long_strip.error().message();
    EXPECT_EQ(long_strip->size(), 131u);
    EXPECT_EQ(tfrag_lod_triangles(with_strips({entry(0x05, 0, 0)}, 132, 1), 1).error().message(),
              "strip runs past index array");

    // Positive lengths keep the ad-gif; negative ones take a new one unless
    // both bytes 1 and 2 are negative; short strips only advance.
    auto mixed = tfrag_lod_triangles(
        with_strips({entry(0x83, 0, 0), entry(2), entry(3), entry(0x83, -1, 10), entry(0x83, -1, 0xff)}, 14, 3), 1);
    ASSERT_TRUE(mixed.ok()) << mixed.error().message();
    EXPECT_EQ(*mixed, (std::vector<TfragTriangle>{{0, 1, 2, 0}, {5, 6, 7, 0}, {8, 9, 10, 2}, {11, 12, 13, 2}}));
}

TEST(TfragTriangles, AdGifOffsetsAreChecked) {
    const std::vector<std::vector<TfragStripEntry>> bad = {
        {entry(0x83, 0, 7)},               // not a multiple of 5
        {entry(0x83, 0, 0)},               // no ad-gifs at all (checked below with 0)
        {entry(0x83, 0, 0), entry(0x83, 0, 10)},  // 10 / 5 = 2 is past 2 ad-gifs
        {entry(0x83, 0, 0), entry(0x83, 0, 0xfb)},  // negative byte 2 with byte 1 set
    };
    const size_t ad_gifs[] = {2, 0, 2, 2};
    for (size_t k = 0; k < bad.size(); ++k)
        EXPECT_EQ(tfrag_lod_triangles(with_strips(bad[k], 16, ad_gifs[k]), 1).error().message(),
                  "strip ad-gif offset outside the ad-gif array")
            << k;
}

// The fragment parse as first written, plainly: each list split into a fresh
// command array, each unpack copied into a vector of its own, and the common
// list walked twice in full. The parse must give what it gives, fragment or
// error, on every input.
namespace plain_parse {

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
    const uint64_t size = static_cast<uint64_t>(end) - static_cast<uint64_t>(start);
    const int64_t from = base + start;
    if (start > end || from < 0 || !in_bounds(block.size(), static_cast<uint64_t>(from), size))
        return FormatError::range("tfrag VIF list", static_cast<uint64_t>(from), size, block.size());
    return block.subspan(static_cast<uint64_t>(from), size);
}

FResult<void> walk_list(TfragBuild& b, Bytes list) {
    if (list.empty()) return {};
    QZ_TRY(auto commands, vif_unpack(list));
    Tfrag& t = b.tfrag;
    const TfragVuHeader& vu = t.vu_header;
    for (const VifCommand& c : commands) {
        if (c.cmd == 0x30) {  // STROW
            if (c.data.size() < 16) return FormatError::range("STROW row", 0, 16, c.data.size());
            const uint32_t first = load_le32(c.data.data());
            if (first == 0x45000000u || first == vu.vertex_info_a()) continue;
            for (size_t k = 0; k < 4; ++k) t.origin[k] = static_cast<int32_t>(load_le32(c.data.data() + 4 * k));
            b.origin_set = true;
            continue;
        }
        if (!c.is_unpack()) continue;
        const uint32_t address = c.imm & 0x3ff;
        const uint32_t n = c.count();
        auto payload = [&](uint64_t element) -> FResult<Bytes> {
            if (c.data.size() < element * n)
                return FormatError::msg("unpack payload smaller than element count");
            return c.data.first(element * n);
        };
        switch (c.format()) {
            case 0x9: {  // V3_16: positions
                QZ_TRY(Bytes d, payload(6));
                auto more = copy_records<std::array<int16_t, 3>>(d, n);
                t.positions.insert(t.positions.end(), more.begin(), more.end());
                auto& pc = t.position_counts;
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
                t.ad_gifs = copy_records<std::array<uint8_t, 80>>(d, n / 5);
                break;
            }
            case kVifV4_16: {
                if ((c.imm & 0x43ff) == 0x4000) {
                    if (c.data.size() < 40) return FormatError::range("tfrag VU header", 0, 40, c.data.size());
                    std::memcpy(t.vu_header.bytes.data(), c.data.data(), 40);
                    break;
                }
                QZ_TRY(Bytes d, payload(8));
                auto more = copy_records<std::array<int16_t, 4>>(d, n);
                t.vertex_info.insert(t.vertex_info.end(), more.begin(), more.end());
                auto& vc = t.vertex_info_counts;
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
                if (!usn && address == vu.strip_address()) {
                    b.strips = copy_records<TfragStripEntry>(d, n);
                } else if (address == vu.index_address()) {
                    b.indices.assign(d.begin(), d.end());
                } else {
                    size_t k = 0;
                    while (k < 4 && !(vu.morph_size(k) != 0 && vu.morph_address(k) == address)) ++k;
                    if (k == 4) return FormatError::msg("unexpected V4_8 unpack address in tfrag list");
                    t.morph_tables[k].assign(d.begin(), d.end());
                }
                break;
            }
            default:
                return FormatError::msg("unexpected unpack format in tfrag list");
        }
    }
    return {};
}

FResult<Tfrag> parse_fragment(Bytes block, const TfragTable& table, uint64_t i) {
    const int32_t table_offset = table.offset;
    QZ_TRY(auto raw, read_bytes_at<64>(block, static_cast<uint64_t>(table_offset) + 64 * i, "tfrag header"));
    TfragHeader h{raw};
    const int64_t base = int64_t{table_offset} + h.data_offset();

    // Only the VU header of a first walk over the common list is kept:
    // the lists after it compare their addresses with it.
    QZ_TRY(Bytes common, list_range(block, base, h.common_start(), h.lod1_start()));
    TfragBuild scratch;
    QZ_CHECK(walk_list(scratch, common));

    TfragBuild b;
    b.tfrag.header = h;
    b.tfrag.vu_header = scratch.tfrag.vu_header;
    Tfrag& t = b.tfrag;
    auto take_lod = [&](size_t lod) {
        t.strips[lod] = std::move(b.strips);
        t.indices[lod] = std::move(b.indices);
        b.strips.clear();
        b.indices.clear();
    };
    QZ_CHECK(walk_list(b, common));
    QZ_TRY(Bytes lod2, list_range(block, base, h.lod2_start(), h.common_start()));
    QZ_CHECK(walk_list(b, lod2));
    take_lod(2);
    QZ_TRY(Bytes lod1, list_range(block, base, h.lod1_start(), h.lod0_start()));
    QZ_CHECK(walk_list(b, lod1));
    take_lod(1);
    const uint32_t split = uint32_t{h.common_start()} + 16u * h.split_qwords();
    QZ_TRY(Bytes lod0a, list_range(block, base, h.lod0_start(), split));
    QZ_CHECK(walk_list(b, lod0a));
    QZ_TRY(Bytes lod0b, list_range(block, base, split, h.rgba_start()));
    QZ_CHECK(walk_list(b, lod0b));
    take_lod(0);

    QZ_TRY(Bytes rgba, base_slice(block, base, h.rgba_start(), 16u * h.rgba_qwords(), "tfrag rgba"));
    t.rgba.resize(rgba.size() / 4);
    for (size_t k = 0; k < t.rgba.size(); ++k) t.rgba[k] = load_le32(rgba.data() + 4 * k);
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

}  // namespace plain_parse

TEST(TfragBlock, TheParseMatchesAPlainParseOnDamagedBlocks) {
    TfragSpec two_lists = rich_tfrag_fragment();
    two_lists.lists[3].clear();
    const std::vector<uint8_t> valid = build_tfrag_block({rich_tfrag_fragment(), two_lists, rich_tfrag_fragment()});
    const TfragTable table = read_tfrag_table(valid).value();
    // Single bytes changed all over the block, then several at once: each
    // fragment compared, so that the first failure of the serial parse does
    // not hide the fragments after it.
    std::mt19937 rng(47);
    size_t failures = 0, parsed = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> block = valid;
        const int edits = round < 2000 ? 1 : 1 + int(rng() % 6);
        for (int k = 0; k < edits; ++k) {
            const size_t at = kTfragTableAt + rng() % (block.size() - kTfragTableAt);
            block[at] = round % 3 == 0 ? uint8_t(block[at] ^ (1u << (rng() % 8))) : uint8_t(rng());
        }
        for (uint64_t i = 0; i < table.count; ++i) {
            const auto want = plain_parse::parse_fragment(block, table, i);
            const auto got = parse_tfrag(block, table, i);
            ASSERT_EQ(got.ok(), want.ok()) << "round " << round << " fragment " << i;
            if (want.ok()) {
                ++parsed;
                ASSERT_TRUE(*got == *want) << "round " << round << " fragment " << i;
            } else {
                ++failures;
                ASSERT_EQ(got.error(), want.error()) << "round " << round << " fragment " << i;
            }
        }
    }
    // Both outcomes are common enough to be compared.
    EXPECT_GT(failures, 500u);
    EXPECT_GT(parsed, 1000u);
}

TEST(TfragMorph, ParentsInGroupsBAndC) {
    auto r = parse_tfrag_block(build_tfrag_block({rich_tfrag_fragment()}));
    ASSERT_TRUE(r.ok()) << r.error().message();
    const Tfrag& t = (*r)[0];
    // Group A (0..2) and past group C (6 on) have no link.
    for (size_t i : {0u, 2u, 6u, 100u}) EXPECT_FALSE(tfrag_morph_parent(t, i).has_value()) << i;
    auto b0 = tfrag_morph_parent(t, 3);
    ASSERT_TRUE(b0.has_value());
    EXPECT_EQ(b0->position, 3u);
    EXPECT_EQ(b0->parent, 0u);
    EXPECT_EQ(b0->parent_position, 0u);
    EXPECT_EQ(b0->second_position, 3u);
    EXPECT_FALSE(b0->group_c);
    EXPECT_TRUE(b0->first_table);
    auto b1 = tfrag_morph_parent(t, 4);
    ASSERT_TRUE(b1.has_value());
    EXPECT_EQ(b1->parent, 1u);
    auto c0 = tfrag_morph_parent(t, 5);  // table 3 (split 1): entry 0 is 1
    ASSERT_TRUE(c0.has_value());
    EXPECT_TRUE(c0->group_c);
    EXPECT_TRUE(c0->first_table);
    EXPECT_EQ(c0->parent, 1u);
    EXPECT_EQ(c0->position, 5u);

    // Past the split the second table answers; a negative reference has no link.
    Tfrag u = t;
    u.vu_header.bytes[4] = 0;  // morph table 1 size 0: everything goes to table 2
    auto second = tfrag_morph_parent(u, 3);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->parent, 2u);
    EXPECT_FALSE(second->first_table);
    u.vertex_info[3][3] = -2;
    EXPECT_FALSE(tfrag_morph_parent(u, 3).has_value());
}

}  // namespace
}  // namespace qz::formats
