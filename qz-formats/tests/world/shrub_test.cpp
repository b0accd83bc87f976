/*
 * Checks the decoding of shrub packets, classes and instances, and the register values for
 * billboards. A ShrubInput models the input buffer as quadwords; shrub_vif_list packs it into a
 * VIF command list, and read_shrub_packet unpacks that, places tags, ad-gif blocks and vertices in
 * output slots, and walks the result as the GIF would. Damage is therefore done either to the
 * quadwords, before packing, or to the finished list. Class tests embed such lists in a class
 * block, and the loader test puts class blocks in a core.
 */
#include "qz-formats/src/world/shrub.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::formats {
namespace {

using namespace world_test;

// Block (0-4), strip of 4 (5-17), triangles of 3 (18-27), block (28-32), strip of 3 (33-42).
std::vector<ShrubPrimSpec> three_prims() {
    // Each entry gives primitive type, vertex count, texture slot and whether an ad-gif block
    // comes first. A block takes 5 slots, a primitive 1 for its tag and 3 per vertex: 5 + 1 + 4 *
    // 3 = 18 is where the triangles start.
    return {{4, 4, 3, true}, {3, 3, 3, false}, {4, 3, 7, true}};
}

FResult<ShrubPacket> replay(const ShrubInput& in) { return read_shrub_packet(shrub_vif_list(in)); }

TEST(ShrubPacket, ReplaysPrimitivesAndVertices) {
    const ShrubInput in = shrub_input(three_prims());
    auto r = replay(in);
    ASSERT_TRUE(r.ok()) << r.error().message();
    const ShrubPacket& p = *r;
    // The header holds the texture, tag and vertex counts; 12 is 1 header, 3 tag and 2 * 4 ad-gif
    // quadwords, the start of the vertex table.
    EXPECT_EQ(p.header, (std::array<int32_t, 4>{2, 3, 10, 12}));
    EXPECT_EQ(p.gif_tags.size(), 3u);
    EXPECT_EQ(p.ad_gifs.size(), 2u);
    ASSERT_EQ(p.vertices.size(), 10u);
    EXPECT_EQ(p.part1.size(), 10u);
    // Vertex 6 is the third of the triangle list, whose tag is at slot 18: 19, 22, then 25.
    const ShrubVertex& v = p.vertices[6];
    EXPECT_EQ(v.position, (std::array<int16_t, 3>{6, -6, 12}));
    EXPECT_EQ(v.gs_slot, 25);
    EXPECT_EQ(v.texture, (std::array<int16_t, 2>{384, 192}));
    EXPECT_EQ(v.third, 0x1234);
    EXPECT_EQ(v.normal, 6);
    // The vertex count follows from where the flag is found: 6 + 4 = 10 here, and 5 + 4 = 9 in the
    // next test.
    EXPECT_EQ(p.vertices[6].stop, 1);  // 10 vertices: the stop flag sits on vertex 6
    EXPECT_EQ(p.part2[6], (std::array<uint16_t, 4>{384, 192, 0x1234, 0x8006}));

    ASSERT_EQ(p.primitives.size(), 3u);
    EXPECT_EQ(p.primitives[0].vertices, (std::vector<uint16_t>{0, 1, 2, 3}));
    EXPECT_EQ(p.primitives[0].type, 4);
    EXPECT_EQ(p.primitives[1].texture, 3);  // no block before it: the slot stays
    EXPECT_EQ(p.primitives[1].type, 3);
    EXPECT_EQ(p.primitives[2].texture, 7);

    // The second triangle of a strip has its order turned, (3, 2, 1) after (0, 1, 2), so that both
    // face the same way.
    EXPECT_EQ(shrub_packet_triangles(p),
              (std::vector<ShrubTriangle>{{0, 1, 2, 3}, {3, 2, 1, 3}, {4, 5, 6, 3}, {7, 8, 9, 7}}));
}

TEST(ShrubPacket, StopFlagDecidesTheVertexCount) {
    // Nine vertices drawn: the flag is first found on vertex 5; flags on
    // vertices 0 and 1 are never looked at.
    ShrubInput in = shrub_input({{4, 6, 0, true}, {3, 3, 0, false}});
    const size_t part2 = in.vertex_table + in.vertex_count;
    // Bit 15 of the fourth field is the stop flag; the bits below it hold the normal index.
    in.qwords[part2 + 0][3] |= 0x8000;
    in.qwords[part2 + 1][3] |= 0x8000;
    auto r = replay(in);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->vertices.size(), 9u);

