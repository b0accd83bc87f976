// Space actors: the ship class table, the classes resolved in their order
// (the level's, a ship's with its texture, a gadget's, none), a failed build
// leaving nothing, and the system following the scene, the flight's layer
// and the key frames.
#include "qz-engine/src/travel_render/space_actors.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/src/material.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/src/travel_render/travel_commands.hpp"
#include "qz-engine/src/travel_render/travel_hide.hpp"
#include "qz-engine/src/travel_render/travel_systems.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-engine/tests/support/hand_item_level.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/spawn_level.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-engine/tests/support/turned_class.hpp"
#include "qz-formats/src/moby/moby_class.hpp"

namespace qz::engine::travel_render {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

struct SpaceActorsLines {
    std::vector<std::string> lines;
    TravelWarn sink() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

// A level holding class `id` (the fixture's one-triangle ship class) and one
// moby texture of index `texture`.
LevelData space_actors_level(int32_t id, uint32_t texture = 3) {
    LevelData level;
    level.level = 1;
    formats::LevelMobyClass record;
    record.class_id = id;
    record.cls = formats::parse_moby_class(ship_class_block()).value();
    for (size_t slot = 0; slot < 16; ++slot) record.entry.bytes[16 + slot] = 255;
    level.class_data.push_back(std::make_shared<const formats::MobyBindPose>(
        formats::moby_class_bind_pose(record.cls, {})));
    level.mobys.classes.push_back(record);
    formats::LevelTexture t;
    t.list = 1;
    t.index = texture;
    level.textures.push_back(t);
    return level;
}

std::vector<formats::SceneActor> space_actors_of(std::initializer_list<uint32_t> classes) {
    std::vector<formats::SceneActor> out;
    for (uint32_t c : classes) {
        formats::SceneActor a;
        a.class_id = c;
        out.push_back(a);
    }
    return out;
}

// The instance records the travel's actors are drawn from.
std::vector<uint8_t> space_actors_instances(const platform::World& w) {
    return w.res<platform::StorageBuffers>().get(w.res<TravelState>().actors.render_state->instance_buffer)->bytes;
}

void space_actors_stores(platform::World& w) {
    w.insert_resource(platform::StorageBuffers{});
    w.insert_resource(MobyOcclusion{});
    w.insert_resource(platform::Meshes{});
    w.insert_resource(platform::Images{});
    w.insert_resource(MobyMaterials{});
    w.insert_resource(MobyMetalMaterials{});
}

TEST(SpaceActors, TheShipClassTable) {
    const struct {
        uint32_t cls;
        std::optional<SpaceShipSource> source;
    } cases[] = {
        {529, std::nullopt},         {530, SpaceShipSource{0, 0, 256}}, {531, SpaceShipSource{1, 0, 256}},
        {532, SpaceShipSource{2, 0, 256}}, {533, SpaceShipSource{3, 0, 256}}, {535, SpaceShipSource{1, 1, 128}},
        {536, SpaceShipSource{2, 1, 128}}, {537, SpaceShipSource{3, 1, 128}}, {538, std::nullopt},
        {0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        const Res<std::optional<SpaceShipSource>> got = space_ship_source(c.cls);
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(*got, c.source);
    }
    const Res<std::optional<SpaceShipSource>> gap = space_ship_source(534);
    ASSERT_FALSE(gap.ok());
    EXPECT_EQ(gap.error().alternate(), "class 534 is not a spaceship class");
}

// The level's class first, then a ship (its texture one above the largest
// index, 256 or 128 on a side), then the gadgets (none readable here: the
// line, and the slot is kept undrawn); an override replaces a slot's class.
TEST(SpaceActors, ClassesResolveInTheirOrder) {
    const fs::path root = fresh_dir("space_actors_resolve");
    put_file(root / "global/spaceships/001.bin", spaceship_file_bytes());
    put_file(root / "global/spaceships/002.bin", spaceship_file_bytes());
    platform::World w;
    LevelData level = space_actors_level(100, 7);
    level.mobys.sequences.resize(1);  // one entry per class
    level.mobys.classes[0].cls.header[68] = 0x34;  // the class's mode bits 0x1234
    level.mobys.classes[0].cls.header[69] = 0x12;
    SpaceActorBlock block;
    SpaceActorsLines log;
    const std::vector<formats::SceneActor> actors = space_actors_of({100, 531, 777, 12, 100});
    const std::vector<uint32_t> overrides = {100, 531, 777, 536};  // slot 3 becomes ship 536; slot 4 keeps 100
    const Res<uint64_t> made =
        load_ship_class(w, block, level, actors, overrides, std::nullopt, std::nullopt, {}, {root, log.sink()});
    ASSERT_TRUE(made.ok()) << made.error().alternate();
    EXPECT_EQ(*made, 4u);
    ASSERT_EQ(block.actors.size(), 5u);
    const std::optional<uint32_t> classes[] = {100, 531, std::nullopt, 536, 100};
    uint32_t base = 0;
    for (size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const SpaceActor& a = block.actors[k];
        EXPECT_EQ(a.slot, k);
        EXPECT_EQ(a.class_id, classes[k]);
        EXPECT_TRUE(a.entities.empty()) << "no render stores: no entities";
        if (!a.class_id) {
            EXPECT_EQ(a.joint_count, 0u);
            EXPECT_EQ(a.scale, 1.0f);
            continue;
        }
        EXPECT_NE(a.anim, nullptr);
        EXPECT_EQ(a.joint_base, base);
        EXPECT_GE(a.joint_count, 1u);
        if (a.class_id == 100u) {
            EXPECT_EQ(a.flags, (std::array<uint8_t, 2>{0x34, 0x12})) << "low byte first";
        }
        base += a.joint_count;
    }
    EXPECT_EQ(block.joint_total, base);
    // Two ship builds, two new textures: 8 (first, 256) and 9 (second, 128).
    ASSERT_EQ(level.textures.size(), 3u);
    EXPECT_EQ(level.textures[1].index, 8u);
    EXPECT_EQ(level.textures[1].image.width, 256u);
    EXPECT_EQ(level.textures[2].index, 9u);
    EXPECT_EQ(level.textures[2].image.width, 128u);
    EXPECT_EQ(level.mobys.classes.back().class_id, 536);
    EXPECT_EQ(level.mobys.sequences.size(), 3u) << "the classes' sequence list grows with them";
    EXPECT_EQ(level.mobys.classes.back().entry.bytes[16], 9);
    for (size_t slot = 17; slot < 32; ++slot) EXPECT_EQ(level.mobys.classes.back().entry.bytes[slot], 255) << slot;
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].rfind("travel: gadget classes: ", 0), 0u) << log.lines[0];
    EXPECT_EQ(log.lines[1], "travel: space actor class 777 is not on this level: not drawn\n");
}

// A class of the level without joint data is not the level's: it is looked
// for further (here found nowhere, so not drawn).
TEST(SpaceActors, ALevelClassWithoutJointDataIsLookedForFurther) {
    const fs::path root = fresh_dir("space_actors_no_joints");
    platform::World w;
    LevelData level = space_actors_level(100);
    level.class_data[0].reset();
    SpaceActorBlock block;
    SpaceActorsLines log;
    const Res<uint64_t> made = load_ship_class(w, block, level, space_actors_of({100}), {}, std::nullopt,
                                               std::nullopt, {}, {root, log.sink()});
    ASSERT_TRUE(made.ok()) << made.error().alternate();
    EXPECT_EQ(*made, 0u);
    ASSERT_EQ(block.actors.size(), 1u);
    EXPECT_FALSE(block.actors[0].class_id.has_value());
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), "travel: space actor class 100 is not on this level: not drawn\n");
}

