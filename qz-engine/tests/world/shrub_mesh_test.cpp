// Shrub class groups: the slot map of the ad-gif blocks (first block of a
// slot wins), one group per texture and sampler, vertices shared within a
// packet, the 6-vertex palette quirk, untextured and out-of-packet
// triangles; the images of mip chains; the two draw lists' layers; the
// shrub material's pipeline state.
#include "qz-engine/src/world/shrub_mesh.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "qz-engine/src/world/shrub_render.hpp"

namespace qz::engine {
namespace {

using platform::AlphaMode;
using platform::BlendFactor;

// An ad-gif block for `slot`: its TEX1 and CLAMP writes when asked for.
std::array<uint8_t, 64> block(uint32_t slot, std::optional<uint32_t> tex1, std::optional<std::pair<bool, bool>> clamp) {
    std::array<uint8_t, 64> b{};
    formats::store_le32(&b[12], 0);  // the output slot
    if (tex1) {
        formats::store_le32(&b[16], *tex1);
        formats::store_le32(&b[24], 0x14);
    }
    if (clamp) {
        formats::store_le32(&b[32], clamp->first ? 0x11 : 0x10);
        formats::store_le32(&b[36], clamp->second ? 0x11 : 0x10);
        formats::store_le32(&b[40], 0x08);
    }
    formats::store_le32(&b[48], slot);
    return b;
}

formats::ShrubPrimitive prim(uint8_t type, std::vector<uint16_t> vertices, uint8_t slot) {
    formats::ShrubPrimitive p;
    p.type = type;
    p.vertices = std::move(vertices);
    p.texture = slot;
    return p;
}

// Packet 0: six vertices, a strip 0-1-2-3 of slot 0 (TEX1 0x1abc, clamped in
// s), a list 3-4-5 of slot 1 (no register writes), a list of slot 2
// (untextured), a list of slot 0 naming vertex 9 and a list of slot 17.
// Packet 1: seven vertices, a list 1-2-3 of slot 0; a later block of slot 0
// there asks for other settings, which the first block overrules. Slots 0
// and 1 draw texture 5.
formats::ShrubClass shrub_class() {
    formats::ShrubClass c;
    formats::store_le32(&c.header.bytes[32], std::bit_cast<uint32_t>(2048.0f));
    std::fill(c.table_entry.bytes.begin() + 16, c.table_entry.bytes.begin() + 32, 255);
    c.table_entry.bytes[16] = 5;
    c.table_entry.bytes[17] = 5;
    c.class_id = 77;
    formats::ShrubPacket p0;
    for (int16_t v = 0; v < 6; ++v) {
        formats::ShrubVertex x;
        x.position = {v, int16_t(-v), int16_t(2 * v)};
        x.texture = {int16_t(64 * v), int16_t(32 * v)};
        x.normal = static_cast<uint8_t>(v == 3 ? 2 : v);
        p0.vertices.push_back(x);
    }
    p0.ad_gifs = {block(0, 0x11abc, std::pair{true, false}), block(1, std::nullopt, std::nullopt)};
    p0.primitives = {prim(4, {0, 1, 2, 3}, 0), prim(3, {3, 4, 5}, 1), prim(3, {0, 1, 2}, 2), prim(3, {0, 1, 9}, 0),
                     prim(3, {0, 1, 2}, 17)};
    formats::ShrubPacket p1 = p0;
    p1.vertices.push_back(p0.vertices[0]);
    p1.ad_gifs = {block(0, 0x22, std::pair{false, true})};
    p1.primitives = {prim(3, {1, 2, 3}, 0)};
    c.packets = {p0, p1};
    return c;
}

TEST(ShrubMesh, GroupsBySamplerWithSharedVerticesAndCounts) {
    ::testing::internal::CaptureStderr();
    const ShrubClassGroups g = build_shrub_class_groups(shrub_class());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("shrub class 77: 1 triangles name a vertex past their packet's; left out"), std::string::npos)
        << err;
    EXPECT_EQ(g.untextured, 2u) << "slot 2 has no texture, slot 17 is past the table";
    EXPECT_EQ(g.dropped, 1u);
    ASSERT_EQ(g.groups.size(), 2u);
    auto it = g.groups.begin();
    // Key order: texture 5 unclamped (slot 1), then texture 5 clamped in s (slot 0).
    EXPECT_EQ(it->first, (ShrubGroupKey{5, {false, false}}));
    const ShrubMeshGroup& plain = it->second;
    ++it;
    EXPECT_EQ(it->first, (ShrubGroupKey{5, {true, false}}));
    const ShrubMeshGroup& clamped = it->second;

