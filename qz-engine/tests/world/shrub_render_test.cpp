// Shrub instance records and the level build: the record's fields in render
// axes, the draw and billboard distances (F cut to a byte, 16 and 500, F +
// 24), the normal pairs, a class-less instance; the build's counts and
// entities (placement rules, mirrored and sheared instances, sway and
// frustum culling, draw lists and layers), its state buffer and lines, an
// empty level and the QZ_NO_SHRUBS switch.
#include "qz-engine/src/world/shrub_render.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <set>

#include "platform/src/draw_extract.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using test_support::ScopedEnv;

// Reads four little-endian bytes at byte offset `at` (not a field index) and reinterprets them as
// a float, so the whole range at to at + 3 has to lie inside the record.
float f32_at(const ShrubInstanceRecord& r, size_t at) { return std::bit_cast<float>(formats::load_le32(&r[at])); }

// Flags word (bit 0 skipped, bits 1-2 sway kind); a billboard when `fade` is given.
formats::ShrubClass plain_class(uint16_t flags, std::optional<float> fade = std::nullopt) {
    formats::ShrubClass c;
    formats::store_le32(&c.header.bytes[32], std::bit_cast<uint32_t>(1024.0f));
    // Only the low byte of `flags` is stored. The tests pass 0, 0x1 (skipped) and 0x4, whose bits
    // 1-2 give sway kind 2.
    c.header.bytes[20] = static_cast<uint8_t>(flags);
    // A fade of 0 still makes a billboard class; only a missing value leaves it out. The distance
    // cases below depend on that difference: fade 0 gives F 0, no fade gives F -1.
    if (fade) {
        c.billboard = formats::ShrubBillboard{};
        formats::store_le32(&c.billboard->bytes[0], std::bit_cast<uint32_t>(*fade));
    }
    c.normals.assign(24, {0, 0, 0, 0});
    // One normal out of 24 is set, so a wrong index or stride shows up. Its negative y checks the
    // packing of signed halves, and its fourth value, 9, must not reach the record.
    c.normals[5] = {0x1234, -2, 0x7fff, 9};
    // drawn_class later overwrites byte 16, the first of these, with its texture number.
    std::fill(c.table_entry.bytes.begin() + 16, c.table_entry.bytes.begin() + 32, 255);
    return c;
}

// The matrix is stored row after row with the position in elements 12 to 14, so the default is an
// unrotated instance at (7, 8, 9).
formats::ShrubInstance instance(float draw, std::array<float, 16> m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9,
                                                                         1}) {
    formats::ShrubInstance t;
    t.matrix = m;
    // The field holds the float's bit pattern in an integer, so a converted number here would be
    // read back as a different distance. A NaN can be passed in the same way.
    t.draw_distance = std::bit_cast<uint32_t>(draw);
    return t;
}

