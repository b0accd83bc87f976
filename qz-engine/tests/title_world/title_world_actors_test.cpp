// The title world's actors: the scene's classes loaded into the title
// world's own actor block on its layer (the title's classes, a ship, one
// missing), the title scene's draw records taken as its moby list and posed
// by the scene moby animation against a plain evaluation of the scene's
// animation, and a headless run of the title frame and the posing.
#include "qz-engine/src/title_world/title_world.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/src/material_plugin.hpp"
#include "platform/src/visibility.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/menu_render/front_end.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/src/scene_render/cut_scene_actors.hpp"
#include "qz-engine/src/title_world/title_travel.hpp"
#include "qz-engine/src/world/shrub_render.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-engine/src/world/tfrag_render.hpp"
#include "qz-engine/src/world/tie_render.hpp"
#include "qz-engine/tests/support/pose_bytes.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/spawn_level.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/anim_random.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/src/core/digest.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
using formats::Ps2Float;
using platform::Entity;
using platform::RenderLayers;
using platform::Visibility;
using platform::World;

constexpr uint32_t kTitleActorClass = 100;

// The title's own class: one single-joint packet in a class of four joints
// at class scale 1.5, with a pose of four joints and sequences of its own.
void title_actors_class(LevelData& level, int32_t id, uint64_t seed) {
    formats::LevelMobyClass record;
    record.class_id = id;
    formats::test::ClassSpec spec;
    spec.group0 = {formats::test::single_joint_packet(1)};
    spec.joint_count = 4;
    const uint32_t scale = Ps2Float::from_host(1.5f).bits;  // the class scale
    std::memcpy(spec.header_extra.data() + 36, &scale, 4);
    record.cls = formats::parse_moby_class(formats::test::encode_class(spec)).value();
    for (size_t slot = 0; slot < 16; ++slot) record.entry.bytes[16 + slot] = 255;
    formats::test::AnimRandom rnd(seed, true);
    level.class_data.push_back(std::make_shared<const formats::MobyBindPose>(rnd.pose_class(4)));
    level.mobys.classes.push_back(record);
}

// A scene actor of `class_id` with a sequence of `keys` random frames of its
// own and a track of `keys` samples (k, 2k, -k).
formats::SceneActor title_actors_record(uint32_t class_id, uint64_t seed, size_t keys = 8) {
    formats::test::AnimRandom rnd(seed, true);
    formats::SceneActor a;
    a.class_id = class_id;
    for (size_t f = 0; f < keys; ++f) a.sequence.frames.push_back(rnd.frame(4));
    a.sequence.header[16] = static_cast<uint8_t>(keys);
    for (size_t k = 0; k < keys; ++k) {
        const float f = static_cast<float>(k);
        a.track.push_back({Ps2Float::from_host(f).bits, Ps2Float::from_host(2.0f * f).bits,
                           Ps2Float::from_host(-f).bits, static_cast<uint32_t>(k)});
    }
    return a;
}

