// The dynamic mobys (the hero's items and what the game spawns): how one
// is classified, and the item run of the hero mesh system over a small moby
// table (counters, per-item results, instance records with their palette
// bases, joint matrices, uploads only on change, the dynamic-slot meshes),
// digested tick by tick.
#include "qz-engine/src/gameplay/hero_items.hpp"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <bit>
#include <tuple>

#include "platform/src/app.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/draw_extract.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/gameplay/hero_mesh.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/tests/support/moby_level_files.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-engine/tests/support/record_bytes.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::engine::gameplay {
namespace {

using formats::Ps2Float;

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const game::test::GoldenDigests kItemRunGoldens[] = {
    {"HeroItems.ItemRun", 8, 0xfdc0e07952d60df0,
     {0x97efbc306ea4aed9, 0x1693324821b9df9c}},
};

game::MobyRecord item_moby(uint16_t class_id, float y, uint8_t state = 0, uint16_t flags = 0, uint8_t alpha = 128) {
    game::MobyRecord m;
    m.state = state;
    m.class_id = class_id;
    m.flags = flags;
    m.alpha = alpha;
    m.scale = Ps2Float::from_host(1024.0f);
    m.position = {Ps2Float::from_host(1.0f), Ps2Float::from_host(y), Ps2Float::from_host(3.0f), {}};
    const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (size_t k = 0; k < 16; ++k) m.matrix[k] = Ps2Float::from_host(rows[k]);
    return m;
}

// A camera at the origin looking along game +y; classes without a LOD
// distance or sphere of their own.
TEST(HeroItems, AnItemIsEligibleShownFadedOrCulled) {
    MobyLodCamera cam;
    cam.right = {1, 0, 0};
    cam.up = {0, 0, 1};
    cam.forward = {0, 1, 0};
    HeroItemRun run;
    run.class_map = {{7, 3}};
    struct Case {
        const char* what;
        game::MobyRecord moby;
        bool camera;
        bool eligible, shown;
        uint8_t alpha, fade;
    };
    const Case cases[] = {
        {"running item", item_moby(7, 100.0f), true, true, true, 128, 0},
        {"not running (state 128)", item_moby(7, 100.0f, 128), true, false, false, 128, 0},
        {"a class the level did not load", item_moby(8, 100.0f), true, false, false, 128, 0},
        {"flag 0x0080", item_moby(7, 100.0f, 0, 0x0080), true, true, false, 128, 0},
        {"flag 0x0001", item_moby(7, 100.0f, 0, 0x0001), true, true, false, 128, 0},
        {"the last 16 units before the 500 cap fade", item_moby(7, 490.0f), true, true, true, 80, 1},
        {"beyond the cap: culled", item_moby(7, 600.0f), true, true, false, 128, 0},
        {"at the camera: culled", item_moby(7, 0.02f), true, true, false, 128, 0},
        {"no camera: its own alpha", item_moby(7, 600.0f, 0, 0, 100), false, true, true, 100, 0},
        {"no camera, flag 0x0080", item_moby(7, 100.0f, 0, 0x0080), false, true, false, 128, 0},
    };
    for (const Case& c : cases) {
        const ItemView v = classify_item(c.moby, run, nullptr, {}, c.camera ? std::optional(cam) : std::nullopt, {});
        EXPECT_EQ(std::make_tuple(v.eligible, v.shown), std::make_tuple(c.eligible, c.shown)) << c.what;
        if (v.eligible) {
            EXPECT_EQ(v.class_index, 3u) << c.what;
        }
        if (v.shown) {
            EXPECT_EQ(std::make_tuple(int{v.alpha}, int{v.fade}, int{v.metal}), std::make_tuple(int{c.alpha}, int{c.fade}, 0))
                << c.what;
        }
        const formats::LevelMobyClass cls;
        const std::optional<DynamicSlotSpec> spec = item_slot_spec(c.moby, v, &cls);
        EXPECT_EQ(spec.has_value(), c.shown) << c.what << ": a slot description only for a shown item";
    }

    // The description: render-axis position, the flags word and its twin bit.
    const formats::LevelMobyClass cls;
    ItemView shown;
    shown.shown = true;
    shown.alpha = 90;
    shown.fade = 1;
    game::MobyRecord glowing = item_moby(7, 2.0f, 0, 0x0808);
    glowing.colour_override = 0x00a0b0c0;
    const std::optional<DynamicSlotSpec> spec = item_slot_spec(glowing, shown, &cls);
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->position, (std::array<float, 3>{1.0f, 3.0f, -2.0f}));
    EXPECT_EQ(spec->glow, 0x00a0b0c0u) << "the moby's glow colour is its colour override";
    EXPECT_EQ(std::make_tuple(spec->flags, int{spec->alpha}, int{spec->fade}, int{spec->twin}),
              std::make_tuple(uint16_t{0x0808}, 90, 1, 1));
    EXPECT_FALSE(item_slot_spec(item_moby(7, 2.0f), shown, nullptr)) << "a class the level lacks draws nothing";

