/*
 * Checks the tie readers of qz-formats against packets, classes, instance sections and vertices
 * that are built in memory, so no game data is needed. Tests start from a well-formed input,
 * usually full_spec() or two_lod_class(), check the decoded values, then change one field or cut
 * the data and compare the exact error. The tests therefore fix the order in which the readers
 * look at things as well as the limits themselves. The later tests go outward from a packet to a
 * class, a core with several classes, and gameplay instances, and end with the sway and vertex
 * arithmetic.
 */
#include "qz-formats/src/world/tie.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::formats {
namespace {

using namespace world_test;

// Two textured blocks and three strips over 7 dinky and 4 fat vertices:
// the GS packet is block (0) strip (6) block (28) strip (34) strip (50).
TiePacketSpec full_spec() {
    TiePacketSpec s;
    // The four counts fix the vertex numbering: 0 to 3 are dinky single-write, 4 to 6 dinky
    // double-write, 7 to 9 fat single-write and 10 fat double-write. A double-write vertex has to
    // appear in two strips, which is why 4, 5 and 6 are in strips 0 and 1 and vertex 10 is in
    // strips 1 and 2.
    s.dinky_single = 4;
    s.dinky_double = 3;
    s.fat_single = 3;
    s.fat_double = 1;
    // A strip is its vertex list, its winding and its texture, where -1 puts no ad-gif block in
    // front of it. A block takes 6 places, a GIF tag 1 and a vertex 3, so strip 0 ends at 6 + 1 +
    // 3 * 7 = 28, strip 1 at 34 + 1 + 15 = 50 and strip 2 at 50 + 1 + 9 = 60. Slot numbers in the
    // tests below follow from this sum.
    s.strips = {{{0, 1, 2, 3, 4, 5, 6}, 0, 2}, {{4, 5, 6, 7, 10}, 0, 5}, {{8, 9, 10}, 1, -1}};
    return s;
}

// The header is kept apart from the packet bytes because in a class it sits in the packet table. A
// test can thus make the header disagree with the bytes by changing either one alone.
TiePacketHeader header_of(const BuiltTiePacket& b) {
    TiePacketHeader h;
    h.bytes = b.header;
    return h;
}

// Reads the packet at offset 0 with its own header. The last argument selects the packed layout,
// which among other things accepts short colour indices.
FResult<TiePacket> decode(const BuiltTiePacket& b, bool packed = false) {
    return read_tie_packet(b.bytes, 0, header_of(b), packed);
}

TEST(TiePacket, DecodesVerticesStripsAndTextures) {
    const BuiltTiePacket b = build_tie_packet(full_spec());
    auto r = decode(b);
    ASSERT_TRUE(r.ok()) << r.error().message();
    const TiePacket& p = *r;
    ASSERT_EQ(p.vertices.size(), 11u);
    // The first block sits at place 0 and has no entry of its own, so entry 0 already holds the
    // place of the second block, and 0 means no further block.
    EXPECT_EQ(p.ad_gif_dest, (std::array<int32_t, 4>{28, 0, 0, 0}));

    const TieVertex& d4 = p.vertices[4];  // the first double-write dinky vertex
    EXPECT_EQ(d4.position, (std::array<int16_t, 3>{4, 8, 12}));
    EXPECT_EQ(d4.delta, (std::array<int16_t, 3>{0, 0, 0}));
    // Vertex 4 is the fifth of strip 0, whose vertices start at 7 after the tag: 7 + 3 * 4 = 19.
    // It is also the first of strip 1, right after the tag at 34, hence 35.
    EXPECT_EQ(d4.gs_slot, 19);
    EXPECT_EQ(d4.gs_slot_2, 35);
    // A dinky vertex has one colour byte that fills all three slots; here vertex v carries 10 + v.
    // A fat vertex such as 7 has three separate values.
    EXPECT_EQ(d4.slots, (std::array<uint8_t, 3>{14, 14, 14}));
    EXPECT_EQ(d4.fat, 0);
    EXPECT_EQ(p.vertices[0].gs_slot_2, 0);  // single-write

    const TieVertex& f7 = p.vertices[7];
    EXPECT_EQ(f7.position, (std::array<int16_t, 3>{7, 14, 21}));
    EXPECT_EQ(f7.delta, (std::array<int16_t, 3>{-7, 1, 0}));
    EXPECT_EQ(f7.texture, (std::array<uint16_t, 3>{448, 896, 7}));
    EXPECT_EQ(f7.slots, (std::array<uint8_t, 3>{20, 30, 40}));
    EXPECT_EQ(f7.fat, 1);
    // Last vertex of strip 2: the tag is at 50, the vertices start at 51, and 51 + 3 * 2 = 57.
    EXPECT_EQ(p.vertices[10].gs_slot_2, 57);

    ASSERT_EQ(p.strips.size(), 3u);
    EXPECT_EQ(p.strips[0].texture, 2);
    EXPECT_EQ(p.strips[1].texture, 5);
    EXPECT_EQ(p.strips[2].texture, 5);  // no block before it: the texture stays
    EXPECT_EQ(p.strips[1].vertices, (std::vector<uint16_t>{4, 5, 6, 7, 10}));
}

TEST(TiePacket, TriangleWinding) {
    auto r = decode(build_tie_packet(full_spec()));
    ASSERT_TRUE(r.ok()) << r.error().message();
    // The fourth number is the texture. A strip of n vertices gives n - 2 triangles, so 5 + 3 + 1
    // = 9 here, and every second one is reversed to keep the facing the same. With winding 0 the
    // odd ones are turned: j = 1 of strip 0 covers 1, 2, 3 and comes out as 3, 2, 1.
    const std::vector<TieTriangle> expected = {
        {0, 1, 2, 2}, {3, 2, 1, 2}, {2, 3, 4, 2}, {5, 4, 3, 2}, {4, 5, 6, 2},  // strip 0, winding 0
        {4, 5, 6, 5}, {7, 6, 5, 5}, {6, 7, 10, 5},                            // strip 1
        {10, 9, 8, 5},                                                        // strip 2, winding 1: even j reversed
    };
    EXPECT_EQ(tie_packet_triangles(*r), expected);
}

TEST(TiePacket, EmptyAndSingleOnlyPackets) {
    TiePacketSpec empty;
    auto e = decode(build_tie_packet(empty));
    // With no vertices there is nothing for the phase markers to match, and that must count as
    // success and not as a marker that was not found.
    ASSERT_TRUE(e.ok()) << e.error().message();
    EXPECT_TRUE(e->vertices.empty());
    EXPECT_TRUE(e->strips.empty());

    // Seven single-write dinky vertices: the marker must be vertex 3.
    TiePacketSpec single;
    single.dinky_single = 7;
    single.strips = {{{0, 1, 2, 3, 4, 5, 6}, 0, 1}};
    BuiltTiePacket b = build_tie_packet(single);
    ASSERT_TRUE(decode(b).ok()) << decode(b).error().message();
    b.bytes[kTieUnpackAt + 4] = 13;  // the slot of vertex 2 (7 + 3 * 2)
    // Slot 13 belongs to a real vertex, so the marker is found and the search itself succeeds. The
    // single-write phase then ends one vertex early, with no double-write vertices to make up for
    // it, and it is the end check that fails.
    EXPECT_EQ(decode(b).error().message(), "tie packet: dinky phase markers do not end at the last dinky vertex");
}

// One way to spoil a good packet and the message it must give. apply is a plain function pointer,
// so the lambdas in the table cannot capture anything and must work from the packet they are
// handed.
struct Damage {
    const char* name;
    void (*apply)(BuiltTiePacket&);
    const char* message;
};

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Stores the value low byte first: 0x51 becomes 51 00 00 00.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Byte offset of vertex v's record in the full spec's packet.
size_t vertex_at(const BuiltTiePacket& b, size_t v) {
    // Header byte 8 gives the start of the vertices in units of 16 bytes. Seven dinky records of
    // 16 bytes come first, then fat records of 24, so vertex 10 lies 112 + 24 * 3 = 184 bytes past
    // that start. The 7 is the dinky count of full_spec(), so the result is wrong for a packet of
    // any other make-up.
    return 16 * size_t{b.header[8]} + (v < 7 ? 16 * v : 16 * 7 + 24 * (v - 7));
}

TEST(TiePacket, DamagedPacketsFailWithTheirMessage) {
    // Some of these changes break more than one rule, so a row also fixes which check comes first.
    // Setting the second slot of vertex 4 to 0x3ff passes the range check and fails later, because
    // strip 1 then finds nothing at 35. The last strip reads 51, 54 and 57: a count of 4 makes it
    // look at 60, which nobody writes, and a count of 2 leaves 57 written but unread.
    const Damage cases[] = {
        {"all four ad-gif places", [](BuiltTiePacket& b) { for (int i = 0; i < 4; ++i) put32(b.bytes, 4 * i, 28); },
         "tie packet: ad_gif_dest[3] > 0 (VU1 L2 would never terminate)"},
        {"shader count", [](BuiltTiePacket& b) { b.header[4] = 3; }, "tie packet: placed ad-gif count != shader_count"},
        {"source offset", [](BuiltTiePacket& b) { put32(b.bytes, 20, 0x51); },
         "tie packet: ad_gif_src not a multiple of 0x50"},
        {"negative source", [](BuiltTiePacket& b) { put32(b.bytes, 16, 0xffffffb0); },
         "tie packet: ad_gif_src not a multiple of 0x50"},
        {"gif tag place", [](BuiltTiePacket& b) { b.bytes[kTieStripsAt + 2] = 7; },
         "tie packet: no GIF tag at GS packet offset 6"},
        {"dinky single marker", [](BuiltTiePacket& b) { b.bytes[kTieUnpackAt + 4] = 0xff; },
         "tie packet: dinky single-write marker not found"},
        {"dinky double marker", [](BuiltTiePacket& b) { b.bytes[kTieUnpackAt + 5] = 0xff; },
         "tie packet: dinky double-write marker not found"},
        {"fat single marker", [](BuiltTiePacket& b) { b.bytes[kTieUnpackAt + 6] = 0xff; },
         "tie packet: fat single-write marker not found"},
        {"fat double marker", [](BuiltTiePacket& b) { b.bytes[kTieUnpackAt + 7] = 0xff; },
         "tie packet: fat double-write marker is not the last fat vertex"},
        {"no_fat with fat", [](BuiltTiePacket& b) { b.bytes[kTieUnpackAt + 1] = 1; },
         "tie packet: fat vertices present with no_fat set"},
        {"colour words", [](BuiltTiePacket& b) { b.header[11] = 5; }, "tie packet: colour indices too short"},
        {"control region", [](BuiltTiePacket& b) { b.header[7] = 0; },
         "tie packet: control region smaller than unpack header + strips"},
        {"vertex region", [](BuiltTiePacket& b) { b.header[9] = 1; }, "tie packet: vertices overrun vert_size"},
        {"dinky second slot", [](BuiltTiePacket& b) { b.bytes[vertex_at(b, 5) + 14] = b.bytes[vertex_at(b, 5) + 15] = 0; },
         "tie packet: double-write dinky vertex with gs_slot_2 = 0"},
        {"fat second slot", [](BuiltTiePacket& b) { b.bytes[vertex_at(b, 10) + 22] = b.bytes[vertex_at(b, 10) + 23] = 0; },
         "tie packet: double-write fat vertex with gs_slot_2 = 0"},
        {"slot 0x400", [](BuiltTiePacket& b) { b.bytes[vertex_at(b, 1) + 6] = 0x00, b.bytes[vertex_at(b, 1) + 7] = 0x04; },
         "tie packet: GS slot out of range"},
        {"second slot 0x400", [](BuiltTiePacket& b) { b.bytes[vertex_at(b, 4) + 14] = 0, b.bytes[vertex_at(b, 4) + 15] = 4; },
         "tie packet: GS slot out of range"},
        {"second slot 0x3ff is in range", [](BuiltTiePacket& b) { b.bytes[vertex_at(b, 4) + 14] = 0xff, b.bytes[vertex_at(b, 4) + 15] = 3; },
         "tie packet: strip reads unwritten GS slot 35"},
        {"longer strip", [](BuiltTiePacket& b) { b.bytes[kTieStripsAt + 8] = 4; },
         "tie packet: strip reads unwritten GS slot 60"},
        {"shorter strip", [](BuiltTiePacket& b) { b.bytes[kTieStripsAt + 8] = 2; },
         "tie packet: vertex written to a GS slot no strip reads"},
    };
    for (const Damage& c : cases) {
        // Built anew for each row, since apply changes the packet in place and damage must not add
        // up.
        BuiltTiePacket b = build_tie_packet(full_spec());
        c.apply(b);
        auto r = decode(b);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().message(), c.message) << c.name;
    }
}

