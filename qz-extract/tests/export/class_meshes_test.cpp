/*
 * Runs export_tie_class and export_shrub_class on small hand-built classes and checks the glTF
 * data they leave in a GltfBuilder. A test starts from a class with one packet of 16 vertices,
 * edits the fields it is about, exports, and reads the result back through the cm_ helpers, which
 * follow glTF indices from mesh to primitive to accessor, material and sampler. Table-driven cases
 * share a loop but not state: each gets a new CmFixture, so mesh, material and sampler numbers
 * start again from 0. Two tests expect a damage error instead of a mesh.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qz-extract/src/export/class_meshes.hpp"

namespace qz::extract {
namespace {

// Expected values are compared as text, so the order of members in an object and the compact form
// without spaces are part of what the tests pin down.
std::string cm_json(const JsonValue& v) {
    std::string out;
    json_write(v, out, false, 0, 0);
    return out;
}

// Scans the members in order and returns the first match by reference into `o`, so the result
// lives only as long as `o`. A key that is absent records a non-fatal failure and yields a shared
// empty value; a caller that then asks std::get for a type the value does not hold gets an
// exception.
const JsonValue& cm_member(const JsonValue& o, std::string_view key) {
    for (const auto& [k, v] : std::get<JsonObject>(o.v))
        if (k == key) return v;
    static const JsonValue kNone;
    ADD_FAILURE() << "no member " << key << " in " << cm_json(o);
    return kNone;
}
int64_t cm_int(const JsonValue& o, std::string_view key) { return std::get<int64_t>(cm_member(o, key).v); }

// The elements of accessor `a` as 32-bit words (floats as their bits).
std::vector<uint32_t> cm_words(const GltfBuilder& b, int64_t a) {
    // Only the buffer view is consulted, not the accessor's own offset or count. This holds for
    // accessors that fill a whole view with 4-byte elements: nine 32-bit indices are a view of 36
    // bytes, which gives 9 words.
    const JsonValue& acc = b.accessors.at(static_cast<size_t>(a));
    const JsonValue& view = b.buffer_views.at(static_cast<size_t>(cm_int(acc, "bufferView")));
    const size_t at = static_cast<size_t>(cm_int(view, "byteOffset"));
    const size_t n = static_cast<size_t>(cm_int(view, "byteLength")) / 4;
    std::vector<uint32_t> out(n);
    // Copying avoids reading the byte buffer through a uint32_t pointer, which would need
    // alignment. The view must lie inside the buffer, since memcpy checks nothing.
    std::memcpy(out.data(), b.buffer.data() + at, 4 * n);
    return out;
}
std::vector<float> cm_floats(const GltfBuilder& b, int64_t a) {
    std::vector<float> out;
    // The words hold float bit patterns, so they are reinterpreted; a plain conversion would turn
    // the bits of 1.0f into 1065353216.
    for (const uint32_t w : cm_words(b, a)) out.push_back(std::bit_cast<float>(w));
    return out;
}
// `k` counts primitives in output order, which is ascending ad-gif number or texture slot in the
// cases here, not the order in which the strips were listed. A bad mesh or primitive number throws
// from at().
const JsonValue& cm_primitive(const GltfBuilder& b, uint64_t mesh, size_t k) {
    return std::get<JsonArray>(cm_member(b.meshes.at(mesh), "primitives").v).at(k);
}
size_t cm_primitive_count(const GltfBuilder& b, uint64_t mesh) {
    return std::get<JsonArray>(cm_member(b.meshes.at(mesh), "primitives").v).size();
}
int64_t cm_attribute(const JsonValue& prim, std::string_view name) {
    return cm_int(cm_member(prim, "attributes"), name);
}
// Walks primitive, material, texture, sampler, each step being an index into the builder's next
// array. A material without baseColorTexture has no sampler to show, so its name is returned after
// "untextured ", still in JSON quotes. One string comparison therefore covers both outcomes.
std::string cm_sampler_of(const GltfBuilder& b, const JsonValue& prim) {
    const JsonValue& material = b.materials.at(static_cast<size_t>(cm_int(prim, "material")));
    const JsonValue& pbr = cm_member(material, "pbrMetallicRoughness");
    for (const auto& [k, v] : std::get<JsonObject>(pbr.v)) {
        if (k != "baseColorTexture") continue;
        const JsonValue& tex = b.textures.at(static_cast<size_t>(cm_int(v, "index")));
        return cm_json(b.samplers.at(static_cast<size_t>(cm_int(tex, "sampler"))));
    }
    return "untextured " + cm_json(cm_member(material, "name"));
}

formats::TieVertex cm_tie_vertex(int16_t x, int16_t y, uint8_t light) {
    formats::TieVertex v;
    v.position = {x, y, 0};
    v.slots = {light, 0, 0};
    return v;
}

// A tie class at scale 1024 (raw positions are world units) with one packet
// of 16 vertices in level of detail 0; no texture numbers.
formats::TieClass cm_tie_class() {
    formats::TieClass c;
    c.class_id = 77;
    const float scale = 1024.0f;
    // The scale is a float stored in the raw header bytes. A position comes out as raw * scale /
    // 1024, so 1024 leaves raw values as they are.
    std::memcpy(&c.header.bytes[64], &scale, 4);
    // 255 in a texture number byte means no texture, so each number stays untextured until a case
    // sets byte 16 + n for ad-gif n.
    c.table_entry.bytes.fill(255);
    formats::TiePacket p;
    for (int16_t i = 0; i < 16; ++i) p.vertices.push_back(cm_tie_vertex(0, 0, 0));
    c.packets[0].push_back(p);
    return c;
}

// Everything one export reads or writes. The level number 4 goes with the "levels/04" prefix,
// which turns up again in the error messages. The builder and the material cache belong together:
// the cache is filled while materials are added to this builder, so neither is reused with another
// partner.
struct CmFixture {
    LevelCore core;
    LevelTextureTable textures;
    GltfBuilder b = gltf_builder_new();
    MaterialCache cache;
    CmFixture() { core.level = 4; }
    ClassMeshContext ctx() { return ClassMeshContext{"levels/04", core, textures}; }
};

// Where a strip's vertices go, and which textures and samplers it draws with.
TEST(TieClassMeshes, EdgeCases) {
    struct Case {
        const char* name;
        // `edit` changes the default class and fixture before the export; `check` sees the builder
        // and one optional mesh index per level of detail, and runs only if the export succeeded.
        std::function<void(formats::TieClass&, CmFixture&)> edit;
        std::function<void(const GltfBuilder&, const std::array<std::optional<uint64_t>, 3>&)> check;
    };
    const std::vector<Case> cases = {
        {"five indices with winding 0",
         [](formats::TieClass& c, CmFixture&) { c.packets[0][0].strips = {{{10, 11, 12, 13, 14}, 0, 0}}; },
         [](const GltfBuilder& b, const auto& m) {
             ASSERT_TRUE(m[0]);
             const JsonValue& prim = cm_primitive(b, *m[0], 0);
             // Five indices give three triangles, and the odd one is reversed to keep the facing:
             // (10,11,12), (13,12,11), (12,13,14). Output vertices are numbered by first use, so
             // 10 becomes 0 and 14 becomes 4.
             EXPECT_EQ(cm_words(b, cm_int(prim, "indices")), (std::vector<uint32_t>{0, 1, 2, 3, 2, 1, 2, 3, 4}));
         }},
        {"winding 1 turns the first triangle",
         [](formats::TieClass& c, CmFixture&) { c.packets[0][0].strips = {{{10, 11, 12, 13}, 0, 1}}; },
         [](const GltfBuilder& b, const auto& m) {
             ASSERT_TRUE(m[0]);
             const JsonValue& prim = cm_primitive(b, *m[0], 0);
             // With winding 1 the first triangle is the reversed one: (12,11,10), then (11,12,13).
             // Numbering follows the order of emission, so 12 becomes 0, 11 becomes 1 and 10
             // becomes 2, which makes the second triangle 1, 0, 3.
             EXPECT_EQ(cm_words(b, cm_int(prim, "indices")), (std::vector<uint32_t>{0, 1, 2, 1, 0, 3}));
         }},
        {"an index shared within a packet is written once, another packet's is new",
         [](formats::TieClass& c, CmFixture&) {
             c.packets[0][0].strips = {{{1, 2, 3}, 0, 0}, {{3, 4, 5}, 0, 0}};
             // The copy supplies a second packet with its own 16 vertices. Its strips are replaced
             // afterwards, so only index 3 occurs in both packets.
             c.packets[0].push_back(c.packets[0][0]);
             c.packets[0][1].strips = {{{3, 6, 7}, 0, 0}};
         },
         [](const GltfBuilder& b, const auto& m) {
             ASSERT_TRUE(m[0]);
             const JsonValue& prim = cm_primitive(b, *m[0], 0);
             // Packet 0 uses 1 to 5, written as 0 to 4, with vertex 3 reused as 2. Index 3 of
             // packet 1 is a different record and becomes 5; sharing it across packets would join
             // unrelated vertices.
             EXPECT_EQ(cm_words(b, cm_int(prim, "indices")),
                       (std::vector<uint32_t>{0, 1, 2, 2, 3, 4, 5, 6, 7}));
         }},
        {"ad-gif 16 without a record: missing texture, default sampler, no registers",
         [](formats::TieClass& c, CmFixture& f) {
             // Ad-gif 0 gets a real texture while the strip draws with 16. If 16 wrapped round to
             // 0, the extras would show texture 3 instead of null.
             c.table_entry.bytes[16 + 0] = 3;
             f.textures.textures[{TextureKind::Tie, 3}] = {"textures/levels/04/tie/003_8x8_t0.png", false};
             c.packets[0][0].strips = {{{1, 2, 3}, 16, 0}};
         },
         [](const GltfBuilder& b, const auto& m) {
             ASSERT_TRUE(m[0]);
             const JsonValue& prim = cm_primitive(b, *m[0], 0);
             EXPECT_EQ(cm_json(cm_member(prim, "extras")), R"({"ad_gif":16,"texture_index":null})");
             EXPECT_EQ(cm_sampler_of(b, prim), R"(untextured "tie:missing_texture")");
             EXPECT_TRUE(b.samplers.empty());
         }},
        {"selector 7, clamped in S: linear mipmap linear; the five registers",
         [](formats::TieClass& c, CmFixture& f) {
             c.table_entry.bytes[16 + 1] = 3;
             f.textures.textures[{TextureKind::Tie, 3}] = {"textures/levels/04/tie/003_8x8_t0.png", false};
             std::array<uint8_t, 80> r{};
             // Registers start 16 bytes apart, and the low byte of each is marked 0xA0 to 0xA4 so
             // that a mixed-up register shows in the extras. The clamp register loses its 0xA3
             // below, when byte 48 is set to 1.
             for (size_t i = 0; i < 5; ++i) r[16 * i] = static_cast<uint8_t>(0xA0 + i);
             r[7] = 0x12;   // tex0's top byte
             r[20] = 7;     // selector
             r[48] = 0x01;  // clamp S
             r[52] = 0x02;  // bit 1 only: T repeats
             // The strip uses ad-gif 1, so the record has to be present at index 1, not just at
             // index 0.
             c.ad_gifs = {r, r};
             c.packets[0][0].strips = {{{1, 2, 3}, 1, 0}};
         },
         [](const GltfBuilder& b, const auto& m) {
             ASSERT_TRUE(m[0]);
             const JsonValue& prim = cm_primitive(b, *m[0], 0);
             EXPECT_EQ(cm_json(cm_member(prim, "extras")),
                       R"({"ad_gif":1,"texture_index":3,"ad_gif_regs":{"tex0":"0x12000000000000a0",)"
                       R"("tex1":"0x7000000a1","miptbp1":"0xa2","clamp":"0x200000001","miptbp2":"0xa4"}})");
             // Values are read little-endian: byte 20 is bit 32 of tex1, hence 0x7000000a1, and
             // byte 52 is bit 32 of clamp. Only the low bit of a wrap field clamps, so S = 1 gives
             // 33071 (clamp to edge) and T = 2 gives 10497 (repeat).
             EXPECT_EQ(cm_sampler_of(b, prim), R"({"magFilter":9729,"minFilter":9987,"wrapS":33071,"wrapT":10497})");
         }},
        {"texture number 255, one the level lacks, one without an ad-gif record",
         [](formats::TieClass& c, CmFixture& f) {
             c.table_entry.bytes[16 + 2] = 9;
             c.table_entry.bytes[16 + 3] = 5;
             f.textures.textures[{TextureKind::Tie, 9}] = {"textures/levels/04/tie/009_8x8_t0.png", false};
             // Number 5 exists only as a shrub texture. The lookup key includes the kind, so a tie
             // class must not pick it up.
             f.textures.textures[{TextureKind::Shrub, 5}] = {"textures/levels/04/shrub/005_8x8_t0.png", false};
             c.packets[0][0].strips = {{{1, 2, 3}, 3, 0}, {{1, 2, 3}, 2, 0}, {{4, 5, 6}, 0, 0}};
         },
         [](const GltfBuilder& b, const auto& m) {
             ASSERT_TRUE(m[0]);
             // The strips name ad-gifs 3, 2, 0, and the primitives come out as 0, 2, 3. Ad-gif 2
             // has a texture but no register record, so it falls back to the default sampler: 9985
             // and repeat on both axes.
             ASSERT_EQ(cm_primitive_count(b, *m[0]), 3u);
             EXPECT_EQ(cm_json(cm_member(cm_primitive(b, *m[0], 0), "extras")), R"({"ad_gif":0,"texture_index":null})");
             EXPECT_EQ(cm_sampler_of(b, cm_primitive(b, *m[0], 0)), R"(untextured "tie:missing_texture")");
             EXPECT_EQ(cm_json(cm_member(cm_primitive(b, *m[0], 1), "extras")), R"({"ad_gif":2,"texture_index":9})");
             EXPECT_EQ(cm_sampler_of(b, cm_primitive(b, *m[0], 1)),
                       R"({"magFilter":9729,"minFilter":9985,"wrapS":10497,"wrapT":10497})");
             // The number from the class table is kept in the extras even though no such texture
             // was found, so 5 here is distinct from the null that 255 gives.
             EXPECT_EQ(cm_json(cm_member(cm_primitive(b, *m[0], 2), "extras")), R"({"ad_gif":3,"texture_index":5})");
             EXPECT_EQ(cm_sampler_of(b, cm_primitive(b, *m[0], 2)), R"(untextured "tie:missing_texture")");
         }},
        {"an empty level of detail 2 gives meshes for 0 and 1 only",
         [](formats::TieClass& c, CmFixture&) {
             c.packets[0][0].strips = {{{1, 2, 3}, 0, 0}};
             c.packets[1] = c.packets[0];
             c.packets[2] = c.packets[0];
             // Two indices make no triangle, so level 2 has a packet and a strip but nothing to
             // draw, and its mesh index stays empty.
             c.packets[2][0].strips = {{{1, 2}, 0, 0}};
         },
         [](const GltfBuilder& b, const auto& m) {
             EXPECT_EQ(m[0], std::optional<uint64_t>(0));
             EXPECT_EQ(m[1], std::optional<uint64_t>(1));
             EXPECT_FALSE(m[2]);
             EXPECT_EQ(cm_json(cm_member(b.meshes.at(1), "name")), R"("tie_0077_lod1")");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmFixture f;
        formats::TieClass cls = cm_tie_class();
        c.edit(cls, f);
        const auto r = export_tie_class(f.ctx(), f.b, f.cache, cls);
        // A fatal assertion returns from the function it stands in. Here that ends the whole test
        // and skips the remaining cases, whereas inside a `check` lambda it ends only that check.
        ASSERT_TRUE(r.ok()) << r.error();
        c.check(f.b, *r);
    }
}

// A strip naming a vertex past its packet's records fails the item.
TEST(TieClassMeshes, VertexPastItsPacketIsDamage) {
    CmFixture f;
    formats::TieClass cls = cm_tie_class();
    cls.packets[1] = cls.packets[0];
    // A packet has records 0 to 15, so 16 is the first index past the end. The bad strip sits in
    // level of detail 1 to show that damage in one level fails the whole class.
    cls.packets[1][0].strips = {{{1, 2, 16}, 0, 0}};
    const auto r = export_tie_class(f.ctx(), f.b, f.cache, cls);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, kDamaged);
    EXPECT_EQ(r.error().message, "levels/04/core_data.bin: tie class 77: record outside its tables; run `quelm-extract "
                                 "verify` and re-extract");
}

// Position, morph delta, normal, texture coordinate and slots of one vertex,
// and the mesh's extras.
TEST(TieClassMeshes, VertexAttributesAndMeshExtras) {
    CmFixture f;
    formats::TieClass c = cm_tie_class();
    const float scale = 2048.0f;  // twice the raw values
    std::memcpy(&c.header.bytes[64], &scale, 4);
    const std::array<float, 4> sphere{1.5f, -2.0f, 3.0f, 40.0f};
    std::memcpy(&c.header.bytes[48], sphere.data(), 16);
    const std::array<float, 3> distances{60.0f, 30.0f, 15.0f};
    std::memcpy(&c.header.bytes[16], distances.data(), 12);
    // The fourth component, 9 in the last entry, takes no part in normalising: (3, 4, 0) has
    // length 5 and gives (0.6, 0.8, 0).
    c.normals = {{0, 0, 0, 0}, {0, 0, 32767, 0}, {3, 4, 0, 9}};
    formats::TiePacket& p = c.packets[0][0];
    p.vertices[0] = cm_tie_vertex(0, 0, 1);   // normal (0, 0, 1)
    p.vertices[1] = cm_tie_vertex(1, 0, 2);   // (3, 4, 0) normalised
    p.vertices[2] = cm_tie_vertex(0, 1, 0);   // a zero normal: (0, 0, 1)
    p.vertices[3] = cm_tie_vertex(1, 1, 64);  // past the table: (0, 0, 1)
    p.vertices[1].delta = {-4, 8, 512};
    p.vertices[1].texture = {0xF000, 2048, 0};  // -4096 and 2048
    p.vertices[1].slots = {2, 5, 6};
    p.vertices[1].fat = 1;
    // This strip becomes (0,1,2), (3,2,1), so vertices are first used in the order 0, 1, 2, 3.
    // Output numbers equal packet numbers, and the expected arrays below can be read in packet
    // order.
    p.strips = {{{0, 1, 2, 3}, 0, 0}};
    const auto r = export_tie_class(f.ctx(), f.b, f.cache, c);
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE((*r)[0]);
    const JsonValue& prim = cm_primitive(f.b, *(*r)[0], 0);
    EXPECT_EQ(cm_floats(f.b, cm_attribute(prim, "POSITION")),
              (std::vector<float>{0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 2, 0}));
    const std::string position = cm_json(f.b.accessors.at(static_cast<size_t>(cm_attribute(prim, "POSITION"))));
    EXPECT_NE(position.find(R"("min":[0,0,0],"max":[2,2,0])"), std::string::npos) << position;
    const std::vector<float> normals = cm_floats(f.b, cm_attribute(prim, "NORMAL"));
    const std::vector<float> want_normals{0, 0, 1, 0.6f, 0.8f, 0, 0, 0, 1, 0, 0, 1};
    ASSERT_EQ(normals.size(), want_normals.size());
    for (size_t i = 0; i < normals.size(); ++i) EXPECT_NEAR(normals[i], want_normals[i], 1e-6f) << i;
    const std::vector<float> st = cm_floats(f.b, cm_attribute(prim, "TEXCOORD_0"));
    // Texture coordinates are signed 16-bit values divided by 4096: 0xF000 is -4096 and gives -1,
    // and 2048 gives 0.5. Elements 2 and 3 are the pair of vertex 1.
    EXPECT_EQ(st.at(2), -1.0f);
    EXPECT_EQ(st.at(3), 0.5f);
    const std::vector<float> delta = cm_floats(f.b, cm_attribute(prim, "_PS2_MORPH_DELTA"));
    // Deltas take the same factor of 2 as positions, so that POSITION plus a share of the delta
    // stays in one unit.
    EXPECT_EQ((std::vector<float>(delta.begin() + 3, delta.begin() + 6)), (std::vector<float>{-8, 16, 1024}));
    // The four bytes 2, 5, 6 and the fat flag 1 read as one little-endian word, with the light
    // slot lowest.
    EXPECT_EQ(cm_words(f.b, cm_attribute(prim, "_PS2_TIE_SLOTS")).at(1), 0x01060502u);
    EXPECT_EQ(cm_json(cm_member(f.b.meshes.at(0), "extras")),
              R"({"o_class":77,"lod":0,"scale":2048,"bsphere":[1.5,-2,3,40],"lod_distances":[60,30,15],)"
              R"("attributes":"_PS2_TIE_SLOTS = (light slot, morph slot 0, morph slot 1, fat); _PS2_MORPH_DELTA: a )"
              "fat vertex is drawn at POSITION + k\xc2\xb7"
              R"(delta as it morphs; NORMAL = the class normal of the light slot"})");
    const std::string mat = cm_json(f.b.materials.at(0));
    // The reference value can be read from the register text too: bits 4 to 11 of 0x5360b are
    // 0x60, which is 96.
    for (const char* part : {R"("pass":"tie")", R"("test_1":"0x5360b")", R"("aref":96)"})
        EXPECT_NE(mat.find(part), std::string::npos) << part << " in " << mat;
}

formats::ShrubVertex cm_shrub_vertex(int16_t x, int16_t y, uint8_t normal) {
    formats::ShrubVertex v;
    v.position = {x, y, 0};
    v.normal = normal;
    return v;
}

// Builds a shrub ad-gif record, whose layout differs from the tie one: 64 bytes, with the selector
// at byte 4, the wraps at 16 and 20, and at byte 48 the texture slot it applies to. Records are
// matched by that slot, not by their position in the list.
std::array<uint8_t, 64> cm_shrub_ad_gif(uint16_t slot, uint32_t selector, uint32_t wrap_s, uint32_t wrap_t) {
    std::array<uint8_t, 64> r{};
    std::memcpy(&r[48], &slot, 2);
    std::memcpy(&r[4], &selector, 4);
    std::memcpy(&r[16], &wrap_s, 4);
    std::memcpy(&r[20], &wrap_t, 4);
    return r;
}

// Shrub class 12 at scale 1024, second in the core's shrub class table (after
// class 5), with one packet of 16 vertices and no texture numbers.
formats::ShrubClass cm_shrub_class(CmFixture& f) {
    formats::ShrubClass c;
    c.class_id = 12;
    const float scale = 1024.0f;
    std::memcpy(&c.header.bytes[32], &scale, 4);
    c.table_entry.bytes.fill(255);
    formats::ShrubPacket p;
    for (int16_t i = 0; i < 16; ++i) p.vertices.push_back(cm_shrub_vertex(0, 0, 0));
    c.packets.push_back(p);
    // Class 12 is listed twice on purpose, at positions 1 and 2, so the billboard cases can tell
    // the first match from the last.
    for (const int32_t id : {5, 12, 12}) {
        formats::Record48 e;
        std::memcpy(&e.bytes[4], &id, 4);
        f.core.header.shrub_classes.push_back(e);
    }
    return c;
}

void cm_give_billboard(formats::ShrubClass& c) {
    formats::ShrubBillboard bb;
    const std::array<float, 4> v{100.0f, 2.5f, 3.0f, -0.5f};
    std::memcpy(bb.bytes.data(), v.data(), 16);
    bb.bytes[16] = 0x34;
    // Bytes 16 to 23 are a little-endian tex1. Byte 21 is bit 40, so the value is 0x10000000034; a
    // reader that kept only 32 bits would lose it.
    bb.bytes[21] = 0x01;
    c.billboard = bb;
    c.table_entry.bytes[32] = 16;  // the billboard picture's width
    // Both bytes were filled with 255 by cm_shrub_class. With this one at 0, a case can take the
    // picture away by zeroing byte 32 alone.
    c.table_entry.bytes[33] = 0;
}

TEST(ShrubClassMeshes, EdgeCases) {
    struct Case {
        const char* name;
        std::function<void(formats::ShrubClass&, CmFixture&)> edit;
        std::function<void(const GltfBuilder&, const std::optional<uint64_t>&)> check;
    };
    const std::vector<Case> cases = {
        {"the first ad-gif record of a slot decides its sampler",
         [](formats::ShrubClass& c, CmFixture& f) {
             c.table_entry.bytes[16 + 2] = 4;
             f.textures.textures[{TextureKind::Shrub, 4}] = {"textures/levels/04/shrub/004_8x8_t0.png", true};
             c.packets[0].ad_gifs = {cm_shrub_ad_gif(1, 0, 1, 1), cm_shrub_ad_gif(2, 3, 0, 1)};
             c.packets[0].primitives = {{{1, 2, 3}, 2, 3}};
             c.packets.push_back(c.packets[0]);
             c.packets[1].ad_gifs = {cm_shrub_ad_gif(2, 1, 1, 0)};
             c.packets[1].primitives = {{{1, 2, 3}, 2, 3}};
         },
         [](const GltfBuilder& b, const std::optional<uint64_t>& m) {
             ASSERT_TRUE(m);
             const JsonValue& prim = cm_primitive(b, *m, 0);
             EXPECT_EQ(cm_json(cm_member(prim, "extras")), R"({"texture_slot":2,"texture_index":4})");
             // Slot 2 has selector 3, S repeat and T clamp in packet 0, but selector 1 with the
             // wraps swapped in packet 1. The result is 9986 with T clamped, so packet 0 decided;
             // both packets still share one primitive.
             EXPECT_EQ(cm_sampler_of(b, prim), R"({"magFilter":9729,"minFilter":9986,"wrapS":10497,"wrapT":33071})");
             EXPECT_EQ(cm_words(b, cm_int(prim, "indices")), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
         }},
        {"a strip of 4; a list of 7 ignores the last index",
         [](formats::ShrubClass& c, CmFixture&) {
             // The last field picks the topology: 4 is a strip, 3 a list of separate triangles. A
             // list of 7 holds two whole triangles, and index 11 is left over.
             c.packets[0].primitives = {{{1, 2, 3, 4}, 0, 4}, {{5, 6, 7, 8, 9, 10, 11}, 1, 3}};
         },
         [](const GltfBuilder& b, const std::optional<uint64_t>& m) {
             ASSERT_TRUE(m);
             ASSERT_EQ(cm_primitive_count(b, *m), 2u);
             EXPECT_EQ(cm_words(b, cm_int(cm_primitive(b, *m, 0), "indices")),
                       (std::vector<uint32_t>{0, 1, 2, 3, 2, 1}));
             EXPECT_EQ(cm_words(b, cm_int(cm_primitive(b, *m, 1), "indices")),
                       (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
         }},
        {"texture number 255 and a slot without a record",
         [](formats::ShrubClass& c, CmFixture& f) {
             c.table_entry.bytes[16 + 0] = 255;
             c.table_entry.bytes[16 + 1] = 4;
             f.textures.textures[{TextureKind::Shrub, 4}] = {"textures/levels/04/shrub/004_8x8_t0.png", true};
             c.packets[0].primitives = {{{1, 2, 3}, 1, 3}, {{1, 2, 3}, 0, 3}};
         },
         [](const GltfBuilder& b, const std::optional<uint64_t>& m) {
             ASSERT_TRUE(m);
             EXPECT_EQ(cm_json(cm_member(cm_primitive(b, *m, 0), "extras")), R"({"texture_slot":0,"texture_index":null})");
             EXPECT_EQ(cm_sampler_of(b, cm_primitive(b, *m, 0)), R"(untextured "shrub:missing_texture")");
             EXPECT_EQ(cm_sampler_of(b, cm_primitive(b, *m, 1)),
                       R"({"magFilter":9729,"minFilter":9985,"wrapS":10497,"wrapT":10497})");
         }},
        {"a billboard flag without a billboard picture: no billboard",
         [](formats::ShrubClass& c, CmFixture& f) {
             cm_give_billboard(c);
             c.table_entry.bytes[32] = 0;
             f.textures.textures[{TextureKind::Billboard, 1}] = {"textures/levels/04/billboard/0012_16x8.png", false};
             c.packets[0].primitives = {{{1, 2, 3}, 0, 3}};
         },
         [](const GltfBuilder& b, const std::optional<uint64_t>& m) {
             ASSERT_TRUE(m);
             EXPECT_EQ(cm_json(cm_member(b.meshes.at(*m), "extras")).find("billboard"), std::string::npos);
         }},
        {"a billboard keyed by the class's first position in the class table",
         [](formats::ShrubClass& c, CmFixture& f) {
             cm_give_billboard(c);
             f.textures.textures[{TextureKind::Billboard, 0}] = {"textures/levels/04/billboard/0005_16x8.png", false};
             f.textures.textures[{TextureKind::Billboard, 1}] = {"textures/levels/04/billboard/0012_16x8.png", false};
             f.textures.textures[{TextureKind::Billboard, 2}] = {"textures/levels/04/billboard/0012_8x8.png", false};
             c.packets[0].primitives = {{{1, 2, 3}, 0, 3}};
         },
         [](const GltfBuilder& b, const std::optional<uint64_t>& m) {
             ASSERT_TRUE(m);
             const std::string extras = cm_json(cm_member(b.meshes.at(*m), "extras"));
             // The picture is looked up by position 1, where class 12 first appears, rather than
             // by the class number. The link climbs two folders because the context's path
             // "levels/04" is two deep.
             EXPECT_NE(extras.find(R"(,"billboard":{"fade_distance":100,"width":2.5,"height":3,"z_ofs":-0.5,)"
                                   R"("tex1":"0x10000000034","texture":"../../textures/levels/04/billboard/)"
                                   R"(0012_16x8.png"}})"),
                       std::string::npos)
                 << extras;
         }},
        {"a billboard whose picture was not exported",
         [](formats::ShrubClass& c, CmFixture& f) {
             cm_give_billboard(c);
             f.textures.textures[{TextureKind::Billboard, 0}] = {"textures/levels/04/billboard/0005_16x8.png", false};
             // Pictures exist on both sides of position 1, the later one even for the same class
             // number. Neither may stand in, so the texture is null while the rest of the
             // billboard data is kept.
             f.textures.textures[{TextureKind::Billboard, 2}] = {"textures/levels/04/billboard/0012_8x8.png", false};
             c.packets[0].primitives = {{{1, 2, 3}, 0, 3}};
         },
         [](const GltfBuilder& b, const std::optional<uint64_t>& m) {
             ASSERT_TRUE(m);
             const std::string extras = cm_json(cm_member(b.meshes.at(*m), "extras"));
             EXPECT_NE(extras.find(R"("tex1":"0x10000000034","texture":null}})"), std::string::npos) << extras;
         }},
        {"no triangles: no mesh",
         [](formats::ShrubClass& c, CmFixture&) { c.packets[0].primitives = {{{1, 2}, 0, 4}, {{1, 2}, 0, 3}}; },
         [](const GltfBuilder& b, const std::optional<uint64_t>& m) {
             EXPECT_FALSE(m);
             EXPECT_TRUE(b.meshes.empty());
             // An export without triangles succeeds with an empty result and adds nothing to the
             // builder, so a material may be created only once there is something to draw with it.
             EXPECT_TRUE(b.materials.empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmFixture f;
        formats::ShrubClass cls = cm_shrub_class(f);
        c.edit(cls, f);
        const auto r = export_shrub_class(f.ctx(), f.b, f.cache, cls);
        ASSERT_TRUE(r.ok()) << r.error();
        c.check(f.b, *r);
    }
}

TEST(ShrubClassMeshes, VertexPastItsPacketIsDamage) {
    CmFixture f;
    formats::ShrubClass cls = cm_shrub_class(f);
    // The strip's first triangle (1,2,3) is valid and only the second reaches 16, so good
    // triangles before the bad one do not save the class.
    cls.packets[0].primitives = {{{1, 2, 3, 16}, 0, 4}};
    const auto r = export_shrub_class(f.ctx(), f.b, f.cache, cls);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, kDamaged);
    EXPECT_EQ(r.error().message, "levels/04/core_data.bin: shrub class 12: record outside its tables; run "
                                 "`quelm-extract verify` and re-extract");
}

TEST(ShrubClassMeshes, VertexAttributesAndMeshExtras) {
    CmFixture f;
    formats::ShrubClass c = cm_shrub_class(f);
    const float scale = 512.0f;  // half the raw values
    std::memcpy(&c.header.bytes[32], &scale, 4);
    const std::array<float, 5> head{1.0f, 2.0f, 3.0f, 4.0f, 250.0f};  // sphere, mip distance
    std::memcpy(&c.header.bytes[0], head.data(), 20);
    c.header.bytes[20] = 0x0a;  // mode bits
    c.normals = {{0, 0, 0, 0}, {0, -32767, 0, 0}};
    formats::ShrubPacket& p = c.packets[0];
    p.vertices[0] = cm_shrub_vertex(0, 0, 1);
    p.vertices[1] = cm_shrub_vertex(0, 4, 1);
    // Normal index 30 is past the table of two, so the normal falls back to (0, 0, 1), while the
    // index itself is still exported in the slots.
    p.vertices[2] = cm_shrub_vertex(4, 0, 30);
    p.vertices[2].texture = {-2048, 4096};
    p.vertices[2].stop = 1;
    p.primitives = {{{0, 1, 2}, 0, 3}};
    const auto r = export_shrub_class(f.ctx(), f.b, f.cache, c);
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(*r);
    const JsonValue& prim = cm_primitive(f.b, **r, 0);
    // Normals (0, -1, 0), (0, -1, 0) and (0, 0, 1): the triangle is turned to face them.
    EXPECT_EQ(cm_words(f.b, cm_int(prim, "indices")), (std::vector<uint32_t>{0, 2, 1}));
    EXPECT_EQ(cm_floats(f.b, cm_attribute(prim, "POSITION")), (std::vector<float>{0, 0, 0, 0, 2, 0, 2, 0, 0}));
    EXPECT_EQ(cm_floats(f.b, cm_attribute(prim, "NORMAL")), (std::vector<float>{0, -1, 0, 0, -1, 0, 0, 0, 1}));
    EXPECT_EQ(cm_floats(f.b, cm_attribute(prim, "TEXCOORD_0")), (std::vector<float>{0, 0, 0, 0, -0.5f, 1}));
    // The low byte is the normal index and the next one the stop flag: 30 is 0x1e, and stop = 1
    // adds 0x100.
    EXPECT_EQ(cm_words(f.b, cm_attribute(prim, "_PS2_SHRUB_SLOTS")), (std::vector<uint32_t>{1, 1, 0x011e}));
    EXPECT_EQ(cm_json(cm_member(f.b.meshes.at(0), "name")), R"("shrub_0012")");
    EXPECT_EQ(cm_json(cm_member(f.b.meshes.at(0), "extras")),
              R"({"o_class":12,"scale":512,"bsphere":[1,2,3,4],"mip_distance":250,"mode_bits":"0xa",)"
              R"("attributes":"_PS2_SHRUB_SLOTS = (normal / instance palette index, VU1 stop flag, 0, 0); NORMAL = )"
              R"(that class normal"})");
    const std::string mat = cm_json(f.b.materials.at(0));
    for (const char* part : {R"("pass":"shrub")", R"("test_1":"0x5320b")", R"("aref":32)"})
        EXPECT_NE(mat.find(part), std::string::npos) << part << " in " << mat;
}

// The minification filter of each ad-gif selector, as the sampler of a
// textured primitive shows it.
TEST(ShrubClassMeshes, FilterSelectors) {
    struct Row {
        uint32_t selector;
        uint32_t min_filter;
    };
    // Selectors 0 to 5 each have their own filter; 7 and 0xffffffff show that larger values end up
    // at 9987, linear mipmap linear, like 5.
    const Row rows[] = {{0, 9728}, {1, 9729}, {2, 9984}, {3, 9986}, {4, 9985}, {5, 9987}, {7, 9987}, {0xffffffff, 9987}};
    CmFixture f;
    formats::ShrubClass c = cm_shrub_class(f);
    f.textures.textures[{TextureKind::Shrub, 4}] = {"textures/levels/04/shrub/004_8x8_t0.png", false};
    // Each row gets its own texture slot, with a table byte, a record and one triangle. Primitives
    // come out in slot order, so the loop below can use the row number as the primitive number.
    for (uint16_t slot = 0; slot < std::size(rows); ++slot) {
        c.table_entry.bytes[16 + slot] = 4;
        c.packets[0].ad_gifs.push_back(cm_shrub_ad_gif(slot, rows[slot].selector, 0, 0));
        c.packets[0].primitives.push_back({{1, 2, 3}, static_cast<uint8_t>(slot), 3});
    }
    const auto r = export_shrub_class(f.ctx(), f.b, f.cache, c);
    ASSERT_TRUE(r.ok() && *r);
    for (uint16_t slot = 0; slot < std::size(rows); ++slot)
        EXPECT_EQ(cm_sampler_of(f.b, cm_primitive(f.b, **r, slot)),
                  "{\"magFilter\":9729,\"minFilter\":" + std::to_string(rows[slot].min_filter) +
                      ",\"wrapS\":10497,\"wrapT\":10497}")
            << rows[slot].selector;
}

}  // namespace
}  // namespace qz::extract
