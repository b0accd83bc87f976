// The title world's actors: the scene's classes loaded into the title
// world's own actor block on its layer (the title's classes, a ship, one
// missing), posed from the title scene's draw records against a plain
// evaluation of the scene's animation, their records and joints handed to
// the render buffers, and a headless run of the title frame and the posing.
#include "qz-engine/src/title_world/title_world.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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
    ASSERT_EQ(rig.data->level.textures.size(), 2u) << "the ship's texture joins the title world's";
    EXPECT_EQ(rig.data->level.textures[1].index, 4u);
    EXPECT_EQ(rig.data->level.mobys.classes.back().class_id, 531);

    rig.run(title_world_unload);
    EXPECT_TRUE(rig.rt().actors.actors.empty());
    EXPECT_TRUE(rig.rt().actor_poses.empty());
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
// after the class's own, evaluated at the draw's key pair and blend.
std::vector<uint8_t> title_actors_expected_joints(const gameplay::SpaceActor& a, const formats::SceneActor& record,
                                                  const game::SpaceActorDraw& d) {
    formats::MobyBindPose cls = *a.anim;
    const uint8_t slot = static_cast<uint8_t>(cls.sequences.size());
    cls.sequences.emplace_back(record.sequence);
    return test_support::keyed_pose_bytes(cls, slot, d.blend, d.key_a, d.key_b, a.joint_count);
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

// Posed once per animation frame from the draw records: the actor named is
// placed at its record's position (render axes x, z, -y) and its joints read
// the scene's animation of the record's chunk at its key pair and blend;
// the other actor keeps a zero record and the identity and stays hidden;
// the buffers the renderer reads hold the same bytes. Without records every
// actor is hidden. A record naming a chunk the scene lacks poses nothing.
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
        {"an odd frame half-way", 0, 2, 0.5f},
        {"the next chunk's animation", 1, 5, 0.5f},
        {"back to the first chunk", 0, 0, 0.0f},
    };
    std::vector<uint8_t> last_palette;
    uint64_t frame = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.rt().scene_state.draws = {title_actors_draw(1, c.chunk, c.key, c.blend, {1.0f, 2.0f, 3.0f})};
        rig.rt().animation_frame = ++frame;
        rig.run(title_world_pose_system);
        const gameplay::SpaceActorBlock& block = rig.rt().actors;
        const gameplay::SpaceActor& a = block.actors.at(1);
        ASSERT_EQ(a.joint_count, 4u);
        const std::vector<uint8_t>& palette = block.render_state->palette_bytes;
        const std::vector<uint8_t> want =
            title_actors_expected_joints(a, scene.chunks.at(c.chunk).actors.at(1), rig.rt().scene_state.draws[0]);
        EXPECT_EQ(title_actors_slice(palette, a.joint_base * kSceneActorMatrixBytes, want.size()), want);
        const gameplay::SpaceActor& idle = block.actors.at(0);
        EXPECT_EQ(title_actors_slice(palette, idle.joint_base * kSceneActorMatrixBytes,
                                     idle.joint_count * kSceneActorMatrixBytes),
                  identity_matrix_vec(idle.joint_count));
        const std::vector<uint8_t>& records = block.render_state->instance_bytes;
        ASSERT_EQ(records.size(), 2u * kSceneActorRecordBytes);
        ASSERT_EQ(a.scale, 1.5f);
        EXPECT_EQ(title_actors_float(records, kSceneActorRecordBytes), 1.5f / 1024.0f) << "the class's size";
        EXPECT_EQ(title_actors_float(records, kSceneActorRecordBytes + 48), 1.0f);
        EXPECT_EQ(title_actors_float(records, kSceneActorRecordBytes + 52), 3.0f);
        EXPECT_EQ(title_actors_float(records, kSceneActorRecordBytes + 56), -2.0f);
        EXPECT_EQ(title_actors_slice(records, 0, kSceneActorRecordBytes), std::vector<uint8_t>(kSceneActorRecordBytes))
            << "actor 0 has no record";
        const platform::StorageBuffers& buffers = rig.w.res<platform::StorageBuffers>();
        EXPECT_EQ(buffers.get(block.render_state->palette_buffer)->bytes, palette) << "handed to the renderer";
        EXPECT_EQ(buffers.get(block.render_state->instance_buffer)->bytes, records);
        for (const Entity e : rig.entities_of(0)) EXPECT_EQ(*rig.w.get<Visibility>(e), Visibility::Hidden);
        for (const Entity e : rig.entities_of(1)) EXPECT_EQ(*rig.w.get<Visibility>(e), Visibility::Inherited);
        EXPECT_NE(palette, last_palette) << "each case poses anew";
        last_palette = palette;
    }
    // A record naming a chunk past the scene: shown where it stands, in the
    // identity pose.
    rig.rt().scene_state.draws = {title_actors_draw(1, 7, 0, 0.0f, {4.0f, 5.0f, 6.0f})};
    rig.rt().animation_frame = ++frame;
    rig.run(title_world_pose_system);
    {
        const gameplay::SpaceActorBlock& block = rig.rt().actors;
        const gameplay::SpaceActor& a = block.actors.at(1);
        EXPECT_EQ(title_actors_slice(block.render_state->palette_bytes, a.joint_base * kSceneActorMatrixBytes,
                                     a.joint_count * kSceneActorMatrixBytes),
                  identity_matrix_vec(a.joint_count));
        EXPECT_EQ(title_actors_float(block.render_state->instance_bytes, kSceneActorRecordBytes + 48), 4.0f);
        for (const Entity e : rig.entities_of(1)) EXPECT_EQ(*rig.w.get<Visibility>(e), Visibility::Inherited);
        last_palette = block.render_state->palette_bytes;
    }
    // The same animation frame: not posed again.
    rig.rt().scene_state.draws = {title_actors_draw(1, 0, 4, 0.5f, {9.0f, 9.0f, 9.0f})};
    rig.run(title_world_pose_system);
    EXPECT_EQ(rig.rt().actors.render_state->palette_bytes, last_palette);
    // No records on the next frame: both hidden.
    rig.rt().scene_state.draws.clear();
    rig.rt().animation_frame = ++frame;
    rig.run(title_world_pose_system);
    for (size_t k = 0; k < 2; ++k)
        for (const Entity e : rig.entities_of(k)) EXPECT_EQ(*rig.w.get<Visibility>(e), Visibility::Hidden);
}