TEST(TiePacket, FatPhaseRules) {
    // Without fat vertices no_fat must be set.
    TiePacketSpec dinky_only;
    dinky_only.dinky_single = 4;
    dinky_only.strips = {{{0, 1, 2, 3}}};
    BuiltTiePacket b = build_tie_packet(dinky_only);
    ASSERT_TRUE(decode(b).ok());
    // Byte 1 of the unpack header is no_fat. The flag must agree with the vertices both ways: the
    // damage table sets it on a packet with fat vertices, and here it is cleared on one without.
    b.bytes[kTieUnpackAt + 1] = 0;
    EXPECT_EQ(decode(b).error().message(), "tie packet: no fat vertices but no_fat clear");

    // A double-write marker found before the last fat vertex fails.
    TiePacketSpec two_double;
    // Vertices 1 and 2 are in both strips and so get two slots. In strip 0 the three vertices land
    // on 7, 10 and 13, which makes 13 the correct marker, the first slot of the last vertex.
    two_double.fat_single = 1;
    two_double.fat_double = 2;
    two_double.strips = {{{0, 1, 2}}, {{1, 2}}};
    BuiltTiePacket f = build_tie_packet(two_double);
    ASSERT_TRUE(decode(f).ok()) << decode(f).error().message();
    f.bytes[kTieUnpackAt + 7] = 4;  // a slot no fat vertex carries
    EXPECT_EQ(decode(f).error().message(), "tie packet: fat double-write marker is not the last fat vertex");
    // Vertex 1's first slot (10, after the ad-gif block and the GIF tag at 6) is found first ...
    f.bytes[kTieUnpackAt + 7] = 10;
    EXPECT_EQ(decode(f).error().message(), "tie packet: fat double-write marker is not the last fat vertex");
    // ... and decides, even when the last fat vertex carries that slot too.
    const size_t last_fat_slot = 16 * size_t{f.header[8]} + 24 * 2 + 6;
    // Vertex 2 gives up slot 13, which strip 0 still reads. The marker message shows that the
    // phases are settled before strips are matched with slots, and that the search stops at vertex
    // 1 without looking on to vertex 2.
    f.bytes[last_fat_slot] = 10;
    f.bytes[last_fat_slot + 1] = 0;
    EXPECT_EQ(decode(f).error().message(), "tie packet: fat double-write marker is not the last fat vertex");
}