// Checks the record by byte offset: the matrix at 0, the sphere centre and D at 64, the position
// and F at 80, the 96 light bytes at 96, then from 192 the normals, 8 bytes each. Moving a field
// in the record means changing these offsets too.
TEST(ShrubRender, InstanceRecord) {
    const formats::ShrubClass cls = plain_class(0);
    ShrubLightBlock lights = neutral_shrub_light_block();
    // The first and last light bytes get different marks, so a copy that is shifted or too short
    // is caught.
    lights[0] = 0x11;
    lights[95] = 0x22;
    // The fourth values 0.5 and 3 are there to tell the rows apart: row 0 has to keep its value,
    // while row 3's is replaced by 1.
    const ShrubInstancePlace p = shrub_instance_place(instance(100, {1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 3}),
                                                      &cls, lights);
    const ShrubInstanceRecord& r = p.record;
    EXPECT_EQ(f32_at(r, 0), 1.0f);
    EXPECT_EQ(f32_at(r, 12), 0.5f) << "row 0's fourth value stays";
    // The change of axes takes (x, y, z) to (x, z, -y). The same rule turns the position (7, 8, 9)
    // into (7, 9, -8) below.
    EXPECT_EQ(f32_at(r, 16 + 8), -1.0f);  // row 1 (0, 1, 0) becomes (0, 0, -1)
    EXPECT_EQ(f32_at(r, 32 + 4), 1.0f);   // row 2 (0, 0, 1) becomes (0, 1, 0)
    EXPECT_EQ(f32_at(r, 48), 7.0f);
    EXPECT_EQ(f32_at(r, 52), 9.0f);
    EXPECT_EQ(f32_at(r, 56), -8.0f);
    EXPECT_EQ(f32_at(r, 60), 1.0f) << "row 3 ends in 1.0 whatever the matrix says";
    EXPECT_EQ(p.matrix[14], -8.0f);
    // The class sphere's centre (0, 0, 0) moved to the position.
    EXPECT_EQ(f32_at(r, 64), 7.0f);
    EXPECT_EQ(f32_at(r, 68), 9.0f);
    EXPECT_EQ(f32_at(r, 72), -8.0f);
    EXPECT_EQ(f32_at(r, 76), 100.0f);
    // Position again, equal to the sphere centre at 64 only because this class has its centre at
    // zero.
    EXPECT_EQ(f32_at(r, 80), 7.0f);
    EXPECT_EQ(f32_at(r, 84), 9.0f);
    EXPECT_EQ(f32_at(r, 88), -8.0f);
    EXPECT_EQ(f32_at(r, 92), -1.0f);
    EXPECT_EQ(r[96], 0x11);
    EXPECT_EQ(r[96 + 95], 0x22);
    // Normal 5 starts at 192 + 40 = 232. The first word holds x in its low half and y in its high
    // half, so 0x1234 and -2 (0xfffe) give 0xfffe1234; the second holds z alone.
    EXPECT_EQ(formats::load_le32(&r[192 + 8 * 5]), 0xfffe1234u);
    EXPECT_EQ(formats::load_le32(&r[192 + 8 * 5 + 4]), 0x00007fffu);
    EXPECT_EQ(formats::load_le32(&r[192 + 8 * 4]), 0u);
    EXPECT_EQ(p.cull.centre, (std::array<float, 3>{7, 9, -8}));

    // Without a class: the centre is the position, D 0, F -1, no normals.
    const ShrubInstancePlace bare = shrub_instance_place(instance(100), nullptr, lights);
    EXPECT_EQ(f32_at(bare.record, 64), 7.0f);
    // The instance asks for 100, but without a class that request is ignored.
    EXPECT_EQ(f32_at(bare.record, 76), 0.0f);
    EXPECT_EQ(f32_at(bare.record, 92), -1.0f);
    EXPECT_EQ(formats::load_le32(&bare.record[192 + 8 * 5]), 0u);
}

// Without a billboard, D is the draw distance held to 16..500, and NaN ends at 16. With one, F is
// the fade cut to a byte and D is at least F + 24: fade 300 gives F = 300 - 256 = 44, so a draw of
// 10 becomes 68. Fade 3e9 gives 255, not the 0 that plain wrapping would give, since 3,000,000,000
// is a multiple of 256; the value has to stop at the largest int first.
TEST(ShrubRender, DrawAndBillboardDistances) {
    struct Case {
        std::optional<float> fade;
        float draw;
        float d, f;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {std::nullopt, 10, 16, -1},  {std::nullopt, 100, 100, -1}, {std::nullopt, 600, 500, -1},
        {std::nullopt, nan, 16, -1}, {300.0f, 10, 68, 44},          {300.0f, 800, 500, 44},
        {100.0f, 10, 124, 100},      {0.0f, 10, 24, 0},             {255.9f, 300, 300, 255},
        {256.0f, 10, 24, 0},         {nan, 10, 24, 0},              {3e9f, 10, 279, 255},
    };
    for (const Case& k : cases) {
        const formats::ShrubClass cls = plain_class(0, k.fade);
        const ShrubInstancePlace p = shrub_instance_place(instance(k.draw), &cls, neutral_shrub_light_block());
        const std::string what = fmt::format("fade {} draw {}", k.fade ? *k.fade : -1.0f, k.draw);
        // Both distances exist twice, in the culling data and in the record at 76 and 92. Checking
        // each copy keeps the two from drifting apart.
        EXPECT_EQ(p.cull.draw_distance, k.d) << what;
        EXPECT_EQ(p.cull.billboard_distance, k.f) << what;
        EXPECT_EQ(f32_at(p.record, 76), k.d) << what;
        EXPECT_EQ(f32_at(p.record, 92), k.f) << what;
    }
}

