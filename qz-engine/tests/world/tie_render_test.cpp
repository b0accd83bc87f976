// Tie instance records and transforms: the record's fields in render axes,
// the draw distance cap, the light block and slot normals, a class-less
// instance; the decomposition with mirrored and sheared matrices; the
// sway flags and the LOD tint switch; the build's entities and the render
// layers they are given.
#include "qz-engine/src/world/tie_render.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <set>

#include "platform/src/draw_extract.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/src/world/light_bake.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::engine {
namespace {

using test_support::ScopedEnv;

// Offsets into the record are in bytes, so the tests write a matrix element as row start plus
// component: 16 + 8 is the third float of row 1.
float f32_at(const TieInstanceRecord& r, size_t at) { return std::bit_cast<float>(formats::load_le32(&r[at])); }

// Writes header fields by byte offset. The floats at 16, 20 and 24 come back as the three LOD
// distances, and the zeros from 48 are the sphere centre, so an instance's sphere lands exactly on
// its translation.
formats::TieClass flat_class(uint16_t flags) {
    formats::TieClass c;
    auto put = [&](size_t at, float v) { formats::store_le32(&c.header.bytes[at], std::bit_cast<uint32_t>(v)); };
    put(16, 10.0f);
    put(20, 20.0f);
    put(24, 40.0f);
    put(48, 0.0f);
    put(52, 0.0f);
    put(56, 0.0f);
    put(60, 2.0f);
    put(64, 1024.0f);
    // The flags are stored low byte first: 0x4 becomes 4 at byte 36 and 0 at byte 37.
    c.header.bytes[36] = uint8_t(flags);
    c.header.bytes[37] = uint8_t(flags >> 8);
    // Only slot 5 is non-zero, so a normal written to the wrong slot shows up both there and in
    // its zero neighbours.
    c.normals.assign(64, {0, 0, 0, 0});
    c.normals[5] = {0x1234, -2, 0x7fff, 9};
    return c;
}

// The matrix is stored row by row with the translation in elements 12 to 14. Its default (7, 8, 9)
// has three different values, so a swapped axis or lost sign is visible: in render axes it must
// read (7, 9, -8).
formats::TieInstance instance(uint32_t draw, std::array<float, 16> m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9,
                                                                          1}) {
    formats::TieInstance t;
    t.matrix = m;
    t.draw_distance = draw;
    return t;
}

TEST(TieRender, InstanceRecord) {
    const formats::TieClass cls = flat_class(0x4);
    TieLightBlock lights = neutral_tie_light_block();
    // Marks the first and last byte of the 256-byte light block, which fills record bytes 96 to
    // 351. The normals follow directly at 352.
    lights[0] = 0x11;
    lights[255] = 0x22;
    const TieInstancePlace p = tie_instance_place(instance(1000), &cls, lights);
    const TieInstanceRecord& r = p.record;
    // Rows in render axes: (x, z, -y, w).
    EXPECT_EQ(f32_at(r, 0), 1.0f);
    EXPECT_EQ(f32_at(r, 16 + 8), -1.0f);  // row 1 (0, 1, 0) becomes (0, 0, -1)
    EXPECT_EQ(f32_at(r, 32 + 4), 1.0f);   // row 2 (0, 0, 1) becomes (0, 1, 0)
    EXPECT_EQ(f32_at(r, 48), 7.0f);
    EXPECT_EQ(f32_at(r, 52), 9.0f);
    EXPECT_EQ(f32_at(r, 56), -8.0f);
    EXPECT_EQ(f32_at(r, 60), 1.0f);
    // The sphere: the class centre (0, 0, 0) moved to the translation.
    EXPECT_EQ(f32_at(r, 64), 7.0f);
    EXPECT_EQ(f32_at(r, 68), 9.0f);
    EXPECT_EQ(f32_at(r, 72), -8.0f);
    EXPECT_EQ(f32_at(r, 76), 720.0f) << "a draw distance of 1000 is capped";
    EXPECT_GT(f32_at(r, 80), 0.0f);
    EXPECT_EQ(r[96], 0x11);
    EXPECT_EQ(r[96 + 255], 0x22);
    // Each normal takes 8 bytes, four signed 16-bit values with the earlier one in the low half of
    // its word. Slot 5 starts at 352 + 40 = 392; 0x1234 and -2 (0xfffe) pack to 0xfffe1234, then
    // 0x7fff and 9 to 0x00097fff.
    EXPECT_EQ(formats::load_le32(&r[352 + 8 * 5]), 0xfffe1234u);
    EXPECT_EQ(formats::load_le32(&r[352 + 8 * 5 + 4]), 0x00097fffu);
    EXPECT_EQ(formats::load_le32(&r[352 + 8 * 4]), 0u);

    const TieInstanceInfo& i = p.info;
    EXPECT_TRUE(i.sway);
    EXPECT_EQ(i.sway_mode, 2);
    // Unlike the record, the info keeps the position in console axes, so 8 stays second and
    // positive.
    EXPECT_EQ(i.base, (std::array<float, 3>{7, 8, 9}));
    EXPECT_EQ(i.draw_distance, 720.0f);
    EXPECT_EQ(i.lod_distances, (std::array<float, 3>{10, 20, 40}));

    // Without a class: centre at the translation, radius 0, no normals, no info.
    const TieInstancePlace bare = tie_instance_place(instance(50), nullptr, lights);
    EXPECT_EQ(f32_at(bare.record, 64), 7.0f);
    EXPECT_EQ(f32_at(bare.record, 80), 0.0f);
    // 50 is below the cap and passes unchanged. The record still carries the distance without a
    // class, while the info's copy stays 0.
    EXPECT_EQ(f32_at(bare.record, 76), 50.0f);
    EXPECT_EQ(formats::load_le32(&bare.record[352 + 8 * 5]), 0u);
    EXPECT_FALSE(bare.info.sway);
    EXPECT_EQ(bare.info.draw_distance, 0.0f);
    EXPECT_EQ(bare.info.lod_distances, (std::array<float, 3>{0, 0, 0}));
}

