// The hero's meshes: level start's set drawn from his own buffers in place
// of his placed slot; the system's point lights published once per frame in
// which a tick ran, his instance record and joint matrices, his level of
// detail at the class's LOD distance, and the parents' visibility.
#include "qz-engine/src/gameplay/hero_mesh.hpp"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <tuple>

#include "platform/src/app.hpp"
#include "platform/src/draw_extract.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/gameplay/start_steps.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/world/tie_lod.hpp"
#include "qz-engine/src/moby_render/moby_render_state.hpp"
#include "qz-engine/src/shadows/shadow_volumes.hpp"
#include "qz-engine/tests/support/moby_level_files.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/tests/support/anim_random.hpp"
#include "qz-engine/tests/support/record_bytes.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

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

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const game::test::GoldenDigests kLayerRunGoldens[] = {
    {"HeroMesh.ItemLayers", 8, 0x02b21420243c0132,
     {0x05dd2c6cf838807f, 0x6e4be20233caf1d6}},
};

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

using test_support::f32_at;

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

// His render assets start with a palette of identities, one a joint and at
// least one, and the joint buffer holds those matrices.
TEST(HeroMesh, TheRenderAssetsStartWithAnIdentityPerJoint) {
    const std::array<float, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const uint32_t joints : {0u, 1u, 3u}) {
        platform::World world;
        world.insert_resource(platform::StorageBuffers{});
        HeroMeshData h;
        make_hero_render_assets(world, h, joints);
        const size_t n = std::max(joints, 1u);
        EXPECT_EQ(h.joint_palette, (std::vector<std::array<float, 16>>(n, identity))) << joints;
        const platform::StorageBuffer* buffer = world.res<platform::StorageBuffers>().get(h.joint_buffer);
        ASSERT_TRUE(buffer) << joints;
        EXPECT_EQ(buffer->bytes.size(), 64 * n) << joints;
    }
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