struct TitleActorsRig {
    platform::App app;
    World& w = app.world();
    fs::path root;
    std::shared_ptr<TitleWorldData> data = std::make_shared<TitleWorldData>();
    explicit TitleActorsRig(const std::string& name, std::vector<std::vector<uint32_t>> chunk_classes) {
        app.add_plugin<GameCameraPlugin>(LevelFog{});
        app.add_plugin<platform::MaterialPlugin<TfragMaterial>>("MaterialPlugin<TfragMaterial>");
        app.add_plugin<platform::MaterialPlugin<TieMaterial>>("MaterialPlugin<TieMaterial>");
        app.add_plugin<platform::MaterialPlugin<ShrubMaterial>>("MaterialPlugin<ShrubMaterial>");
        app.add_plugin<platform::MaterialPlugin<SkyMaterial>>("MaterialPlugin<SkyMaterial>");
        w.insert_resource(platform::ClearColor{0.25f, 0.5f, 1.0f, 1.0f});
        w.insert_resource(platform::Images{});
        w.insert_resource(platform::Meshes{});
        w.insert_resource(platform::StorageBuffers{});
        w.insert_resource(MobyOcclusion{});
        w.insert_resource(MobyMaterials{});
        w.insert_resource(MobyMetalMaterials{});
        root = test_support::fresh_dir(name);
        test_support::put_file(root / "global/spaceships/001.bin", test_support::spaceship_file_bytes());
        data->level.level = 1;
        title_actors_class(data->level, kTitleActorClass, 1);
        data->level.mobys.lights = LevelLights{};
        formats::LevelTexture t;
        t.list = 1;
        t.index = 3;
        data->level.textures.push_back(t);
        auto scene = std::make_shared<formats::CutScene>();
        uint64_t seed = 10;
        for (const std::vector<uint32_t>& classes : chunk_classes) {
            formats::SceneChunk chunk;
            for (uint32_t c : classes) chunk.actors.push_back(title_actors_record(c, seed++));
            chunk.end_tick = 60;
            scene->chunks.push_back(std::move(chunk));
        }
        data->scene = scene;
        TitleWorldRt rt;
        rt.folder = root;
        rt.data = data;
        rt.scene = scene;
        rt.scene_state.player.scene = scene;
        w.insert_resource(std::move(rt));
        w.insert_resource(menu_render::FrontEndRt{.active = true, .state = kTitleStage});
        w.insert_resource(gameplay::MenuMode{.mode = kTitleMenuMode});
    }
    TitleWorldRt& rt() { return *w.resource_mut<TitleWorldRt>(); }
    std::string run(void (*system)(World&)) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        system(w);
        w.apply_commands();
        const std::string err = ::testing::internal::GetCapturedStderr();
        return ::testing::internal::GetCapturedStdout() + err;
    }
    std::vector<Entity> entities_of(size_t k) { return rt().actors.actors.at(k).entities; }
};

bool title_actors_has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

// The build creates the first chunk's actors in the title world's own block
// (the travel's stays empty): the title's class, a ship whose class and
// texture join the title world's, a class found nowhere (said, not drawn);
// their entities on layer 32, hidden until posed. Built again after a level
// unload, the ship is one of the title world's classes: no second texture.
TEST(TitleWorldActors, TheBuildLoadsTheScenesClassesIntoItsOwnBlock) {
    TitleActorsRig rig("title_actors_build", {{kTitleActorClass, 531, 777}});
    rig.w.insert_resource(gameplay::TravelState{});
    const std::string said = rig.run(title_world_load_system);
    EXPECT_TRUE(title_actors_has(
        said, "title world: drawn (0 tfrag meshes, 0 tie entities, 0 shrub entities, 0 sky draws, 2 actors)\n"))
        << said;
    EXPECT_TRUE(title_actors_has(said, "travel: space actor class 777 is not on this level: not drawn\n")) << said;
    const gameplay::SpaceActorBlock& block = rig.rt().actors;
    ASSERT_EQ(block.actors.size(), 3u);
    const std::optional<uint32_t> classes[] = {kTitleActorClass, 531, std::nullopt};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(block.actors[k].class_id, classes[k]);
        if (!classes[k]) {
            EXPECT_TRUE(block.actors[k].entities.empty());
            continue;
        }
        ASSERT_FALSE(block.actors[k].entities.empty());
        for (const Entity e : block.actors[k].entities) {
            ASSERT_NE(rig.w.get<RenderLayers>(e), nullptr);
            EXPECT_EQ(*rig.w.get<RenderLayers>(e), RenderLayers::layer(kTitleWorldLayer));
            EXPECT_EQ(*rig.w.get<Visibility>(e), Visibility::Hidden);
        }
    }
    ASSERT_NE(block.render_state, nullptr);
    EXPECT_EQ(block.render_state->instance_bytes.size(), 3u * kSceneActorRecordBytes);
    EXPECT_TRUE(rig.w.res<gameplay::TravelState>().actors.actors.empty()) << "the travel's block is not the title's";
    // The spawned class lists: the entities of each drawn actor under its class.
    ASSERT_EQ(rig.rt().spawned.size(), 2u);
    EXPECT_EQ(rig.rt().spawned[0].class_id, kTitleActorClass);
    EXPECT_EQ(rig.rt().spawned[0].entities, block.actors[0].entities);
    EXPECT_EQ(rig.rt().spawned[1].class_id, 531u);
    EXPECT_EQ(rig.rt().spawned[1].entities, block.actors[1].entities);
    EXPECT_EQ(rig.rt().actor_set.entries.size(), 3u) << "one entry of the scene set per actor";
    ASSERT_EQ(rig.data->level.textures.size(), 2u) << "the ship's texture joins the title world's";
    EXPECT_EQ(rig.data->level.textures[1].index, 4u);
    EXPECT_EQ(rig.data->level.mobys.classes.back().class_id, 531);

    rig.run(title_world_unload);
    EXPECT_TRUE(rig.rt().actors.actors.empty());
    EXPECT_TRUE(rig.rt().actor_poses.empty());
    EXPECT_TRUE(rig.rt().spawned.empty());
    EXPECT_TRUE(rig.rt().actor_set.entries.empty());
    const std::string again = rig.run(title_world_load_system);
    EXPECT_TRUE(title_actors_has(again, ", 2 actors)\n")) << again;
    EXPECT_EQ(rig.data->level.textures.size(), 2u) << "rebuilt: the ship is the title world's class now";
}

