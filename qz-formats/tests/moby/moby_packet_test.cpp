/*
 * Checks how moby packets are read from class blocks that the encoder builds from a PacketSpec.
 * Tests describe a packet, encode it, read it back through a PacketGroupState, and compare
 * vertices, joint blends and triangles or the exact error text. Failure cases start from a valid
 * packet and damage a part of it. Matrix slots, cached vertices and the current texture live in
 * the group state and pass from one packet to the next, so the order of reads matters wherever one
 * state is shared. The tests cover both game variants and the separate metal layout.
 */
#include "qz-formats/src/moby/moby_packet.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::formats {
namespace {

using test::ByteWriter;
using test::PacketSpec;
using test::VertexSpec;

constexpr uint32_t kTexA = 0xabcd0001;

// The unpacks must come in this order: ST pairs, then indices, then textures. Passing no textures
// leaves that unpack out altogether. first_secret travels with the index unpack and the other
// secrets with the textures.
std::vector<uint8_t> vif_list(const std::vector<std::array<uint16_t, 2>>& st, uint8_t first_secret,
                              const std::vector<uint8_t>& indices, const std::vector<uint32_t>& textures,
                              const std::vector<uint8_t>& secrets) {
    ByteWriter w;
    w.u32(test::vif_code(0x01, 1, 0x0404));  // STCYCL: not an unpack, skipped
    if (!st.empty()) test::vif_st(w, st);
    test::vif_indices(w, first_secret, indices);
    if (!textures.empty()) test::vif_adgif(w, textures, secrets);
    return w.bytes;
}

std::vector<std::array<uint16_t, 2>> st_pairs(size_t n) {
    std::vector<std::array<uint16_t, 2>> out;
    // The halves differ by 0x100 and both grow with i, so a swapped or shifted pair shows up in
    // the combined st word.
    for (size_t i = 0; i < n; ++i) out.push_back({static_cast<uint16_t>(0x100 + i), static_cast<uint16_t>(0x200 + i)});
    return out;
}

VertexSpec vert(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5, uint8_t b6, uint8_t b7, uint16_t id) {
    VertexSpec v;
    // Byte 1 of the command holds twice the joint number that is loaded along with this vertex: 10
    // means joint 5.
    v.cmd = {0, b1, b2, b3, b4, b5, b6, b7};
    v.normal0 = static_cast<uint8_t>(id);
    v.normal1 = 0x40;
    // The low byte of the id is repeated in the normal and the position, which lets a test see
    // whose data a duplicate copied.
    v.pos = {1, 2, 3, 4, static_cast<uint8_t>(id), 0x12};
    v.id = id;
    return v;
}

// Three transfers (joints 0, 1, 2 into slots 0, 4, 8), a two-way, a three-way
// and two main vertices, one duplicate of vertex id 10 and one of an empty entry.
PacketSpec baseline() {
    PacketSpec p;
    p.transfers = {{0, 0}, {1, 4}, {2, 8}};
    // Slots 0 and 4 hold joints 0 and 1, blended with weights 64 and 192 and kept in slot 16. The
    // same command puts joint 5 into slot 12, which the three-way vertex below uses.
    p.two_way = {vert(10, 0, 4, 64, 192, 12, 16, 10)};
    p.three_way = {vert(8, 0, 12, 100, 100, 56, 20, 11)};
    // The first vertex reads the blend from slot 16 and puts joint 3 into slot 24. The second
    // reads slot 24 and puts joint 7 into slot 28, where the group test's second packet finds it.
    p.main = {vert(6, 16, 24, 0, 0, 0, 0, 12), vert(14, 24, 28, 0, 0, 0, 0, 300)};
    // A duplicate word keeps the vertex id above its low 7 bits.
    p.duplicates = {10 << 7, 5 << 7};
    // The 0 after the sixth index switches texture and takes the first secret, 2, as its index. At
    // the last 0 the secret is 0 as well, which ends the stream.
    p.vif = vif_list(st_pairs(6), 2, {1, 2, 3, 4, 0x85, 1, 0, 3, 4, 5, 1, 2, 0}, {kTexA}, {0});
    return p;
}

struct Built {
    std::vector<uint8_t> bytes;
    MobyPacketEntry entry;
};

Built build(const PacketSpec& p, bool second_game) {
    ByteWriter w;
    // The padding keeps the packet from starting at offset 0, where a missing offset could go
    // unnoticed.
    w.zeros(16);
    const auto e = test::append_packet(w, p, second_game);
    return {w.bytes, MobyPacketEntry::from_bytes(e)};
}

FResult<MobyPacket> read(const PacketSpec& p, bool second_game = false) {
    const Built b = build(p, second_game);
    // A new group state per call means that no slot, cached vertex or texture is left over from an
    // earlier read.
    auto g = std::make_unique<PacketGroupState>();
    return read_moby_vif_list(second_game, b.bytes, b.entry, p.metal, *g);
}

using test::two_joints;

TEST(MobyPacket, ReadsVerticesBlendsAndTriangles) {
    for (bool second_game : {false, true}) {
        auto r = read(baseline(), second_game);
        ASSERT_TRUE(r.ok()) << r.error().message();
        const MobyPacket& p = *r;
        struct Want {
            JointBlend blend;
            uint8_t position_class, source;
            uint16_t id;
        };
        const Want want[] = {
            {two_joints(0, 1, 64, 192), kMobyTwoWay, kMobyOwnVertex, 10},
            {JointBlend{3, 0, 5, 2, 100, 100, 56}, kMobyThreeWay, kMobyOwnVertex, 11},
            {two_joints(0, 1, 64, 192), kMobyMain, kMobyOwnVertex, 12},
            {JointBlend::single(3), kMobyMain, kMobyOwnVertex, 300},
            {two_joints(0, 1, 64, 192), kMobyTwoWay, kMobyDuplicate, 10},  // copy of vertex id 10
            {JointBlend{}, kMobyMain, kMobyDuplicate, 5},          // empty cache entry
        };
        ASSERT_EQ(p.vertices.size(), 6u);
        for (size_t k = 0; k < 6; ++k) {
            const MobyVertex& v = p.vertices[k];
            EXPECT_EQ(v.blend(), want[k].blend) << k;
            EXPECT_EQ(v.position_class, want[k].position_class) << k;
            EXPECT_EQ(v.source, want[k].source) << k;
            EXPECT_EQ(v.id, want[k].id) << k;
            EXPECT_EQ(v.st, (0x200u + k) << 16 | (0x100u + k)) << k;
        }
        EXPECT_EQ(p.vertices[3].position, (std::array<uint8_t, 4>{1, 2, 3, 4}));
        EXPECT_EQ(p.vertices[3].last_position, 0x1200 | (300 & 0xff));
        EXPECT_EQ(p.vertices[3].normal0, 300 & 0xff);
        EXPECT_EQ(p.vertices[3].normal1, 0x40);
        EXPECT_EQ(p.vertices[4].normal0, 10);
        EXPECT_EQ(p.vertices[5].position, (std::array<uint8_t, 4>{}));
        EXPECT_EQ(p.empty_duplicates, 1u);
        // The stream has 12 entries once the secret is filled in, and the last three are dropped.
        // That leaves 1, 2, 3, 4, 5 with restart, 1, 2, 3, 4. The restart entry and the texture
        // switch each complete no triangle, so 5 of the 7 possible triangles remain. Vertex
        // numbers are one lower than the indices.
        const std::vector<MobyTriangle> tris = {
            {0, 1, 2, kMobyNoTexture}, {1, 2, 3, kMobyNoTexture}, {3, 4, 0, kMobyNoTexture}, {0, 1, 2, kTexA},
            {1, 2, 3, kTexA}};
        EXPECT_EQ(p.triangles, tris);
        EXPECT_EQ(p.textures, std::vector<uint32_t>{kTexA});
        // The list starts with the secret from the index unpack, followed by the one from the
        // texture block.
        EXPECT_EQ(p.secret_indices, (std::vector<uint8_t>{2, 0}));
        EXPECT_EQ(p.start_texture, kMobyNoTexture);
        EXPECT_EQ(p.vertex_table[5], 6u);
        EXPECT_EQ(p.matrix_transfers.size(), 3u);
        EXPECT_EQ(p.duplicate_words, (std::vector<uint16_t>{10 << 7, 5 << 7}));
        EXPECT_EQ(p.vertex_data.size(), 5u * 16);
        // Six vertices, duplicates included, need 24 bytes of multipliers, which round up to 32.
        // The second game's packets give none.
        EXPECT_EQ(p.rgba_multipliers.size(), second_game ? 0u : 32u);  // align16(4 * 6)
    }
}

TEST(MobyPacket, GroupSharesCacheSlotsAndTexture) {
    // The second packet has no transfers: it loads slot 28 written by the
    // first, duplicates vertex id 300 from the first packet's cache and
    // starts with the first packet's last texture.
    PacketSpec second;
    second.main = {vert(18, 28, 32, 0, 0, 0, 0, 1)};
    second.duplicates = {300 << 7};
    second.vif = vif_list(st_pairs(2), 0, {1, 2, 1, 0}, {}, {});
    ByteWriter w;
    w.zeros(16);
    const auto e0 = test::append_packet(w, baseline(), false);
    const auto e1 = test::append_packet(w, second, false);
    // The packet table follows the packet data, at 16 bytes per entry. The read below starts at
    // entry 0 and takes two.
    const size_t table = w.size();
    w.raw(e0).raw(e1);
    auto r = read_packet_group(false, w.bytes, table, 0, 2, false);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 2u);
    const MobyPacket& p = (*r)[1];
    EXPECT_EQ(p.start_texture, kTexA);
    ASSERT_EQ(p.vertices.size(), 2u);
    EXPECT_EQ(p.vertices[0].blend(), JointBlend::single(7));
    EXPECT_EQ(p.vertices[1].blend(), JointBlend::single(3));
    EXPECT_EQ(p.vertices[1].id, 300);
    EXPECT_EQ(p.vertices[1].source, kMobyDuplicate);
    EXPECT_EQ(p.empty_duplicates, 0u);

