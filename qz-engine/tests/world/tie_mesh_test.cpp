// Tie class groups: strips into triangles of one group per texture and
// sampler, shared vertices per level and packet, the vertex words, the slot
// mask and the untextured triangles; the texel alphas; the draw layers.
#include "qz-engine/src/world/tie_mesh.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::engine {
namespace {

namespace wt = formats::world_test;

// Three strips over 7 dinky and 4 fat vertices: ad-gif 2 for the first
// (vertices 0-6), ad-gif 5 for the other two (4, 5, 6, 7, 10 and 8, 9, 10).
formats::TiePacket packet() {
    wt::TiePacketSpec s;
    s.dinky_single = 4;
    s.dinky_double = 3;
    s.fat_single = 3;
    s.fat_double = 1;
    s.strips = {{{0, 1, 2, 3, 4, 5, 6}, 0, 2}, {{4, 5, 6, 7, 10}, 0, 5}, {{8, 9, 10}, 1, -1}};
    const wt::BuiltTiePacket b = wt::build_tie_packet(s);
    formats::TiePacketHeader h;
    h.bytes = b.header;
    auto p = formats::read_tie_packet(b.bytes, 0, h, false);
    EXPECT_TRUE(p.ok()) << p.error().message();
    return *p;
}

std::array<uint8_t, 80> ad_gif(uint32_t tex1, bool clamp_s, bool clamp_t) {
    std::array<uint8_t, 80> e{};
    formats::store_le32(&e[16], tex1);
    formats::store_le32(&e[48], clamp_s ? 0x11 : 0x10);
    formats::store_le32(&e[52], clamp_t ? 0x11 : 0x10);
    return e;
}

// The packet at LODs 0 and 2; ad-gif 2 names texture 7 (clamped in s),
// ad-gif 5 texture 3 (clamped in t).
formats::TieClass tie_class(float scale = 2.0f) {
    formats::TieClass c;
    formats::store_le32(&c.header.bytes[64], std::bit_cast<uint32_t>(scale));
    c.packets[0] = {packet()};
    c.packets[2] = {packet()};
    c.ad_gifs.assign(6, ad_gif(0, false, false));
    c.ad_gifs[2] = ad_gif(0x12345, true, false);
    c.ad_gifs[5] = ad_gif(0xabc, false, true);
    std::fill(c.table_entry.bytes.begin() + 16, c.table_entry.bytes.end(), 255);
    c.table_entry.bytes[16 + 2] = 7;
    c.table_entry.bytes[16 + 5] = 3;
    return c;
}

uint64_t bits_of(std::initializer_list<int> slots) {
    uint64_t m = 0;
    for (int s : slots) m |= uint64_t{1} << s;
    return m;
}

TEST(TieMesh, GroupsByTextureAndSampler) {
    const TieClassGroups g = build_tie_class_groups(tie_class());
    EXPECT_EQ(g.untextured, 0u);
    ASSERT_EQ(g.groups.size(), 2u);
    const auto& [k0, g3] = *g.groups.begin();
    const auto& [k1, g7] = *std::next(g.groups.begin());
    EXPECT_EQ(k0, (TieGroupKey{3, {false, true}}));
    EXPECT_EQ(k1, (TieGroupKey{7, {true, false}}));

    // Both LODs of the first strip: 5 triangles each, vertices 0-6 once per LOD.
    EXPECT_EQ(g7.triangles, (std::array<uint64_t, 3>{5, 0, 5}));
    EXPECT_EQ(g7.positions.size(), 14u);
    const std::vector<uint32_t> strip = {0, 1, 2, 3, 2, 1, 2, 3, 4, 5, 4, 3, 4, 5, 6};
    EXPECT_EQ(std::vector<uint32_t>(g7.indices.begin(), g7.indices.begin() + 15), strip);
    for (size_t k = 0; k < 15; ++k) EXPECT_EQ(g7.indices[15 + k], strip[k] + 7) << k;
    EXPECT_EQ(g7.slot_mask, bits_of({10, 11, 12, 13, 14, 15, 16}));

    // The strips of ad-gif 5 share vertices 4, 5, 6 and 10.
    EXPECT_EQ(g3.triangles, (std::array<uint64_t, 3>{4, 0, 4}));
    EXPECT_EQ(g3.positions.size(), 14u);
    EXPECT_EQ(std::vector<uint32_t>(g3.indices.begin(), g3.indices.begin() + 12),
              (std::vector<uint32_t>{0, 1, 2, 3, 2, 1, 2, 3, 4, 4, 5, 6}));
    // Fat vertices add their morph slots to their light slots.
    EXPECT_EQ(g3.slot_mask, bits_of({14, 15, 16, 20, 21, 22, 23, 30, 31, 32, 33, 40, 41, 42, 43}));
}

TEST(TieMesh, VertexWords) {
    const TieClassGroups g = build_tie_class_groups(tie_class(2.0f));
    const TieMeshGroup& g3 = g.groups.begin()->second;
    // Group vertex 3 is packet vertex 7, the first fat one: position (7, 14,
    // 21) and delta (-7, 1, 0) at scale 2 / 1024, texture (448, 896) / 4096.
    const float k = 2.0f / 1024.0f;
    EXPECT_EQ(g3.positions[3].x, 7 * k);
    EXPECT_EQ(g3.positions[3].z, 21 * k);
    EXPECT_EQ(g3.deltas[3].x, -7 * k);
    EXPECT_EQ(g3.deltas[3].y, 1 * k);
    EXPECT_EQ(g3.uvs[3][0], 448.0f / 4096.0f);
    EXPECT_EQ(g3.uvs[3][1], 896.0f / 4096.0f);
    EXPECT_EQ(g3.info[3], 20u | 0xabcu << 20);
    EXPECT_EQ(g3.morph[3], 30u | 40u << 6 | 1u << 12);
    // A dinky vertex does not morph; the LOD 2 copy carries its level.
    EXPECT_EQ(g3.morph[0], 14u | 14u << 6);
    EXPECT_EQ(g3.morph[7 + 3], 30u | 40u << 6 | 1u << 12 | 2u << 13);
}

TEST(TieMesh, UntexturedTriangles) {
    struct Case {
        const char* what;
        void (*edit)(formats::TieClass&);
        size_t groups;
        uint64_t untextured;
    };
    const Case cases[] = {
        {"texture 255", [](formats::TieClass& c) { c.table_entry.bytes[16 + 5] = 255; }, 1, 8},
        {"ad-gif past the count", [](formats::TieClass& c) { c.ad_gifs.resize(4); }, 1, 8},
        {"every triangle untextured",
         [](formats::TieClass& c) { std::fill(c.table_entry.bytes.begin() + 16, c.table_entry.bytes.end(), 255); }, 0,
         18},
    };
    for (const Case& c : cases) {
        formats::TieClass cls = tie_class();
        c.edit(cls);
        const TieClassGroups g = build_tie_class_groups(cls);
        EXPECT_EQ(g.groups.size(), c.groups) << c.what;
        EXPECT_EQ(g.untextured, c.untextured) << c.what;
    }
}

TEST(TieMesh, TexelsAndLayers) {
    formats::RgbaPicture level{{1, 2, 3, 255, 4, 5, 6, 254, 7, 8, 9, 128, 0, 0, 0, 0}, 2, 2};
    formats::RgbaPicture small{{9, 9, 9, 255}, 1, 1};
    const std::vector<formats::RgbaPicture> levels{level, small};
    const WorldTexels t = world_texels(levels);
    EXPECT_EQ(t.rgba, (std::vector<uint8_t>{1, 2, 3, 128, 4, 5, 6, 127, 7, 8, 9, 64, 0, 0, 0, 0, 9, 9, 9, 128}));
    EXPECT_EQ(t.alpha, (AlphaRange{0, 128}));
    EXPECT_EQ(world_texels({}).alpha, (AlphaRange{128, 128}));

    TieLightBlock lights = neutral_tie_light_block();
    lights[4 * 3 + 3] = 0x40;
    lights[4 * 9 + 3] = 0x90;
    EXPECT_EQ(tie_light_alpha(lights, 0), (AlphaRange{128, 128}));
    EXPECT_EQ(tie_light_alpha(lights, bits_of({2, 3})), (AlphaRange{0x40, 0x80}));
    EXPECT_EQ(tie_light_alpha(lights, bits_of({3, 9})), (AlphaRange{0x40, 0x90}));

    using L = DrawLayer;
    const AlphaRange opaque{128, 128};
    EXPECT_EQ(tie_draw_layers(true, opaque, opaque), (std::vector<L>{L::opaque()}));
    EXPECT_EQ(tie_draw_layers(true, {0, 128}, opaque),
              (std::vector<L>{L::opaque_tested(96), L::color_only_low_alpha(96)}));
    EXPECT_EQ(tie_draw_layers(false, {0, 128}, opaque), (std::vector<L>{L::blend_no_z()}));
    // Every fragment passes: 128 × 100 >> 7 = 100.
    EXPECT_EQ(tie_draw_layers(true, {128, 128}, {100, 100}), (std::vector<L>{L::opaque_tested(96)}));
}

}  // namespace
}  // namespace qz::engine