// A build that fails (class 534) is said; the title world is built without
// actors.
TEST(TitleWorldActors, AFailedActorBuildLeavesTheWorldWithoutActors) {
    TitleActorsRig rig("title_actors_fail", {{kTitleActorClass, 534}});
    const std::string said = rig.run(title_world_load_system);
    EXPECT_TRUE(title_actors_has(said, "title world: actors not drawn: space actor 1: class 534 is not a spaceship "
                                       "class\n"))
        << said;
    EXPECT_TRUE(title_actors_has(said, ", 0 actors)\n")) << said;
    EXPECT_TRUE(rig.rt().built);
    EXPECT_TRUE(rig.rt().actors.actors.empty());
}

// What actor `k`'s joints should read: its class with the record's sequence
// after the class's own, shown at the draw's first key (the scene moby
// animation plays a frame at phase 1).
std::vector<uint8_t> title_actors_expected_joints(const gameplay::SpaceActor& a, const formats::SceneActor& record,
                                                  const game::SpaceActorDraw& d) {
    formats::MobyBindPose cls = *a.anim;
    const uint8_t slot = static_cast<uint8_t>(cls.sequences.size());
    cls.sequences.emplace_back(record.sequence);
    return test_support::keyed_pose_bytes(cls, slot, Ps2Float::from_host(1.0f), d.key_a, d.key_a, a.joint_count);
}

std::vector<uint8_t> title_actors_slice(const std::vector<uint8_t>& bytes, size_t at, size_t n) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n)};
}

float title_actors_float(const std::vector<uint8_t>& bytes, size_t at) {
    float f;
    std::memcpy(&f, bytes.data() + at, 4);
    return f;
}

game::SpaceActorDraw title_actors_draw(uint64_t actor, uint64_t chunk, uint8_t key, float blend,
                                       std::array<float, 3> at) {
    game::SpaceActorDraw d;
    d.actor = actor;
    d.chunk = chunk;
    d.class_id = kTitleActorClass;
    d.blend = Ps2Float::from_host(blend);
    d.position = {Ps2Float::from_host(at[0]), Ps2Float::from_host(at[1]), Ps2Float::from_host(at[2])};
    d.key_a = key;
    d.key_b = static_cast<uint8_t>(key + 1);
    return d;
}

const std::vector<uint8_t>& title_actors_buffer(World& w, platform::Handle<platform::StorageBuffer> h) {
    return w.res<platform::StorageBuffers>().get(h)->bytes;
}