TEST(TiePacket, AdGifBlocksMustBeConsumed) {
    TiePacketSpec one;
    one.dinky_single = 4;
    one.strips = {{{0, 1, 2, 3}}};
    BuiltTiePacket b = build_tie_packet(one);
    put32(b.bytes, 0, 19);  // a second block after the strip (6 + 1 + 12)
    put32(b.bytes, 20, 0x50);
    // Raising the shader count to 2 along with the new place keeps those two in agreement.
    // Otherwise the count check would fail first and the leftover block would not be reached.
    b.header[4] = 2;
    EXPECT_EQ(decode(b).error().message(), "tie packet: ad-gif block after the last strip");
}

TEST(TiePacket, PackedLayoutPadsShortColourIndices) {
    BuiltTiePacket b = build_tie_packet(full_spec());
    // Header byte 11 counts the colour indices in units of 4 bytes, so 1 means 4 bytes; the damage
    // table uses 5, which is 20 bytes and still short of 24.
    b.header[11] = 1;  // 4 colour bytes where 24 are needed
    EXPECT_EQ(decode(b, false).error().message(), "tie packet: colour indices too short");
    auto r = decode(b, true);
    ASSERT_TRUE(r.ok()) << r.error().message();
    // 7 dinky vertices take one byte and 4 fat vertices four bytes each, 23 in all, rounded up to
    // a multiple of 4.
    EXPECT_EQ(r->colour_a.size(), 24u);  // (7 + 4 * 4 + 3) & 0x7fc
    // The 4 stored bytes belong to vertices 0 to 3, so vertex 3 keeps 10 + 3 = 13. Vertex 4 is the
    // first to fall in the padding and reads 0, not its usual 14.
    EXPECT_EQ(r->vertices[3].slots, (std::array<uint8_t, 3>{13, 13, 13}));
    EXPECT_EQ(r->vertices[4].slots, (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST(TiePacket, RangeErrorsNameTheRegion) {
    const BuiltTiePacket b = build_tie_packet(full_spec());
    struct Case {
        size_t keep;
        const char* label;
    };
    const size_t colours_at = 16 * size_t{b.header[10]};
    // The cuts move forward through the packet and each ends inside the region it names. A cut at
    // vertex 3 leaves three whole dinky records, for example, and 33 bytes past the colour start
    // is 9 bytes into the second set, as the first takes 24.
    for (const Case c : {Case{10, "tie ad_gif_dest"}, Case{20, "tie ad_gif_src"}, Case{40, "tie unpack header"},
                         Case{50, "tie strips"}, Case{vertex_at(b, 3), "tie dinky vertices"},
                         Case{vertex_at(b, 9), "tie fat vertices"}, Case{colours_at + 3, "tie colour indices"},
                         Case{colours_at + 33, "tie colour indices B"}, Case{b.bytes.size() - 1, "tie slot table"}}) {
        std::vector<uint8_t> cut(b.bytes.begin(), b.bytes.begin() + c.keep);
        // The header is that of the uncut packet, so it still declares regions of full size and
        // the reader has to notice that the bytes run out.
        auto r = read_tie_packet(cut, 0, header_of(b), false);
        ASSERT_FALSE(r.ok()) << c.label;
        ASSERT_TRUE(r.error().is_range()) << r.error().message();
        EXPECT_STREQ(r.error().label, c.label);
    }
}

// ---- classes ------------------------------------------------------------------

TieClassSpec two_lod_class(bool packed) {
    TieClassSpec c;
    c.packed = packed;
    // LOD 0 gets two packets, LOD 2 one and LOD 1 none. The gap shows that an empty level in the
    // middle does not end the reading or shift the level after it.
    c.lods[0] = {build_tie_packet(full_spec()), build_tie_packet(full_spec())};
    TiePacketSpec small;
    small.dinky_single = 4;
    small.strips = {{{0, 1, 2, 3}, 0, 3}};
    c.lods[2] = {build_tie_packet(small)};
    c.ad_gifs = 2;
    c.scale = 0.5f;
    return c;
}

TEST(TieClass, FullLayout) {
    const auto bytes = build_tie_class(two_lod_class(false));
    auto r = read_tie_class(false, bytes);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->packets[0].size(), 2u);
    EXPECT_TRUE(r->packets[1].empty());
    ASSERT_EQ(r->packets[2].size(), 1u);
    EXPECT_EQ(r->packets[2][0].strips[0].texture, 3);
    ASSERT_EQ(r->normals.size(), 64u);
    EXPECT_EQ(r->normals[3], (std::array<int16_t, 4>{300, -3, 32764, 0x7777}));
    // The extension starts after the 128-byte header and its size takes in the 64 normals of 8
    // bytes, so the normals show up here as raw bytes and again decoded in r->normals.
    ASSERT_EQ(r->header_extension.size(), 16u + 64 * 8);  // everything up to the first table
    EXPECT_EQ(r->header_extension[0], 0xe0);
    ASSERT_EQ(r->ad_gifs.size(), 2u);
    // An ad-gif is 80 bytes, so index 79 is its last byte; checking it on the second one shows
    // that the step between them is right too.
    EXPECT_EQ(r->ad_gifs[1][79], 2);
    EXPECT_EQ(r->header.scale(), 0.5f);
    EXPECT_EQ(r->header.lod_distance(1), 200.0f);
}

TEST(TieClass, PackedLayoutAssemblesTheHeader) {
    const auto bytes = build_tie_class(two_lod_class(true));
    auto r = read_tie_class(true, bytes);
    ASSERT_TRUE(r.ok()) << r.error().message();
    const TieClassHeader& h = r->header;
    EXPECT_TRUE(r->normals.empty());
    EXPECT_EQ(h.packet_count(0), 2);
    EXPECT_EQ(h.packet_count(2), 1);
    EXPECT_EQ(h.ad_gif_count(), 2);
    EXPECT_EQ(h.lod_distance(2), 300.0f);
    EXPECT_EQ(h.bsphere_bits(), (std::array<uint32_t, 4>{fbits(1), fbits(2), fbits(3), fbits(4)}));
    EXPECT_EQ(h.scale(), 0.5f);
    EXPECT_EQ(load_le32(&h.bytes[28]), 0x72727272u);
    EXPECT_EQ(load_le32(&h.bytes[36]), 0xbeefu);
    EXPECT_EQ(load_le32(&h.bytes[40]), 0u);
    EXPECT_EQ(load_le32(&h.bytes[68]), 0x68686868u);
    EXPECT_EQ(load_le32(&h.bytes[72]), 0x72727272u);
    // This value could not be a place in the class, yet the read succeeds: the packed layout keeps
    // the word but does not follow it, and normals stays empty.
    EXPECT_EQ(h.normals_offset(), 0xdeadbeefu);
    EXPECT_EQ(r->ad_gifs.size(), 2u);
}

TEST(TieClass, HeaderFailures) {
    std::vector<uint8_t> sixty(60, 0);
    // The arguments are label, offset, length and size. With 60 bytes the first failing read is at
    // 72, and with 50 bytes it is at 52, although a word at 48 would not fit either. The expected
    // offsets therefore fix the order in which the packed header words are fetched.
    EXPECT_EQ(read_tie_class(true, sixty).error(), FormatError::range("u32", 72, 4, 60));
    std::vector<uint8_t> fifty(50, 0);
    EXPECT_EQ(read_tie_class(true, fifty).error(), FormatError::range("u32", 52, 4, 50));
    std::vector<uint8_t> hundred(100, 0);
    // 100 bytes are enough for the header words that are read one by one, but not for a 128-byte
    // header, so the failure comes from the layout check. The full layout takes its 128 bytes in
    // one piece and fails with a range error.
    EXPECT_EQ(read_tie_class(true, hundred).error().message(), "tie packet table overlaps the class header");
    EXPECT_EQ(read_tie_class(false, hundred).error(), FormatError::range("tie class header", 0, 128, 100));

    // No packets at all: everything after byte 128 is the header extension.
    TieClassSpec none;
    none.packed = true;
    none.extension_bytes = 48;
    const auto none_bytes = build_tie_class(none);
    // 128 header bytes and 48 of extension.
    ASSERT_EQ(none_bytes.size(), 176u);
    auto r = read_tie_class(true, none_bytes);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->header_extension.size(), 48u);

    // A level of detail with packets but no table.
    auto bytes = build_tie_class(two_lod_class(false));
    // The words at 0, 4 and 8 are the packet table offsets of the three levels. Clearing the one
    // at 8 takes the table from LOD 2, which has a packet; the empty LOD 1 raises no such error.
    put32(bytes, 8, 0);
    EXPECT_EQ(read_tie_class(false, bytes).error().message(), "tie LOD with packets but no packet table");
    // Normals outside the class.
    bytes = build_tie_class(two_lod_class(false));
    // The offset lies inside the class, but only 8 bytes follow it, room for one normal out of 64.
    put32(bytes, 12, static_cast<uint32_t>(bytes.size() - 8));
    EXPECT_STREQ(read_tie_class(false, bytes).error().label, "tie normals");
}

TEST(TieClass, LoaderFindsBlocksAndWrapsErrors) {
    const auto good = build_tie_class(two_lod_class(false));
    auto bad = good;
    // Damage the first packet's shader count in LOD 0's table.
    const uint32_t table0 = load_le32(&good[0]);
    // The table offset counts from the start of the class, so the damaged copy can be placed
    // anywhere in the core.
    bad[table0 + 4] = 9;

    ByteWriter core;
    // Moves the first class away from offset 0, because a table entry with offset 0 counts as
    // empty and would be skipped.
    core.zeros(16);
    const uint64_t a = core.size();
    core.raw(good);
    core.align(16);
    const uint64_t b = core.size();
    core.raw(bad);
    // The third block starts inside the core but claims 2^30 bytes, to provoke a range error once
    // an entry points at it.
    const std::vector<CoreBlock> blocks = {{"tie_class/0007", a, good.size()},
                                           {"tie_class/0008", b, bad.size()},
                                           {"tie_class/0009", 1, 1u << 30}};
    auto entry = [](int32_t offset, int32_t id) {
        Record32 e;
        ByteWriter w;
        w.i32(offset).i32(id);
        std::copy(w.bytes.begin(), w.bytes.end(), e.bytes.begin());
        // Marks the last byte of the 32-byte entry, so the test can see that the whole entry is
        // kept with the class and not just offset and id.
        e.bytes[31] = 0x31;
        return e;
    };
    auto header = [](std::vector<CoreBlock> blocks, std::vector<Record32> table) {
        CoreHeader h;
        h.blocks = std::move(blocks);
        h.tie_classes = std::move(table);
        return h;
    };

    // Entries with offset 0 or below are skipped without an error, leaving one class of three. The
    // bad blocks are in the list too and do no harm, since no entry here leads to them.
    auto r = read_tie_classes(header(blocks, {entry(0, 1), entry(-5, 2), entry(int32_t(a), 7)}), core.bytes);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].class_id, 7);
    EXPECT_EQ((*r)[0].table_entry.bytes[31], 0x31);

    // The first entry is good, yet the call as a whole returns the error. The class id in front of
    // the message tells which entry failed.
    const auto bad_table = header(blocks, {entry(int32_t(a), 7), entry(int32_t(b), 8)});
    EXPECT_EQ(read_tie_classes(bad_table, core.bytes).error().message(),
              "tie class 8: tie packet: placed ad-gif count != shader_count");
    EXPECT_EQ(read_tie_classes(header(blocks, {entry(12345, 11)}), core.bytes).error().message(),
              "tie class 11: no core block");
    EXPECT_STREQ(read_tie_classes(header(blocks, {entry(1, 9)}), core.bytes).error().label, "tie class blob");

    // Only a "tie_class/" block at the entry's offset will do.
    const std::vector<CoreBlock> bare = {{"moby_class/0007", a, good.size()}, {"tie_class0007", a, good.size()}};
    EXPECT_EQ(read_tie_classes(header(bare, {entry(int32_t(a), 7)}), core.bytes).error().message(),
              "tie class 7: no core block");
    // The name may be the bare prefix: nothing after the slash is required.
    auto nameless = read_tie_classes(header({{"tie_class/", a, good.size()}}, {entry(int32_t(a), 7)}), core.bytes);
    ASSERT_TRUE(nameless.ok()) << nameless.error().message();
    EXPECT_EQ(nameless->at(0).class_id, 7);

    // The second-game flag selects the packed layout.
    ByteWriter packed_core;
    // Sixteen zero bytes again, so the class starts at 16, the offset that both the block and the
    // entry give.
    packed_core.zeros(16).raw(build_tie_class(two_lod_class(true)));
    CoreHeader second = header({{"tie_class/0003", 16, packed_core.size() - 16}}, {entry(16, 3)});
    second.second_game = true;
    auto packed = read_tie_classes(second, packed_core.bytes);
    ASSERT_TRUE(packed.ok()) << packed.error().message();
    EXPECT_TRUE(packed->at(0).normals.empty());
    EXPECT_EQ(packed->at(0).packets[0].size(), 2u);
}

