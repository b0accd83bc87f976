// Shrub billboards: the 64-byte record (F cut to a byte, the far distance,
// the size words, the mean light colour), the texture words (highest mip
// level, LOD bias), the class instances, and the build: billboard indices
// and corners across classes, the kept and missing classes, the three
// passes with their materials, the lines, and the switches.
#include "qz-engine/src/world/shrub_billboard.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "platform/src/draw_extract.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using test_support::ScopedEnv;

// Reads the four bytes as a little-endian word and reinterprets the bits, so the tests can compare
// floats exactly.
float f32_at(const uint8_t* p) { return std::bit_cast<float>(formats::load_le32(p)); }

// A billboard class: fade distance, sizes 3, 4, 5, the LOD value, the
// picture's description (width 8, `mips` levels).
formats::ShrubClass billboard_class(float fade, uint32_t lod = 0, int16_t mips = 1, uint16_t flags = 0,
                                    int16_t width = 8) {
    formats::ShrubClass c;
    // The header's scale value. The record multiplies the billboard sizes by it over 1024, so 2048
    // doubles them.
    formats::store_le32(&c.header.bytes[32], std::bit_cast<uint32_t>(2048.0f));
    // Only the low byte of flags is stored. A flag value of 1 makes the class one that the build
    // skips.
    c.header.bytes[20] = static_cast<uint8_t>(flags);
    c.billboard = formats::ShrubBillboard{};
    auto put = [&](size_t at, float v) { formats::store_le32(&c.billboard->bytes[at], std::bit_cast<uint32_t>(v)); };
    put(0, fade);
    put(4, 3.0f);
    put(8, 4.0f);
    put(12, 5.0f);
    formats::store_le32(&c.billboard->bytes[16], lod);
    // The width fills the low half and 8 the upper half. The cast to uint16_t keeps a negative
    // width from spreading its sign bits into the upper half.
    formats::store_le32(&c.table_entry.bytes[32], static_cast<uint16_t>(width) | 8u << 16);
    formats::store_le32(&c.table_entry.bytes[36], static_cast<uint16_t>(mips));
    // 24 zero normals, as many as the light block has four-byte colours.
    c.normals.assign(24, {0, 0, 0, 0});
    return c;
}

formats::ShrubInstance billboard_shrub(float draw, float x = 1, float y = 2, float z = 3, float scale = 1) {
    formats::ShrubInstance t;
    // A uniform scale on the diagonal and the position in elements 12 to 14.
    t.matrix = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, x, y, z, 1};
    // The field is a 32-bit word that carries the float's bits, so a plain assignment would store
    // a converted integer instead.
    t.draw_distance = std::bit_cast<uint32_t>(draw);
    return t;
}

TEST(ShrubBillboard, InstanceRecord) {
    ShrubLightBlock lights;
    for (size_t k = 0; k < 24; ++k) {
        lights[4 * k] = 0x80;
        lights[4 * k + 1] = 0x40;
        lights[4 * k + 2] = 0x10;
        // The fourth byte differs from colour to colour and averages 11.5, so the zero top byte of
        // the expected colour word shows that it is left out of the mean.
        lights[4 * k + 3] = uint8_t(k);
    }
    const BillboardInstanceRecord r = billboard_instance_record(billboard_class(300.0f), billboard_shrub(10, 1, 2, 3, 2),
                                                                lights);
    EXPECT_EQ(f32_at(&r[0]), 1.0f);
    EXPECT_EQ(f32_at(&r[4]), 2.0f);
    EXPECT_EQ(f32_at(&r[8]), 3.0f);
    EXPECT_EQ(f32_at(&r[12]), 44.0f) << "300 cut to its low byte";
    EXPECT_EQ(f32_at(&r[16]), 1.0f);
    // Bytes 16 to 27 hold the position in render axes: game (1, 2, 3) becomes (1, 3, -2), while
    // bytes 0 to 11 keep the game's order.
    EXPECT_EQ(f32_at(&r[20]), 3.0f);
    EXPECT_EQ(f32_at(&r[24]), -2.0f);
    // The far distance builds on the cut fade value: 44 + 24 = 68, which is above the draw
    // distance of 10.
    EXPECT_EQ(f32_at(&r[28]), 68.0f);
    // Scales 2 (× 4096 in the axis-scale word), sizes × 2048 / 1024.
    EXPECT_EQ(f32_at(&r[32]), 2.0f * 3.0f * 2.0f);
    EXPECT_EQ(f32_at(&r[36]), 2.0f * 4.0f * 2.0f);
    EXPECT_EQ(f32_at(&r[40]), 2.0f * 5.0f * 2.0f);
    EXPECT_EQ(formats::load_le32(&r[44]), 0u);
    // Red sits in the lowest byte, then green, then blue: 0x80, 0x40 and 0x10 read back as
    // 0x00104080.
    EXPECT_EQ(formats::load_le32(&r[48]), 0x00104080u);
    for (size_t at = 52; at < 64; ++at) EXPECT_EQ(r[at], 0) << at;

    // The mean rounds down per channel.
    lights.fill(0);
    lights[0] = 23;
    // Byte 9 is the green of colour 2. The sum 47 over 24 colours gives 1, and the red sum 23
    // gives 0, so the word is 0x00000100.
    lights[9] = 47;
    const BillboardInstanceRecord m = billboard_instance_record(billboard_class(0), billboard_shrub(10), lights);
    EXPECT_EQ(formats::load_le32(&m[48]), 0x00000100u);
}