    // A triangle list of 7 vertices gives two triangles; the seventh is dropped.
    ShrubPacket list;
    // Built by hand with texture 2 and type 3, as only the grouping matters: 7 vertices are two
    // groups of three and one left over.
    list.primitives = {{{0, 1, 2, 3, 4, 5, 6}, 2, 3}};
    EXPECT_EQ(shrub_packet_triangles(list), (std::vector<ShrubTriangle>{{0, 1, 2, 2}, {3, 4, 5, 2}}));
}

struct InputDamage {
    const char* name;
    void (*apply)(ShrubInput&);
    const char* message;
};

size_t part2_of(const ShrubInput& in, size_t v) { return in.vertex_table + in.vertex_count + v; }

TEST(ShrubPacket, DamagedBuffersFail) {
    // With 60 vertices the two tables would end at 12 + 120 = 132, beyond 0x76 = 118 quadwords. A
    // vertex fills three output slots, so 165 is the last start in a buffer of 0xa8 = 168. Slots 5
    // and 2 put vertex 9 on top of the strip's tag and inside the first ad-gif block. Slot 100
    // takes vertex 1 away from slot 9, where the tag at 5 expects it.
    const InputDamage cases[] = {
        {"no textures", [](ShrubInput& in) { in.qwords[0][0] = 0; },
         "shrub packet: texture_count and gif_tag_count must be >= 1"},
        {"tables outside", [](ShrubInput& in) { in.qwords[0][2] = 60; },
         "shrub packet: vertex tables outside the input buffer"},
        {"negative count", [](ShrubInput& in) { in.qwords[0][2] = 0xffffffff; },
         "shrub packet: vertex tables outside the input buffer"},
        {"more tags than written", [](ShrubInput& in) { in.qwords[0][1] = 200; },
         "shrub packet: GIF tag reads an input quadword no unpack wrote"},
        {"no stop flag", [](ShrubInput& in) { in.qwords[part2_of(in, 6)][3] &= 0x7fff; },
         "shrub packet: vertex stop scan reads an input quadword no unpack wrote"},
        {"normal 24", [](ShrubInput& in) { in.qwords[part2_of(in, 0)][3] = 24; }, "shrub packet: normal index > 23"},
        {"slot 166", [](ShrubInput& in) { in.qwords[in.vertex_table + 9][3] = 166; },
         "shrub packet: GS slot outside the 0xa8-qw output buffer"},
        {"tag overwritten", [](ShrubInput& in) { in.qwords[in.vertex_table + 9][3] = 5; },
         "shrub packet: no GIF tag at GS slot 5"},
        {"block overwritten", [](ShrubInput& in) { in.qwords[in.vertex_table + 9][3] = 2; },
         "shrub packet: ad-gif block partly overwritten"},
        {"texture slot 16", [](ShrubInput& in) { in.qwords[4 + 3][0] = 16; },
         "shrub packet: ad-gif texture slot out of range"},
        {"not ST/RGBAQ/XYZF2", [](ShrubInput& in) { in.qwords[1][2] = 0x413; },
         "shrub packet: vertex GIF tag is not PACKED ST/RGBAQ/XYZF2 with PRIM"},
        {"NREG 4", [](ShrubInput& in) { in.qwords[1][1] = (in.qwords[1][1] & 0x0fffffff) | 0x40000000; },
         "shrub packet: vertex GIF tag is not PACKED ST/RGBAQ/XYZF2 with PRIM"},
        {"PRE clear", [](ShrubInput& in) { in.qwords[1][1] &= ~(1u << 14); },
         "shrub packet: vertex GIF tag is not PACKED ST/RGBAQ/XYZF2 with PRIM"},
        {"type 5", [](ShrubInput& in) { in.qwords[1][1] = (in.qwords[1][1] & ~(7u << 15)) | (5u << 15); },
         "shrub packet: unexpected GS primitive type 5"},
        {"vertex slot hole", [](ShrubInput& in) { in.qwords[in.vertex_table + 1][3] = 100; },
         "shrub packet: GIF reads a vertex slot not written by one vertex at 9"},
    };
    for (const InputDamage& c : cases) {
        ShrubInput in = shrub_input(three_prims());
        c.apply(in);
        auto r = replay(in);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().message(), c.message) << c.name;
    }

    // A primitive drawn before the first block.
    ShrubInput none = shrub_input({{4, 6, 0, false}, {3, 3, 1, true}});
    // A primitive without a block takes the texture slot of the last block, so the first primitive
    // must have one.
    EXPECT_EQ(replay(none).error().message(), "shrub packet: vertices drawn before any ad-gif");
}