// A class neither the level's nor a ship's is one of the level's gadget
// classes (read once from its core): any id not negative, 0 among them; the
// variant is asked of a gadget alone and kept with its actor.
TEST(SpaceActors, AGadgetClassIsReadFromTheLevelsCoreWithItsVariant) {
    const fs::path root = fresh_dir("space_actors_gadgets");
    HandItemLevelSpec spec;
    spec.hero_class = false;  // gadget 0's block is the core's class-0 block
    spec.gadgets = {0, 40, 41, -1};
    write_hand_item_level(root, spec);
    platform::World w;
    LevelData level = space_actors_level(100);
    SpaceActorBlock block;
    SpaceActorsLines log;
    std::vector<uint32_t> asked;
    const SpaceActorVariant variant = [&asked](uint32_t c) {
        asked.push_back(c);
        return c == 41;
    };
    const std::vector<formats::SceneActor> actors = space_actors_of({40, 100, 0, 41, 42, 0xffffffffu});
    const Res<uint64_t> made =
        load_ship_class(w, block, level, actors, {}, std::nullopt, std::nullopt, variant, {root, log.sink()});
    ASSERT_TRUE(made.ok()) << made.error().alternate();
    EXPECT_EQ(*made, 4u);
    ASSERT_EQ(block.actors.size(), 6u);
    const struct {
        std::optional<uint32_t> cls;
        bool variant;
    } want[] = {{40, false}, {100, false}, {0, false}, {41, true}, {std::nullopt, false}, {std::nullopt, false}};
    uint32_t base = 0;
    for (size_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const SpaceActor& a = block.actors[k];
        EXPECT_EQ(a.class_id, want[k].cls);
        EXPECT_EQ(a.variant, want[k].variant);
        EXPECT_EQ(a.anim != nullptr, want[k].cls.has_value());
        if (!a.class_id) continue;
        EXPECT_EQ(a.joint_base, base);
        EXPECT_GE(a.joint_count, 1u);
        base += a.joint_count;
    }
    EXPECT_EQ(block.joint_total, base);
    EXPECT_EQ(asked, (std::vector<uint32_t>{40, 0, 41}));
    EXPECT_EQ(level.mobys.classes.size(), 1u) << "a gadget's class is not added to the level's";
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "travel: space actor class 42 is not on this level: not drawn\n",
                             "travel: space actor class 4294967295 is not on this level: not drawn\n"}));
}