TEST(ShrubBillboard, FarDistance) {
    struct Case {
        float fade, draw, far;
    };
    // The expected value is the larger of the draw distance and the cut fade plus 24, but at most
    // 500. Fade 300 counts as 44, so draw 10 gives 68 and draw 100 stays 100; fade 200 with draw
    // 600 stops at 500.
    for (const Case c : {Case{0, 10, 24}, Case{0, 800, 500}, Case{300, 10, 68}, Case{300, 100, 100},
                         Case{0, 2, 24}, Case{200, 600, 500}}) {
        const BillboardInstanceRecord r =
            billboard_instance_record(billboard_class(c.fade), billboard_shrub(c.draw), neutral_shrub_light_block());
        EXPECT_EQ(f32_at(&r[28]), c.far) << c.fade << " " << c.draw;
    }
}

TEST(ShrubBillboard, TextureWords) {
    struct Case {
        uint32_t lod;
        int16_t mips;
        uint32_t highest;
        float bias;
    };
    // The bias is the low 12 bits read as a signed number with four fraction bits: 0xff0 is -16,
    // or -1.0, and 0x800 is -2048, or -128. Bit 12 is ignored, so 0x1008 gives 8 / 16 = 0.5. The
    // highest mip is the level count less one up to 8 levels, while 9 levels give 0 and not 8.
    for (const Case c : {Case{0xff0, 4, 3, -1.0f}, Case{0x010, 1, 0, 1.0f}, Case{0x7ff, 8, 7, 2047.0f / 16},
                         Case{0x800, 2, 1, -128.0f}, Case{0x1008, 9, 0, 0.5f}}) {
        const BillboardTextureWords w = billboard_texture_words(billboard_class(10, c.lod, c.mips));
        EXPECT_EQ(w.highest_mip, c.highest) << c.lod;
        EXPECT_EQ(w.lod_bias, c.bias) << c.lod;
    }
}

TEST(ShrubBillboard, ClassInstances) {
    // The result lists instance positions in rising order. An instance without a class matches
    // nothing, not even class 0, and an unknown class gives an empty list.
    const std::vector<std::optional<uint32_t>> classes = {1, std::nullopt, 0, 1, 1};
    EXPECT_EQ(collect_class_instances(classes, 1), (std::vector<size_t>{0, 3, 4}));
    EXPECT_EQ(collect_class_instances(classes, 0), (std::vector<size_t>{2}));
    EXPECT_TRUE(collect_class_instances(classes, 7).empty());
}