TEST(ShrubPacket, OutputBufferEnd) {
    // A block and a strip of 54 vertices fill all 168 output slots.
    const ShrubInput full = shrub_input({{4, 54, 2, true}});
    // The slots add up exactly: 5 for the block, 1 for the tag and 54 * 3 for the vertices make
    // 168.
    auto r = replay(full);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->vertices.size(), 54u);
    // Without the end-of-packet bit the walk runs off the end.
    ShrubInput no_eop = full;
    // Bit 15 of a tag's first word ends the packet and the bits below count the loops, so adding 1
    // to that word asks for a 55th vertex.
    no_eop.qwords[1][0] &= ~0x8000u;
    EXPECT_EQ(replay(no_eop).error().message(), "shrub packet: GIF runs past the output buffer");
    // One loop more reads past the end.
    ShrubInput longer = full;
    longer.qwords[1][0] += 1;
    EXPECT_EQ(replay(longer).error().message(), "shrub packet: GIF runs past the output buffer");
}

TEST(ShrubPacket, CommandListRules) {
    const ShrubInput in = shrub_input(three_prims());
    const auto list = shrub_vif_list(in);
    struct Case {
        const char* name;
        std::vector<uint8_t> list;
        const char* message;
    };
    auto with_code = [&](uint32_t code) {
        std::vector<uint8_t> l = list;
        for (int k = 0; k < 4; ++k) l[k] = static_cast<uint8_t>(code >> (8 * k));
        return l;
    };
    ByteWriter two, four, v48, noflg, zero, at112, at113;
    // The third unpack ends the list with a 4-byte code and 8 bytes per vertex, so this cuts it
    // off whole; the next line adds it a second time.
    two.raw(std::span<const uint8_t>(list).first(list.size() - 4 - 8 * in.vertex_count));
    four.raw(list).raw(std::span<const uint8_t>(list).subspan(list.size() - 4 - 8 * in.vertex_count));
    v48.raw(list);
    // The appended unpacks make four in all, yet the cases expect more specific messages, so each
    // unpack is checked before the total is compared with 3.
    vif_unpack_at(v48, 0xe, 1, 0x8000, std::vector<uint8_t>(4));
    noflg.raw(list);
    vif_unpack_at(noflg, 0xc, 1, 0x0000, std::vector<uint8_t>(16));
    zero.raw(list);
    // NUM 0 means 256 quadwords, hence 4096 data bytes, which is more than the 118 quadwords the
    // buffer holds.
    zero.u32(0x6c008000u).zeros(4096);
    at113.raw(list);
    // 113 + 6 = 119 is one quadword over the 118 of the buffer; 112 + 6 below just fits.
    vif_unpack_at(at113, 0xc, 6, 0x8000 | 113, std::vector<uint8_t>(96));
    // 0x01000304 sets CL to 4 and WL to 3. Bit 31 of a code is the interrupt bit and is masked
    // off, so 0x94 is reported as 0x14, which is 20.
    const Case cases[] = {
        {"two unpacks", two.bytes, "shrub packet: expected 3 unpacks, got 2"},
        {"four unpacks", four.bytes, "shrub packet: expected 3 unpacks, got 4"},
        {"V4_8", v48.bytes, "shrub packet: unpack is neither V4_32 nor V4_16"},
        {"no FLG", noflg.bytes, "shrub packet: unpack without FLG (not TOPS-relative)"},
        {"NUM 0", zero.bytes, "shrub packet: unpack runs past the 0x76-qw input buffer"},
        {"6 at 113", at113.bytes, "shrub packet: unpack runs past the 0x76-qw input buffer"},
        {"STCYCL", with_code(0x01000304u), "shrub packet: STCYCL with CL != WL"},
        {"STMOD", with_code(0x05000001u), "shrub packet: STMOD mode != 0"},
        {"MSCAL", with_code(0x14000000u), "shrub packet: unexpected VIF code 20"},
        {"MSCAL with interrupt bit", with_code(0x94000000u), "shrub packet: unexpected VIF code 20"},
    };
    for (const Case& c : cases) {
        auto r = read_shrub_packet(c.list);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().message(), c.message) << c.name;
    }
    // Six qwords at 112 fit exactly (here they replace the third unpack).
    at112.raw(std::span<const uint8_t>(list).first(list.size() - 4 - 8 * in.vertex_count));
    EXPECT_LE(in.qwords.size(), 112u);
    vif_unpack_at(at112, 0xc, 6, 0x8000 | 112, std::vector<uint8_t>(96));
    // The list still fails, as the second half of the vertex data is gone, so only the one message
    // is ruled out.
    EXPECT_NE(read_shrub_packet(at112.bytes).error().message(), "shrub packet: unpack runs past the 0x76-qw input buffer");
    // The VIF splitter's own error passes through.
    std::vector<uint8_t> cut(list.begin(), list.end() - 8);
    EXPECT_EQ(read_shrub_packet(cut).error().message(), "VIF packet runs past end of list");
}