// Posed once per animation frame from the moby list the draw records make:
// the actor named is placed at its record's position (render axes x, z, -y)
// and its joints read the scene's animation of the record's chunk at its
// first key (the blend between the keys is not played); the other actor gets
// the unposed record (identity, unlit, its first joint) and the identity
// pose and stays hidden. Without records every actor is hidden. A record
// naming a chunk the scene lacks poses nothing.
TEST(TitleWorldActors, PosedFromTheDrawRecordsAgainstAPlainModel) {
    TitleActorsRig rig("title_actors_pose", {{kTitleActorClass, kTitleActorClass}, {kTitleActorClass, kTitleActorClass}});
    rig.run(title_world_load_system);
    ASSERT_TRUE(rig.rt().built);
    rig.run(title_world_pose_system);  // frame 0: no records yet
    for (size_t k = 0; k < 2; ++k)
        for (const Entity e : rig.entities_of(k)) EXPECT_EQ(*rig.w.get<Visibility>(e), Visibility::Hidden);

    const formats::CutScene& scene = *rig.data->scene;
    struct Case {
        const char* what;
        uint64_t chunk;
        uint8_t key;
        float blend;
    };
    const Case cases[] = {
        {"an even frame on a sample", 0, 2, 0.0f},
        {"the next key half-way", 0, 3, 0.5f},
        {"the next chunk's animation", 1, 5, 0.5f},
        {"back to the first chunk", 0, 0, 0.0f},
    };
    std::vector<uint8_t> last_palette;
    uint64_t frame = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.rt().scene_state.draws = {title_actors_draw(1, c.chunk, c.key, c.blend, {1.0f, 2.0f, 3.0f})};
        title_world_fill_moby_list(rig.rt());
        ASSERT_EQ(rig.rt().moby_list.size(), 1u);
        rig.rt().animation_frame = ++frame;
        rig.run(title_world_pose_system);
        const gameplay::SpaceActorBlock& block = rig.rt().actors;
        const gameplay::SpaceActor& a = block.actors.at(1);
        ASSERT_EQ(a.joint_count, 4u);
        const std::vector<uint8_t> palette = title_actors_buffer(rig.w, block.render_state->palette_buffer);
        const std::vector<uint8_t> want =
            title_actors_expected_joints(a, scene.chunks.at(c.chunk).actors.at(1), rig.rt().scene_state.draws[0]);
        EXPECT_EQ(title_actors_slice(palette, a.joint_base * kSceneActorMatrixBytes, want.size()), want);
        const gameplay::SpaceActor& idle = block.actors.at(0);
        EXPECT_EQ(title_actors_slice(palette, idle.joint_base * kSceneActorMatrixBytes,
                                     idle.joint_count * kSceneActorMatrixBytes),
                  identity_matrix_vec(idle.joint_count));
        const std::vector<uint8_t>& records = title_actors_buffer(rig.w, block.render_state->instance_buffer);
        ASSERT_EQ(records.size(), 2u * kSceneActorRecordBytes);
        ASSERT_EQ(a.scale, 1.5f);
        EXPECT_EQ(title_actors_float(records, kSceneActorRecordBytes), 1.5f / 1024.0f) << "the class's size";
        EXPECT_EQ(title_actors_float(records, kSceneActorRecordBytes + 48), 1.0f);
        EXPECT_EQ(title_actors_float(records, kSceneActorRecordBytes + 52), 3.0f);
        EXPECT_EQ(title_actors_float(records, kSceneActorRecordBytes + 56), -2.0f);
        const std::array<uint8_t, kSceneActorRecordBytes> unposed =
            scene_actor_record(kIdentityMatrix, idle.joint_base, nullptr);
        EXPECT_EQ(title_actors_slice(records, 0, kSceneActorRecordBytes),
                  std::vector<uint8_t>(unposed.begin(), unposed.end()))
            << "actor 0 is drawn unposed";
        for (const Entity e : rig.entities_of(0)) EXPECT_EQ(*rig.w.get<Visibility>(e), Visibility::Hidden);
        for (const Entity e : rig.entities_of(1)) EXPECT_EQ(*rig.w.get<Visibility>(e), Visibility::Inherited);
        EXPECT_NE(palette, last_palette) << "each case poses anew";
        last_palette = palette;
    }
    // A record naming a chunk past the scene: shown where it stands, in the
    // identity pose.
    rig.rt().scene_state.draws = {title_actors_draw(1, 7, 0, 0.0f, {4.0f, 5.0f, 6.0f})};
    title_world_fill_moby_list(rig.rt());
    rig.rt().animation_frame = ++frame;
    rig.run(title_world_pose_system);
    {
        const gameplay::SpaceActorBlock& block = rig.rt().actors;
        const gameplay::SpaceActor& a = block.actors.at(1);
        const std::vector<uint8_t> palette = title_actors_buffer(rig.w, block.render_state->palette_buffer);
        EXPECT_EQ(title_actors_slice(palette, a.joint_base * kSceneActorMatrixBytes,
                                     a.joint_count * kSceneActorMatrixBytes),
                  identity_matrix_vec(a.joint_count));
        EXPECT_EQ(title_actors_float(title_actors_buffer(rig.w, block.render_state->instance_buffer),
                                     kSceneActorRecordBytes + 48),
                  4.0f);
        for (const Entity e : rig.entities_of(1)) EXPECT_EQ(*rig.w.get<Visibility>(e), Visibility::Inherited);
        last_palette = palette;
    }
    // A glowing actor: its word goes to its own LOD record, which its
    // entities draw with; the level's LOD records keep theirs.
    {
        const MobyOcclusion* level = rig.w.resource<MobyOcclusion>();
        const platform::StorageBuffer* level_lods =
            level ? rig.w.res<platform::StorageBuffers>().get(level->lod_buffer) : nullptr;
        const std::vector<uint8_t> level_before = level_lods ? level_lods->bytes : std::vector<uint8_t>{};
        title_world_fill_moby_list(rig.rt());
        ASSERT_EQ(rig.rt().moby_list.size(), 1u);
        rig.rt().moby_list[0].glow_on = 1;
        rig.rt().moby_list[0].glow_rgba = 0x80102030;
        rig.rt().animation_frame = ++frame;
        rig.run(title_world_pose_system);
        const gameplay::SpaceActorBlock& block = rig.rt().actors;
        EXPECT_EQ(block.render_state->cache.moby_buffers[4], block.render_state->lod_buffer);
        const std::vector<uint8_t> lods = title_actors_buffer(rig.w, block.render_state->lod_buffer);
        ASSERT_EQ(lods.size(), 2u * 64);
        uint32_t word = 0;
        std::memcpy(&word, lods.data() + 64 + 12, 4);
        EXPECT_EQ(word, scene_glow_word(0x80102030, moby_glow_enabled()));
        if (level_lods) {
            EXPECT_EQ(rig.w.res<platform::StorageBuffers>().get(level->lod_buffer)->bytes, level_before);
        }
        last_palette = title_actors_buffer(rig.w, block.render_state->palette_buffer);
    }
    // The same animation frame: not posed again.
    rig.rt().scene_state.draws = {title_actors_draw(1, 0, 4, 0.5f, {9.0f, 9.0f, 9.0f})};
    title_world_fill_moby_list(rig.rt());
    rig.run(title_world_pose_system);
    EXPECT_EQ(title_actors_buffer(rig.w, rig.rt().actors.render_state->palette_buffer), last_palette);
    // No records on the next frame: both hidden.
    rig.rt().scene_state.draws.clear();
    title_world_fill_moby_list(rig.rt());
    EXPECT_TRUE(rig.rt().moby_list.empty());
    rig.rt().animation_frame = ++frame;
    rig.run(title_world_pose_system);
    for (size_t k = 0; k < 2; ++k)
        for (const Entity e : rig.entities_of(k)) EXPECT_EQ(*rig.w.get<Visibility>(e), Visibility::Hidden);
}

