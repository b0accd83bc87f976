// The hero's meshes: level start's set drawn from his own buffers in place
// of his placed slot; the system's point lights published once per frame in
// which a tick ran, his instance record and joint matrices, his level of
// detail at the class's LOD distance, and the parents' visibility.
#include "qz-engine/src/gameplay/hero_mesh.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <tuple>

#include "platform/src/app.hpp"
#include "platform/src/draw_extract.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/src/moby_render/moby_render_state.hpp"
#include "qz-engine/tests/support/moby_level_files.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/src/containers/bytes.hpp"

namespace qz::engine::gameplay {
namespace {

using formats::Ps2Float;

game::LightSlot light(float r, float x, float radius, uint32_t spare = 0) {
    game::LightSlot s;
    s.state = 1;
    s.colour = {std::bit_cast<uint32_t>(r), std::bit_cast<uint32_t>(0.5f), std::bit_cast<uint32_t>(0.25f), spare};
    s.sphere = {Ps2Float::from_host(x), Ps2Float::from_host(2.0f), Ps2Float::from_host(3.0f),
                Ps2Float::from_host(radius)};
    return s;
}

TEST(HeroMesh, TheGamesLightsThatAreOnInSlotOrder) {
    game::LightSlots slots;
    slots.slots[1] = light(1.0f, 10.0f, 4.0f, 7);
    slots.slots[6] = light(0.75f, -5.0f, 2.0f);
    slots.slots[3] = light(9.0f, 0.0f, 1.0f);
    slots.slots[3].state = 0;  // off
    const std::vector<PointLight> lights = game_point_lights(slots);
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0], (PointLight{{1.0f, 0.5f, 0.25f}, {10.0f, 2.0f, 3.0f}, 4.0f, 7}));
    EXPECT_EQ(lights[1], (PointLight{{0.75f, 0.5f, 0.25f}, {-5.0f, 2.0f, 3.0f}, 2.0f, 0}));
    EXPECT_TRUE(game_point_lights(game::LightSlots{}).empty());
}

game::MobyRecord hero_moby(float y) {
    game::MobyRecord m;
    m.state = 0;
    m.position = {Ps2Float::from_host(1.0f), Ps2Float::from_host(y), Ps2Float::from_host(3.0f), {}};
    const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (size_t k = 0; k < 16; ++k) m.matrix[k] = Ps2Float::from_host(rows[k]);
    return m;
}

float f32_at(std::span<const uint8_t> b, size_t at) { return std::bit_cast<float>(formats::load_le32(b.data() + at)); }

TEST(HeroMesh, TheInstanceRecordAndTheJointMatrices) {
    const game::MobyRecord m = hero_moby(2.0f);
    const std::array<uint8_t, 208> unlit = hero_instance_record(m, 2048.0f, nullptr, {});
    // Rows in render axes times scale / 1024; the position as (x, z, −y).
    // Row k is (x, z, −y) of the game's row k: game y lands in render z, negated.
    EXPECT_EQ(std::make_tuple(f32_at(unlit, 0), f32_at(unlit, 24), f32_at(unlit, 36)),
              std::make_tuple(2.0f, -2.0f, 2.0f));
    EXPECT_EQ(std::make_tuple(f32_at(unlit, 48), f32_at(unlit, 52), f32_at(unlit, 56), f32_at(unlit, 60)),
              std::make_tuple(1.0f, 3.0f, -2.0f, 1.0f));
    EXPECT_EQ(formats::load_le32(unlit.data() + 192), 0u) << "palette base";
    EXPECT_EQ(formats::load_le32(unlit.data() + 196), 2u) << "no light setup: unlit";
    const formats::MobyLightMatrices setup{};
    EXPECT_EQ(formats::load_le32(hero_instance_record(m, 1024.0f, &setup, {}).data() + 196), 0u);
    // A point light reaching the position writes the record's third light.
    const PointLight near{{1.0f, 1.0f, 1.0f}, {1.0f, 2.0f, 5.0f}, 4.0f, 0};
    const std::array<uint8_t, 208> lit = hero_instance_record(m, 1024.0f, nullptr, std::span<const PointLight>(&near, 1));
    EXPECT_NE(f32_at(lit, 144), 0.0f) << "the light's colour";
    EXPECT_EQ(f32_at(unlit, 144), 0.0f);

    const std::array<float, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(hero_joint_matrices(nullptr, {}, 0), (std::vector<std::array<float, 16>>{identity}))
        << "one matrix at least";
    EXPECT_EQ(hero_joint_matrices(nullptr, {}, 3).size(), 3u);
}