TEST(ShrubBillboard, PassMaterials) {
    struct Case {
        uint8_t pass;
        DrawLayer layer;
        AlphaMode mode;
        float bias;
    };
    // The pass number alone selects the layer, the alpha mode and the depth bias, which grows by
    // 0.001 per pass.
    for (const Case c : {Case{0, DrawLayer::opaque_tested(96), AlphaMode::Mask, 0.0f},
                         Case{1, DrawLayer::color_only_low_alpha(96), AlphaMode::Blend, 0.001f},
                         Case{2, DrawLayer::blend_no_z(), AlphaMode::Blend, 0.002f}}) {
        BillboardMaterial b;
        b.pass = c.pass;
        EXPECT_EQ(b.layer(), c.layer);
        const Material m = b.as_material();
        EXPECT_EQ(m.shader, "shrub_billboard");
        EXPECT_EQ(m.alpha_mode, c.mode) << int(c.pass);
        EXPECT_EQ(m.depth_bias, c.bias) << int(c.pass);
        EXPECT_TRUE(m.double_sided);
        ASSERT_TRUE(m.target_blend.has_value());
        // Alpha ignores the source value itself and scales what the target holds: a source alpha
        // of 0.25 over a target alpha of 1 leaves 0.75.
        EXPECT_EQ(m.target_blend->alpha.src, BlendFactor::Zero);
        EXPECT_EQ(m.target_blend->alpha.dst, BlendFactor::OneMinusSrcAlpha);
        EXPECT_EQ(m.required_attributes, (std::vector<uint32_t>{kShrubBillboardInfoAttribute}));
    }
}

struct BillboardWorld {
    App app;
    // A reference into app, so app must stay declared first; members are initialised in the order
    // of their declaration.
    World& w = app.world();
    BillboardWorld() {
        // build() also needs the material and storage buffer resources. They are not inserted here
        // by hand, so they have to come from these plugins.
        app.add_plugin<GameCameraPlugin>(LevelFog{2048, 65536, 255, 64, {90, 100, 110}});
        app.add_plugin<MaterialPlugin<BillboardMaterial>>("MaterialPlugin<BillboardMaterial>");
        w.insert_resource(Images{});
        w.insert_resource(Meshes{});
    }
    BillboardBuildStats build(const ShrubLevelData& d, std::optional<RenderLayers> layers = {}) {
        const BillboardBuildStats s = update_billboards(w.commands(), d, w.res_mut<Meshes>(), w.res_mut<Images>(),
                                                        w.res_mut<BillboardMaterials>(), w.res_mut<StorageBuffers>(),
                                                        layers);
        // The build only queues its entities. Without this step the queries in the tests would not
        // find them.
        w.apply_commands();
        return s;
    }
};

MipChain picture(size_t levels) {
    MipChain c(levels);
    for (size_t k = 0; k < levels; ++k) {
        // Each level halves the 8 by 8 base: 8, 4, 2, 1. A fifth level would come out with size 0,
        // so ask for at most four.
        c[k].width = c[k].height = uint32_t(8 >> k);
        c[k].rgba.assign(size_t(4) * c[k].width * c[k].height, 255);
    }
    return c;
}

// Class 0: a billboard (fade 0) with 3 instances, one decoded level but a
// description of 4; class 1: no billboard; class 2: skipped; class 3: a
// billboard without a decoded picture; class 4: a billboard with 5
// instances (LOD value 0xff0); class 5: a billboard with a zero description;
// class 6: a billboard without instances.
ShrubLevelData billboard_level() {
    ShrubLevelData d;
    formats::ShrubClass plain;
    d.classes = {billboard_class(0, 0, 4),     plain, billboard_class(10, 0, 1, 1), billboard_class(10),
                 billboard_class(10, 0xff0, 2), billboard_class(10, 0, 1, 0, 0), billboard_class(10)};
    // The ids start at 200 to differ from the class indices; entity names use the id, while the
    // instance and picture tables use the index.
    for (size_t k = 0; k < d.classes.size(); ++k) d.classes[k].class_id = int32_t(200 + k);
    // Owner class per instance. Class 0 has instances 0, 2 and 8; class 4 has 1, 4, 5, 9 and 10.
    // The x position equals the instance number, so a test can tell from a coordinate which
    // instance it sees.
    const std::vector<uint32_t> owners = {0, 4, 0, 1, 4, 4, 2, 3, 0, 4, 4, 5};
    for (size_t k = 0; k < owners.size(); ++k) {
        d.instances.push_back(billboard_shrub(50, float(k), 0, 0));
        d.instance_class.push_back(owners[k]);
    }
    d.instances.push_back(billboard_shrub(50));
    d.instance_class.push_back(std::nullopt);
    // One light block per instance. This has to follow the last push_back, or the instance without
    // a class would have none.
    d.instance_lights.assign(d.instances.size(), neutral_shrub_light_block());
    // Pictures are keyed by class index. Index 3 is left out on purpose, to give a billboard whose
    // picture is missing.
    d.billboards[0] = picture(1);
    d.billboards[2] = picture(1);
    d.billboards[4] = picture(2);
    d.billboards[5] = picture(1);
    d.billboards[6] = picture(1);
    return d;
}