    // A row among the shadow volumes' casters draws its twin whatever its flags ask.
    const ShadowVolumes casters{.casters = {4}};
    struct Twin {
        uint64_t row;
        uint16_t flags;
        int twin;
    };
    for (const Twin t : {Twin{4, 0, 1}, Twin{5, 0, 0}, Twin{5, 0x0800, 1}, Twin{4, 0x0800, 1}})
        EXPECT_EQ(item_slot_spec(item_moby(7, 2.0f, 0, t.flags), shown, &cls, &casters, t.row)->twin, t.twin)
            << t.row << " " << t.flags;
}

using test_support::f32_at;

// The hero at row 0 and six item rows after him: a running class-7 item, a
// class-9 item flagged hidden, the row recorded as the hero's own, a class
// the level did not load (12), a class-7 item that is not running and a
// running class-9 item. The level's classes are 7 and 9; no hand item names
// them, and the run's class map is the run's own.
struct ItemRig {
    test_support::ScopedEnv env{
        {"QZ_MOBY_LOD", std::nullopt}, {"QZ_MOBY_CPU_LIGHT", std::nullopt}, {"QZ_MOBY_METAL", std::nullopt}};
    platform::App app;
    uint64_t class7 = 0, class9 = 0;
    explicit ItemRig(bool render) {
        test_support::MobyLevelFiles files = test_support::moby_level_files({test_support::PlacedMoby{}});
        auto loaded = build_moby_level_data(files.input());
        EXPECT_TRUE(loaded.ok()) << loaded.error().message();
        LevelData level;
        level.mobys = std::move(loaded).value();
        for (size_t i = 0; i < level.mobys.classes.size(); ++i)
            (level.mobys.classes[i].class_id == 7 ? class7 : class9) = i;
        platform::World& w = app.world();
        platform::StorageBuffers buffers;
        if (render) {
            MobyOcclusion occlusion;
            occlusion.normal_buffer = buffers.add({std::vector<uint8_t>(2048, 0), "normals"});
            occlusion.colour_buffer = buffers.add({std::vector<uint8_t>(16, 0), "colours"});
            occlusion.cache.fog = buffers.add({std::vector<uint8_t>(48, 0), "fog"});
            w.insert_resource(std::move(occlusion));
            w.insert_resource(platform::Meshes{});
            w.insert_resource(platform::Images{});
            w.insert_resource(MobyMaterials{});
            w.insert_resource(MobyMetalMaterials{});
        }
        w.insert_resource(std::move(buffers));
        w.insert_resource(std::move(level));
        app.add_system(platform::schedule::PostUpdate, platform::make_system(kHeroMeshSystem, hero_mesh_system));

        Play play;
        play.game.tick.mobys.records = {item_moby(7, 0.0f),          item_moby(7, 5.0f),
                                        item_moby(9, 6.0f, 0, 0x0080), item_moby(7, 7.0f),
                                        item_moby(12, 8.0f),         item_moby(7, 9.0f, 200),
                                        item_moby(9, 10.0f)};
        play.game.tick.mobys.first_dynamic = 1;
        play.game.tick.frame = 1;
        play.hero_scale = 1024.0f;
        play.joint_palette_size = 1;
        w.insert_resource(std::move(play));
        make_hero_render_assets(w, w.res_mut<Play>().hero_mesh, 1);
        start_item_run(w, w.res_mut<Play>());
        w.res_mut<Play>().items.skip = 3;
    }
    Play& play() { return app.world().res_mut<Play>(); }
    HeroItemRun& run() { return play().items; }
    const platform::StorageBuffers& buffers() { return app.world().res<platform::StorageBuffers>(); }
    std::vector<uint8_t> uploaded_instances() { return buffers().get(run().instance_buffer)->bytes; }
};

