// The deferred moby commands and the metal parts they switch: a class whose
// reflecting part also uses env map C (alpha ranges merged before the
// split), spawned twice into one alternate set; the variant switch to map
// C with effect layers and back; the twin switch; materials for despawned
// entities; glow words written only on a change; the spawner's textured
// meshes, metal parts and glow word.
#include "qz-engine/src/moby_render/moby_commands.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/src/draw_extract.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/moby_render/moby_lod.hpp"
#include "qz-engine/tests/support/moby_packets.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using Kind = DrawLayer::Kind;

// One metal packet: a chrome triangle (-2, map A) and a reflecting glass
// one (-3, map B, with map C as its alternate).
formats::LevelMobyClass metal_class() {
    const uint32_t m2 = static_cast<uint32_t>(-2), m3 = static_cast<uint32_t>(-3);
    formats::MobyPacket p;
    p.vertices = {test_support::moby_vertex_at(0), test_support::moby_vertex_at(1), test_support::moby_vertex_at(2)};
    p.triangles = {{0, 1, 2, m2}, {0, 1, 2, m3}};
    p.metal_header = {3, 0, m3, 0};
    formats::LevelMobyClass c;
    c.class_id = 31;
    c.entry.bytes.fill(255);
    c.cls.metal_packets = {p};
    return c;
}

struct Fixture {
    platform::World world;
    platform::Meshes meshes;
    platform::Images images;
    MobyMaterials materials;
    MobyRenderCache cache;
    MobyLevelData data;
    MobySpawnAssets assets() {
        return {world.commands(), meshes, images, materials, world.res_mut<MobyMetalMaterials>(), {}};
    }
    Fixture() {
        world.insert_resource(MobyMetalMaterials{});
        world.insert_resource(platform::StorageBuffers{});
        // Map B's alphas reach 40 only, map C's 128; map A is missing.
        data.env_maps[1] = formats::RgbaPicture{{1, 2, 3, 80}, 1, 1};
        data.env_maps[2] = formats::RgbaPicture{{4, 5, 6, 255}, 1, 1};
    }
};

TEST(MobyCommands, MetalPartsAndTheirAlternateMap) {
    Fixture f;
    const formats::LevelMobyClass cls = metal_class();
    MobySpawnAssets a = f.assets();
    std::vector<platform::Entity> first = spawn_moby_metal_parts(f.cache, a, f.data, cls, 4, {}, "menu");
    std::vector<platform::Entity> second = spawn_moby_metal_parts(f.cache, a, f.data, cls, 4, {}, "menu");
    f.world.commands().apply();
    // Per call: the chrome part's two halves, then the glass part's two
    // (its range 40..128 after the merge still reaches 96).
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(f.cache.metal_parts.size(), 1u);
    EXPECT_EQ(f.cache.env_images.size(), 3u);
    const std::vector<std::string> names = {
        "menu class 31 metal -3 LateTested { aref: 96 }", "menu class 31 metal -3 ColorOnlyLowAlpha { aref: 96 }",
        "menu class 31 metal -2 LateTested { aref: 96 }", "menu class 31 metal -2 ColorOnlyLowAlpha { aref: 96 }"};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(f.world.get<platform::Name>(first[k])->value, names[k]);
        EXPECT_TRUE(f.world.has<platform::MeshMaterial3d<MobyMetalMaterial>>(first[k]));
        EXPECT_EQ(f.world.get<platform::MeshTag>(first[k])->value, 4u);
        EXPECT_FALSE(f.world.has<ExtraMetal>(first[k])) << "no ExtraMetal source given";
    }
    EXPECT_EQ(f.world.res<MobyMetalMaterials>().size(), 8u);  // one material per entity
    ASSERT_EQ(f.cache.alternate_sets.size(), 1u);
    const MobyAlternateEnvSet& set = f.cache.alternate_sets.at({4, 31});
    ASSERT_EQ(set.entities.size(), 4u);  // both calls' glass entities
    EXPECT_EQ(set.entities[2].first, second[0]);

    auto material_of = [&](platform::Entity e) {
        return f.world.res<MobyMetalMaterials>().get(f.world.get<platform::MeshMaterial3d<MobyMetalMaterial>>(e)->handle);
    };
    const platform::ImageHandle base = material_of(first[0])->env_map;
    switch_metal_variant(f.world.commands(), f.cache, 4, 31, true);
    switch_metal_variant(f.world.commands(), f.cache, 4, 31, true);  // already switched: nothing queued
    switch_metal_variant(f.world.commands(), f.cache, 5, 31, true);  // no such set
    EXPECT_EQ(f.world.commands().size(), 1u);
    f.world.commands().apply();
    EXPECT_EQ(material_of(first[0])->env_map, set.alternate);
    EXPECT_EQ(material_of(first[0])->layer, (DrawLayer{Kind::EffectTested, 96}));
    EXPECT_EQ(material_of(first[1])->layer, (DrawLayer{Kind::EffectLowAlpha, 96}));
    EXPECT_TRUE(f.world.has<DisplayEffect>(first[0]));
    EXPECT_EQ(material_of(first[2])->layer, (DrawLayer{Kind::LateTested, 96}));  // chrome is not switched
    EXPECT_FALSE(f.world.has<DisplayEffect>(first[2]));
    switch_metal_variant(f.world.commands(), f.cache, 4, 31, false);
    f.world.commands().apply();
    EXPECT_EQ(material_of(first[0])->env_map, base);
    EXPECT_EQ(material_of(first[0])->layer, (DrawLayer{Kind::LateTested, 96}));
    EXPECT_FALSE(f.world.has<DisplayEffect>(first[0]));
}