TEST(TieRender, SwayFlags) {
    struct Case {
        uint16_t flags;
        bool sways;
    };
    // In these cases bit 1 or bit 2 turns sway on, and bit 0 or bit 3 cancels it: 0x3 and 0xa both
    // contain 0x2 yet do not sway.
    for (const Case c : {Case{0x0, false}, Case{0x2, true}, Case{0x4, true}, Case{0x6, true}, Case{0x3, false},
                         Case{0xa, false}, Case{0x10, false}})
        EXPECT_EQ(tie_class_sways(c.flags), c.sways) << c.flags;
}

TEST(TieRender, TransformDecomposition) {
    struct Case {
        const char* what;
        std::array<float, 16> m;
        bool mirrored, sheared;
        float scale_x;
    };
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    // The turned case has perpendicular rows of lengths 2, 1 and 3, so it counts as unsheared. A
    // mirrored matrix carries its sign in the x scale, and a zero row is reported as sheared.
    const Case cases[] = {
        {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, false, false, 1.0f},
        {"turned and scaled", {2 * c, 2 * s, 0, 0, -s, c, 0, 0, 0, 0, 3, 0, 1, 2, 3, 1}, false, false, 2.0f},
        {"mirrored", {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, true, false, -1.0f},
        {"sheared", {1, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, false, true, 1.0f},
        {"flat", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, false, true, 1.0f},
        {"row 3's fourth value is not read", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 0}, false, false, 1.0f},
        {"nor is a large one", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 5}, false, false, 1.0f},
        {"a fourth value in row 0", {1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, false, true, 1.0f},
    };
    for (const Case& k : cases) {
        const TieTransform t = tie_instance_transform(k.m);
        EXPECT_EQ(t.mirrored, k.mirrored) << k.what;
        EXPECT_EQ(t.sheared, k.sheared) << k.what;
        EXPECT_NEAR(t.transform.scale.x, k.scale_x, 1e-5f) << k.what;
        EXPECT_EQ(t.transform.translation.x, 1.0f) << k.what;
        EXPECT_EQ(t.transform.translation.y, 3.0f) << k.what;
        EXPECT_EQ(t.transform.translation.z, -2.0f) << k.what;
    }
    // The transform maps class space (console axes) as the rows do.
    const TieTransform t = tie_instance_transform(cases[1].m);
    // Row 1 plus the translation gives (1 - s, 2 + c, 3) in console axes, which is (1 - s, 3, -2 -
    // c) in render axes. The point goes in unconverted because the transform includes the change
    // of axes.
    const platform::Vec3 p = t.transform.matrix().transform_point({0, 1, 0});
    EXPECT_NEAR(p.x, 1 - s, 1e-5f);
    EXPECT_NEAR(p.y, 3, 1e-5f);
    EXPECT_NEAR(p.z, -2 - c, 1e-5f);
}

TEST(TieRender, LodTintSwitch) {
    for (const auto& [value, on] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {std::nullopt, false}, {"1", true}, {" 1 ", true}, {"0", false}, {"2", false}}) {
        // No value stands for an unset variable. Spaces around the 1 are accepted, but other
        // numbers such as 2 do not switch the tint on.
        ScopedEnv env({{"QZ_TIE_LOD_TINT", value}});
        EXPECT_EQ(tie_lod_tint_enabled(), on) << value.value_or("unset");
    }
}

