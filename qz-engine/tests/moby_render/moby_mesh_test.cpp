// The class mesh builders: vertex colours through the slot table, the split
// by texture and packet kind, the skipped triangles (texture 255, a vertex
// past the packet's), joint counts above 3, the metal split by slot code and
// reflection, the vertex layout, each mesh's alpha range, the low list's
// rigid build, and the textured build against a plain one that emits three
// vertices per triangle.
#include "qz-engine/src/moby_render/moby_mesh.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::engine {
namespace {

using formats::MobyPacket;
using formats::MobyTriangle;
using formats::MobyVertex;

// Builds a vertex that the expected values below depend on: normals 0x12 and 0x34 become 0x3412 in
// the low half of skin word 0, and weights {256, 0, 0} make skin word 2 equal 256. By default it
// has one joint, number 0. Changing any of these fields changes what several tests expect.
MobyVertex vertex(int16_t x, uint16_t id, uint8_t joints = 1, std::array<uint8_t, 3> joint = {0, 0, 0}) {
    MobyVertex v;
    // x is stored low byte first. The cast to uint16_t keeps the bit pattern of a negative number:
    // -1000 is 0xFC18 and is stored as 0x18, 0xFC, which plain_build joins again and reads as
    // int16_t.
    v.position = {static_cast<uint8_t>(x), static_cast<uint8_t>(uint16_t(x) >> 8), 2, 0};
    v.last_position = 3;
    v.id = id;
    v.blend_kind = joints;
    v.joints = joint;
    v.weights = {256, 0, 0};
    v.normal0 = 0x12;
    v.normal1 = 0x34;
    v.st = 0x1000u | (0xF000u << 16);  // u 1.0, v -1.0
    return v;
}
// The duplicate flag makes the vertex take its colour from what an earlier vertex left in the
// named slot, instead of from its own packet's list. The position is a plain x of 0, since tests
// using it look at colours or compare two builds.
MobyVertex reused(uint16_t slot) {
    MobyVertex v = vertex(0, slot);
    v.source = formats::kMobyDuplicate;
    return v;
}

// A packet with these vertices, triangles and colour list.
MobyPacket packet(std::vector<MobyVertex> vertices, std::vector<MobyTriangle> triangles,
                  std::vector<uint32_t> colours = {}) {
    MobyPacket p;
    p.vertices = std::move(vertices);
    p.triangles = std::move(triangles);
    // Each colour goes in low byte first, so 0x11223344 becomes 44 33 22 11 and the alpha is the
    // top byte of the number. transfer_count below holds the number of colours, not of bytes, and
    // has to fit in a uint8_t.
    for (uint32_t c : colours)
        for (int b = 0; b < 4; ++b) p.rgba_multipliers.push_back(static_cast<uint8_t>(c >> (8 * b)));
    p.entry.transfer_count = static_cast<uint8_t>(colours.size());
    return p;
}

// Fills all slots with 255 before setting the named ones, so a triangle on a slot the caller
// didn't list is skipped by the build. info_with({}) therefore leaves just the untextured and the
// metal triangles drawable.
MobyClassMeshInfo info_with(std::initializer_list<std::pair<size_t, uint8_t>> slots) {
    MobyClassMeshInfo info;
    info.textures.fill(255);
    for (auto [slot, texture] : slots) info.textures[slot] = texture;
    return info;
}

// A class's sixteen texture slots are its table entry's bytes 16..31; a
// vertex's skin words: normals, joint count (none when rigid) and packet
// kind; joints; weights at 10 bits each; the colour.
TEST(MobyMesh, TextureSlotsAndSkinWords) {
    formats::LevelMobyClass c;
    // Each byte gets a different value, so reading from a wrong offset shows up: byte 16 holds 116
    // and byte 31 holds 131.
    for (size_t k = 0; k < 32; ++k) c.entry.bytes[k] = static_cast<uint8_t>(100 + k);
    const MobyClassMeshInfo info = moby_class_mesh_info(c);
    for (size_t k = 0; k < 16; ++k) EXPECT_EQ(info.textures[k], 116 + k) << k;

    MobyVertex v = vertex(0, 0, 2, {4, 5, 6});
    v.weights = {1, 2, 3};
    const struct {
        bool rigid, second_kind;
        uint32_t colour;
        // Two joints put 0x02 in bits 16 to 23 of word 0 in the first case. The second case clears
        // that count because it is rigid and sets bit 24 for the second kind, yet joints 4, 5, 6
        // and the weights are still packed as before.
        std::array<uint32_t, 4> want;
    } cases[] = {
        {false, false, 0xAABBCCDD, {0x00023412, 0x060504, 1 | 2 << 10 | 3 << 20, 0xAABBCCDD}},
        {true, true, 7, {0x01003412, 0x060504, 1 | 2 << 10 | 3 << 20, 7}},
    };
    for (const auto& k : cases) EXPECT_EQ(moby_skin_words(v, k.rigid, k.second_kind, k.colour), k.want) << k.rigid;
}

// All packets go through one call because the slot table carries over from packet to packet. Their
// order matters: packet 1 can read slot 6 since packet 0 wrote it, while slot 7 in packet 2 has no
// earlier writer and falls back to grey.
TEST(MobyMesh, VertexColoursThroughTheSlotTable) {
    // Packet 0: three own vertices (slots 5, 6, 0x205) with a list of two
    // colours; packet 1: an own vertex, then a reused one naming slot 6 and
    // an own-flagged one after it naming slot 5 (0x205 wrote it last).
    const std::vector<MobyPacket> list = {
        packet({vertex(0, 5), vertex(1, 6), vertex(2, 0x205)}, {}, {0x11223344, 0x55667788}),
        packet({vertex(0, 9), reused(6), vertex(0, 5)}, {}, {0x01020304}),
        packet({reused(7)}, {}),
    };
    const auto colours = packet_vertex_colours(list);
    const std::vector<std::vector<uint32_t>> expected = {
        {0x11223344, 0x55667788, kMobyGrey},
        {0x01020304, 0x55667788, kMobyGrey},  // slot 5 got grey from 0x205
        {kMobyGrey},                          // slot 7 never written
    };
    EXPECT_EQ(colours, expected);
}

TEST(MobyMesh, TexturedSplitAndSkippedTriangles) {
    // Slot 0 -> texture 4, slot 1 -> 255 (skipped), slot 20 is no slot, -1 untextured.
    const MobyClassMeshInfo info = info_with({{0, 4}});
    // Of the six triangles in packet 0, three survive: two on slot 0 and the untextured one. The
    // others fail on a slot holding 255, a slot past the table and a vertex index past the
    // packet's four.
    const std::vector<MobyPacket> list = {
        packet({vertex(0, 0), vertex(1, 1), vertex(2, 2), vertex(3, 3)},
               {{0, 1, 2, 0}, {1, 2, 3, 0}, {0, 1, 2, 1}, {0, 1, 2, 20}, {0, 1, 9, 0}, {0, 2, 3, formats::kMobyNoTexture}}),
        packet({vertex(5, 0), vertex(6, 1), vertex(7, 2)}, {{0, 1, 2, 0}, {2, 1, 0, 0}}),
    };
    platform::Meshes meshes;
    // The argument 1 is the index of the first packet of the second kind, so packet 0 is of the
    // first kind and packet 1 of the second. The false asks for a skinned build.
    const auto built = build_moby_packet_mesh(info, list, false, 1, meshes);
    struct Expect {
        int64_t texture;
        bool second;
        uint64_t triangles;
        size_t vertices;
        std::vector<uint32_t> vids;
    };
    // Entries come sorted by texture, then by kind, with the untextured -1 in front. Vertices are
    // shared inside a mesh: the second entry has two triangles and six indices but four vertices.
    // Packet 1 starts at vid 4 because packet 0 has four vertices, whether or not a given mesh
    // uses them all.
    const Expect expected[] = {
        {-1, false, 1, 3, {0, 2, 3}},
        {4, false, 2, 4, {0, 1, 2, 3}},  // the triangle naming vertex 9 is gone
        {4, true, 2, 3, {4, 5, 6}},      // packet 1 is of the second kind; vids run on
    };
    ASSERT_EQ(built.entries.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const MobyMeshEntry& e = built.entries[i];
        EXPECT_EQ(e.texture, expected[i].texture);
        EXPECT_EQ(e.second_kind, expected[i].second);
        EXPECT_EQ(e.triangles, expected[i].triangles);
        const platform::Mesh* m = meshes.get(e.mesh);
        // A fatal check, because the lines after it dereference the mesh.
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->positions.size(), expected[i].vertices);
        EXPECT_EQ(m->indices.size(), 3 * expected[i].triangles);
        EXPECT_EQ(m->attribute(kMobyVidAttribute)->words, expected[i].vids);
        const auto& skin = m->attribute(kMobySkinAttribute)->words;
        ASSERT_EQ(skin.size(), 4 * expected[i].vertices);
        // The top byte of skin word 0 carries the packet kind, so the shader side can tell the
        // kinds apart per vertex as well as per entry.
        EXPECT_EQ(skin[0] >> 24, expected[i].second ? 1u : 0u);
        EXPECT_EQ(skin[0] & 0xffff, 0x3412u);
        ASSERT_EQ(m->uvs.size(), expected[i].vertices);
        EXPECT_EQ(m->uvs[0].x, 1.0f);
        EXPECT_EQ(m->uvs[0].y, -1.0f);
    }
    // Every triangle on a slot of entry 255 or no slot: no mesh at all.
    const std::vector<MobyPacket> unused = {packet({vertex(0, 0), vertex(1, 1), vertex(2, 2)},
                                                   {{0, 1, 2, 0}, {0, 1, 2, 15}, {0, 1, 2, 16}})};
    platform::Meshes none;
    EXPECT_TRUE(build_moby_packet_mesh(info_with({}), unused, false, 1, none).entries.empty());
    // An empty entry list alone would not show a mesh that was added to the store and then left
    // out of the result, so the store's size is checked too.
    EXPECT_EQ(none.size(), 0u);
}