// A class with one textured triangle of texture `texture` (slot 0).
formats::ShrubClass drawn_class(uint16_t flags, std::optional<float> fade = std::nullopt, uint8_t texture = 0) {
    formats::ShrubClass c = plain_class(flags, fade);
    c.table_entry.bytes[16] = texture;
    formats::ShrubPacket p;
    p.vertices.resize(3);
    formats::ShrubPrimitive prim;
    prim.type = 3;
    prim.vertices = {0, 1, 2};
    // This is a slot of the class's own texture table, not a texture number: slot 0 leads to byte
    // 16 of the table entry, which holds `texture`.
    prim.texture = 0;
    p.primitives = {prim};
    c.packets = {p};
    return c;
}

struct BuildWorld {
    App app;
    // Has to stay declared after `app`, since members are initialised in declaration order and
    // this reference comes from it.
    World& w = app.world();
    BuildWorld() {
        app.add_plugin<GameCameraPlugin>(LevelFog{2048, 65536, 255, 64, {90, 100, 110}});
        app.add_plugin<MaterialPlugin<ShrubMaterial>>("MaterialPlugin<ShrubMaterial>");
        w.insert_resource(Images{});
        w.insert_resource(Meshes{});
    }
    ShrubBuild build(const LevelData& level, std::optional<RenderLayers> layers = {}) {
        ShrubBuild b = build_shrubs(w.commands(), level, w.res_mut<Meshes>(), w.res_mut<Images>(),
                                    w.res_mut<ShrubMaterials>(), w.res_mut<StorageBuffers>(), layers);
        // The build spawns through the command queue, so the entities can be queried only once the
        // commands are applied.
        w.apply_commands();
        return b;
    }
};

// Class 0 sways (kind 2), texture 0 half transparent; class 1 is skipped;
// class 2 a billboard class with fade 0, class 3 one with fade 100, both
// with texture 1 (opaque); class 4 draws texture 9, which the level lacks.
// Instances: 0 class 0, 1 class 0 mirrored, 2 class 0 sheared, 3 without
// class, 4 class 1, 5 class 2, 6 class 3, 7 class 4.
LevelData shrub_level() {
    LevelData level;
    ShrubLevelData& d = level.shrubs;
    d.classes = {drawn_class(0x4), drawn_class(0x1), drawn_class(0, 0.0f, 1), drawn_class(0, 100.0f, 1),
                 drawn_class(0, std::nullopt, 9)};
    // Ids start at 100 so that a class id cannot be mistaken for a class index; class 3 appears in
    // entity names as "class 103".
    for (size_t k = 0; k < d.classes.size(); ++k) d.classes[k].class_id = int32_t(100 + k);
    d.instances = {instance(50),
                   instance(50, {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}),
                   instance(50, {1, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}),
                   instance(50),
                   instance(50),
                   instance(50),
                   instance(50),
                   instance(50)};
    // Runs parallel to `instances`, as does the list of light blocks; the empty entry is the
    // instance without a class.
    d.instance_class = {0, 0, 0, std::nullopt, 1, 2, 3, 4};
    d.instance_lights.assign(d.instances.size(), neutral_shrub_light_block());
    MipChain half(1), opaque(1);
    half[0].width = half[0].height = 1;
    half[0].rgba = {10, 20, 30, 100};
    // Copied from the half transparent texel so that only alpha differs between the two textures,
    // and with it the choice of layers.
    opaque[0] = half[0];
    opaque[0].rgba[3] = 255;
    d.textures[0] = half;
    d.textures[1] = opaque;
    return level;
}