// Once every actor is spawned a gadget takes its variant: the reflecting
// metal part of the gold one (41) is switched to its alternate map, the
// plain one (40) keeps its own; the level's class is not asked.
TEST(SpaceActors, AGoldGadgetsReflectingPartTakesItsAlternateMap) {
    const fs::path root = fresh_dir("space_actors_gadget_metal");
    HandItemLevelSpec spec;
    spec.gadgets = {40, 41};
    spec.gadget_metal = true;
    write_hand_item_level(root, spec);
    platform::World w;
    space_actors_stores(w);
    LevelData level = space_actors_level(100);
    SpaceActorBlock block;
    SpaceActorsLines log;
    const SpaceActorVariant gold = [](uint32_t c) { return c == 41; };
    const Res<uint64_t> made = load_ship_class(w, block, level, space_actors_of({40, 41, 100}), {}, std::nullopt,
                                               std::nullopt, gold, {root, log.sink()});
    ASSERT_TRUE(made.ok()) << made.error().alternate();
    ASSERT_EQ(*made, 3u);
    ASSERT_TRUE(block.render_state);
    w.apply_commands();
    const MobyRenderCache& cache = block.render_state->cache;
    const struct {
        uint32_t slot, cls;
        bool switched;
    } cases[] = {{0, 40, false}, {1, 41, true}};
    EXPECT_EQ(cache.alternate_sets.size(), 2u) << "only the gadgets have reflecting parts";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        const auto set = cache.alternate_sets.find({c.slot, c.cls});
        ASSERT_NE(set, cache.alternate_sets.end());
        EXPECT_EQ(set->second.switched, c.switched);
        ASSERT_FALSE(set->second.entities.empty());
        for (const auto& [e, layer] : set->second.entities) {
            const auto* on = w.get<platform::MeshMaterial3d<MobyMetalMaterial>>(e);
            ASSERT_NE(on, nullptr);
            const MobyMetalMaterial* m = w.res<MobyMetalMaterials>().get(on->handle);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->env_map, c.switched ? set->second.alternate : set->second.base);
        }
    }
}

// The first failing actor ends the build: nothing is stored in the block.
TEST(SpaceActors, AFailedBuildStoresNothing) {
    const fs::path root = fresh_dir("space_actors_fail");
    put_file(root / "global/spaceships/001.bin", spaceship_file_bytes());
    put_file(root / "global/spaceships/003.bin", std::vector<uint8_t>(64, 0));
    const struct {
        const char* name;
        uint32_t cls;
        uint32_t texture;
        std::string error;  // its start
    } cases[] = {
        {"class 534", 534, 3, "space actor 1: class 534 is not a spaceship class"},
        {"a full texture table", 531, 254, "space actor 1: ship class 531: moby texture table full"},
        {"no spaceship file", 532, 3, "space actor 1: ship class 532: "},
        {"a file that is no spaceship file", 533, 3, "space actor 1: ship class 533: reading the spaceship file: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::World w;
        LevelData level = space_actors_level(100, c.texture);
        SpaceActorBlock block;
        block.joint_total = 77;  // an old build's
        const std::vector<formats::SceneActor> actors = space_actors_of({100, c.cls});
        SpaceActorsLines log;
        const Res<uint64_t> made =
            load_ship_class(w, block, level, actors, {}, std::nullopt, std::nullopt, {}, {root, log.sink()});
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error().alternate().rfind(c.error, 0), 0u) << made.error().alternate();
        EXPECT_TRUE(block.actors.empty());
        EXPECT_EQ(block.joint_total, 77u);
        EXPECT_EQ(level.textures.size(), 1u) << "no texture added";
    }
}