// A class of three strips at LOD 0, the first drawing with ad-gif 2
// (texture 0), the other two with ad-gif 5 (texture 1): one mesh each.
// Instances 0 and 2 place it; instance 1 has no class and instance 3 a draw
// distance of 0. Class 41 has the same strips with no texture, so instance
// 4 is placed but draws nothing.
LevelData two_mesh_tie_level() {
    formats::world_test::TiePacketSpec spec;
    spec.dinky_single = 4;
    spec.dinky_double = 3;
    spec.fat_single = 3;
    spec.fat_double = 1;
    // The strips hold 5, 3 and 1 triangles, 9 in all. The -1 names no ad-gif of its own, so the
    // third strip goes on with ad-gif 5.
    spec.strips = {{{0, 1, 2, 3, 4, 5, 6}, 0, 2}, {{4, 5, 6, 7, 10}, 0, 5}, {{8, 9, 10}, 1, -1}};
    const formats::world_test::BuiltTiePacket built = formats::world_test::build_tie_packet(spec);
    formats::TiePacketHeader header;
    header.bytes = built.header;
    auto packet = formats::read_tie_packet(built.bytes, 0, header, false);
    EXPECT_TRUE(packet.ok()) << packet.error().message();

    LevelData level;
    TieLevelData& d = level.ties;
    formats::TieClass cls = flat_class(0);
    cls.class_id = 40;
    cls.packets[0] = {*packet};
    // Six equal entries keep index 5 in range and give both ad-gifs the same sampler, so only the
    // texture number separates the two meshes.
    cls.ad_gifs.assign(6, {});
    std::fill(cls.table_entry.bytes.begin() + 16, cls.table_entry.bytes.end(), 255);
    cls.table_entry.bytes[16 + 2] = 0;
    cls.table_entry.bytes[16 + 5] = 1;
    // Copied once packets and ad-gifs are in place, so the two classes differ only in id and
    // texture table.
    formats::TieClass bare = cls;
    bare.class_id = 41;
    std::fill(bare.table_entry.bytes.begin() + 16, bare.table_entry.bytes.end(), 255);
    d.classes = {cls, bare};
    d.instances = {instance(100), instance(100), instance(100, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -5, 0, 2, 1}),
                   instance(0), instance(100)};
    // Runs parallel to the instances and holds positions in the class list, not class ids: 0 is
    // class 40 and 1 is class 41.
    d.instance_class = {0, std::nullopt, 0, 0, 1};
    d.instance_lights.assign(d.instances.size(), neutral_tie_light_block());
    for (uint64_t t : {0, 1}) {
        MipChain chain(1);
        chain[0].width = chain[0].height = 1;
        // Alpha 255 becomes 128, the opaque level, and the neutral lights leave it there, so each
        // mesh needs just one draw layer per instance.
        chain[0].rgba = {40, 50, 60, 255};
        d.textures[t] = chain;
    }
    level.occlusion.tie_words.assign(d.instances.size(), 0);
    return level;
}

// The title world draws its ties on its own layers: every entity of a build
// carries the layers it was given, and a level build leaves them to the
// default.
TEST(TieBuild, EntitiesCarryTheGivenRenderLayers) {
    using namespace qz::platform;
    const LevelData level = two_mesh_tie_level();
    for (const std::optional<RenderLayers> layers :
         {std::optional<RenderLayers>{}, std::optional{RenderLayers::layer(32)},
          std::optional{RenderLayers::layer(33)}}) {
        const std::string what = layers ? "layers " + std::to_string(layers->mask) : "no layers";
        // A new app for each pass keeps entities and names of one build out of the next one's
        // counts.
        App app;
        World& w = app.world();
        app.add_plugin<GameCameraPlugin>(LevelFog{2048, 65536, 255, 64, {90, 100, 110}});
        app.add_plugin<MaterialPlugin<TieMaterial>>("MaterialPlugin<TieMaterial>");
        w.insert_resource(Images{});
        w.insert_resource(Meshes{});
        const TieBuildStats s = build_ties(w.commands(), level, w.res_mut<Meshes>(), w.res_mut<Images>(),
                                           w.res_mut<TieMaterials>(), w.res_mut<StorageBuffers>(), layers);
        // The build only queues its entities, so the world query below finds them only after this
        // call.
        w.apply_commands();
        // Instances 0, 2 and 4 are placed; the last counts although its class has nothing to draw.
        EXPECT_EQ(s.placed, 3u) << what;
        EXPECT_EQ(s.without_class, 1u) << what;
        EXPECT_EQ(s.zero_draw_distance, 1u) << what;
        EXPECT_EQ(s.meshes, 2u) << what << ": the untextured class has none";
        // All 9 triangles of class 41, 5 + 3 + 1.
        EXPECT_EQ(s.untextured, 9u) << what << ": counted once for its class";
        // Two drawing instances times two meshes.
        ASSERT_EQ(s.entities, 4u) << what;

        // A set drops duplicates, so a size of 4 proves that the entity names are distinct.
        std::set<std::string> names;
        uint64_t with_layers = 0;
        w.each<const Name, const MeshTag>([&](Entity e, const Name& n, const MeshTag&) {
            names.insert(n.value);
            // Null means the entity has no layers component, which is the expected result in the
            // pass without layers.
            const RenderLayers* l = w.get<RenderLayers>(e);
            if (!l) return;
            ++with_layers;
            if (layers) {
                EXPECT_EQ(*l, *layers) << what << ": " << n.value;
            }
        });
        EXPECT_EQ(names.size(), 4u) << what;
        // The loop skips entities without layers, so this count is what catches a build that
        // failed to attach them, or attached them unasked.
        EXPECT_EQ(with_layers, layers ? 4u : 0u) << what;
    }
}

}  // namespace
}  // namespace qz::engine