// A camera at the origin looking along game +y; the hero's class has a LOD
// distance of 30 units and a point-sized sphere.
TEST(HeroMesh, TheLevelOfDetailSwitchesAtTheLodDistance) {
    MobyLodCamera cam;
    cam.right = {1, 0, 0};
    cam.up = {0, 0, 1};
    cam.forward = {0, 1, 0};
    const std::array<float, 9> rows = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    auto level_at = [&](float y, bool available = true, bool with_camera = true) {
        return hero_lod_level(available, with_camera ? std::optional<MobyLodCamera>(cam) : std::nullopt,
                              {0, 0, 0, 0}, rows, {0, y, 0}, 1024.0f, 30, MobyLodScale{});
    };
    EXPECT_EQ(level_at(30.0f), 0);
    EXPECT_EQ(level_at(30.0f + 1.0f / 1024.0f), 1) << "one 1/1024 unit beyond: low, with no hysteresis";
    EXPECT_EQ(level_at(600.0f), 0) << "only the 500-unit cap limits him: culled counts as high";
    EXPECT_EQ(level_at(200.0f), 1);
    EXPECT_EQ(level_at(200.0f, false), 0) << "no low set";
    EXPECT_EQ(level_at(200.0f, true, false), 0) << "no camera";
}

// The system in an app: the hero's play state by hand, a probe after it.
struct HeroRig {
    platform::App app;
    std::vector<bool> lights_changed;
    HeroRig() {
        app.add_system(platform::schedule::PostUpdate, platform::make_system(kHeroMeshSystem, hero_mesh_system));
        app.add_system(platform::schedule::PostUpdate,
                       platform::make_system("probe", [this](platform::World& w) {
                           lights_changed.push_back(w.resource_changed<PointLightFrame>());
                       }).after(kHeroMeshSystem));
        Play play;
        play.game.tick.mobys.records = {hero_moby(2.0f)};
        play.game.tick.frame = 1;
        play.joint_palette_size = 2;
        app.world().insert_resource(platform::StorageBuffers{});
        app.world().insert_resource(std::move(play));
        make_hero_render_assets(app.world(), app.world().res_mut<Play>().hero_mesh, 2);
    }
    Play& play() { return app.world().res_mut<Play>(); }
    const std::vector<PointLight>& lights() { return app.world().res<PointLightFrame>().lights; }
};

TEST(HeroMesh, TheSystemRunsOnceAfterTicksAndPublishesTheLights) {
    HeroRig rig;
    rig.play().game.game.light_slots.slots[2] = light(1.0f, 0.0f, 5.0f);
    rig.app.update();
    ASSERT_TRUE(rig.app.world().has_resource<PointLightFrame>());
    EXPECT_EQ(rig.lights().size(), 1u);
    const HeroMeshData& h = rig.play().hero_mesh;
    EXPECT_EQ(h.twin, 0) << "the first run chooses the twin, also when it is 0";
    ASSERT_TRUE(h.lod_high && h.lod_low);
    const platform::StorageBuffers& buffers = rig.app.world().res<platform::StorageBuffers>();
    EXPECT_EQ(f32_at(buffers.get(h.instance_buffer)->bytes, 48), 1.0f) << "the instance record was uploaded";
    EXPECT_EQ(buffers.get(h.joint_buffer)->bytes.size(), 2u * 64);

    // No tick since: nothing, even though the game's lights changed.
    rig.play().game.game.light_slots.slots[2].state = 0;
    rig.app.update();
    EXPECT_EQ(rig.lights().size(), 1u);
    // Three ticks in one frame: one update; the light is gone.
    rig.play().game.tick.frame += 3;
    rig.app.update();
    EXPECT_TRUE(rig.lights().empty());
    // A tick with the same lights leaves the resource unmarked.
    rig.play().game.tick.frame += 1;
    rig.app.update();
    EXPECT_EQ(rig.lights_changed, (std::vector<bool>{true, false, true, false}));
}