// The system classifies him with the process-wide values: the detail
// setting's LOD scale and the draw-distance cap.
TEST(HeroMesh, HisLevelOfDetailFollowsTheDetailSettingAndTheCap) {
    struct Case {
        const char* what;
        std::optional<DetailLevel> detail;
        bool cap;
        float y;
        uint8_t level;
    };
    const Case cases[] = {
        {"no settings: scale 1, 200 units beyond a LOD distance of 30", std::nullopt, false, 200.0f, 1},
        {"detail maximum: scale 1000 keeps him high", DetailLevel::Maximum, false, 200.0f, 0},
        {"detail original", DetailLevel::Original, false, 200.0f, 1},
        {"the cap culls him at 144 units: culled counts as high", std::nullopt, true, 200.0f, 0},
        {"within the cap", std::nullopt, true, 100.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        if (c.detail) rig.app.world().insert_resource(GraphicsSettings{.detail = *c.detail});
        missile_view_active.store(c.cap ? 1 : 0);
        MobyOcclusion occlusion;
        occlusion.slots.resize(1);
        occlusion.slots[0].lod.lod_distance = 30;
        rig.app.world().insert_resource(std::move(occlusion));
        rig.play().hero_mesh.lod_available = 1;
        rig.play().game.tick.mobys.records[0] = hero_moby(c.y);
        const platform::Entity camera = rig.app.world().spawn();
        rig.app.world().insert(camera, platform::Camera{});
        rig.app.world().insert(camera, platform::Camera3d{});
        rig.app.world().insert(camera, platform::Transform{});
        rig.app.update();
        missile_view_active.store(0);
        EXPECT_EQ(rig.play().hero_mesh.level, c.level);
    }
}

// The twin: 1 while the shadow passes list his moby among their casters,
// else his flags word's bit 11.
TEST(HeroMesh, TheTwinIsOneWhileHeCastsAShadowVolume) {
    HeroRig rig;
    struct Step {
        std::optional<std::set<uint64_t>> casters;
        uint16_t flags;
        uint8_t twin;
    };
    const Step steps[] = {{std::nullopt, 0, 0},   {std::set<uint64_t>{0}, 0, 1}, {std::set<uint64_t>{3}, 0, 0},
                          {std::set<uint64_t>{}, 0x0800, 1}, {std::nullopt, 0x0800, 1}, {std::nullopt, 0x07ff, 0}};
    for (const Step& s : steps) {
        if (s.casters)
            rig.app.world().insert_resource(ShadowVolumes{.casters = *s.casters});
        else
            rig.app.world().remove_resource<ShadowVolumes>();
        rig.play().game.tick.mobys.records[0].flags = s.flags;
        rig.play().game.tick.frame += 1;
        rig.app.update();
        EXPECT_EQ(rig.play().hero_mesh.twin, s.twin) << (s.casters ? s.casters->size() : 99) << " " << s.flags;
    }
}

// The hero's items laid over his pose: a class of four joints and two
// sequences, his hold layer on joint list 12 (joints 1 and 2). A stand-in
// tick raises the layer's weight by a quarter and steps its frames each
// tick; the digest of his uploaded joint matrices is taken once a tick.
struct LayerRun {
    std::vector<uint64_t> digests;
    std::vector<std::vector<uint8_t>> joints;
};
LayerRun hero_layer_run(int ticks, bool tables_loaded) {
    formats::test::AnimRandom random{5, true};
    auto pose = std::make_shared<formats::MobyBindPose>(random.pose_class(4));
    pose->sequences.clear();
    for (int q = 0; q < 2; ++q) {
        formats::MobySequence seq;
        for (int k = 0; k < 3; ++k) seq.frames.push_back(random.frame(4));
        seq.header[16] = 3;
        pose->sequences.push_back(std::move(seq));
    }
    HeroRig rig;
    LevelData level;
    level.mobys.class_count = 1;
    level.class_data = {pose};
    rig.app.world().insert_resource(std::move(level));
    Play& play = rig.play();
    play.joint_palette_size = 4;
    play.hero_class_slot = 0;
    play.hero_anim.kept_sequences[0] = {1, 2};
    if (tables_loaded) play.item_classes = ItemClassTable{};
    play.game.tick.mobys.records[0].anim.current_sequence = 0;
    LayerRun out;
    for (int t = 0; t < ticks; ++t) {
        game::ItemLayer& hold = rig.play().game.tick.hero.item_layers[0];
        hold.state = 0;
        hold.joint_list = 12;
        hold.serial = 1;
        hold.weight = formats::Ps2Float::from_host(std::min(1.0f, 0.25f * static_cast<float>(t)));
        hold.phase = formats::Ps2Float::from_host(0.5f);
        hold.from_seq = 1;
        hold.from_frame = static_cast<uint8_t>(t % 3);
        hold.to_seq = 1;
        hold.to_frame = static_cast<uint8_t>((t + 1) % 3);
        rig.play().game.tick.frame += 1;
        rig.app.update();
        const std::vector<uint8_t>& bytes =
            rig.app.world().res<platform::StorageBuffers>().get(rig.play().hero_mesh.joint_buffer)->bytes;
        out.digests.push_back(XXH64(bytes.data(), bytes.size(), 0));
        out.joints.push_back(bytes);
    }
    return out;
}

TEST(HeroMesh, HeadlessTheHerosItemLayersReachHisJointMatrices) {
    const LayerRun a = hero_layer_run(8, true), b = hero_layer_run(8, true);
    EXPECT_EQ(a.digests, b.digests) << "two runs give the same digests";
    EXPECT_TRUE(game::test::matches_golden(kLayerRunGoldens, "HeroMesh.ItemLayers", a.digests));
    const LayerRun plain = hero_layer_run(8, false);
    for (size_t t = 1; t < plain.digests.size(); ++t)
        EXPECT_EQ(plain.digests[t], plain.digests[0]) << "joint lists not loaded: his sequence alone, tick " << t;
    EXPECT_EQ(a.digests[0], plain.digests[0]) << "a layer of weight 0 changes nothing";
    for (size_t t = 1; t < a.digests.size(); ++t) {
        EXPECT_NE(a.digests[t], plain.digests[t]) << "the layer shows from tick " << t;
        EXPECT_NE(a.digests[t], a.digests[t - 1]) << "weight or frames moved: tick " << t;
    }
    ASSERT_EQ(a.joints.back().size(), 4u * 64);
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

    // The adopted ship's placed instance is given back to the LOD pass: every
    // entity loses SpawnHidden, only the set its LOD state shows is drawn.
    EXPECT_EQ(hide_instance_entities(occlusion, 1, world.commands()), 3u);
    world.commands().apply();
    const platform::Entity gone = occlusion.slots[1].mesh_sets.at({0, MobyBlend::Fading})[0];
    world.despawn(gone);
    show_instance_entities(occlusion, 1, world.commands());
    world.commands().apply();  // the despawned entity is reported and skipped
    for (const auto& [key, set] : occlusion.slots[1].mesh_sets)
        for (platform::Entity e : set) {
            if (e == gone) continue;
            EXPECT_FALSE(world.has<SpawnHidden>(e));
            const bool shown = key == MobySetKey{0, MobyBlend::Plain};
            EXPECT_EQ(*world.get<platform::Visibility>(e),
                      shown ? platform::Visibility::Inherited : platform::Visibility::Hidden);
        }
    EXPECT_EQ(occlusion.hidden[1], 0);
    // A slot the LOD pass holds hidden shows nothing.
    hide_instance_entities(occlusion, 1, world.commands());
    occlusion.lod_states[1].level = 2;
    show_instance_entities(occlusion, 1, world.commands());
    world.commands().apply();
    const platform::Entity plain = occlusion.slots[1].mesh_sets.at({0, MobyBlend::Plain})[0];
    EXPECT_FALSE(world.has<SpawnHidden>(plain));
    EXPECT_EQ(*world.get<platform::Visibility>(plain), platform::Visibility::Hidden);
}

// Level start seeds the hero's palette with identities, one a joint of his
// class and at least one, also where no storage buffers are kept.
TEST(HeroMesh, LevelStartSeedsThePaletteFromHisClass) {
    const std::array<float, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const uint8_t joints : {uint8_t{0}, uint8_t{1}, uint8_t{3}}) {
        platform::World w;
        LevelData level;
        level.mobys.classes.resize(1);
        level.mobys.classes[0].cls.header[8] = joints;
        w.insert_resource(std::move(level));
        Play play;
        play.hero_class_slot = 0;
        GameplayStartSteps(std::filesystem::path("/nonexistent")).hero_meshes(w, play);
        const uint32_t n = std::max<uint32_t>(joints, 1);
        EXPECT_EQ(play.joint_palette_size, n) << int(joints);
        EXPECT_EQ(play.hero_mesh.joint_palette, (std::vector<std::array<float, 16>>(n, identity))) << int(joints);
    }
}