    EXPECT_EQ(plain.triangles, 1u);
    EXPECT_EQ(plain.indices, (std::vector<uint32_t>{0, 1, 2}));
    // Vertex 3 of the 6-vertex packet reads palette index 2 + 18.
    EXPECT_EQ(plain.info, (std::vector<uint32_t>{20, 4, 5}));

    // The strip's two triangles share packet 0's vertices; packet 1's
    // vertices are its own even where they match, all with the first
    // block's TEX1 bits.
    EXPECT_EQ(clamped.triangles, 3u);
    EXPECT_EQ(clamped.indices, (std::vector<uint32_t>{0, 1, 2, 3, 2, 1, 4, 5, 6}));
    const uint32_t tex1 = 0xabcu << 20;
    EXPECT_EQ(clamped.info,
              (std::vector<uint32_t>{tex1 + 0, tex1 + 1, tex1 + 2, tex1 + 20, tex1 + 1, tex1 + 2, tex1 + 2}))
        << "vertex 3 of the 7-vertex packet keeps its own index 2";
    // Positions × scale / 1024, texture coordinates / 4096.
    EXPECT_EQ(clamped.positions[1].x, 2.0f);
    EXPECT_EQ(clamped.positions[1].y, -2.0f);
    EXPECT_EQ(clamped.positions[1].z, 4.0f);
    EXPECT_EQ(clamped.uvs[2][0], 128.0f / 4096.0f);
    EXPECT_EQ(clamped.uvs[2][1], 64.0f / 4096.0f);
    // Vertex 3 of packet 0 was made twice (once per group): two quirk vertices, both remapped.
    EXPECT_EQ(g.quirk_vertices, 2u);
    EXPECT_EQ(g.remapped_vertices, 2u);
}

TEST(ShrubMesh, AClassWithOnlyUntexturedTrianglesHasNoGroups) {
    formats::ShrubClass c = shrub_class();
    std::fill(c.table_entry.bytes.begin() + 16, c.table_entry.bytes.begin() + 32, 255);
    const ShrubClassGroups g = build_shrub_class_groups(c);
    EXPECT_TRUE(g.groups.empty());
    EXPECT_EQ(g.untextured, 7u);
}

TEST(ShrubMesh, SixVertexQuirk) {
    struct Case {
        uint8_t c;
        uint16_t vertex;
        size_t packet;
        uint8_t index;
        bool quirk, remapped;
    };
    const Case cases[] = {
        {0, 3, 6, 18, true, true},    {5, 3, 6, 23, true, true},     {6, 3, 6, 6, true, false},
        {9, 3, 6, 9, true, false},    {10, 3, 6, 0, true, true},     {33, 3, 6, 23, true, true},
        {34, 3, 6, 34, true, false},  {200, 3, 6, 200, true, false}, {0, 2, 6, 0, false, false},
        {0, 3, 7, 0, false, false},   {12, 3, 5, 12, false, false},
    };
    for (const Case& k : cases) {
        const ShrubPaletteIndex p = shrub_palette_index(k.c, k.vertex, k.packet);
        EXPECT_EQ(p.index, k.index) << int(k.c) << " vertex " << k.vertex << " of " << k.packet;
        EXPECT_EQ(p.quirk, k.quirk) << int(k.c);
        EXPECT_EQ(p.remapped, k.remapped) << int(k.c);
    }
}

TEST(ShrubMesh, ImageFromMips) {
    MipChain chain(2);
    chain[0].width = chain[0].height = 2;
    chain[0].rgba = {1, 2, 3, 255, 4, 5, 6, 254, 7, 8, 9, 0, 10, 11, 12, 100};
    chain[1].width = chain[1].height = 1;
    chain[1].rgba = {13, 14, 15, 30};
    platform::Sampler s;
    s.address_u = platform::AddressMode::Repeat;
    const WorldImage img = world_image_from_mips(chain, s);
    EXPECT_EQ(img.image.width, 2u);
    EXPECT_EQ(img.image.height, 2u);
    EXPECT_EQ(img.image.mip_levels, 2u);
    EXPECT_EQ(img.image.pixels, (std::vector<uint8_t>{1, 2, 3, 128, 4, 5, 6, 127, 7, 8, 9, 0, 10, 11, 12, 50, 13,
                                                      14, 15, 15}));
    EXPECT_EQ(img.texels, (AlphaRange{0, 128}));
    ASSERT_TRUE(img.image.sampler.has_value());
    EXPECT_EQ(*img.image.sampler, s);
}

TEST(ShrubMesh, LayerListsOfBothDrawLists) {
    const DrawLayer opaque = DrawLayer::opaque(), blend = DrawLayer::blend_no_z();
    const DrawLayer t32 = DrawLayer::opaque_tested(32), f32 = DrawLayer::color_only_low_alpha(32);
    const DrawLayer t12 = DrawLayer::opaque_tested(12), f12 = DrawLayer::color_only_low_alpha(12);
    struct Case {
        bool split;
        AlphaRange texels;
        std::vector<DrawLayer> full, fading;
    };
    const Case cases[] = {
        {true, {128, 128}, {opaque}, {t12, f12}},
        {true, {0, 128}, {t32, f32}, {t12, f12}},
        {true, {40, 128}, {t32}, {t12, f12}},
        {true, {0, 20}, {f32}, {t12, f12}},
        {true, {0, 12}, {f32}, {f12}},
        {false, {128, 128}, {opaque}, {blend}},
        {false, {0, 128}, {blend}, {blend}},
    };
    for (const Case& k : cases) {
        const ShrubLayerLists l = shrub_layer_lists(k.split, k.texels);
        EXPECT_EQ(l.full, k.full) << k.split << " " << k.texels.debug();
        EXPECT_EQ(l.fading, k.fading) << k.split << " " << k.texels.debug();
    }
}

TEST(ShrubMesh, MaterialPipelineState) {
    struct Case {
        DrawLayer layer;
        BlendFactor colour_src, colour_dst;
        AlphaMode mode;
    };
    const Case cases[] = {
        {DrawLayer::opaque(), BlendFactor::One, BlendFactor::Zero, AlphaMode::Opaque},
        {DrawLayer::opaque_tested(32), BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, AlphaMode::Mask},
        {DrawLayer::color_only_low_alpha(12), BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha,
         AlphaMode::Blend},
        {DrawLayer::blend_no_z(), BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, AlphaMode::Blend},
    };
    for (const Case& k : cases) {
        ShrubMaterial sm;
        sm.layer = k.layer;
        sm.params = {2.0f, 3.0f, 32.0f, 0.0f};
        const platform::Material m = sm.as_material();
        EXPECT_EQ(m.shader, "shrub");
        EXPECT_TRUE(m.double_sided);
        ASSERT_TRUE(m.target_blend.has_value()) << k.layer.debug();
        EXPECT_EQ(m.target_blend->colour.src, k.colour_src) << k.layer.debug();
        EXPECT_EQ(m.target_blend->colour.dst, k.colour_dst) << k.layer.debug();
        EXPECT_EQ(m.target_blend->alpha,
                  (platform::BlendComponent{BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha, platform::BlendOp::Add}))
            << k.layer.debug();
        EXPECT_EQ(m.alpha_mode, k.mode) << k.layer.debug();
        EXPECT_EQ(m.required_attributes, (std::vector<uint32_t>{kShrubInfoAttribute}));
        ASSERT_EQ(m.storage_buffers.size(), 3u);
        EXPECT_EQ(m.storage_buffers[2].first, 5u);
        ASSERT_EQ(m.uniform_blocks.size(), 1u);
        EXPECT_EQ(m.uniform_blocks[0].first, 3u);
        EXPECT_EQ(std::bit_cast<float>(formats::load_le32(&m.uniform_blocks[0].second[4])), 3.0f);
    }
}

}  // namespace
}  // namespace qz::engine