TEST(MobyCommands, TwinsMaterialsAndGlow) {
    Fixture f;
    const auto img = f.images.add(platform::Image{});
    const auto primary = f.materials.add(MobyMaterial{img, {}, {}, DrawLayer::opaque(), {}});
    const auto twin = f.materials.add(MobyMaterial{img, {}, {}, {Kind::LateOpaque, 0}, {}});
    platform::World& w = f.world;
    const platform::Entity paired = w.spawn(), plain = w.spawn(), bare = w.spawn(), gone = w.spawn();
    w.insert(paired, CasterTwin{primary, twin});
    w.insert(paired, platform::MeshMaterial3d<MobyMaterial>{primary});
    w.insert(plain, platform::MeshMaterial3d<MobyMaterial>{primary});  // no twin pair
    w.insert(bare, CasterTwin{primary, twin});                          // no material
    w.despawn(gone);
    set_caster_twin(w.commands(), {paired, plain, bare, gone}, true);
    w.commands().apply();
    EXPECT_EQ(w.get<platform::MeshMaterial3d<MobyMaterial>>(paired)->handle, twin);
    EXPECT_EQ(w.get<platform::MeshMaterial3d<MobyMaterial>>(plain)->handle, primary);
    EXPECT_FALSE(w.has<platform::MeshMaterial3d<MobyMaterial>>(bare));
    set_caster_twin(w.commands(), {paired}, false);
    w.commands().apply();
    EXPECT_EQ(w.get<platform::MeshMaterial3d<MobyMaterial>>(paired)->handle, primary);

    // A metal material for an entity gone by the flush is never made.
    add_metal_material(w.commands(), MobyMetalMaterial{}, gone);
    add_metal_material(w.commands(), MobyMetalMaterial{}, plain);
    w.commands().apply();
    EXPECT_EQ(w.res<MobyMetalMaterials>().size(), 1u);
    EXPECT_TRUE(w.has<platform::MeshMaterial3d<MobyMetalMaterial>>(plain));

    auto& buffers = w.res_mut<platform::StorageBuffers>();
    const auto lod = buffers.add({std::vector<uint8_t>(2 * 64, 0), "lod"});
    struct Case {
        uint32_t slot, glow;
        bool changes;
    };
    const Case cases[] = {{1, 0x1ff0000, true}, {1, 0x1ff0000, false}, {2, 0x1000001, false}, {1, 0, true}};
    for (const Case& c : cases) {
        const uint64_t before = *w.res<platform::StorageBuffers>().version(lod);
        if (c.glow) set_moby_glow(w.commands(), lod, c.slot, c.glow);
        else clear_moby_glow(w.commands(), lod, c.slot);
        w.commands().apply();
        EXPECT_EQ(*w.res<platform::StorageBuffers>().version(lod) != before, c.changes) << c.slot << " " << c.glow;
    }
}