TEST(HeroMesh, TheParentsShowTheChosenSet) {
    HeroRig rig;
    Play& play = rig.play();
    play.hero_mesh.lod_available = 1;
    play.game.tick.mobys.records[0] = hero_moby(200.0f);  // beyond a LOD distance of 0
    const platform::Entity camera = rig.app.world().spawn();
    rig.app.world().insert(camera, platform::Camera{});
    rig.app.world().insert(camera, platform::Camera3d{});
    // Render axes: looking down −z is looking along game +y.
    rig.app.world().insert(camera, platform::Transform{});
    rig.app.update();
    const HeroMeshData& h = rig.play().hero_mesh;
    EXPECT_EQ(h.level, 1);
    EXPECT_EQ(*rig.app.world().get<platform::Visibility>(*h.lod_high), platform::Visibility::Hidden);
    EXPECT_EQ(*rig.app.world().get<platform::Visibility>(*h.lod_low), platform::Visibility::Inherited);
    rig.play().game.tick.mobys.records[0] = hero_moby(0.02f);  // near: culled, counts as high
    rig.play().game.tick.frame += 1;
    rig.app.update();
    EXPECT_EQ(rig.play().hero_mesh.level, 0);
    EXPECT_EQ(*rig.app.world().get<platform::Visibility>(*h.lod_high), platform::Visibility::Inherited);
    EXPECT_EQ(*rig.app.world().get<platform::Visibility>(*h.lod_low), platform::Visibility::Hidden);
}

// Level start's hero meshes: one set drawn from the hero's own buffers (his
// instance record, joint matrices and LOD record at slot 0; the level's
// normal table and colour sets), under the high parent, each marked; the
// render entities of his placed instance hidden for good.
TEST(HeroMesh, TheHerosOwnMeshesReplaceHisPlacedSlot) {
    test_support::ScopedEnv env{
        {"QZ_MOBY_LOD", std::nullopt}, {"QZ_MOBY_CPU_LIGHT", std::nullopt}, {"QZ_GS_ALPHA", std::nullopt}};
    test_support::MobyLevelFiles files = test_support::moby_level_files(std::vector<test_support::PlacedMoby>(2));
    auto loaded = build_moby_level_data(files.input());
    ASSERT_TRUE(loaded.ok()) << loaded.error().message();
    const MobyLevelData data = std::move(loaded).value();
    platform::World world;
    platform::Meshes meshes;
    platform::Images images;
    MobyMaterials materials;
    MobyMetalMaterials metal;
    platform::StorageBuffers buffers;
    const auto fog = buffers.add({std::vector<uint8_t>(48, 0), "fog"});
    MobyRenderSpawn spawn{world.commands(), images, materials, metal, fog};
    MobyBuildStats stats;
    MobyRenderBuild built = build_moby_render_state(stats, {data, {}, {}}, meshes, buffers, &spawn);
    world.insert_resource(std::move(buffers));
    world.commands().apply();
    MobyOcclusion& occlusion = built.occlusion;
    const std::vector<platform::Entity> placed = occlusion.slots[0].mesh_sets.at({0, MobyBlend::Plain});

    HeroMeshData h;
    make_hero_render_assets(world, h, 1);
    MobySpawnAssets assets{world.commands(), meshes, images, materials, metal, {}};
    spawn_hero_meshes(h, occlusion, data, data.classes[0], assets, platform::Transform{});
    EXPECT_EQ(hide_instance_entities(occlusion, 0, world.commands()), 3u) << "(high, Plain) and the two fading halves";
    world.commands().apply();

    ASSERT_EQ(h.entities.size(), 1u) << "the class's one packet, no low list, no metal";
    EXPECT_EQ(h.lod_available, 0);
    for (platform::Entity e : h.entities) {
        EXPECT_TRUE(world.has<BrannikMesh>(e));
        ASSERT_TRUE(world.get<platform::Parent>(e));
        EXPECT_EQ(world.get<platform::Parent>(e)->entity, *h.lod_high);
        EXPECT_EQ(world.get<platform::MeshTag>(e)->value, 0u);
        const MobyMaterial* m = materials.get(world.get<platform::MeshMaterial3d<MobyMaterial>>(e)->handle);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->buffers[0], h.instance_buffer);
        EXPECT_EQ(m->buffers[1], h.joint_buffer);
        EXPECT_EQ(m->buffers[2], occlusion.normal_buffer);
        EXPECT_EQ(m->buffers[4], h.lod_buffer);
    }
    for (platform::Entity e : placed) {
        EXPECT_TRUE(world.has<SpawnHidden>(e));
        EXPECT_EQ(*world.get<platform::Visibility>(e), platform::Visibility::Hidden);
    }
    EXPECT_EQ(occlusion.hidden[0], 1) << "the LOD pass keeps the slot hidden";
    EXPECT_EQ(occlusion.hidden[1], 0);
    EXPECT_FALSE(world.has<SpawnHidden>(occlusion.slots[1].mesh_sets.at({0, MobyBlend::Plain})[0]));
}

}  // namespace
}  // namespace qz::engine::gameplay