// ---- instances ----------------------------------------------------------------

TEST(TieInstances, ReadsRecords) {
    ByteWriter recs;
    recs.raw(tie_instance_record(5, kMovedBy10_20_30, 0x0153));
    recs.raw(tie_instance_record(6, kMovedBy10_20_30, 0x0002, 0x8000));
    // The word at byte 52 of the gameplay file points to the instance section: a count, padding up
    // to 16 bytes, then records of 224 bytes.
    const auto file = gameplay_file({{52, counted_section(2, recs.bytes)}});
    auto r = read_tie_instances(file);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 2u);
    const TieInstance& t = (*r)[0];
    EXPECT_EQ(t.o_class, 5);
    EXPECT_EQ(t.occlusion_index, -1);
    EXPECT_EQ(t.matrix[12], 10.0f);
    EXPECT_EQ(t.ambient_rgba5551[63], 63);
    EXPECT_EQ(t.directional_lights & 0xffff, 0x0153);
    EXPECT_EQ(t.uid, 1234);
    EXPECT_EQ((*r)[1].ambient_rgba5551[0], 0x8000);
}

TEST(TieInstances, SectionEdges) {
    // One byte short of holding the pointer at 52. With 56 bytes it can be read, and a pointer of
    // 0 means there are no instances.
    EXPECT_EQ(read_tie_instances(std::vector<uint8_t>(55)).error(), FormatError::range("u32", 52, 4, 55));
    EXPECT_TRUE(read_tie_instances(std::vector<uint8_t>(56))->empty());

    ByteWriter past;
    past.zeros(64);
    past.put_u32(52, 65);
    EXPECT_EQ(read_tie_instances(past.bytes).error(), FormatError::range("tie instance section", 65, 0, 64));
    // Offset 62 is inside the file, but only 2 bytes are left for the count. The error gives
    // offset 0 and size 2 because positions are now counted from the section start.
    past.put_u32(52, 62);
    EXPECT_EQ(read_tie_instances(past.bytes).error(), FormatError::range("u32", 0, 4, 2));

    // No records follow, yet the message is about the count: the limit of 100000 is applied before
    // the record bytes are asked for.
    const auto too_many = gameplay_file({{52, counted_section(100001, {})}});
    EXPECT_EQ(read_tie_instances(too_many).error().message(), "implausible tie instance count");
    const auto short_section = gameplay_file({{52, counted_section(2, tie_instance_record(1, kMovedBy10_20_30, 0))}});
    // All records are requested as one range, 2 * 224 = 448 bytes from 16, while the section holds
    // a single record.
    EXPECT_EQ(read_tie_instances(short_section).error(), FormatError::range("tie instances", 16, 448, 16 + 224));

    std::vector<uint8_t> many_records(100000 * 224, 0);
    const auto many = gameplay_file({{52, counted_section(100000, many_records)}});
    auto r = read_tie_instances(many);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->size(), 100000u);
}