    // A fresh group does not see the first packet's slots.
    auto alone = read_packet_group(false, w.bytes, table, 1, 1, false);
    ASSERT_FALSE(alone.ok());
    EXPECT_EQ(alone.error().message(), "moby skin: load from a VU0 slot that was never written");
    // Entry 2 would begin 32 bytes into the table, which is exactly the end of the data.
    auto past = read_packet_group(false, w.bytes, table, 2, 1, false);
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error(), FormatError::range("moby packet table", table + 32, 16, w.size()));
}

TEST(MobyPacket, IndexStreamEdges) {
    struct Case {
        const char* what;
        std::vector<uint8_t> indices;
        uint8_t first_secret;
        std::vector<uint32_t> textures;
        std::vector<uint8_t> secrets;
        std::vector<MobyTriangle> triangles;
        const char* error;
    };
    const uint32_t none = kMobyNoTexture;
    // The last three entries before the terminator are dropped, so n entries can give at most n -
    // 5 triangles: seven entries keep four and form two. Entries with the restart bit or from a
    // texture switch still move the strip on but form no triangle. Dropped entries are checked
    // too: index 7 fails with six vertices although it would never be drawn.
    const Case cases[] = {
        {"five entries keep two: no triangle", {1, 2, 3, 4, 5, 0}, 0, {}, {}, {}, nullptr},
        {"seven entries: third and fourth", {1, 2, 3, 4, 5, 6, 1, 0}, 0, {}, {}, {{0, 1, 2, none}, {1, 2, 3, none}},
         nullptr},
        {"restart flag suppresses a triangle", {1, 2, 0x83, 4, 5, 6, 1, 0}, 0, {}, {}, {{1, 2, 3, none}}, nullptr},
        {"no winding alternation", {3, 2, 1, 2, 3, 4, 5, 0}, 0, {}, {}, {{2, 1, 0, none}, {1, 0, 1, none}}, nullptr},
        {"texture switch restarts the strip once", {1, 2, 3, 0, 2, 3, 4, 5, 6, 0}, 1, {7, 8}, {0, 0},
         {{0, 1, 2, none}, {2, 0, 1, 7}, {0, 1, 2, 7}}, nullptr},
        {"two entries", {1, 2, 0}, 0, {}, {}, {}, "moby packet: fewer than 3 indices before the terminator"},
        {"index past the vertices", {1, 2, 7, 0}, 0, {}, {}, {}, "moby packet: vertex index out of range"},
        {"index 0 with the restart bit", {1, 0x80, 3, 0}, 0, {}, {}, {}, "moby packet: vertex index out of range"},
        {"switch to index 0", {1, 2, 3, 0, 1, 0}, 0x80, {7}, {0}, {}, "moby packet: vertex index out of range"},
        {"switch without an ad-gif block", {1, 2, 3, 0, 1, 0}, 3, {}, {}, {},
         "moby packet: texture switch without an ad-gif block"},
        {"no terminator", {1, 2, 3, 4}, 0, {}, {}, {}, "moby packet: index stream not terminated"},
    };
    for (const auto& c : cases) {
        PacketSpec p;
        // All six vertices read slot 0, which the first one fills itself, so skinning cannot fail
        // and only the index stream decides the outcome.
        p.main = {vert(0, 0, 0, 0, 0, 0, 0, 1), vert(2, 0, 4, 0, 0, 0, 0, 2), vert(4, 0, 8, 0, 0, 0, 0, 3),
                  vert(6, 0, 12, 0, 0, 0, 0, 4), vert(8, 0, 16, 0, 0, 0, 0, 5), vert(10, 0, 20, 0, 0, 0, 0, 6)};
        p.vif = vif_list(st_pairs(6), c.first_secret, c.indices, c.textures, c.secrets);
        auto r = read(p);
        if (c.error) {
            ASSERT_FALSE(r.ok()) << c.what;
            EXPECT_EQ(r.error().message(), c.error) << c.what;
        } else {
            ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().message();
            EXPECT_EQ(r->triangles, c.triangles) << c.what;
        }
    }
}