TEST(ShrubBuild, CountsEntitiesAndTheStateBuffer) {
    // Unsets the variable for this test, so a value in the caller's environment cannot switch the
    // sway off.
    ScopedEnv env({{"QZ_SWAY", std::nullopt}});
    BuildWorld b;
    ::testing::internal::CaptureStderr();
    const ShrubBuild r = b.build(shrub_level(), RenderLayers::layer(33));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("shrub texture 9 has no decoded texture; drawing magenta"), std::string::npos) << err;
    const ShrubBuildStats& s = r.stats;
    // Of eight instances, one has no class, one is in the skipped class and one is billboard only,
    // leaving 0, 1, 2, 6 and 7.
    EXPECT_EQ(s.placed, 5u);
    EXPECT_EQ(s.without_class, 1u);
    EXPECT_EQ(s.in_skipped_classes, 1u);
    EXPECT_EQ(s.billboard_only, 1u);
    EXPECT_EQ(s.billboard_classes_as_mesh, 1u);
    EXPECT_EQ(s.swaying, 3u);
    EXPECT_EQ(s.swaying_not_culled, 2u) << "the sheared one is counted as sheared";
    EXPECT_EQ(s.mirrored, 1u);
    EXPECT_EQ(s.sheared, 1u);
    // Class 2 counts as used although its single instance gets no mesh.
    EXPECT_EQ(s.classes_used, 4u) << "the skipped class is not used";
    EXPECT_EQ(s.meshes, 4u);
    // Texture 0 (alphas 50): full [OpaqueTested 32], fading [OpaqueTested 12,
    // ColorOnlyLowAlpha 12]; texture 1 and the magenta texel (opaque): full
    // [Opaque], fading two layers.
    EXPECT_EQ(s.entities, 5u * 3);
    EXPECT_EQ(s.fading_entities, 5u * 2);
    EXPECT_EQ(s.triangles_per_full_draw, 5u);
    EXPECT_EQ(s.images, 3u);
    // Three classes have placed instances (0, 3 and 4), with three layers each. The mirrored and
    // sheared instances of class 0 add no draws.
    EXPECT_EQ(s.instanced_draws, 3u * 3);
    // All three layers of texture 0 count as blended, but only the two fading ones of texture 1
    // and of the magenta texel.
    EXPECT_EQ(s.blended_materials, 3u + 2 + 2);
    EXPECT_TRUE(s.sway_on);

    // Sway entries in instance order with their console positions.
    ASSERT_EQ(r.sway.entries.size(), 3u);
    EXPECT_EQ(r.sway.entries[1].slot, 1u);
    EXPECT_EQ(r.sway.entries[1].kind, 2u);
    EXPECT_EQ(r.sway.entries[1].position, (std::array<float, 3>{1, 2, 3}));
    // One slot per instance, placed or not, so an instance's index serves directly as its slot and
    // as its mesh tag.
    EXPECT_EQ(r.sway.slots, 8u);
    EXPECT_EQ(r.sway.bytes, shrub_state_bytes(8));
    EXPECT_EQ(b.w.res<StorageBuffers>().get(r.sway.buffer)->bytes, shrub_state_bytes(8));

    // Entities: hidden until culled in, their draw order, culling data and names.
    std::map<uint32_t, std::vector<std::string>> names;
    std::set<uint32_t> not_culled;
    b.w.each<const Name, const MeshTag, const ShrubCull, const WorldDrawOrder, const Visibility, const RenderLayers>(
        [&](Entity e, const Name& n, const MeshTag& tag, const ShrubCull& c, const WorldDrawOrder& o,
            const Visibility& v, const RenderLayers& l) {
            names[tag.value].push_back(n.value);
            EXPECT_EQ(v, Visibility::Hidden);
            EXPECT_EQ(l, RenderLayers::layer(33));
            EXPECT_EQ(o.values[0], 2u);
            EXPECT_EQ(o.values[1], c.kind);
            EXPECT_EQ(o.values[4], tag.value);
            if (b.w.has<NoFrustumCulling>(e)) not_culled.insert(tag.value);
            if (tag.value == 6) {
                // The requested 50 is below F + 24, so D rises to 124.
                EXPECT_EQ(c.billboard_distance, 100.0f);
                EXPECT_EQ(c.draw_distance, 124.0f);
            }
        });
    // Instances 0 and 1 are exempt because they sway, 2 because it is sheared; the next test
    // separates the two reasons.
    EXPECT_EQ(not_culled, (std::set<uint32_t>{0, 1, 2}));
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], (std::vector<std::string>{"shrub 0 class 100 tex 0 list 1 OpaqueTested { aref: 32 }",
                                                  "shrub 0 class 100 tex 0 list 2 OpaqueTested { aref: 12 }",
                                                  "shrub 0 class 100 tex 0 list 2 ColorOnlyLowAlpha { aref: 12 }"}));
    EXPECT_EQ(names[6][0], "shrub 6 class 103 tex 1 list 1 Opaque");
    // The materials: the draw list and highest mip level in params; the shared buffers.
    for (const auto& [id, e] : b.w.res<ShrubMaterials>().entries()) {
        EXPECT_EQ(e.value.state, r.sway.buffer);
        EXPECT_EQ(e.value.fog, fog_buffer());
        EXPECT_TRUE(e.value.params[0] == 1.0f || e.value.params[0] == 2.0f);
        EXPECT_EQ(e.value.params[2], 32.0f);
        // Threshold 32 belongs to the tested layer of list 1 alone. Untested layers and those of
        // the fading list must carry another value.
        EXPECT_EQ(e.value.layer.aref == 32, e.value.params[0] == 1.0f && e.value.layer.tested());
    }
}