TEST(TieInstances, SecondGameRecords) {
    ByteWriter w;
    w.u32(2).zeros(12);
    const auto full = tie_instance_record(3, kMovedBy10_20_30, 0);
    // A second-game record is 96 bytes: the first 80 are laid out as in the other record, and four
    // words follow.
    w.raw(std::span<const uint8_t>(full).first(80)).u32(0x0042).u32(77).u32(0x88).u32(0x92);
    w.raw(std::span<const uint8_t>(full).first(40));  // the second record is cut short
    Kep2TieInstances it{w.bytes, 0, 2, std::nullopt};
    const auto got = kep2_collect_tie_instances(it);
    // Collecting stops at the first record that does not fit and keeps those before it. The error
    // is left in it.error, so a caller who looks at the list alone would not notice that one is
    // missing.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].o_class, 3);
    EXPECT_EQ(got[0].matrix[14], 30.0f);
    EXPECT_EQ(got[0].ambient_rgba5551, (std::array<uint16_t, 64>{}));
    EXPECT_EQ(got[0].directional_lights, 0x42);
    EXPECT_EQ(got[0].uid, 77);
    EXPECT_EQ(got[0].stored_216, (std::array<uint32_t, 2>{0x88, 0x92}));
    ASSERT_TRUE(it.error.has_value());
    // The second record starts at 16 + 96 = 112 and needs 96 bytes, but the data ends at 16 + 96 +
    // 40 = 152.
    EXPECT_EQ(*it.error, FormatError::range("tie instance", 112, 96, w.size()));

    Kep2TieInstances none{w.bytes, 0, 0, std::nullopt};
    EXPECT_TRUE(kep2_collect_tie_instances(none).empty());
    EXPECT_FALSE(none.error.has_value());
}