TEST(MobyPacket, Failures) {
    struct Case {
        const char* what;
        bool second_game;
        std::function<void(PacketSpec&)> damage;
        std::string error;
    };
    // This leaves the ST unpack alone, one short of the two that a non-metal packet needs.
    const auto only_st = [](PacketSpec& p) {
        ByteWriter w;
        test::vif_st(w, st_pairs(6));
        p.vif = w.bytes;
    };
    // Each damage changes one property of a fresh baseline, so the expected message belongs to
    // that change. In the last case the weights become 64 + 191 = 255, one less than the 256 they
    // must add up to.
    const Case cases[] = {
        {"only a V2_16 unpack", false, only_st, "moby packet: fewer than 2 unpacks"},
        {"no unpacks", false, [](PacketSpec& p) { p.vif = {0, 0, 0, 0}; }, "moby packet: fewer than 2 unpacks"},
        {"first unpack is V4_8", false,
         [](PacketSpec& p) {
             ByteWriter w;
             test::vif_indices(w, 0, {1, 2, 3, 0});
             test::vif_indices(w, 0, {1, 2, 3, 0});
             p.vif = w.bytes;
         },
         "moby packet: first unpack is not V2_16"},
        {"index unpack is V4_16", false,
         [](PacketSpec& p) {
             ByteWriter w;
             test::vif_st(w, st_pairs(6));
             test::vif_indices(w, 0, {1, 2, 3, 0}, 0x6d);
             p.vif = w.bytes;
         },
         "moby packet: index unpack is not V4_8"},
        {"texture unpack is V4_16", false,
         [](PacketSpec& p) {
             ByteWriter w;
             test::vif_st(w, st_pairs(6));
             test::vif_indices(w, 0, {1, 2, 3, 0});
             test::vif_adgif(w, {1}, {0}, 0x6d);
             p.vif = w.bytes;
         },
         "moby packet: texture unpack is not V4_32"},
        {"list runs past its end", false,
         [](PacketSpec& p) {
             p.vif = {0, 0, 0, 0x30};
         },
         "VIF packet runs past end of list"},
        {"table transfer count", false, [](PacketSpec& p) { p.table_transfer_count = 7; },
         "moby packet: transfer count mismatch"},
        {"entry transfer count", false, [](PacketSpec& p) { p.entry_transfer_count = 7; },
         "moby packet: entry/table transfer count mismatch"},
        {"entry eighths", false, [](PacketSpec& p) { p.entry_eighths = 2; },
         "moby packet: redundant entry fields do not match"},
        {"entry quarters", true, [](PacketSpec& p) { p.entry_quarters = 1; },
         "moby packet: redundant entry fields do not match"},
        {"no epilogue record", false, [](PacketSpec& p) { p.epilogue = 0; }, "moby packet: epilogue vertex count 0"},
        {"seven epilogue records", true, [](PacketSpec& p) { p.epilogue = 7; },
         "moby packet: epilogue vertex count 7"},
        {"vertex data end before its start", false, [](PacketSpec& p) { p.end_before_data = true; },
         "moby packet: unknown_e before vertex table"},
        {"multiplier blob one quadword long", false, [](PacketSpec& p) { p.multiplier_delta = 16; },
         "moby packet: multiplier blob is not align16(4 * transfer_vertex_count)"},
        {"ST array short", false,
         [](PacketSpec& p) { p.vif = vif_list(st_pairs(5), 0, {1, 2, 3, 0}, {}, {}); },
         "moby packet: ST array shorter than vertex list"},
        {"skinning failure passes through", false, [](PacketSpec& p) { p.two_way[0].cmd[5] = 191; },
         "moby skin: 2-way weights do not sum to 256"},
    };
    for (const auto& c : cases) {
        PacketSpec p = baseline();
        c.damage(p);
        auto r = read(p, c.second_game);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error().message(), c.error) << c.what;
    }
}