// The tint: the level's placed hero (the first instance of class 0), unless
// an override is given.
TEST(SpaceActors, TheTintIsTheHerosInstanceOrTheOverride) {
    platform::World w;
    LevelData level = space_actors_level(100);
    formats::MobyInstanceRecord other, hero, later;
    auto word = [](formats::MobyInstanceRecord& r, size_t at, uint32_t v) {
        for (size_t k = 0; k < 4; ++k) r.bytes[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    word(other, 24, 5);
    word(other, 112, 0x99);
    word(hero, 24, 0);
    word(hero, 112, 0x010203);
    word(hero, 100, 0x1a0);
    word(hero, 104, 0x2b1);
    word(hero, 108, 0x3c2);
    word(later, 24, 0);
    word(later, 112, 0x77);
    level.moby_instances = {other, hero, later};
    SpaceActorBlock block;
    ASSERT_TRUE(load_ship_class(w, block, level, {}, {}, std::nullopt, std::nullopt, {}, {}).ok());
    EXPECT_EQ(block.tint, (SpaceActorTint{0x010203, {0xa0, 0xb1, 0xc2}}));
    const SpaceActorTint given{4, {5, 6, 7}};
    ASSERT_TRUE(load_ship_class(w, block, level, {}, {}, std::nullopt, given, {}, {}).ok());
    EXPECT_EQ(block.tint, given);
}

// The system over a level with the renderer's stores: a scene with no actors
// still makes one instance record and one identity matrix; actors are
// spawned hidden, of the mesh kind the hiding leaves shown, shown once key
// frames name them, hidden again without key frames; the flight phase
// rebuilds them on layer 26; a dropped scene despawns them.
TEST(SpaceActors, TheSystemFollowsTheSceneThePhaseAndTheKeyFrames) {
    platform::World w;
    space_actors_stores(w);
    w.insert_resource(space_actors_level(100));
    w.insert_resource(travel_state_new(false, false));
    auto scene_of = [](std::initializer_list<uint32_t> classes) {
        formats::CutScene s;
        s.chunks.resize(1);
        s.chunks[0].actors = space_actors_of(classes);
        return std::make_shared<const formats::CutScene>(std::move(s));
    };
    auto& travel = w.res_mut<TravelState>();
    set_travel_scene(travel, scene_of({}), 3);
    travel_actors_system(w);
    w.apply_commands();
    {
        const SpaceActorBlock& block = w.res<TravelState>().actors;
        ASSERT_NE(block.render_state, nullptr);
        EXPECT_TRUE(block.actors.empty());
        EXPECT_EQ(block.render_state->instance_bytes.size(), 208u);
        EXPECT_EQ(block.render_state->palette_bytes.size(), 64u);
        EXPECT_EQ(block.built_layer26, std::optional<bool>(false));
        EXPECT_EQ(block.built_scene, 3u);
    }
    // A posing over no actors (its key frame names none) leaves the one zero
    // record.
    {
        TravelState& t = w.res_mut<TravelState>();
        t.key_frames.resize(1);
        t.actors.pose_stamp = 1;
    }
    travel_actors_system(w);
    EXPECT_TRUE(w.res<TravelState>().actors.posed);
    EXPECT_EQ(space_actors_instances(w), std::vector<uint8_t>(208, 0));
    set_travel_scene(w.res_mut<TravelState>(), scene_of({100, 100}), 4);
    travel_actors_system(w);
    w.apply_commands();
    std::vector<platform::Entity> first;
    for (const SpaceActor& a : w.res<TravelState>().actors.actors) first.insert(first.end(), a.entities.begin(), a.entities.end());
    ASSERT_FALSE(first.empty());
    for (const platform::Entity e : first) {
        EXPECT_EQ(*w.get<platform::Visibility>(e), platform::Visibility::Hidden);
        ASSERT_NE(w.get<MobyMeshKind>(e), nullptr);
        EXPECT_EQ(w.get<MobyMeshKind>(e)->kind, kTravelShownMeshKind);
        EXPECT_EQ(w.get<platform::RenderLayers>(e), nullptr) << "the default layers outside the flight";
    }
    // Key frames for actor 1 only: its entities show, actor 0's stay hidden.
    {
        TravelState& t = w.res_mut<TravelState>();
        game::SpaceActorDraw d;
        d.actor = 1;
        t.key_frames = {d};
        t.actors.pose_stamp += 1;
    }
    travel_actors_system(w);
    w.apply_commands();
    const SpaceActorBlock& posed = w.res<TravelState>().actors;
    EXPECT_TRUE(posed.posed);
    EXPECT_EQ(posed.posed_stamp, posed.pose_stamp);
    for (const platform::Entity e : posed.actors[0].entities)
        EXPECT_EQ(*w.get<platform::Visibility>(e), platform::Visibility::Hidden);
    for (const platform::Entity e : posed.actors[1].entities)
        EXPECT_EQ(*w.get<platform::Visibility>(e), platform::Visibility::Inherited);
    // No key frames: every actor hidden again.
    w.res_mut<TravelState>().key_frames.clear();
    travel_actors_system(w);
    w.apply_commands();
    for (const platform::Entity e : w.res<TravelState>().actors.actors[1].entities)
        EXPECT_EQ(*w.get<platform::Visibility>(e), platform::Visibility::Hidden);
    // The flight: the same scene, rebuilt on layer 26, the old entities gone.
    w.res_mut<TravelState>().space.kind = game::space_kind::kFlight;
    travel_actors_system(w);
    w.apply_commands();
    for (const platform::Entity e : first) EXPECT_FALSE(w.alive(e));
    const SpaceActorBlock& flight = w.res<TravelState>().actors;
    EXPECT_EQ(flight.built_layer26, std::optional<bool>(true));
    ASSERT_EQ(flight.actors.size(), 2u);
    std::vector<platform::Entity> second;
    for (const SpaceActor& a : flight.actors) second.insert(second.end(), a.entities.begin(), a.entities.end());
    ASSERT_FALSE(second.empty());
    for (const platform::Entity e : second) {
        ASSERT_NE(w.get<platform::RenderLayers>(e), nullptr);
        EXPECT_EQ(*w.get<platform::RenderLayers>(e), platform::RenderLayers::layer(26));
    }
    // A new scene set drops the actors; the next run despawns their entities.
    set_travel_scene(w.res_mut<TravelState>(), scene_of({}), 5);
    EXPECT_TRUE(w.res<TravelState>().actors.actors.empty());
    w.res_mut<TravelState>().scene.reset();
    travel_actors_system(w);
    w.apply_commands();
    for (const platform::Entity e : second) EXPECT_FALSE(w.alive(e));
    EXPECT_TRUE(w.res<TravelState>().actors.dropped_entities.empty());
}

// The system's variant of a gadget actor: its class's item (the first entry
// of the level's item table naming the class, among the 37 weapon items) has
// its gold flag set.
TEST(SpaceActors, TheSystemsGadgetVariantIsTheGoldWeaponsOfItsItem) {
    const fs::path root = fresh_dir("space_actors_gold");
    HandItemLevelSpec spec;
    spec.gadgets = {40};
    write_hand_item_level(root, spec);
    ScopedEnv env({{"QZ_DATA_DIR", root.string()}});
    using Entries = std::vector<std::pair<uint32_t, uint16_t>>;
    const struct {
        const char* name;
        std::optional<Entries> items;  // none: the level has no item table
        std::vector<size_t> gold;      // the items whose flag is set, of 40
        size_t flags = 40;             // the flags cut to this many (the bytes behind kept)
        bool variant;
    } cases[] = {
        {"a gold weapon", Entries{{36, 40}}, {36}, 40, true},
        {"not gold", Entries{{36, 40}}, {35, 37}, 40, false},
        {"another class's entry is passed", Entries{{5, 41}, {6, 40}}, {6}, 40, true},
        {"another class's gold is not its", Entries{{5, 41}, {6, 40}}, {5}, 40, false},
        {"item 37 is no weapon", Entries{{37, 40}}, {37}, 40, false},
        {"an item past the flags", Entries{{3, 40}}, {0, 1, 2, 3, 4}, 3, false},
        {"the class has no item", Entries{{3, 41}}, {3}, 40, false},
        {"no item table", std::nullopt, {3}, 40, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::World w;
        w.insert_resource(space_actors_level(100));
        w.insert_resource(travel_state_new(false, false));
        gameplay::Play play;
        if (c.items) play.item_classes = gameplay::ItemClassTable{*c.items, {}};
        std::vector<uint8_t>& flags = play.game.game.gold_weapon_flags;
        flags.assign(40, 0);
        for (const size_t k : c.gold) flags.at(k) = 1;
        flags.resize(c.flags);
        w.insert_resource(std::move(play));
        formats::CutScene s;
        s.chunks.resize(1);
        s.chunks[0].actors = space_actors_of({40});
        set_travel_scene(w.res_mut<TravelState>(), std::make_shared<const formats::CutScene>(std::move(s)), 1);
        travel_actors_system(w);
        const std::vector<SpaceActor>& built = w.res<TravelState>().actors.actors;
        ASSERT_EQ(built.size(), 1u);
        ASSERT_EQ(built[0].class_id, std::optional<uint32_t>(40)) << "the gadget class is read";
        EXPECT_EQ(built[0].variant, c.variant);
    }
}

float space_actors_float(const std::vector<uint8_t>& bytes, size_t at) {
    float f;
    std::memcpy(&f, bytes.data() + at, 4);
    return f;
}

// The posing: a scene numbered 0 is still built on its first frame; an
// actor's record is placed at its key frame's position (render axes x, z,
// -y) and lit with the hero moby's colour; without a level the posing runs
// over no actors.
TEST(SpaceActors, ThePosingPlacesAndLightsTheActors) {
    platform::World w;
    space_actors_stores(w);
    LevelData level = space_actors_level(100);
    level.mobys.lights = LevelLights{};
    w.insert_resource(std::move(level));
    w.insert_resource(travel_state_new(false, false));
    gameplay::Play play;
    play.game.tick.mobys.records.resize(1);
    play.hero_moby = 0;
    play.game.tick.mobys.records[0].colour = {10, 20, 30, 0};
    w.insert_resource(std::move(play));
    formats::CutScene s;
    s.chunks.resize(1);
    s.chunks[0].actors = space_actors_of({100, 100});
    const auto scene = std::make_shared<const formats::CutScene>(std::move(s));
    set_travel_scene(w.res_mut<TravelState>(), scene, 0);
    {
        TravelState& t = w.res_mut<TravelState>();
        game::SpaceActorDraw d;
        d.actor = 1;
        d.moby = 5;  // past the table: the class's scale and pose
        d.position = {formats::Ps2Float::from_host(1.0f), formats::Ps2Float::from_host(2.0f),
                      formats::Ps2Float::from_host(3.0f)};
        t.key_frames = {d};
        t.actors.pose_stamp = 1;
    }
    travel_actors_system(w);
    w.apply_commands();
    EXPECT_FALSE(w.res<TravelState>().actors.posed) << "posed once the entities built this frame exist";
    travel_actors_system(w);
    const SpaceActorBlock& block = w.res<TravelState>().actors;
    ASSERT_NE(block.render_state, nullptr) << "scene 0 is built too";
    EXPECT_TRUE(block.posed);
    const std::vector<uint8_t> first = space_actors_instances(w);
    ASSERT_EQ(first.size(), 2u * 208);
    EXPECT_EQ(space_actors_float(first, 208 + 48), 1.0f);
    EXPECT_EQ(space_actors_float(first, 208 + 52), 3.0f);
    EXPECT_EQ(space_actors_float(first, 208 + 56), -2.0f);
    const std::array<uint8_t, 208> unposed = scene_actor_record(kIdentityMatrix, block.actors[0].joint_base, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 208), std::vector<uint8_t>(unposed.begin(), unposed.end()))
        << "actor 0 has no key frame: drawn unposed";
    // Actor 1 lit with the hero's light word and colour bytes (10, 20, 30) as
    // one colour: red + green x 256 + blue x 65536.
    {
        SceneActorState placed;
        placed.position = {1.0f, 2.0f, 3.0f};
        const formats::MobyLightMatrices lit =
            formats::light_matrices(scene_actor_light_frame(0.0f), w.res<LevelData>().mobys.lights->lights, 0,
                                    10 + 20 * 256 + 30 * 65536, 0x80);
        const std::array<uint8_t, 208> want =
            scene_actor_record(scene_actor_matrix(placed, block.actors[1].scale), block.actors[1].joint_base, &lit);
        EXPECT_EQ(std::vector<uint8_t>(first.begin() + 208, first.end()), std::vector<uint8_t>(want.begin(), want.end()));
    }
    // Sized as a level's mobys are: the class's scale over 1024 without a
    // moby, the moby's own scale over 1024 with one.
    EXPECT_EQ(space_actors_float(first, 208), block.actors[1].scale / 1024.0f) << "the class's scale";
    {
        TravelState& t = w.res_mut<TravelState>();
        t.key_frames[0].moby = 0;
        t.actors.pose_stamp = 7;
        w.res_mut<gameplay::Play>().game.tick.mobys.records[0].scale = formats::Ps2Float::from_host(2.0f);
    }
    travel_actors_system(w);
    EXPECT_EQ(space_actors_float(space_actors_instances(w), 208), 2.0f / 1024.0f)
        << "the moby's scale";
    // The step's pose of the moby is the actor's class, and the moby's joint
    // manipulators reach its joints.
    {
        gameplay::PlayView view;
        view.space_actor_poses = {{0, test_support::turned_two_joint_class()}};
        w.insert_resource(std::move(view));
        w.res_mut<TravelState>().actors.pose_stamp = 29;
        travel_actors_system(w);
        const SpaceActor& a = w.res<TravelState>().actors.actors.at(1);
        ASSERT_GT(a.joint_count, 0u);
        auto joints = [&w, &a] {
            const std::vector<uint8_t>& palette =
                w.res<platform::StorageBuffers>().get(w.res<TravelState>().actors.render_state->palette_buffer)->bytes;
            return std::vector<uint8_t>(palette.begin() + a.joint_base * 64, palette.begin() + (a.joint_base + 1) * 64);
        };
        const std::vector<uint8_t> plain = joints();
        game::JointManipulator m;
        m.mode = formats::Ps2Float::from_host(1.0f).bits;
        m.scale = {formats::Ps2Float::from_host(2.0f), formats::Ps2Float::from_host(2.0f),
                   formats::Ps2Float::from_host(2.0f)};
        w.res_mut<gameplay::Play>().game.tick.mobys.records[0].manipulators = {m};
        w.res_mut<TravelState>().actors.pose_stamp = 30;
        travel_actors_system(w);
        EXPECT_NE(joints(), plain) << "the manipulated joint";
        w.res_mut<gameplay::Play>().game.tick.mobys.records[0].manipulators.clear();
        w.res_mut<TravelState>().actors.pose_stamp = 31;
        travel_actors_system(w);
        EXPECT_EQ(joints(), plain);
        EXPECT_NE(plain, identity_matrix_vec(1)) << "posed from the step's pose";
        w.remove_resource<gameplay::PlayView>();
    }
    w.res_mut<gameplay::Play>().game.tick.mobys.records[0].scale = formats::Ps2Float::from_host(1.0f);
    w.res_mut<TravelState>().key_frames[0].moby = 5;
    w.res_mut<TravelState>().actors.pose_stamp = 8;
    travel_actors_system(w);
    // Another hero colour relights the record at the next posing.
    w.res_mut<gameplay::Play>().game.tick.mobys.records[0].colour = {90, 20, 30, 0};
    w.res_mut<TravelState>().actors.pose_stamp = 2;
    travel_actors_system(w);
    EXPECT_NE(space_actors_instances(w), first);
    // The green and the blue byte light it too.
    const struct {
        size_t channel;
        uint8_t value;
    } relit[] = {{1, 60}, {2, 70}};
    uint64_t stamp = 20;
    for (const auto& c : relit) {
        SCOPED_TRACE(c.channel);
        const std::vector<uint8_t> before = space_actors_instances(w);
        w.res_mut<gameplay::Play>().game.tick.mobys.records[0].colour[c.channel] = c.value;
        w.res_mut<TravelState>().actors.pose_stamp = ++stamp;
        travel_actors_system(w);
        EXPECT_NE(space_actors_instances(w), before);
    }
    // A hero row past the moby table lights the actors as no Play does: with
    // the tint the build took from the level.
    const std::vector<uint8_t> hero_lit = space_actors_instances(w);
    w.res_mut<gameplay::Play>().hero_moby = 1;
    w.res_mut<TravelState>().actors.pose_stamp = ++stamp;
    travel_actors_system(w);
    const std::vector<uint8_t> past = space_actors_instances(w);
    EXPECT_NE(past, hero_lit);
    w.remove_resource<gameplay::Play>();
    w.res_mut<TravelState>().actors.pose_stamp = ++stamp;
    travel_actors_system(w);
    EXPECT_EQ(space_actors_instances(w), past);

    platform::World bare;  // no level: nothing is built, the posing runs over no actors
    bare.insert_resource(travel_state_new(false, false));
    set_travel_scene(bare.res_mut<TravelState>(), scene, 1);
    bare.res_mut<TravelState>().key_frames.resize(1);
    bare.res_mut<TravelState>().actors.pose_stamp = 1;
    travel_actors_system(bare);
    EXPECT_TRUE(bare.res<TravelState>().actors.actors.empty());
    EXPECT_TRUE(bare.res<TravelState>().actors.posed);
}

// The scene set follows the block: rebuilt when any actor's joints differ
// (the first one's too), kept as it is otherwise.
TEST(SpaceActors, TheSceneSetFollowsEachActorOfTheBlock) {
    SpaceActorBlock block;
    block.actors.resize(2);
    for (size_t k = 0; k < 2; ++k) {
        block.actors[k].joint_base = static_cast<uint32_t>(3 * k);
        block.actors[k].joint_count = 3;
    }
    block.joint_total = 6;
    SceneMobySet set = space_actor_scene_set(block);
    set.entries[1].glow_on = true;
    space_actor_set_follow(set, block);
    EXPECT_TRUE(set.entries[1].glow_on) << "the same block: the set kept";
    for (const size_t changed : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(changed);
        block.actors[changed].joint_count = 2;
        space_actor_set_follow(set, block);
        EXPECT_EQ(set.entries[changed].joint_count, 2u);
        EXPECT_FALSE(set.entries[1].glow_on);
        block.actors[changed].joint_count = 3;
        space_actor_set_follow(set, block);
        set.entries[1].glow_on = true;
    }
}

// A key frame's tint is the actor's glow: its word goes to the LOD record of
// the actors' own buffer, the one their materials draw with, and the level
// mobys' LOD records keep theirs; a frame without the tint clears it.
TEST(SpaceActors, AGlowingActorWritesItsOwnLodRecord) {
    platform::World w;
    space_actors_stores(w);
    const std::vector<uint8_t> level_lods(4 * 64, 0x5a);
    {
        auto& buffers = w.res_mut<platform::StorageBuffers>();
        w.res_mut<MobyOcclusion>().lod_buffer = buffers.add({level_lods, "level LOD records"});
    }
    w.insert_resource(space_actors_level(100));
    w.insert_resource(travel_state_new(false, false));
    formats::CutScene s;
    s.chunks.resize(1);
    s.chunks[0].actors = space_actors_of({100, 100});
    set_travel_scene(w.res_mut<TravelState>(), std::make_shared<const formats::CutScene>(std::move(s)), 2);
    auto pose = [&w](bool tinted, uint64_t stamp) {
        TravelState& t = w.res_mut<TravelState>();
        game::SpaceActorDraw d;
        d.actor = 1;
        d.moby = 5;
        d.has_tint = tinted ? 1 : 0;
        d.tint = 0x80445566;
        t.key_frames = {d};
        t.actors.pose_stamp = stamp;
        travel_actors_system(w);
        w.apply_commands();
    };
    pose(true, 1);
    pose(true, 2);
    const SpaceActorBlock& block = w.res<TravelState>().actors;
    ASSERT_NE(block.render_state, nullptr);
    ASSERT_TRUE(block.posed);
    EXPECT_EQ(block.render_state->cache.moby_buffers[4], block.render_state->lod_buffer)
        << "the actors are drawn with their own LOD records";
    auto glow_of = [&w](platform::Handle<platform::StorageBuffer> lod, size_t k) {
        const std::vector<uint8_t>& bytes = w.res<platform::StorageBuffers>().get(lod)->bytes;
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + 64 * k + 12, 4);
        return v;
    };
    const platform::Handle<platform::StorageBuffer> own = block.render_state->lod_buffer;
    ASSERT_EQ(w.res<platform::StorageBuffers>().get(own)->bytes.size(), 2u * 64) << "one record an actor";
    EXPECT_EQ(glow_of(own, 1), scene_glow_word(0x80445566, moby_glow_enabled()));
    EXPECT_EQ(glow_of(own, 0), 0u) << "actor 0 has no key frame";
    EXPECT_EQ(w.res<platform::StorageBuffers>().get(w.res<MobyOcclusion>().lod_buffer)->bytes, level_lods);
    if (moby_glow_enabled()) {
        EXPECT_NE(glow_of(own, 1), 0u);
    }
    pose(false, 3);
    EXPECT_EQ(glow_of(own, 1), 0u);
    EXPECT_EQ(w.res<platform::StorageBuffers>().get(w.res<MobyOcclusion>().lod_buffer)->bytes, level_lods);
}

// The level cameras go to layer 26 with a black clear and the level's
// layer-1 entities to no layer while the travel background is shown, and
// back when it is not; a frame without a change touches nothing.
TEST(SpaceActors, TheLayerSwitchActsOnAChange) {
    platform::World w;
    w.insert_resource(travel_state_new(false, false));
    const platform::Entity camera = w.spawn();
    w.insert(camera, FlyCam{});
    w.insert(camera, platform::Camera{});
    const platform::Entity sky = w.spawn();
    w.insert(sky, FlyCam{});
    w.insert(sky, platform::Camera{});
    w.insert(sky, SkyCamera{});
    const platform::Entity level_entity = w.spawn();
    w.insert(level_entity, platform::RenderLayers::layer(1));
    const platform::Entity actor = w.spawn();
    w.insert(actor, platform::RenderLayers::layer(26));
    auto run = [&] {
        travel_layer_switch(w);
        w.apply_commands();
    };
    run();
    EXPECT_EQ(w.get<platform::RenderLayers>(camera), nullptr) << "no change yet";
    w.res_mut<TravelState>().flight_overlay = 1;
    run();
    ASSERT_NE(w.get<platform::RenderLayers>(camera), nullptr);
    EXPECT_EQ(*w.get<platform::RenderLayers>(camera), platform::RenderLayers::layer(26));
    EXPECT_EQ(w.get<platform::Camera>(camera)->clear.mode, platform::ClearColorConfig::Mode::Custom);
    EXPECT_EQ(w.get<platform::Camera>(camera)->clear.colour.a, 1.0f);
    EXPECT_EQ(w.get<platform::Camera>(camera)->clear.colour.r, 0.0f);
    EXPECT_EQ(w.get<platform::Camera>(camera)->clear.colour.g, 0.0f);
    EXPECT_EQ(w.get<platform::Camera>(camera)->clear.colour.b, 0.0f);
    EXPECT_EQ(w.get<platform::RenderLayers>(sky), nullptr) << "the sky's camera is not a level camera";
    EXPECT_EQ(w.get<platform::RenderLayers>(level_entity)->mask, 0u);
    EXPECT_EQ(*w.get<platform::RenderLayers>(actor), platform::RenderLayers::layer(26));
    // No change: a camera that appears now is left alone.
    const platform::Entity late = w.spawn();
    w.insert(late, FlyCam{});
    w.insert(late, platform::Camera{});
    run();
    EXPECT_EQ(w.get<platform::RenderLayers>(late), nullptr);
    w.res_mut<TravelState>().flight_overlay = 0;
    run();
    EXPECT_EQ(w.get<platform::RenderLayers>(camera), nullptr);
    EXPECT_EQ(w.get<platform::Camera>(camera)->clear.mode, platform::ClearColorConfig::Mode::None);
    EXPECT_EQ(*w.get<platform::RenderLayers>(level_entity), platform::RenderLayers::layer(1));
    EXPECT_EQ(*w.get<platform::RenderLayers>(actor), platform::RenderLayers::layer(26));
    EXPECT_EQ(w.get<TravelLayerHidden>(level_entity), nullptr);
}

}  // namespace
}  // namespace qz::engine::travel_render