// ---- classes and instances ----------------------------------------------------

TEST(ShrubClass, ReadsPacketsNormalsAndBillboard) {
    ShrubClassSpec spec;
    spec.packets = {shrub_vif_list(shrub_input(three_prims())), shrub_vif_list(shrub_input({{4, 6, 1, true}}))};
    spec.billboard = true;
    spec.scale = 0.25f;
    const auto bytes = build_shrub_class(spec);
    auto r = read_shrub_class(bytes);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->packets.size(), 2u);
    EXPECT_EQ(r->packets[1].vertices.size(), 6u);
    EXPECT_EQ(r->packets[1].table_size, static_cast<int32_t>(spec.packets[1].size()));
    ASSERT_EQ(r->normals.size(), 24u);
    // The fourth component is carried along as stored; a class has 24 normals, which is why the
    // index in a packet stops at 23.
    EXPECT_EQ(r->normals[5], (std::array<int16_t, 4>{5000, -5, 0, 0x7e7e}));
    ASSERT_TRUE(r->billboard.has_value());
    EXPECT_EQ(r->billboard->width(), 2.0f);
    EXPECT_EQ(r->billboard->tex1_k(), 0xabcu);
    EXPECT_EQ(r->header.scale(), 0.25f);
    EXPECT_EQ(r->header.mip_distance(), 30.0f);
    EXPECT_EQ(r->header.mode_bits(), 0x0102);
}

TEST(ShrubClass, Failures) {
    EXPECT_EQ(read_shrub_class(std::vector<uint8_t>(63)).error(), FormatError::range("shrub class header", 0, 64, 63));
    ShrubClassSpec spec;
    spec.packets = {shrub_vif_list(shrub_input(three_prims()))};
    auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        const char* message;
        const char* label;
    };
    // Offsets 28, 40 and 44 are header fields: billboard offset, packet count and normals offset;
    // 64 and 68 are offset and size in the first entry of the packet table. 1000 packets pass the
    // limit, so that case fails later, when the table of 8-byte entries doesn't fit.
    const Case cases[] = {
        {"1001 packets", 40, 1001, "implausible shrub packet count", nullptr},
        {"table past the end", 40, 1000, nullptr, "shrub packet table"},
        {"negative offset", 64, 0xffffffff, "negative shrub packet offset/size", nullptr},
        {"negative size", 68, 0x80000000, "negative shrub packet offset/size", nullptr},
        {"packet past the end", 68, 0x10000, nullptr, "shrub packet"},
        {"no normals", 44, 0, "shrub class without normals", nullptr},
        {"normals past the end", 44, 0x7ffffff0, nullptr, "shrub normals"},
        {"billboard past the end", 28, 0x7ffffff0, nullptr, "shrub billboard"},
    };
    for (const Case& c : cases) {
        auto bytes = build_shrub_class(spec);
        put(bytes, c.at, c.value);
        auto r = read_shrub_class(bytes);
        ASSERT_FALSE(r.ok()) << c.name;
        if (c.message) {
            EXPECT_EQ(r.error().message(), c.message) << c.name;
        } else {
            EXPECT_STREQ(r.error().label, c.label) << c.name << ": " << r.error().message();
        }
    }
    // A billboard offset of 0 or below means no billboard.
    for (uint32_t off : {0u, 0xffffff00u}) {
        auto bytes = build_shrub_class(spec);
        put(bytes, 28, off);
        auto r = read_shrub_class(bytes);
        ASSERT_TRUE(r.ok()) << r.error().message();
        EXPECT_FALSE(r->billboard.has_value());
    }
}