// ---- sway and decoders ----------------------------------------------------------

TEST(Sway, DistanceFadeAndModes) {
    // Mode 0 means no sway, even right at the origin where the fade is strongest.
    EXPECT_FALSE(tie_sway(0, 0, 0, {0, 0, 0}).has_value());
    // At a squared distance of exactly 6000 (77^2 + 71 in single precision)
    // the fade is exactly 0; a little further there is no sway.
    const std::array<float, 3> edge{77.0f, 8.426149368286133f, 0.0f};
    // Guards the test data: float sums depend on their order, and the next checks mean something
    // only if this one gives exactly 6000.
    ASSERT_EQ(edge[2] * edge[2] + (edge[0] * edge[0] + edge[1] * edge[1]), 6000.0f);
    auto at_edge = tie_sway(2, 12345, 7, edge);
    ASSERT_TRUE(at_edge.has_value());
    // Still a value, not an empty result: the limit itself is included. 8.43 in place of 8.426
    // adds about 0.06 to the squared distance and is already too far.
    EXPECT_EQ(at_edge->first, 0.0f);
    EXPECT_EQ(at_edge->second, 0.0f);
    EXPECT_FALSE(tie_sway(2, 12345, 7, {77.0f, 8.43f, 0.0f}).has_value());

    // At time 0 and phase 0 the waves are w(0) = 0 and w(64) = -127:
    // first = 0.08 - 127/128 * 0.02, second = 0; mode 1 halves them.
    auto m2 = tie_sway(2, 0, 0, {0, 0, 0});
    ASSERT_TRUE(m2.has_value());
    EXPECT_FLOAT_EQ(m2->first, 0.08f - 127.0f / 128.0f * 0.02f);
    EXPECT_EQ(m2->second, 0.0f);
    auto m1 = tie_sway(1, 0, 0, {0, 0, 0});
    EXPECT_FLOAT_EQ(m1->first, m2->first * 0.5f);

    // The tie variant shifts the time by 9 bits; the shrub variant does not.
    EXPECT_EQ(tie_sway(3, 5 << 9, 11, {1, 2, 3}), shrub_sway(3, 5, 11, {1, 2, 3}));
    // A tie time of 5 becomes 5 >> 9 = 0, whereas the shrub function works with 5.
    EXPECT_NE(tie_sway(3, 5, 11, {1, 2, 3}), shrub_sway(3, 5, 11, {1, 2, 3}));
}

TEST(VertexDecoders, ScaleAndTextureUnits) {
    // 1024 units are 1.0 before scaling, so -512 at scale 2 gives -0.5 * 2 = -1.
    EXPECT_EQ(decode_vertex_i16({1024, -512, 3}, 2.0f), (std::array<float, 3>{2.0f, -1.0f, 3.0f / 512.0f}));
    TieVertex v;
    v.delta = {-1024, 0, 2048};
    v.texture = {0xffff, 4096, 9};
    EXPECT_EQ(tie_vertex_delta(v, 0.5f), (std::array<float, 3>{-0.5f, 0.0f, 1.0f}));
    // Texture units are 4096 to 1.0 and are taken as signed: 0xffff is -1, not 65535. The third
    // value plays no part in the result.
    EXPECT_EQ(tie_vertex_st(v), (std::array<float, 2>{-1.0f / 4096.0f, 1.0f}));
}

}  // namespace
}  // namespace qz::formats