// Runs the same joint data through the mesh build and through moby_max_joint_index. The count is
// limited to 3 in the skin word, and the largest joint is taken from the joints the count covers,
// with the first one included even at count 0.
TEST(MobyMesh, JointCountsAndLargestJoint) {
    struct Case {
        const char* what;
        uint8_t count;
        std::array<uint8_t, 3> joints;
        bool rigid;
        uint8_t largest;
        uint32_t word0_count;
    };
    const Case cases[] = {
        {"count 0 still counts its first joint", 0, {9, 30, 40}, false, 9, 0},
        {"count 2", 2, {3, 11, 40}, false, 11, 2},
        {"count 3", 3, {3, 11, 40}, false, 40, 3},
        {"count 7 reads three joints", 7, {3, 11, 40}, false, 40, 3},
        {"rigid tracks nothing", 3, {3, 11, 40}, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Vertices 1 and 2 keep the default joint 0, so the largest joint found comes from the
        // first vertex alone.
        const std::vector<MobyPacket> list = {
            packet({vertex(0, 0, c.count, c.joints), vertex(1, 1), vertex(2, 2)}, {{0, 1, 2, formats::kMobyNoTexture}})};
        platform::Meshes meshes;
        const auto built = build_moby_packet_mesh(info_with({}), list, c.rigid, 1, meshes);
        EXPECT_EQ(built.max_joint, c.largest);
        const auto& skin = meshes.get(built.entries.at(0).mesh)->attribute(kMobySkinAttribute)->words;
        EXPECT_EQ((skin[0] >> 16) & 0xff, c.word0_count);
        // All three joint numbers are packed whatever the count says, even for rigid builds; it is
        // the count in word 0 that tells how many are used.
        EXPECT_EQ(skin[1], uint32_t{c.joints[0]} | uint32_t{c.joints[1]} << 8 | uint32_t{c.joints[2]} << 16);
        EXPECT_EQ(skin[2], 256u);
        formats::MobyClass cls;
        cls.packets0 = list;
        // This function takes the class and no rigid flag, so in the rigid case it still finds
        // joint 40 where the build reports 0.
        EXPECT_EQ(moby_max_joint_index(cls), c.rigid ? 40 : c.largest);
    }
    EXPECT_EQ(moby_max_joint_index(formats::MobyClass{}), 0);
}

// The layout the moby shaders read: MobySkin four u32 words a vertex at
// location 2 in both kinds; the textured meshes add texture coordinates and
// MobyVid, one u32 at location 3.
TEST(MobyMesh, TheVertexLayoutTheShadersRead) {
    const MobyPacket p = packet({vertex(0, 0), vertex(1, 1), vertex(2, 2), vertex(3, 3)},
                                {{0, 1, 2, formats::kMobyNoTexture}, {1, 2, 3, formats::kMobyNoTexture}});
    // The metal copy has the same geometry and differs in the slot code alone, -2 on each
    // triangle, so any difference in layout comes from the builder and not from the input.
    MobyPacket metal = p;
    for (MobyTriangle& t : metal.triangles) t.texture = static_cast<uint32_t>(-2);
    platform::Meshes meshes;
    const auto textured = build_moby_packet_mesh(info_with({}), std::vector<MobyPacket>{p}, false, 1, meshes);
    const auto metallic = build_moby_metal_mesh(info_with({}), std::vector<MobyPacket>{metal}, meshes);
    struct Case {
        const char* what;
        platform::Handle<platform::Mesh> mesh;
        bool textured;
    };
    const Case cases[] = {{"textured", textured.entries.at(0).mesh, true}, {"metal", metallic.entries.at(0).mesh, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::Mesh& m = *meshes.get(c.mesh);
        // Two triangles that share an edge give four vertices rather than six, which makes this a
        // check of vertex sharing in both builders.
        ASSERT_EQ(m.positions.size(), 4u);
        const platform::VertexAttribute* skin = m.attribute(kMobySkinAttribute);
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ(skin->location, kMobySkinLocation);
        EXPECT_EQ(skin->format, platform::VertexFormat::U32);
        EXPECT_EQ(skin->components, 4);
        EXPECT_EQ(skin->words.size(), 4 * m.positions.size());
        const platform::VertexAttribute* vid = m.attribute(kMobyVidAttribute);
        EXPECT_EQ(m.uvs.size(), c.textured ? m.positions.size() : 0u);
        // The vid attribute must be present on the textured mesh and absent on the metal one. The
        // assertion covers both, and the metal case then leaves the loop body since it has nothing
        // further to check.
        ASSERT_EQ(vid != nullptr, c.textured);
        if (!vid) continue;
        EXPECT_EQ(vid->location, kMobyVidLocation);
        EXPECT_EQ(vid->format, platform::VertexFormat::U32);
        EXPECT_EQ(vid->components, 1);
        EXPECT_EQ(vid->words.size(), m.positions.size());
    }
}

// Each textured mesh's alpha range is the lowest and highest alpha of its
// own vertices' colours (a vertex past the colour list is grey, 128).
TEST(MobyMesh, EachMeshsVertexAlphaRange) {
    // The two triangles overlap in vertices 1 and 2 but use different texture slots, so a range
    // computed over the whole packet instead of per mesh would give wrong numbers for at least one
    // of them.
    struct Case {
        const char* what;
        std::vector<uint32_t> colours;  // of vertices 0..2; texture slot 0 draws them, slot 1 vertices 1..3
        AlphaRange slot0, slot1;
    };
    const Case cases[] = {
        {"no colour list: grey", {}, {128, 128}, {128, 128}},
        {"all alpha 0, the fourth vertex grey", {0x00FFFFFF, 0x00112233, 0x00000000}, {0, 0}, {0, 128}},
        {"all alpha 255", {0xFF000000, 0xFF000000, 0xFF000000}, {255, 255}, {128, 255}},
        {"mixed", {0x40000000, 0x10000000, 0x90000000}, {0x10, 0x90}, {0x10, 0x90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<MobyPacket> list = {
            packet({vertex(0, 0), vertex(1, 1), vertex(2, 2), vertex(3, 3)}, {{0, 1, 2, 0}, {1, 2, 3, 1}}, c.colours)};
        platform::Meshes meshes;
        // Slots 0 and 1 map to textures 4 and 5, and entries are sorted by texture, so entry 0
        // belongs to slot 0 and entry 1 to slot 1.
        const auto built = build_moby_packet_mesh(info_with({{0, 4}, {1, 5}}), list, false, 1, meshes);
        ASSERT_EQ(built.entries.size(), 2u);
        // The extra parentheses are needed: the preprocessor would otherwise split the macro's
        // arguments at the comma inside the braces.
        EXPECT_EQ((AlphaRange{built.entries[0].alpha_min, built.entries[0].alpha_max}), c.slot0);
        EXPECT_EQ((AlphaRange{built.entries[1].alpha_min, built.entries[1].alpha_max}), c.slot1);
    }
}

// The low-detail list is built rigid (joint count 0, no joint tracked)
// unless the class's header byte 9 says it is skinned; all its packets are
// of the first kind.
TEST(MobyMesh, TheLowListIsRigidUnlessTheClassSaysSkinned) {
    struct Case {
        uint8_t header9;
        uint32_t word0_count;
        uint8_t largest;
    };
    // Both 1 and 0x80 give a skinned build, so the byte is tested for being non-zero and not for
    // its lowest bit. Skinned vertices report count 2 and largest joint 11; rigid ones report 0
    // for both.
    const Case cases[] = {{0, 0, 0}, {1, 2, 11}, {0x80, 2, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.header9});
        formats::LevelMobyClass cls;
        cls.cls.header[9] = c.header9;
        // Two packets, so that a build treating the second one as the second kind would split them
        // into two entries. As both are of the first kind and untextured, they merge into one mesh
        // with 2 triangles and 6 vertices.
        for (int k = 0; k < 2; ++k)
            cls.cls.packets1.push_back(packet({vertex(0, 0, 2, {3, 11, 0}), vertex(1, 1, 2, {3, 11, 0}), vertex(2, 2, 2, {3, 11, 0})},
                                              {{0, 1, 2, formats::kMobyNoTexture}}));
        platform::Meshes meshes;
        const auto built = build_moby_low_mesh(cls, meshes);
        ASSERT_EQ(built.entries.size(), 1u);
        EXPECT_FALSE(built.entries[0].second_kind);
        EXPECT_EQ(built.entries[0].triangles, 2u);
        EXPECT_EQ(built.max_joint, c.largest);
        const auto& skin = meshes.get(built.entries[0].mesh)->attribute(kMobySkinAttribute)->words;
        ASSERT_EQ(skin.size(), 4u * 6);
        for (size_t v = 0; v < 6; ++v) {
            EXPECT_EQ((skin[4 * v] >> 16) & 0xff, c.word0_count) << v;
            EXPECT_EQ(skin[4 * v] >> 24, 0u) << v;
        }
    }
}

// The reflection state runs from packet to packet: a packet with its own word list sets or clears
// it, and one with an empty list keeps what the previous packet left. The four packets must
// therefore be built in this order.
TEST(MobyMesh, MetalSplitBySlotCodeAndReflection) {
    const uint32_t m2 = static_cast<uint32_t>(-2), m3 = static_cast<uint32_t>(-3);
    MobyPacket p0 = packet({vertex(0, 0, 1, {5, 0, 0}), vertex(1, 1), vertex(2, 2)},
                           {{0, 1, 2, m2}, {0, 1, 2, m3}, {0, 1, 2, 0}, {0, 1, 7, m3}});
    p0.metal_header = {3, 0, m3, 0};  // a word list of one: the reference word is -3
    MobyPacket p1 = packet({vertex(3, 0), vertex(4, 1), vertex(5, 2)}, {{0, 1, 2, m3}});  // empty list: inherits
    MobyPacket p2 = packet({vertex(3, 0), vertex(4, 1), vertex(5, 2)}, {{0, 1, 2, m3}});
    p2.metal_header = {3, m2, 0, 0};  // its own list: not reflecting
    MobyPacket p3 = packet({vertex(3, 0), vertex(4, 1), vertex(5, 2)}, {{0, 1, 2, m3}});  // after p2: clear
    platform::Meshes meshes;
    const auto built = build_moby_metal_mesh(info_with({}), std::vector<MobyPacket>{p0, p1, p2, p3}, meshes);
    struct Expect {
        int32_t code;
        bool reflection;
        uint64_t triangles;
    };
    // Sorted by code, then with non-reflecting first. Code -3 without reflection comes from p2 and
    // p3, code -3 with it from p0 and p1. The -2 triangle in p0 does not match that packet's
    // reference word -3, so it does not reflect.
    const Expect expected[] = {{-3, false, 2}, {-3, true, 2}, {-2, false, 1}};
    ASSERT_EQ(built.entries.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(built.entries[i].slot_code, expected[i].code);
        EXPECT_EQ(built.entries[i].reflection, expected[i].reflection);
        EXPECT_EQ(built.entries[i].triangles, expected[i].triangles);
        const platform::Mesh* m = meshes.get(built.entries[i].mesh);
        EXPECT_TRUE(m->uvs.empty());
        EXPECT_EQ(m->attribute(kMobyVidAttribute), nullptr);
        const auto& skin = m->attribute(kMobySkinAttribute)->words;
        // Every fourth word is the vertex colour, which metal meshes leave at 0.
        for (size_t k = 3; k < skin.size(); k += 4) EXPECT_EQ(skin[k], 0u);
    }
    EXPECT_EQ(built.max_joint, 5);
}

// The plain model: every kept triangle's three corners in key order, as
// (position x, MobyVid, skin words) per corner.
using Corner = std::tuple<float, uint32_t, std::array<uint32_t, 4>>;
// An unshared model of the skinned build. The map's key order, texture then kind, is also the
// order the real entries must have. Colours and skin words come from packet_vertex_colours and
// moby_skin_words, whose values the tests above pin down, so what this model restates is the
// split, the skips, the vids and the corner order.
std::map<std::pair<int64_t, bool>, std::vector<Corner>> plain_build(const MobyClassMeshInfo& info,
                                                                   const std::vector<MobyPacket>& list,
                                                                   uint8_t first_kind) {
    std::map<std::pair<int64_t, bool>, std::vector<Corner>> out;
    const auto colours = packet_vertex_colours(list);
    uint32_t base = 0;
    for (size_t d = 0; d < list.size(); ++d) {
        for (const MobyTriangle& t : list[d].triangles) {
            if (t.a >= list[d].vertices.size() || t.b >= list[d].vertices.size() || t.c >= list[d].vertices.size())
                continue;
            int64_t texture = -1;
            if (t.texture != formats::kMobyNoTexture) {
                // Untextured triangles have been let through before this point, so the range test
                // sees slot numbers alone. It has to come before the lookup, as the table has 16
                // entries.
                if (t.texture > 15 || info.textures[t.texture] == 255) continue;
                texture = info.textures[t.texture];
            }
            for (uint32_t i : {t.a, t.b, t.c}) {
                const MobyVertex& v = list[d].vertices[i];
                out[{texture, d >= first_kind}].push_back(
                    {float(int16_t(v.position[0] | v.position[1] << 8)), base + i,
                     moby_skin_words(v, false, d >= first_kind, colours[d][i])});
            }
        }
        // Advances by the packet's full vertex count, including vertices no triangle uses, so a
        // vid names a vertex of the whole list and not of one mesh.
        base += static_cast<uint32_t>(list[d].vertices.size());
    }
    return out;
}

TEST(MobyMesh, TexturedBuildMatchesAPlainOne) {
    formats::test::SplitMix rng{0x6d6f6279};
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        MobyClassMeshInfo info = info_with({});
        // About a quarter of the slots hold 255. The rest draw from six textures, so several slots
        // often share one and their triangles have to merge into the same mesh.
        for (auto& t : info.textures) t = rng.below(4) == 0 ? 255 : static_cast<uint8_t>(rng.below(6));
        std::vector<MobyPacket> list(1 + rng.below(4));
        for (MobyPacket& p : list) {
            const uint32_t n = 3 + rng.below(8);
            for (uint32_t k = 0; k < n; ++k) {
                // The k > 0 test keeps the first vertex of a packet from being a reused one.
                MobyVertex v = rng.below(5) == 0 && k > 0 ? reused(static_cast<uint16_t>(rng.below(16)))
                                                           : vertex(static_cast<int16_t>(rng.below(2000)) - 1000,
                                                                    static_cast<uint16_t>(rng.below(16)),
                                                                    static_cast<uint8_t>(rng.below(5)),
                                                                    {uint8_t(rng.below(30)), uint8_t(rng.below(30)),
                                                                     uint8_t(rng.below(30))});
                p.vertices.push_back(v);
            }
            for (uint32_t t = 0, m = rng.below(12); t < m; ++t) {
                const uint32_t slot = rng.below(6) == 0 ? formats::kMobyNoTexture : rng.below(18);
                // Corner a can equal n, one past the last vertex, so some triangles must be
                // skipped. Slots run from 0 to 17, and 16 and 17 are past the table.
                p.triangles.push_back({rng.below(n + 1), rng.below(n), rng.below(n), slot});
            }
            // The colour list is shorter than the vertex list and may be empty, which brings in
            // the grey fallback.
            const uint32_t c = rng.below(n);
            for (uint32_t k = 0; k < 4 * c; ++k) p.rgba_multipliers.push_back(static_cast<uint8_t>(rng.u32()));
            p.entry.transfer_count = static_cast<uint8_t>(c);
        }
        // With 0 all packets are of the second kind; with 2 and a list of one or two packets, all
        // are of the first.
        const uint8_t first_kind = static_cast<uint8_t>(rng.below(3));
        platform::Meshes meshes;
        const auto built = build_moby_packet_mesh(info, list, false, first_kind, meshes);
        const auto plain = plain_build(info, list, first_kind);
        ASSERT_EQ(built.entries.size(), plain.size());
        size_t i = 0;
        for (const auto& [key, corners] : plain) {
            const MobyMeshEntry& e = built.entries[i++];
            EXPECT_EQ(e.texture, key.first);
            EXPECT_EQ(e.second_kind, key.second);
            const platform::Mesh& m = *meshes.get(e.mesh);
            const auto& skin = m.attribute(kMobySkinAttribute)->words;
            const auto& vid = m.attribute(kMobyVidAttribute)->words;
            ASSERT_EQ(m.indices.size(), corners.size());
            // Reading through the index buffer undoes the vertex sharing, so the result can be
            // compared corner by corner. This also fixes the triangle order and winding, not just
            // the set of triangles.
            for (size_t k = 0; k < corners.size(); ++k) {
                const uint32_t at = m.indices[k];
                const std::array<uint32_t, 4> words = {skin[4 * at], skin[4 * at + 1], skin[4 * at + 2],
                                                       skin[4 * at + 3]};
                EXPECT_EQ(Corner(m.positions[at].x, vid[at], words), corners[k]) << k;
            }
            // Deduplicated: no vertex twice.
            std::set<uint32_t> vids(vid.begin(), vid.end());
            // A vid identifies one vertex of the list, so a repeated vid would make the set
            // smaller than the attribute.
            EXPECT_EQ(vids.size(), vid.size());
        }
    }
}

}  // namespace
}  // namespace qz::engine