TEST(ShrubClass, AThousandPacketsAreAccepted) {
    ShrubClassSpec spec;
    spec.packets.assign(1000, shrub_vif_list(shrub_input({{4, 6, 1, true}})));
    auto r = read_shrub_class(build_shrub_class(spec));
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->packets.size(), 1000u);
}

TEST(ShrubClass, LoaderWrapsErrorsWithTheClass) {
    ShrubClassSpec spec;
    spec.packets = {shrub_vif_list(shrub_input(three_prims()))};
    const auto good = build_shrub_class(spec);
    ShrubInput bad_in = shrub_input(three_prims());
    // A normal index of 30 on vertex 0 packs without trouble and shows up only when the class is
    // read.
    bad_in.qwords[bad_in.vertex_table + bad_in.vertex_count][3] = 30;
    spec.packets = {shrub_vif_list(bad_in)};
    const auto bad = build_shrub_class(spec);
    ByteWriter core;
    // The 16 leading zeros keep blocks away from offset 0, since a table entry with offset 0 means
    // the class has no data and is skipped, as class 1 is below.
    core.zeros(16).raw(good).align(16);
    const uint64_t b = core.size();
    core.raw(bad);
    const std::vector<CoreBlock> blocks = {{"shrub_class/0003", 16, good.size()}, {"shrub_class/0004", b, bad.size()}};
    auto entry = [](int32_t off, int32_t id) {
        // The first 8 bytes of a 48-byte record hold the offset and class id; the rest stay as
        // Record48 leaves them.
        Record48 e;
        ByteWriter w;
        w.i32(off).i32(id);
        std::copy(w.bytes.begin(), w.bytes.end(), e.bytes.begin());
        return e;
    };
    auto header = [&](std::vector<Record48> table) {
        CoreHeader h;
        h.blocks = blocks;
        h.shrub_classes = std::move(table);
        return h;
    };
    auto r = read_shrub_classes(header({entry(0, 1), entry(16, 3)}), core.bytes);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].class_id, 3);
    EXPECT_EQ(read_shrub_classes(header({entry(int32_t(b), 4)}), core.bytes).error().message(),
              "shrub class 4: shrub packet: normal index > 23");
    // The offset must match the start of a block: 17 lies inside the first one and is still not
    // found.
    EXPECT_EQ(read_shrub_classes(header({entry(17, 5)}), core.bytes).error().message(),
              "shrub class 5: no core block");
    CoreHeader h = header({entry(16, 3)});
    // The class block is found by its prefix alone; a bare "shrub_class/" will do,
    // a name without the slash will not.
    h.blocks = {{"shrub_class0003", 16, good.size()}};
    EXPECT_EQ(read_shrub_classes(h, core.bytes).error().message(), "shrub class 3: no core block");
    h.blocks = {{"shrub_class/", 16, good.size()}};
    auto bare = read_shrub_classes(h, core.bytes);
    ASSERT_TRUE(bare.ok()) << bare.error().message();
    EXPECT_EQ(bare->at(0).class_id, 3);
}

TEST(ShrubInstances, ReadsRecordsAndEdges) {
    ByteWriter recs;
    recs.raw(shrub_instance_record(9, kMovedBy10_20_30, {0x10, 0x20, 0x30}, 0x80a1));
    // Byte 60 of the file holds the section offset, so a file shorter than 64 bytes fails, and an
    // offset of 0 means no instances.
    const auto file = gameplay_file({{60, counted_section(1, recs.bytes)}});
    auto r = read_shrub_instances(file);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].o_class, 9);
    EXPECT_EQ((*r)[0].matrix[13], 20.0f);
    EXPECT_EQ((*r)[0].colour, (std::array<uint32_t, 3>{0x10, 0x20, 0x30}));
    EXPECT_EQ((*r)[0].dir_lights & 0xffff, 0x80a1u);

    EXPECT_EQ(read_shrub_instances(std::vector<uint8_t>(63)).error(), FormatError::range("u32", 60, 4, 63));
    EXPECT_TRUE(read_shrub_instances(std::vector<uint8_t>(64))->empty());
    const auto too_many = gameplay_file({{60, counted_section(100001, {})}});
    EXPECT_EQ(read_shrub_instances(too_many).error().message(), "implausible shrub instance count");
    const auto cut = gameplay_file({{60, counted_section(2, recs.bytes)}});
    // Two records need 2 * 112 = 224 bytes. The offset and size in this error count from the start
    // of the section, not of the file.
    EXPECT_EQ(read_shrub_instances(cut).error(), FormatError::range("shrub instances", 16, 224, 16 + 112));
    ByteWriter past;
    past.zeros(64);
    past.put_u32(60, 65);
    EXPECT_EQ(read_shrub_instances(past.bytes).error(), FormatError::range("shrub instance section", 65, 0, 64));
    std::vector<uint8_t> many_records(100000 * 112, 0);
    EXPECT_EQ(read_shrub_instances(gameplay_file({{60, counted_section(100000, many_records)}}))->size(), 100000u);
}

