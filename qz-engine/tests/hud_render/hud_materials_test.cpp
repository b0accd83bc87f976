// The HUD's materials: defines, blends and required attributes of the
// primitive material and the composites, the params rule, and the mesh
// streams the primitive material reads.
#include "qz-engine/src/hud_render/hud_materials.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "qz-engine/src/hud_render/hud_prims.hpp"

namespace qz::engine {
namespace {

using platform::BlendComponent;
using platform::BlendFactor;
using platform::BlendOp;
using platform::BlendState;

// Source times one plus target times one minus source alpha: a source of 0.25 at alpha 0.5 over a
// target of 0.8 gives 0.25 + 0.4 = 0.65.
constexpr BlendComponent kPremul{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOp::Add};
// Drops the source and keeps the target's value. It is expected as the second component wherever a
// blend may alter just the first.
constexpr BlendComponent kKeepDst{BlendFactor::Zero, BlendFactor::One, BlendOp::Add};

// Compares whole strings, so a define with a value has to be passed complete: "GS_AREF=0" matches
// where "GS_AREF" alone would not.
bool has_define(const platform::Material& m, const std::string& d) {
    return std::find(m.defines.begin(), m.defines.end(), d) != m.defines.end();
}

TEST(HudMaterials, PrimitiveMaterialPlainAndAdditive) {
    const platform::ImageHandle atlas{7};
    const platform::Material plain = hud_material({atlas, false});
    EXPECT_EQ(plain.shader, "hud");
    EXPECT_TRUE(has_define(plain, "HUD_PRIMS"));
    EXPECT_FALSE(has_define(plain, "HUD_ADD"));
    EXPECT_TRUE(has_define(plain, "GS_AREF=0")) << "the Hud layer's state is applied";
    EXPECT_TRUE(plain.double_sided) << "no face culling";
    EXPECT_FALSE(plain.depth_write);
    // Comparing the whole list also rules out a second texture, not just a wrong slot 0.
    EXPECT_EQ(plain.textures, (std::vector<std::pair<uint32_t, platform::ImageHandle>>{{0, atlas}}));
    EXPECT_EQ(plain.target_blend, (BlendState{kPremul, kPremul}));
    // The same four ids are looked up on the mesh in MeshStreamsAtTheirLocations. An id changed on
    // one side must change on the other, or the material requires a stream the mesh does not
    // carry.
    EXPECT_EQ(plain.required_attributes, (std::vector<uint32_t>{0x48554401, 0x48554402, 0x48554403, 0x48554404}));

    // The additive variant keeps HUD_PRIMS and gains HUD_ADD; its colours sum with the target
    // while the second component leaves the target as it was.
    const platform::Material add = hud_material({atlas, true});
    EXPECT_TRUE(has_define(add, "HUD_PRIMS"));
    EXPECT_TRUE(has_define(add, "HUD_ADD"));
    EXPECT_EQ(add.target_blend,
              (BlendState{{BlendFactor::One, BlendFactor::One, BlendOp::Add}, kKeepDst}));
}

TEST(HudMaterials, CompositeEntryPointsAndBlends) {
    struct Case {
        HudCompositeKind kind;
        const char* entry;
        BlendState blend;
    };
    // The two Over kinds subtract in opposite directions. ReverseSubtract gives target times
    // source alpha minus source: target 0.8, source 0.2, alpha 0.5 leaves 0.2. Subtract gives
    // source minus target: 0.8 over 0.2 leaves 0.6.
    const Case cases[] = {
        {HudCompositeKind::Composite, "HUD_ENTRY_COMPOSITE", {kPremul, kPremul}},
        {HudCompositeKind::Static, "HUD_ENTRY_COMPOSITE_STATIC", {kPremul, kPremul}},
        {HudCompositeKind::OverSub, "HUD_ENTRY_COMPOSITE_OVER_SUB",
         {{BlendFactor::One, BlendFactor::SrcAlpha, BlendOp::ReverseSubtract}, kKeepDst}},
        {HudCompositeKind::OverOut, "HUD_ENTRY_COMPOSITE_OVER_OUT",
         {{BlendFactor::One, BlendFactor::One, BlendOp::Subtract}, kKeepDst}},
    };
    const std::array<const char*, 4> entries = {"HUD_ENTRY_COMPOSITE", "HUD_ENTRY_COMPOSITE_STATIC",
                                                "HUD_ENTRY_COMPOSITE_OVER_SUB", "HUD_ENTRY_COMPOSITE_OVER_OUT"};
    for (const Case& c : cases) {
        const platform::Material m = hud_composite_material(c.kind, platform::ImageHandle{3}, {1, 0, 0, 0});
        EXPECT_EQ(m.shader, "hud") << c.entry;
        EXPECT_TRUE(has_define(m, "HUD_COMPOSITE")) << c.entry;
        // A material must carry its own entry define and none of the other three, since each
        // selects a different entry. The first name is a prefix of the rest, so this relies on
        // has_define matching whole strings. The std::string makes the comparison one of text, not
        // of pointers.
        for (const char* e : entries) EXPECT_EQ(has_define(m, e), std::string(e) == c.entry) << c.entry << " " << e;
        EXPECT_EQ(m.target_blend, c.blend) << c.entry;
        EXPECT_FALSE(m.depth_write) << c.entry;
        ASSERT_EQ(m.uniform_blocks.size(), 1u) << c.entry;
        EXPECT_EQ(m.uniform_blocks[0].first, 1u);
        // Four floats of four bytes each, the size of the params array.
        ASSERT_EQ(m.uniform_blocks[0].second.size(), 16u);
        EXPECT_EQ(m.textures.at(0).second, platform::ImageHandle{3});
    }
}

TEST(HudMaterials, ParamsFollowTheSharpLookAndAreWrittenOnChangeOnly) {
    EXPECT_EQ(hud_composite_params(false), (std::array<float, 4>{1, 0, 0, 0}));
    EXPECT_EQ(hud_composite_params(true), (std::array<float, 4>{0, 0, 0, 0}));
    platform::Material m = hud_composite_material(HudCompositeKind::Composite, {}, hud_composite_params(false));
    // The block holds raw bytes, so the float is copied out with memcpy rather than read through a
    // cast pointer. The capture is by reference, so each call sees the latest write.
    const auto x_of = [&] {
        float x;
        std::memcpy(&x, m.uniform_blocks[0].second.data(), 4);
        return x;
    };
    EXPECT_EQ(x_of(), 1.0f);
    // Writing the values already held reports no change; the next call differs in the first float
    // and reports one.
    EXPECT_FALSE(set_hud_composite_params(m, hud_composite_params(false)));
    EXPECT_TRUE(set_hud_composite_params(m, hud_composite_params(true)));
    EXPECT_EQ(x_of(), 0.0f);
    // The setter overwrites the existing block instead of appending another.
    EXPECT_EQ(m.uniform_blocks.size(), 1u);
    // A material with no block yet must report a change even though the params written are all
    // zero, so a missing block may not be treated as a zero one.
    platform::Material bare;
    EXPECT_TRUE(set_hud_composite_params(bare, hud_composite_params(true)));
    ASSERT_EQ(bare.uniform_blocks.size(), 1u);
    EXPECT_EQ(bare.uniform_blocks[0].first, 1u);
}

TEST(HudMaterials, MeshStreamsAtTheirLocations) {
    HudPrim p;
    p.kind = 1;
    p.corners = {{{1, 2}, {3, 2}, {1, 4}, {3, 4}}};
    p.uvs = {{{0, 0}, {8, 0}, {0, 8}, {8, 8}}};
    p.colour = 0x80402010;
    p.scissor = {0, 511, 0, 415};
    // With pad 0 the corners reach the mesh unscaled. The one-entry list is table A, which kind 1
    // reads.
    const HudMeshData data = build_hud_mesh({p}, {}, {}, {{16, 32, 8, 8}}, {}, {}, 0);
    const platform::Mesh mesh = hud_platform_mesh(data);
    ASSERT_EQ(mesh.positions.size(), 4u);
    EXPECT_EQ(mesh.positions[3], (platform::Vec3{3, 4, 0}));
    // UVs and colours travel in the custom attributes below, so the built-in streams stay empty.
    EXPECT_TRUE(mesh.uvs.empty());
    EXPECT_TRUE(mesh.colours.empty());
    EXPECT_EQ(mesh.indices, data.indices);
    struct Want {
        uint32_t id, location;
        platform::VertexFormat format;
        uint8_t components;
        const char* name;
    };
    const Want wants[] = {{0x48554401, 1, platform::VertexFormat::F32, 2, "HudUv"},
                          {0x48554402, 2, platform::VertexFormat::U32, 1, "HudRgba"},
                          {0x48554403, 3, platform::VertexFormat::U32, 4, "HudTex"},
                          {0x48554404, 4, platform::VertexFormat::U32, 4, "HudScissor"}};
    for (const Want& w : wants) {
        const platform::VertexAttribute* a = mesh.attribute(w.id);
        ASSERT_NE(a, nullptr) << w.name;
        EXPECT_EQ(a->location, w.location) << w.name;
        EXPECT_EQ(a->format, w.format) << w.name;
        EXPECT_EQ(a->components, w.components) << w.name;
        EXPECT_EQ(a->name, w.name);
        // Four vertices, so HudUv holds 8 words and HudTex 16. Word n of vertex v sits at v *
        // components + n.
        EXPECT_EQ(a->words.size(), size_t(w.components) * 4) << w.name;
    }
    // Word 2 is the u of vertex 1, a float stored as its bit pattern.
    EXPECT_EQ(mesh.attribute(0x48554401)->words[2], std::bit_cast<uint32_t>(8.0f));
    EXPECT_EQ(mesh.attribute(0x48554402)->words[1], 0x80402010u);
    // The atlas x sits in the low 16 bits and y in the high 16. Word 2 of the same vertex is the
    // flag word, where 1 means textured with no other flag.
    EXPECT_EQ(mesh.attribute(0x48554403)->words[0], 16u | (32u << 16));
    EXPECT_EQ(mesh.attribute(0x48554403)->words[2], 1u);
    // Word 5 is vertex 1, lane 1: the scissor's right edge.
    EXPECT_EQ(mesh.attribute(0x48554404)->words[5], 511u);
}

}  // namespace
}  // namespace qz::engine