TEST(MobyPacket, EpilogueSizesPlaceTheIds) {
    // Ids of the first S - 7 vertices sit in later records, the rest in the
    // last record; every epilogue length from 1 to 6 must give the same ids.
    for (int epilogue = 1; epilogue <= 6; ++epilogue) {
        PacketSpec p;
        // Each vertex puts its own joint k into slot 4k and reads that slot back, which works
        // because the load comes before the read. Ids count down from 500, so they cannot be
        // mistaken for positions.
        for (uint16_t k = 0; k < 9; ++k) p.main.push_back(vert(2 * k, 4 * k, 4 * k, 0, 0, 0, 0, 500 - k));
        p.epilogue = epilogue;
        p.vif = vif_list(st_pairs(9), 0, {1, 2, 3, 0}, {}, {});
        auto r = read(p);
        ASSERT_TRUE(r.ok()) << epilogue << ": " << r.error().message();
        for (uint16_t k = 0; k < 9; ++k) {
            EXPECT_EQ((*r).vertices[k].id, 500 - k) << epilogue << " " << k;
            EXPECT_EQ((*r).vertices[k].blend(), JointBlend::single(static_cast<uint8_t>(k))) << k;
        }
    }
}

TEST(MobyPacket, RedundantEntryFieldsRoundUp) {
    // Entry bytes 13 and 14 are ceil(3T / 8) and ceil(T / 4).
    struct Case {
        uint8_t transfer, eighths, quarters;
        bool ok;
    };
    // For T = 5, 15 / 8 and 5 / 4 both round up to 2. For T = 8 the divisions are exact, giving 3
    // and 2, so a value one too high is refused as well as one too low.
    const Case cases[] = {
        {5, 2, 2, true}, {5, 1, 2, false}, {5, 2, 1, false},
        {8, 3, 2, true}, {8, 3, 3, false}, {8, 2, 2, false}, {8, 4, 2, false},
    };
    for (const auto& c : cases) {
        PacketSpec p;
        for (uint8_t k = 0; k < c.transfer; ++k) p.main.push_back(vert(2 * k, 4 * k, 4 * k, 0, 0, 0, 0, k));
        p.vif = vif_list(st_pairs(c.transfer), 0, {1, 2, 3, 0}, {}, {});
        p.entry_eighths = c.eighths;
        p.entry_quarters = c.quarters;
        auto r = read(p);
        const std::string what = std::to_string(c.transfer) + ": " + std::to_string(c.eighths) + ", " +
                                 std::to_string(c.quarters);
        ASSERT_EQ(r.ok(), c.ok) << what;
        if (!c.ok) {
            EXPECT_EQ(r.error().message(), "moby packet: redundant entry fields do not match") << what;
        }
    }
}