TEST(ShrubBillboard, TheBuild) {
    // Clears both switches for this test, so that values from the surrounding environment cannot
    // turn the build off.
    ScopedEnv env({{"QZ_NO_SHRUBS", std::nullopt}, {"QZ_NO_BILLBOARDS", std::nullopt}});
    BillboardWorld b;
    ::testing::internal::CaptureStdout();
    const BillboardBuildStats s = b.build(billboard_level(), RenderLayers::layer(32));
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Class 0 brings 3 instances and class 4 brings 5. The two classes with three passes each make
    // the 6 draws. Class 6 has a picture but no instances, and it counts neither as built nor as
    // missing.
    EXPECT_EQ(s.instances, 8u);
    EXPECT_EQ(s.classes, 2u);
    EXPECT_EQ(s.missing, 2u) << "class 3 has no picture, class 5 a zero description";
    EXPECT_EQ(s.draws, 6u);
    EXPECT_EQ(out, s.line);
    // rfind with position 0 tests for a prefix, as the build time that follows differs from run to
    // run.
    EXPECT_EQ(out.rfind("shrub billboards: 8 instances in 2 classes (2 without a decoded texture), 6 draws; build ", 0),
              0u)
        << out;

    // Class 4's mesh: billboard indices 3 to 7, four corners each, six indices per quad.
    std::map<std::string, const Mesh*> by_name;
    std::map<std::string, const BillboardMaterial*> materials;
    std::map<std::string, std::array<uint32_t, 5>> orders;
    b.w.each<const Name, const Mesh3d, const MeshMaterial3d<BillboardMaterial>, const WorldDrawOrder, const Transform,
             const RenderLayers>([&](Entity e, const Name& n, const Mesh3d& m, const MeshMaterial3d<BillboardMaterial>& mm,
                                     const WorldDrawOrder& o, const Transform& t, const RenderLayers& l) {
        by_name[n.value] = b.w.res<Meshes>().get(m.handle);
        materials[n.value] = b.w.res<BillboardMaterials>().get(mm.handle);
        orders[n.value] = o.values;
        EXPECT_TRUE(b.w.has<NoFrustumCulling>(e));
        EXPECT_EQ(l, RenderLayers::layer(32));
        if (n.value.starts_with("shrub billboard class 200 ")) {
            EXPECT_NEAR(t.translation.x, (0.0f + 2 + 8) / 3, 1e-5f) << "the centroid";
        }
    });
    // The map is keyed by name, so two entities sharing a name would also show up here as a
    // smaller count.
    ASSERT_EQ(by_name.size(), 6u);
    const Mesh* four = by_name["shrub billboard class 204 pass 1"];
    // operator[] adds a null entry for an unknown name, so the pointer must be checked before use.
    ASSERT_NE(four, nullptr);
    ASSERT_EQ(four->positions.size(), 20u);
    const VertexAttribute* info = four->attribute(kShrubBillboardInfoAttribute);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->location, 1u);
    // An info word has the corner in its top byte and the billboard index below it. Class 0 takes
    // indices 0 to 2, so class 4 starts at 3; vertex 19 is corner 3 of its fifth quad, index 3 + 4
    // = 7.
    EXPECT_EQ(info->words[0], 3u);
    EXPECT_EQ(info->words[1], (1u << 24) + 3);
    EXPECT_EQ(info->words[19], (3u << 24) + 7);
    EXPECT_EQ(four->indices.size(), 30u);
    // The second quad uses vertices 4 to 7, and its two triangles share the edge between 5 and 6.
    EXPECT_EQ((std::vector<uint32_t>(four->indices.begin() + 6, four->indices.begin() + 12)),
              (std::vector<uint32_t>{4, 5, 6, 5, 7, 6}));
    // Vertex 4 is the first corner of the second quad, and the second instance of class 4 happens
    // to be number 4 in the level.
    EXPECT_EQ(four->positions[4].x, 4.0f) << "instance 4 of the level in render axes";

    const BillboardMaterial* m0 = materials["shrub billboard class 200 pass 0"];
    const BillboardMaterial* m2 = materials["shrub billboard class 204 pass 2"];
    ASSERT_TRUE(m0 && m2);
    EXPECT_EQ(m0->params, (std::array<float, 4>{0, 0, 0, 32}))
        << "one decoded level of a 4-level description: highest mip 0";
    // The first three values are the pass, the highest mip and the LOD bias: pass 2, two levels
    // giving 1, and 0xff0 giving -1.
    EXPECT_EQ(m2->params, (std::array<float, 4>{2, 1, -1, 32}));
    // Both classes read one shared buffer of 8 records, which is why the billboard indices run on
    // from class to class.
    EXPECT_EQ(m0->instances, m2->instances);
    EXPECT_EQ(b.w.res<StorageBuffers>().get(m0->instances)->bytes.size(), 8u * 64);
    EXPECT_EQ(m0->fog, fog_buffer());
    // The billboards' sampler: linear filters, clamped edges, anisotropy 16,
    // every mip level.
    for (const BillboardMaterial* m : {m0, m2}) {
        const Image* image = b.w.res<Images>().get(m->texture);
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(image->sampler.has_value());
        Sampler want;
        want.anisotropy_clamp = 16;
        // Compares the whole sampler with a default one that differs only in anisotropy, so a
        // change to any compared field shows up.
        EXPECT_EQ(*image->sampler, want);
        EXPECT_EQ(image->sampler->anisotropy_clamp, 16);
        EXPECT_EQ(image->sampler->lod_max, 32.0f);
    }
    // The third value is the class index 4, not the id 204. The second value is not the pass
    // number: pass 0 has 1 here and pass 2 has 2.
    EXPECT_EQ(orders["shrub billboard class 204 pass 0"], (std::array<uint32_t, 5>{3, 1, 4, 0, 0}));
    EXPECT_EQ(orders["shrub billboard class 204 pass 2"], (std::array<uint32_t, 5>{3, 2, 4, 0, 0}));
}