// spawn_moby_meshes: the class's textured meshes (built once, then taken
// from the cache), its metal parts under QZ_MOBY_METAL, each carrying the
// ExtraMetal of its slot (the cache's instance and LOD buffers, the class's
// sphere), and its glow word queued into the LOD buffer only when the class
// has one.
TEST(MobyCommands, SpawnedMeshesAndTheirGlow) {
    struct Case {
        const char* what;
        uint32_t glow;
        std::optional<std::string> metal;
        bool metal_parts;
        uint32_t word;  // the slot's glow word in the LOD buffer afterwards
    };
    const Case cases[] = {
        {"no glow word: nothing written", 0, std::nullopt, true, 0},
        {"a glow word, metal off", 0xAB123456, " 0 ", false, 0x01123456},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::ScopedEnv env{{"QZ_MOBY_METAL", c.metal}};
        Fixture f;
        formats::LevelMobyClass cls = metal_class();
        formats::MobyPacket textured;
        textured.vertices = {test_support::moby_vertex_at(0), test_support::moby_vertex_at(1),
                             test_support::moby_vertex_at(2)};
        textured.triangles = {{0, 1, 2, formats::kMobyNoTexture}};
        cls.cls.packets0 = {textured};
        for (size_t b = 0; b < 4; ++b) cls.cls.header[64 + b] = static_cast<uint8_t>(c.glow >> (8 * b));
        const auto lod = f.world.res_mut<platform::StorageBuffers>().add({moby_lod_record_defaults(8), "lod"});
        f.cache.moby_buffers[4] = lod;
        const auto instances = f.world.res_mut<platform::StorageBuffers>().add({std::vector<uint8_t>(8 * 208), "inst"});
        const auto palette = f.world.res_mut<platform::StorageBuffers>().add({{}, "palette"});
        f.cache.metal_buffers = {instances, palette, palette, lod};
        const std::array<float, 4> sphere{0.5f, -1.0f, 2.0f, 3.25f};
        std::memcpy(cls.cls.header.data() + 48, sphere.data(), 16);
        MobySpawnAssets a = f.assets();
        const MobySpawned first = spawn_moby_meshes(f.cache, a, f.data, cls, 4, {}, "menu");
        const size_t meshes = f.meshes.size();
        const MobySpawned second = spawn_moby_meshes(f.cache, a, f.data, cls, 4, {}, "menu");
        f.world.commands().apply();
        EXPECT_EQ(f.meshes.size(), meshes) << "the class's meshes are built once";
        ASSERT_EQ(first.textured.size(), 1u);
        ASSERT_EQ(second.textured.size(), 1u);
        EXPECT_EQ(f.world.get<platform::Name>(first.textured[0])->value, "menu class 31 tex -1 Opaque");
        EXPECT_EQ(!first.metal.empty(), c.metal_parts);
        for (platform::Entity e : first.metal) {
            const ExtraMetal* extra = f.world.get<ExtraMetal>(e);
            ASSERT_NE(extra, nullptr);
            EXPECT_EQ(extra->instance_buffer, instances);
            EXPECT_EQ(extra->lod_buffer, lod);
            EXPECT_EQ(extra->sphere, sphere);
            EXPECT_EQ(extra->slot, 4u);
            EXPECT_FALSE(extra->flag);
        }
        EXPECT_FALSE(f.world.has<ExtraMetal>(first.textured[0]));
        uint32_t word = 0;
        std::memcpy(&word, f.world.res<platform::StorageBuffers>().get(lod)->bytes.data() + 4 * 64 + 12, 4);
        EXPECT_EQ(word, c.word);
    }
}

}  // namespace
}  // namespace qz::engine