TEST(MobyPacket, RangeFailures) {
    const Built b = build(baseline(), false);
    auto g = std::make_unique<PacketGroupState>();
    MobyPacketEntry e = b.entry;
    // 200 quadwords of 16 bytes are the 3200 bytes named in the error.
    e.vif_qwords = 200;
    auto r = read_moby_vif_list(false, b.bytes, e, false, *g);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), FormatError::range("moby VIF list", e.vif_offset, 3200, b.bytes.size()));
    e = b.entry;
    // Only 16 bytes are left at this offset, half of the 32-byte header.
    e.vertex_table_offset = static_cast<uint32_t>(b.bytes.size() - 16);
    r = read_moby_vif_list(false, b.bytes, e, false, *g);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), FormatError::range("moby vertex table header", b.bytes.size() - 16, 32, b.bytes.size()));
    // First game: the multiplier blob ends (entry byte 12) before the vertex
    // data end that the table gives.
    e = b.entry;
    e.area_end = 0;
    r = read_moby_vif_list(false, b.bytes, e, false, *g);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "moby packet: multiplier blob starts past the vertex data");
    // The vertex records cut short.
    std::vector<uint8_t> cut(b.bytes.begin(), b.bytes.end() - 40);
    r = read_moby_vif_list(false, cut, b.entry, false, *g);
    ASSERT_FALSE(r.ok());
    // Only the label is compared, which is enough to tell which part of the packet failed to fit.
    EXPECT_STREQ(r.error().label, "moby RGBA multipliers");
}