// The title frame and the posing over 150 frames (two loops of the 60-frame
// scene): each frame's records and joints digested; two runs the same.
std::vector<uint64_t> title_actors_run_digests() {
    TitleActorsRig rig("title_actors_run", {{kTitleActorClass, 531}});
    rig.run(title_world_load_system);
    std::vector<uint64_t> digests;
    for (int frame = 0; frame < 150; ++frame) {
        title_travel_system(rig.w);
        title_world_pose_system(rig.w);
        rig.w.apply_commands();
        const TitleWorldRt& rt = *rig.w.resource<TitleWorldRt>();
        game::Digest d;
        d.add(rt.animation_frame, rt.actors.render_state->instance_bytes, rt.actors.render_state->palette_bytes);
        for (const gameplay::SpaceActor& a : rt.actors.actors)
            for (const Entity e : a.entities) d.add(static_cast<uint8_t>(*rig.w.get<Visibility>(e)));
        digests.push_back(d.finish());
    }
    return digests;
}

TEST(TitleWorldActors, AHeadlessRunTheSameEveryRunAndPinned) {
    const std::vector<uint64_t> first = title_actors_run_digests();
    ASSERT_EQ(first, title_actors_run_digests());
    EXPECT_NE(first[10], first[11]) << "the actors move from frame to frame";
    game::Digest all;
    for (uint64_t v : first) all.add(v);
    EXPECT_EQ(all.finish(), 12513282259745240404u);
}

}  // namespace
}  // namespace qz::engine