// The scene's animation takes the slot after the class's sequences while
// that slot is below the snapshot number; a class that fills every slot
// below it keeps no copy and is drawn in the identity pose.
TEST(TitleWorldActors, TheScenesAnimationNeedsASlotBelowTheSnapshotNumber) {
    struct Case {
        size_t sequences;
        bool copied;
    };
    const Case cases[] = {{formats::kSnapshotSequence - 1u, true}, {formats::kSnapshotSequence, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequences);
        TitleActorsRig rig(fmt::format("title_actors_slots_{}", c.sequences), {{kTitleActorClass, kTitleActorClass}});
        auto cls = std::make_shared<formats::MobyBindPose>(*rig.data->level.class_data.at(0));
        cls->sequences.resize(c.sequences);
        rig.data->level.class_data.at(0) = cls;
        rig.run(title_world_load_system);
        rig.rt().scene_state.draws = {title_actors_draw(1, 0, 2, 0.0f, {1.0f, 2.0f, 3.0f})};
        title_world_fill_moby_list(rig.rt());
        ASSERT_EQ(rig.rt().moby_list.size(), 1u);
        const TitleActorPose& pose = rig.rt().actor_poses.at(1);
        EXPECT_EQ(pose.data != nullptr, c.copied);
        if (c.copied) {
            EXPECT_EQ(pose.sequence, c.sequences);
            EXPECT_EQ(rig.rt().moby_list[0].sequence, c.sequences);
            EXPECT_EQ(pose.data->sequences.size(), c.sequences + 1);
        }
    }
}