TEST(HeroItems, TheRunDrawsTheRunningItemsOfItemClasses) {
    ItemRig rig(false);
    ASSERT_EQ(rig.run().count, 6u);
    EXPECT_EQ(rig.run().first_dynamic, 1u);
    EXPECT_EQ(rig.run().instance_bytes.size(), 6u * 208);
    rig.app.update();
    HeroItemRun& run = rig.run();
    EXPECT_EQ(run.eligible, 3u) << "rows 1, 2 and 6";
    EXPECT_EQ(run.drawn, 2u) << "rows 1 and 6";
    EXPECT_EQ(run.visible, (std::vector<uint8_t>{1, 0, 0, 0, 0, 1}));
    using Pair = std::pair<uint64_t, uint64_t>;
    EXPECT_EQ(run.shown, (std::vector<Pair>{{1, rig.class7}, {0, rig.class9}, {0, 0}, {0, 0}, {0, 0}, {1, rig.class9}}));

    const std::vector<uint8_t> up = rig.uploaded_instances();
    ASSERT_EQ(up.size(), 6u * 208);
    const uint32_t joints = run.joints_per_item;
    ASSERT_GE(joints, 1u);
    // Item 5 (row 6): its palette starts after five items' joints; its
    // position in render axes (x, z, −y).
    const size_t at = 5 * 208;
    EXPECT_EQ(formats::load_le32(up.data() + at + 192), 5 * joints);
    EXPECT_EQ(std::make_tuple(f32_at(up, at + 48), f32_at(up, at + 52), f32_at(up, at + 56)),
              std::make_tuple(1.0f, 3.0f, -10.0f));
    EXPECT_EQ(formats::load_le32(up.data() + 192), 0u) << "item 0's palette base";
    EXPECT_EQ(f32_at(up, 56), -5.0f);
    // The items that were not drawn keep zero records.
    for (size_t i : {1, 2, 3, 4})
        EXPECT_TRUE(std::all_of(up.begin() + i * 208, up.begin() + (i + 1) * 208, [](uint8_t b) { return b == 0; }))
            << "item " << i;
    // Without a class pose the joints stay identities.
    EXPECT_EQ(f32_at(rig.buffers().get(run.joint_buffer)->bytes, 0), 1.0f);

    // An item that stops running is no longer drawn; its old record stays.
    const auto version = rig.buffers().version(run.instance_buffer);
    rig.play().game.tick.mobys.records[1].state = 128;
    rig.play().game.tick.frame += 1;
    rig.app.update();
    EXPECT_EQ(std::make_tuple(rig.run().eligible, rig.run().drawn), std::make_tuple(uint64_t{2}, uint64_t{1}));
    EXPECT_EQ(rig.run().visible[0], 0);
    EXPECT_EQ(rig.buffers().version(rig.run().instance_buffer), version) << "nothing drawn changed: no upload";
}

// A stand-in tick moves item 0 one unit a tick and item 5 every other tick;
// the digest of the item buffers and counters is the same in two runs and
// changes exactly on the ticks that move an item.
std::vector<uint64_t> item_run_digests(int ticks) {
    ItemRig rig(false);
    std::vector<uint64_t> out;
    for (int t = 0; t < ticks; ++t) {
        game::MobyArray& mobys = rig.play().game.tick.mobys;
        mobys.records[1].position.x = Ps2Float::from_host(1.0f + static_cast<float>(t));
        if (t % 2 == 0) mobys.records[6].position.z = Ps2Float::from_host(3.0f + static_cast<float>(t));
        rig.play().game.tick.frame += 1;
        rig.app.update();
        const HeroItemRun& run = rig.run();
        XXH64_state_t* s = XXH64_createState();
        XXH64_reset(s, 0);
        const std::vector<uint8_t> up = rig.uploaded_instances();
        XXH64_update(s, up.data(), up.size());
        XXH64_update(s, run.joint_bytes.data(), run.joint_bytes.size());
        XXH64_update(s, run.visible.data(), run.visible.size());
        const uint64_t counts[2] = {run.eligible, run.drawn};
        XXH64_update(s, counts, sizeof(counts));
        out.push_back(XXH64_digest(s));
        XXH64_freeState(s);
    }
    return out;
}

TEST(HeroItems, TwoRunsGiveTheSameDigestEveryTick) {
    const std::vector<uint64_t> a = item_run_digests(8), b = item_run_digests(8);
    EXPECT_TRUE(game::test::matches_golden(kItemRunGoldens, "HeroItems.ItemRun", a));
    EXPECT_EQ(a, b);
    for (size_t t = 1; t < a.size(); ++t) EXPECT_NE(a[t], a[t - 1]) << "item 0 moves every tick: tick " << t;
}