// ---- billboards -----------------------------------------------------------------

TEST(Billboard, Scale) {
    // Both halves are fixed point with 4096 for 1.0, horizontal in the low half, so an unscaled
    // matrix gives 0x1000 twice.
    EXPECT_EQ(billboard_scale(kMovedBy10_20_30), 0x10001000u);
    std::array<float, 16> m = kMovedBy10_20_30;
    m[0] = 2, m[5] = 4, m[10] = 0.5f;  // horizontal (4 + 2) / 2 = 3, vertical 0.5
    EXPECT_EQ(billboard_scale(m), (3u * 4096) | ((2048u) << 16));
    m[0] = m[5] = 100;  // limited to 0x10000, which spills into the vertical half
    EXPECT_EQ(billboard_scale(m), 0x10000u | (2048u << 16));
    m[0] = m[5] = std::nanf("");
    EXPECT_EQ(billboard_scale(m) & 0xffff, 0u);
}

TEST(Billboard, GsRegisters) {
    ShrubBillboard b;
    b.bytes[16] = 0x34, b.bytes[17] = 0x12;  // K = 0x1234
    b.bytes[20] = 1;                           // MMIN = 1
    const BillboardTexture t = {64, 32, 3, 0x40, 0x10, 0x20, 0x30, 0x38};
    // The base address is divided by 256, and the resulting 0x10 is added to each texture and
    // palette address: 0x10 becomes 0x20, 0x40 becomes 0x50.
    const BillboardRegisters r = billboard_gs_registers(b, t, 0x1000);  // a = 0x10
    EXPECT_EQ(r.tex1, (2ull << 2) | (1ull << 6) | (0x1234ull << 32) | 0x20);
    EXPECT_EQ(r.tex0, 0x20ull | (1ull << 14) | (0x13ull << 20) | (6ull << 26) | (5ull << 30) | (1ull << 34) |
                          (0x50ull << 37) | (1ull << 63));
    EXPECT_EQ(r.miptbp1, 0x30ull | (1ull << 14) | (0x40ull << 20) | (1ull << 34) | (0x48ull << 40) | (1ull << 54));
    // Wide textures get wider buffer widths, never below 1.
    const BillboardTexture wide = {512, 512, 1, 0, 0, 0, 0, 0};
    // Buffer width counts units of 64 texels, so 512 gives 8 and each smaller level halves it: 4,
    // 2, 1. The 64-wide texture above stays at 1 for all levels.
    const BillboardRegisters w = billboard_gs_registers(b, wide, 0);
    EXPECT_EQ((w.tex0 >> 14) & 0x3f, 8u);
    EXPECT_EQ((w.miptbp1 >> 14) & 0x3f, 4u);
    EXPECT_EQ((w.miptbp1 >> 34) & 0x3f, 2u);
    EXPECT_EQ((w.miptbp1 >> 54) & 0x3f, 1u);
    EXPECT_EQ((w.tex0 >> 26) & 0xf, 9u);
}

TEST(Billboard, VertexTexture) {
    ShrubVertex v;
    // 4096 is 1.0 and the values are signed, so -4096 gives -1 and 2048 a half.
    v.texture = {-4096, 2048};
    EXPECT_EQ(shrub_vertex_st(v), (std::array<float, 2>{-1.0f, 0.5f}));
}

}  // namespace
}  // namespace qz::formats