// Level start's last step: the animation entries of the instances the table
// did not create are marked changed and become kind 2 (the slot-less one is
// skipped); the hero's entry becomes kind 2 too and changes the animation
// resource.
TEST(HeroMesh, LevelStartMarksTheEntriesOfNotCreatedInstances) {
    for (const bool hero_linked : {false, true}) {
        SCOPED_TRACE(hero_linked);
        platform::World w;
        MobyOcclusion occlusion;
        occlusion.anim_links = {hero_linked ? std::optional<uint64_t>(0) : std::nullopt, 2, std::nullopt, 1};
        w.insert_resource(std::move(occlusion));
        MobyAnim anim = moby_anim_new(std::vector<MobyAnimSeed>(3), std::vector<std::optional<uint64_t>>{0, 1, 2}, 0, {}, true);
        w.insert_resource(std::move(anim));
        w.begin_system(w.change_tick());  // a system that saw the inserts
        Play play;
        play.hero_instance = 0;
        play.not_created = {1, 2, 7};
        GameplayStartSteps(std::filesystem::path("/nonexistent")).hero_meshes(w, play);
        EXPECT_EQ(w.res<MobyAnim>().changed, (std::vector<uint8_t>{0, 0, 1}));
        std::vector<uint32_t> kinds;
        for (const MobyAnimEntryData& e : w.res<MobyAnim>().entry_data) kinds.push_back(e.kind);
        EXPECT_EQ(kinds, (std::vector<uint32_t>{hero_linked ? 2u : 0u, 0, 2}));
        EXPECT_EQ(w.resource_changed<MobyAnim>(), hero_linked);
    }
}

}  // namespace
}  // namespace qz::engine::gameplay