// With the render resources: each shown item gets its dynamic-slot set
// (slot = item index) drawn from the item buffers; a hidden item's set is
// hidden again.
TEST(HeroItems, TheShownItemsGetTheirDynamicSlotMeshes) {
    ItemRig rig(true);
    ASSERT_TRUE(rig.run().cache && rig.run().slots);
    rig.app.update();
    platform::World& w = rig.app.world();
    const MobyDynamicSlots& slots = *rig.run().slots;
    std::vector<std::tuple<uint32_t, uint32_t, MobyBlend>> keys;
    for (const auto& [key, set] : slots.textured) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::tuple<uint32_t, uint32_t, MobyBlend>>{{0, 7, MobyBlend::Plain},
                                                                            {5, 9, MobyBlend::Plain}}));
    ASSERT_FALSE(keys.empty());
    const std::vector<platform::Entity> item0 = slots.textured.begin()->second;
    ASSERT_FALSE(item0.empty()) << "item 0 is drawn";
    EXPECT_EQ(w.get<platform::Name>(item0[0])->value.rfind("dynamic moby slot 0 class 7 Plain", 0), 0u);
    for (platform::Entity e : item0) {
        EXPECT_EQ(w.get<platform::MeshTag>(e)->value, 0u);
        EXPECT_EQ(*w.get<platform::Visibility>(e), platform::Visibility::Inherited);
        const MobyMaterial* m =
            w.res<MobyMaterials>().get(w.get<platform::MeshMaterial3d<MobyMaterial>>(e)->handle);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->buffers[0], rig.run().instance_buffer);
        EXPECT_EQ(m->buffers[1], rig.run().joint_buffer);
        EXPECT_EQ(m->buffers[4], rig.run().lod_buffer);
    }
    rig.play().game.tick.mobys.records[1].flags = 0x0080;
    rig.play().game.tick.frame += 1;
    rig.app.update();
    for (platform::Entity e : item0) EXPECT_EQ(*w.get<platform::Visibility>(e), platform::Visibility::Hidden);
}

// The game logic spawns into the free dynamic slots during play. A moby of
// a class the level loaded is drawn from the next frame on, with its own
// instance record and dynamic-slot set, though no item names its class (the
// rig has no hand items at all); one of a class the level did not load gets
// neither. The row the level adopted from a placed instance is drawn as that
// instance, never a second time here.
TEST(HeroItems, AMobySpawnedDuringPlayIsDrawnWhenTheLevelLoadedItsClass) {
    ItemRig rig(true);
    game::MobyArray& mobys = rig.play().game.tick.mobys;
    for (const uint64_t row : {4, 5}) {
        mobys.records[row].state = game::moby_state::kRemoved;
        mobys.records[row].free_since = 0;
    }
    const uint64_t frame = rig.play().game.tick.frame;
    const game::SlotSpawn loaded = game::moby_slot_spawn(mobys, 9, game::MobySpawnTemplate{}, frame);
    const game::SlotSpawn unloaded = game::moby_slot_spawn(mobys, 12, game::MobySpawnTemplate{}, frame);
    ASSERT_TRUE(loaded.taken && unloaded.taken);
    ASSERT_EQ(std::make_tuple(loaded.slot, unloaded.slot), std::make_tuple(uint64_t{4}, uint64_t{5}));
    for (const auto& [slot, y] : {std::pair{loaded.slot, 8.0f}, std::pair{unloaded.slot, 9.0f}}) {
        const game::MobyRecord placed = item_moby(mobys.records[slot].class_id, y);
        mobys.records[slot].position = placed.position;
        mobys.records[slot].scale = placed.scale;
        mobys.records[slot].matrix = placed.matrix;
    }
    rig.play().game.tick.frame += 1;
    rig.app.update();
    const HeroItemRun& run = rig.run();
    using Pair = std::pair<uint64_t, uint64_t>;
    EXPECT_EQ(run.shown[3], (Pair{1, rig.class9})) << "the loaded class's spawn is drawn";
    EXPECT_EQ(run.shown[4], (Pair{0, 0})) << "the unloaded class's is not";
    EXPECT_EQ(run.visible, (std::vector<uint8_t>{1, 0, 0, 1, 0, 1}));
    const std::vector<uint8_t> up = rig.uploaded_instances();
    ASSERT_EQ(up.size(), 6u * 208);
    EXPECT_EQ(std::make_tuple(f32_at(up, 3 * 208 + 48), f32_at(up, 3 * 208 + 52), f32_at(up, 3 * 208 + 56)),
              std::make_tuple(1.0f, 3.0f, -8.0f))
        << "its instance record, in render axes";
    EXPECT_TRUE(std::all_of(up.begin() + 4 * 208, up.begin() + 5 * 208, [](uint8_t b) { return b == 0; }));
    std::vector<std::tuple<uint32_t, uint32_t, MobyBlend>> keys;
    for (const auto& [key, set] : rig.run().slots->textured) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::tuple<uint32_t, uint32_t, MobyBlend>>{
                        {0, 7, MobyBlend::Plain}, {3, 9, MobyBlend::Plain}, {5, 9, MobyBlend::Plain}}));

    rig.play().adopted = AdoptedMoby{1, loaded.slot, 0};
    rig.play().game.tick.frame += 1;
    rig.app.update();
    EXPECT_EQ(rig.run().shown[3], (Pair{0, 0})) << "the adopted row";
    EXPECT_EQ(rig.run().visible[3], 0);
    EXPECT_EQ(rig.run().visible[5], 1);
}

}  // namespace
}  // namespace qz::engine::gameplay
