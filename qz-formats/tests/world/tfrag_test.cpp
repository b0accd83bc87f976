#include "qz-formats/src/world/tfrag.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>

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

TEST(TfragList, AHandBuiltListWalksIntoItsVerticesAndStrip) {
    // One list: the VU header (positions at 0x10, vertex info at 0x80 and
    // 0x90, indices at 0x180, strips at 0x1c0), an origin row, four
    // positions, four vertex-info records naming them out of order (the
    // reference is twice the position's number), one ad-gif, a strip of four
    // indices. A second list adds two positions right after the first four
    // (the second group), one elsewhere (the third), and vertex info at the
    // second address and at a third.
    constexpr uint8_t v3_16 = 0x9, v4_32 = 0xc, v4_16 = 0xd;
    ByteWriter first;
    tfrag_vu_header(first, vu_spec());
    vif_strow(first, {0x45000000u, 9, 9, 9});  // a scale row: no origin
    vif_strow(first, {100, 0xffffff38u, 300, 0});
    ByteWriter p, vi;
    p.i16(0).i16(0).i16(0).i16(64).i16(0).i16(0).i16(0).i16(64).i16(-8).i16(64).i16(64).i16(32);
    vi.i16(10).i16(11).i16(0).i16(2 * 2);  // vertex 0: position 2
    vi.i16(20).i16(21).i16(0).i16(2 * 0);  // vertex 1: position 0
    vi.i16(30).i16(31).i16(0).i16(2 * 3);  // vertex 2: position 3
    vi.i16(40).i16(41).i16(0).i16(2 * 1);  // vertex 3: position 1
    vif_unpack_at(first, v3_16, 4, 0x10, p.bytes);
    vif_unpack_at(first, v4_16, 4, 0x80, vi.bytes);
    std::vector<uint8_t> ad_gif(80, 0);
    ad_gif[0] = 0x61;
    vif_unpack_at(first, v4_32, 5, 0x300, ad_gif);
    vif_unpack_at(first, kV4_8, 1, 0x1c0, bytes_of({0x84, 0, 0, 0}));
    vif_unpack_at(first, kV4_8, 1, 0x180, bytes_of({0, 1, 2, 3}));

    TfragBuild b;
    auto r = read_tfrag_vu_list(b, first.bytes);
    ASSERT_TRUE(r.ok()) << r.error().message();
    Tfrag& t = b.tfrag;
    EXPECT_TRUE(b.origin_set);
    EXPECT_EQ(t.origin, (std::array<int32_t, 4>{100, -200, 300, 0}));
    EXPECT_EQ(t.vu_header.index_address(), 0x180);
    ASSERT_EQ(t.positions.size(), 4u);
    EXPECT_EQ(t.position_counts, (std::array<uint32_t, 3>{4, 0, 0}));
    EXPECT_EQ(t.vertex_info_counts, (std::array<uint32_t, 3>{4, 0, 0}));
    ASSERT_EQ(t.ad_gifs.size(), 1u);
    EXPECT_EQ(t.ad_gifs[0][0], 0x61);
    ASSERT_EQ(b.strips.size(), 1u);
    EXPECT_EQ(b.indices, (std::vector<uint8_t>{0, 1, 2, 3}));

    // The strip of four is two triangles, the second turned round; through
    // the vertex info each corner is a position.
    t.strips[0] = b.strips;
    t.indices[0] = b.indices;
    auto tris = tfrag_lod_triangles(t, 0);
    ASSERT_TRUE(tris.ok()) << tris.error().message();
    ASSERT_EQ(*tris, (std::vector<TfragTriangle>{{0, 1, 2, 0}, {2, 1, 3, 0}}));
    using P = std::array<int16_t, 3>;
    const auto corner = [&](uint16_t v) { return t.positions.at(size_t(t.vertex_info.at(v)[3] / 2)); };
    EXPECT_EQ(corner(0), (P{0, 64, -8}));
    EXPECT_EQ(corner(1), (P{0, 0, 0}));
    EXPECT_EQ(corner(2), (P{64, 64, 32}));
    EXPECT_EQ(corner(3), (P{64, 0, 0}));

    ByteWriter second, p2, vi2;
    p2.i16(1).i16(2).i16(3).i16(4).i16(5).i16(6);
    vif_unpack_at(second, v3_16, 2, 0x10 + 2 * 4, p2.bytes);
    vif_unpack_at(second, v3_16, 1, 0x40, bytes_of({7, 0, 8, 0, 9, 0}));
    vi2.i16(50).i16(51).i16(0).i16(8).i16(60).i16(61).i16(0).i16(10);
    vif_unpack_at(second, v4_16, 1, 0x90, std::span(vi2.bytes).first(8));
    vif_unpack_at(second, v4_16, 1, 0xa0, std::span(vi2.bytes).subspan(8));
    ASSERT_TRUE(read_tfrag_vu_list(b, second.bytes).ok());
    EXPECT_EQ(t.position_counts, (std::array<uint32_t, 3>{4, 2, 1}));
    EXPECT_EQ(t.vertex_info_counts, (std::array<uint32_t, 3>{4, 1, 1}));
    ASSERT_EQ(t.positions.size(), 7u);
    EXPECT_EQ(t.positions[4], (P{1, 2, 3}));
    EXPECT_EQ(t.positions[6], (P{7, 8, 9}));
    ASSERT_EQ(t.vertex_info.size(), 6u);
    EXPECT_EQ(t.vertex_info[5], (std::array<int16_t, 4>{60, 61, 0, 10}));
    EXPECT_EQ(b.indices, (std::vector<uint8_t>{0, 1, 2, 3})) << "no strip unpack: the arrays stay";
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
    EXPECT_EQ(read_tfrags(h, core.bytes).error().message(),
              "the core index gives the tfrags block 0x20..0x110, past the end of the 0xf0-byte core data");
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

TEST(TfragBlock, TheFirstFaultInWalkingOrderIsReported) {
    // The lists are walked common, LOD 2, LOD 1, LOD 0 (two pieces), then
    // the colours, origin, lights, spheres and cube are taken; a list's
    // range is checked when its turn comes. With two faults the one met
    // first is the one reported.
    ByteWriter bad;
    vif_unpack_at(bad, kV2_16, 1, 0x40, bytes_of({0, 0, 0, 0}));
    constexpr const char* kBadFormat = "unexpected unpack format in tfrag list";
    enum class Header { Lod1Range, Rgba, Lights, Cube };
    struct Case {
        const char* name;
        int bad_list;  // the list the unknown unpack is appended to (-1 none)
        Header header;
        const char* message;  // a message error
        const char* label;    // or the range error's label
    };
    const Case cases[] = {
        {"the common list before LOD 1's range", 0, Header::Lod1Range, kBadFormat, nullptr},
        {"LOD 2 before LOD 1's range", 1, Header::Lod1Range, kBadFormat, nullptr},
        {"LOD 1's range alone", -1, Header::Lod1Range, nullptr, "tfrag VIF list"},
        {"LOD 1 before the colours", 2, Header::Rgba, kBadFormat, nullptr},
        {"LOD 0's first piece before the lights", 3, Header::Lights, kBadFormat, nullptr},
        {"LOD 0's second piece before the cube", 4, Header::Cube, kBadFormat, nullptr},
        {"the colours before the lights", -1, Header::Rgba, nullptr, "tfrag rgba"},
        {"the lights alone", -1, Header::Lights, nullptr, "tfrag lights"},
        {"the cube alone", -1, Header::Cube, nullptr, "tfrag cube"},
    };
    for (const Case& c : cases) {
        TfragSpec f = rich_tfrag_fragment();
        if (c.bad_list >= 0) {
            auto& list = f.lists[size_t(c.bad_list)];
            list.insert(list.end(), bad.bytes.begin(), bad.bytes.end());
        }
        auto block = build_tfrag_block({f});
        uint8_t* h = block.data() + kTfragTableAt;
        switch (c.header) {
            case Header::Lod1Range: {  // LOD 0 starts 16 bytes before LOD 1
                const uint16_t lod1 = uint16_t(h[24] | h[25] << 8), lod0 = uint16_t(lod1 - 16);
                h[26] = uint8_t(lod0);
                h[27] = uint8_t(lod0 >> 8);
                break;
            }
            case Header::Rgba: h[41] = 0xff; break;
            case Header::Lights: h[60] = 0xff; break;
            case Header::Cube:
                h[56] = 0xf0;
                h[57] = 0xff;
                break;
        }
        if (c.header == Header::Rgba && c.bad_list < 0) h[60] = 0xff;  // the lights come after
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

TEST(TfragBlock, DamagedBlocksParseAlikeEveryTimeAndLeaveNoTrace) {
    TfragSpec two_lists = rich_tfrag_fragment();
    two_lists.lists[3].clear();
    const std::vector<uint8_t> valid = build_tfrag_block({rich_tfrag_fragment(), two_lists, rich_tfrag_fragment()});
    const TfragTable table = read_tfrag_table(valid).value();
    const auto clean = parse_tfrag_block(valid);
    ASSERT_TRUE(clean.ok()) << clean.error().message();
    // Single bytes changed all over the block, then several at once. Each
    // fragment parses to the same fragment or the same error twice over;
    // the block's parse is its fragments' parses up to the first failure;
    // and the undamaged block still parses as before (no walk leaves a
    // trace in the next).
    std::mt19937 rng(47);
    size_t failures = 0, parsed = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> block = valid;
        const int edits = round < 2000 ? 1 : 1 + int(rng() % 6);
        for (int k = 0; k < edits; ++k) {
            const size_t at = kTfragTableAt + rng() % (block.size() - kTfragTableAt);
            block[at] = round % 3 == 0 ? uint8_t(block[at] ^ (1u << (rng() % 8))) : uint8_t(rng());
        }
        std::optional<FormatError> first_failure;
        std::vector<Tfrag> fragments;
        for (uint64_t i = 0; i < table.count; ++i) {
            const auto once = parse_tfrag(block, table, i);
            const auto again = parse_tfrag(block, table, i);
            ASSERT_EQ(once.ok(), again.ok()) << "round " << round << " fragment " << i;
            if (once.ok()) {
                ++parsed;
                ASSERT_TRUE(*once == *again) << "round " << round << " fragment " << i;
                if (!first_failure) fragments.push_back(*once);
            } else {
                ++failures;
                ASSERT_EQ(once.error(), again.error()) << "round " << round << " fragment " << i;
                if (!first_failure) first_failure = once.error();
            }
        }
        const auto whole = parse_tfrag_block(block);
        ASSERT_EQ(whole.ok(), !first_failure) << "round " << round;
        if (first_failure) {
            ASSERT_EQ(whole.error(), *first_failure) << "round " << round;
        } else {
            ASSERT_TRUE(*whole == fragments) << "round " << round;
        }
        if (round % 100 == 0) {
            const auto after = parse_tfrag_block(valid);
            ASSERT_TRUE(after.ok() && *after == *clean) << "round " << round;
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