// The title frame and the posing over 150 frames (two loops of the 60-frame
// scene): each frame's moby list, records and joints digested; two runs the
// same. The step fills the moby list and the posing shows both actors.
struct TitleActorsRun {
    std::vector<uint64_t> digests;
    size_t listed_frames = 0, shown_frames = 0;
};
TitleActorsRun title_actors_run_digests() {
    TitleActorsRig rig("title_actors_run", {{kTitleActorClass, 531}});
    rig.run(title_world_load_system);
    TitleActorsRun run;
    std::vector<uint64_t>& digests = run.digests;
    for (int frame = 0; frame < 150; ++frame) {
        title_travel_system(rig.w);
        title_world_pose_system(rig.w);
        rig.w.apply_commands();
        const TitleWorldRt& rt = *rig.w.resource<TitleWorldRt>();
        game::Digest d;
        const platform::StorageBuffers& buffers = rig.w.res<platform::StorageBuffers>();
        d.add(rt.animation_frame, rt.moby_list.size(), buffers.get(rt.actors.render_state->instance_buffer)->bytes,
              buffers.get(rt.actors.render_state->palette_buffer)->bytes);
        bool shown = !rt.actors.actors.empty();
        for (const gameplay::SpaceActor& a : rt.actors.actors)
            for (const Entity e : a.entities) {
                d.add(static_cast<uint8_t>(*rig.w.get<Visibility>(e)));
                shown = shown && *rig.w.get<Visibility>(e) == Visibility::Inherited;
            }
        run.listed_frames += rt.moby_list.size() == 2 ? 1 : 0;
        run.shown_frames += shown ? 1 : 0;
        digests.push_back(d.finish());
    }
    return run;
}

TEST(TitleWorldActors, AHeadlessRunTheSameEveryRunAndPinned) {
    const TitleActorsRun run = title_actors_run_digests();
    const std::vector<uint64_t>& first = run.digests;
    ASSERT_EQ(first, title_actors_run_digests().digests);
    EXPECT_NE(first[10], first[11]) << "the actors move from frame to frame";
    EXPECT_GT(run.listed_frames, 140u) << "the step leaves both actors in the moby list";
    EXPECT_EQ(run.shown_frames, run.listed_frames) << "posed and shown whenever listed";
    game::Digest all;
    for (uint64_t v : first) all.add(v);
    EXPECT_EQ(all.finish(), 12033965658953073485u);
}

}  // namespace
}  // namespace qz::engine