std::array<uint8_t, 16> metal_record(uint8_t k, uint8_t count, uint8_t w0, uint8_t w1) {
    // Bytes 0 to 3 and the little-endian pair 4 and 5 are the position, 6 and 7 the normal. Three
    // joints follow from byte 8, then the joint count in byte 11 and the weights from byte 12.
    return {k, 1, 2, 3, 0x34, 0x12, 0x60, 0x61, static_cast<uint8_t>(k + 1), static_cast<uint8_t>(k + 2), 9, count,
            w0, w1, 0, 0};
}

TEST(MobyPacket, MetalPackets) {
    PacketSpec p;
    p.metal = true;
    p.metal_vertices = {metal_record(0, 0, 0, 0), metal_record(1, 2, 56, 200), metal_record(2, 1, 0, 0)};
    ByteWriter w;
    // A metal list has no ST unpack, so the index unpack comes first and the st words read as 0.
    test::vif_indices(w, 0, {1, 2, 3, 0});
    p.vif = w.bytes;
    auto r = read(p);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->vertices.size(), 3u);
    EXPECT_TRUE(r->metal);
    EXPECT_TRUE(r->st_pairs.empty());
    const MobyVertex& v = r->vertices[1];
    // Record 1 has a count of 2, so only joints 2 and 3 are used and the third joint byte, 9, is
    // ignored. The weights 56 and 200 add up to 256.
    EXPECT_EQ(v.blend(), two_joints(2, 3, 56, 200));
    EXPECT_EQ(v.position_class, kMobyMetal);
    EXPECT_EQ(v.id, 1);
    EXPECT_EQ(v.st, 0u);
    EXPECT_EQ(v.position, (std::array<uint8_t, 4>{1, 1, 2, 3}));
    EXPECT_EQ(v.last_position, 0x1234);
    EXPECT_EQ(v.normal0, 0x60);
    EXPECT_EQ(v.normal1, 0x61);
    // A joint count of 0 is read as one joint, taken from byte 8.
    EXPECT_EQ(r->vertices[0].blend(), JointBlend::single(1));
    EXPECT_TRUE(r->triangles.empty());  // three entries, all dropped

    struct Case {
        const char* what;
        std::function<void(PacketSpec&)> damage;
        const char* error;
    };
    const Case cases[] = {
        {"no unpacks", [](PacketSpec& q) { q.vif = {0, 0, 0, 0}; }, "moby packet: missing index unpack"},
        {"implausible count", [](PacketSpec& q) { q.metal_count = 4097; }, "moby metal packet: implausible vertex count"},
        {"blend of four joints", [](PacketSpec& q) { q.metal_vertices[2][11] = 4; }, "moby metal vertex: joint count > 3"},
    };
    for (const auto& c : cases) {
        PacketSpec q = p;
        c.damage(q);
        auto e = read(q);
        ASSERT_FALSE(e.ok()) << c.what;
        EXPECT_EQ(e.error().message(), c.error) << c.what;
    }
    PacketSpec q = p;
    // The stored count says four while only three records were written, so the range check on the
    // records has to catch it.
    q.metal_count = 4;
    auto e = read(q);
    ASSERT_FALSE(e.ok());
    EXPECT_STREQ(e.error().label, "moby metal vertices");
}

}  // namespace
}  // namespace qz::formats