TEST(ShrubBuild, SwayOffStillCountsButKeepsFrustumCulling) {
    // The blanks around the 0 check that the value is trimmed before it is compared.
    ScopedEnv env({{"QZ_SWAY", " 0 "}});
    BuildWorld b;
    ::testing::internal::CaptureStderr();
    const ShrubBuild r = b.build(shrub_level());
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.stats.swaying, 3u);
    EXPECT_EQ(r.stats.swaying_not_culled, 0u);
    EXPECT_FALSE(r.sway.enabled);
    std::set<uint32_t> not_culled;
    b.w.each<const MeshTag, const NoFrustumCulling>(
        [&](Entity, const MeshTag& t, const NoFrustumCulling&) { not_culled.insert(t.value); });
    // With the sway off, instances 0 and 1 stay still and are culled again, while shear keeps
    // instance 2 exempt.
    EXPECT_EQ(not_culled, (std::set<uint32_t>{2})) << "only the sheared one";
    const std::string lines = shrub_build_lines(LevelData{}.shrubs, r.stats);
    EXPECT_NE(lines.find("3 with wind sway (QZ_SWAY=0: static; 0 not frustum-culled)"), std::string::npos) << lines;
}

TEST(ShrubBuild, AnEmptyLevel) {
    BuildWorld b;
    LevelData level;
    const ShrubBuild r = b.build(level);
    EXPECT_EQ(r.stats.entities, 0u);
    // One slot is kept even with no instances, so the buffer still holds a full entry: 8 bytes of
    // offsets, 8 of light words and 256 of point lights, 272 in all.
    EXPECT_EQ(r.sway.slots, 1u);
    EXPECT_EQ(r.sway.bytes.size(), 8u + 8 + 256);
    std::string lines = shrub_build_lines(level.shrubs, r.stats);
    const size_t ms = lines.find("mesh build + spawn ");
    ASSERT_NE(ms, std::string::npos);
    // What follows is a measured time that differs between runs, so the text is cut before it. The
    // times left in come from the empty level data and are 0.0.
    lines = lines.substr(0, ms);
    EXPECT_EQ(lines,
              "shrubs: 0 instances (0 placed, 0 without class, 0 in skipped classes; 0 of billboard classes drawn as "
              "mesh up to F + 8, 0 billboard only (no mesh); 0 with wind sway (on; 0 not frustum-culled); 0 mirrored, "
              "0 sheared), 0 classes (0 used); 0 triangles per full draw (0 untextured skipped per class), 0 meshes, "
              "0 entities (0 fading-list draws), <= 0 instanced draws, 0 images (0 mip fallbacks), 0 blended "
              "materials; 6-vertex colour quirk on 0 mesh vertices (0 remapped to a slot palette entry)\n"
              "shrubs: parse 0.0 ms, LightShrubs 0.0 ms, mip chains 0.0 ms, ");
    EXPECT_EQ(b.w.res<StorageBuffers>().get(r.sway.buffer)->bytes.size(), 272u);
}

TEST(ShrubBuild, TheSystemAndItsSwitch) {
    // Both "1" and " 1\t" switch shrubs off, while "0" leaves them on, so being set is not enough.
    for (const char* value : {"1", " 1\t", "0"}) {
        ScopedEnv env({{"QZ_NO_SHRUBS", std::string(value)}});
        BuildWorld b;
        b.w.insert_resource(LevelData{});
        ::testing::internal::CaptureStdout();
        build_shrubs_system(b.w);
        b.w.apply_commands();
        const std::string out = ::testing::internal::GetCapturedStdout();
        const bool off = std::string(value) != "0";
        EXPECT_EQ(out.empty(), off) << value;
        // Switched off, the system leaves no sway resource behind, so code that reads ShrubSway
        // must cope with its absence.
        EXPECT_EQ(b.w.has_resource<ShrubSway>(), !off) << value;
        if (!off) {
            EXPECT_EQ(out.rfind("shrubs: 0 instances", 0), 0u) << out;
        }
    }
}

}  // namespace
}  // namespace qz::engine