TEST(ShrubBillboard, TheSwitchesAndALevelWithoutBillboards) {
    struct Case {
        const char* shrubs;
        const char* billboards;
        bool built;
    };
    // Either switch alone stops the build. Blanks around the 1 are ignored, and values such as "0"
    // and "2" leave the billboards on. A null pointer stands for an unset variable.
    for (const Case c : {Case{nullptr, "1", false}, Case{" 1 ", nullptr, false}, Case{nullptr, "0", true},
                         Case{"0", "2", true}, Case{nullptr, nullptr, true}}) {
        ScopedEnv env({{"QZ_NO_SHRUBS", c.shrubs ? std::optional<std::string>(c.shrubs) : std::nullopt},
                       {"QZ_NO_BILLBOARDS", c.billboards ? std::optional<std::string>(c.billboards) : std::nullopt}});
        BillboardWorld b;
        ::testing::internal::CaptureStdout();
        const BillboardBuildStats s = b.build(billboard_level());
        const std::string out = ::testing::internal::GetCapturedStdout();
        // A build that is switched off prints nothing at all, unlike the level without pictures
        // below, which prints a line.
        EXPECT_EQ(out.empty(), !c.built) << out;
        EXPECT_EQ(s.instances, c.built ? 8u : 0u);
    }
    BillboardWorld b;
    ShrubLevelData none = billboard_level();
    // The classes and instances stay and only the decoded pictures go, which is enough for the
    // level to count as having no billboards.
    none.billboards.clear();
    ::testing::internal::CaptureStdout();
    const BillboardBuildStats s = b.build(none);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "shrub billboards: none on this level\n");
    EXPECT_EQ(s.instances, 0u);
    size_t entities = 0;
    // Built billboards carry a Name, as the query in TheBuild relies on, so a count of zero shows
    // that none was spawned.
    b.w.each<const Name>([&](Entity, const Name&) { ++entities; });
    EXPECT_EQ(entities, 0u);
}

}  // namespace
}  // namespace qz::engine
