/*
 * Runs the title world's systems one at a time in a small app: load and build, visibility, pose,
 * camera and unload. They pass state to each other through TitleWorldRt: present data allows the
 * build, a built world may be shown, and a shown one takes over the cameras, while a failed one is
 * hidden. The tests often set these flags by hand to start in the middle of that path. They then
 * check the printed lines, the flags and what the level and sky cameras carry. A frame that needs
 * both runs visibility before the camera system, because the second acts on the shown flag set by
 * the first.
 */
#include "qz-engine/src/title_world/title_world.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/src/visibility.hpp"
#include "platform/src/window.hpp"
#include "platform/src/material_plugin.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/world/shrub_render.hpp"
#include "qz-engine/src/world/tfrag_render.hpp"
#include "qz-engine/src/world/tie_render.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/menu_render/front_end.hpp"
#include "qz-engine/src/scene_render/scene_camera.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-engine/tests/support/thread_wait.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
using platform::Camera;
using platform::ClearColorConfig;
using platform::Entity;
using platform::RenderLayers;
using platform::World;

// The level camera starts without a layer component and the sky camera on layer 1. Giving the
// cameras back therefore means two different things, removing the component from one and setting
// layer 1 on the other, and the tests check both.
struct TitleRig {
    platform::App app;
    World& w = app.world();
    Entity level_camera, sky_camera;
    TitleRig() {
        app.add_plugin<GameCameraPlugin>(LevelFog{});
        app.add_plugin<platform::MaterialPlugin<TfragMaterial>>("MaterialPlugin<TfragMaterial>");
        app.add_plugin<platform::MaterialPlugin<TieMaterial>>("MaterialPlugin<TieMaterial>");
        app.add_plugin<platform::MaterialPlugin<ShrubMaterial>>("MaterialPlugin<ShrubMaterial>");
        app.add_plugin<platform::MaterialPlugin<SkyMaterial>>("MaterialPlugin<SkyMaterial>");
        w.insert_resource(TitleWorldRt{});
        w.insert_resource(platform::ClearColor{0.25f, 0.5f, 1.0f, 1.0f});
        // Empty stores for the build to put its images, meshes and buffers in. They have to be
        // there even when the data is empty.
        w.insert_resource(platform::Images{});
        w.insert_resource(platform::Meshes{});
        w.insert_resource(platform::StorageBuffers{});
        level_camera = w.spawn();
        w.insert(level_camera, Camera{});
        w.insert(level_camera, FlyCam{});
        sky_camera = w.spawn();
        w.insert(sky_camera, Camera{});
        w.insert(sky_camera, SkyCamera{});
        w.insert(sky_camera, RenderLayers::layer(1));
    }
    TitleWorldRt& rt() { return *w.resource_mut<TitleWorldRt>(); }
    // Replaces the whole front end resource, so each call sets both the running flag and the
    // stage. A stage left out is 0, which is not the title stage.
    void front_end(bool active, uint32_t state = 0) {
        w.insert_resource(menu_render::FrontEndRt{.active = active, .state = state});
    }
    // Only the flight flag matters here; the rest of the travel state keeps its defaults.
    void travel(bool flight) {
        gameplay::TravelState t;
        t.flight = flight;
        w.insert_resource(std::move(t));
    }
    // One run of a system with its commands applied; what it printed.
    std::string run(void (*system)(World&)) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        system(w);
        w.apply_commands();
        const std::string err = ::testing::internal::GetCapturedStderr();
        // Errors are put after the normal output whatever order they were printed in, so a test
        // can rely on the order of lines within one stream only.
        return ::testing::internal::GetCapturedStdout() + err;
    }
    uint64_t layers_of(Entity e) const {
        const RenderLayers* l = w.get<RenderLayers>(e);
        // 0 stands for an entity without the component, which no single layer's mask can be.
        return l ? l->mask : 0;
    }
};

TEST(TitleWorldLoad, NothingWithoutARunningFrontEndAndAMissingLumpFailsOnce) {
    TitleRig rig;
    const fs::path empty = fs::path(testing::TempDir()) / ("title_world_empty_" + std::to_string(::getpid()));
    fs::create_directories(empty);
    rig.rt().folder = empty;
    // Two different ways of having no front end: here the resource does not exist, below it exists
    // with its running flag off. Neither may start the thread.
    EXPECT_EQ(rig.run(title_world_load_system), "");
    rig.front_end(false);
    EXPECT_EQ(rig.run(title_world_load_system), "") << "a front end resource that does not run";
    EXPECT_FALSE(rig.rt().started);

    rig.front_end(true, 3);
    std::string said = rig.run(title_world_load_system);
    // The first run starts the background read, and a later run picks up its result, so the system
    // is run again until it reports the failure. The limit of 500 rounds of 2 ms keeps a stuck
    // loader from hanging the test. The text is collected over all rounds because the two messages
    // come from different runs.
    for (int i = 0; i < 500 && rig.w.resource<TitleWorldRt>()->loader && !rig.rt().failed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        said += rig.run(title_world_load_system);
    }
    EXPECT_EQ(said.rfind("title world: loading the title lump (global/unknown_14e8) in the background\n", 0), 0u)
        << said;
    EXPECT_NE(said.find("title world: not loaded (reading the title world: "), std::string::npos) << said;
    EXPECT_NE(said.find("): the front end stays over black\n"), std::string::npos) << said;
    EXPECT_TRUE(rig.rt().failed);
    EXPECT_FALSE(rig.rt().built);
    // The failed flag stays set, so later frames neither start a new thread nor repeat the
    // message.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.run(title_world_load_system), "") << "never tried again";
    // This call removes only an empty directory, which it still is, since the read writes nothing
    // there.
    fs::remove(empty);
}

TEST(TitleWorldLoad, AThreadThatDiesGivesThePanickedError) {
    // An exception that left a thread's function would end the process, so the loader has to catch
    // it and turn it into an error. The join then gives a fixed text, without the exception's own
    // message.
    TitleWorldLoader loader([]() -> Res<TitleWorldData> { throw std::runtime_error("boom"); });
    // Waits with a limit before joining, so a loader that never reports its end fails the test
    // instead of blocking it.
    ASSERT_TRUE(test_support::wait_until([&] { return loader.finished(); })) << "the dying loader never finished";
    const auto r = loader.join();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().alternate(), "the title world loader panicked");
}

TEST(TitleWorldLoad, ALoadStillRunningIsJoinedBeforeTheAppGoes) {
    // The read outlasts a level unload and the app: the unload keeps its
    // handle, and the app's end waits for the thread (none left at exit).
    std::atomic<bool> read_ended{false};
    {
        platform::App app;
        TitleWorldRt rt;
        rt.started = true;
        // The flag the thread sets is declared outside the block, so it outlives both the app and
        // the thread that refers to it.
        rt.loader = std::make_shared<TitleWorldLoader>([&read_ended]() -> Res<TitleWorldData> {
            // Long enough for the unload and the checks after it to run while the read is still
            // going; the check on the flag inside the block depends on that.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            read_ended.store(true);
            return Err{Error("stopped")};
        });
        app.world().insert_resource(std::move(rt));
        title_world_unload(app.world());
        const TitleWorldRt* kept = app.world().resource<TitleWorldRt>();
        ASSERT_NE(kept, nullptr);
        // The unload resets the rest but must keep the handle and the started flag, or a second
        // read could be started beside the one still running.
        EXPECT_NE(kept->loader, nullptr);
        EXPECT_TRUE(kept->started);
        EXPECT_FALSE(read_ended.load()) << "still reading";
    }
    // Leaving the block destroyed the app. The flag can be relied on to be set only if that
    // destruction waited for the thread.
    EXPECT_TRUE(read_ended.load());
}

TEST(TitleWorldLoad, TheBuildWaitsForTheTitleStageAndHappensOnce) {
    TitleRig rig;
    auto data = std::make_shared<TitleWorldData>();
    // Bytes that give easy fractions: 51 / 255 = 0.2, 102 / 255 = 0.4 and 255 / 255 = 1, the clear
    // colour checked at the end.
    data->level.background = {51, 102, 255};
    // Data set by hand means there is nothing left to load, so the stage is the only thing that
    // holds the build back.
    rig.rt().data = data;
    // Stages on both sides of 3, so the build must wait for exactly that stage and not for any
    // stage from 3 on.
    for (uint32_t stage : {0u, 1u, 2u, 4u}) {
        rig.front_end(true, stage);
        EXPECT_EQ(rig.run(title_world_load_system), "") << "stage " << stage;
        EXPECT_FALSE(rig.rt().built);
    }
    rig.front_end(true, 3);
    const std::string said = rig.run(title_world_load_system);
    const std::string drawn =
        "title world: drawn (0 tfrag meshes, 0 tie entities, 0 shrub entities, 0 sky draws, 0 actors)\n";
    // Only the end of the output is compared, as the build may print other lines before it. The
    // length check keeps the start position below from wrapping round.
    ASSERT_GE(said.size(), drawn.size());
    EXPECT_EQ(said.substr(said.size() - drawn.size()), drawn) << said;
    // A world with nothing in it still counts as built, which is what stops the next run from
    // building again.
    EXPECT_TRUE(rig.rt().built);
    const platform::ClearColor* c = rig.w.resource<platform::ClearColor>();
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->r, 0.2f);
    EXPECT_FLOAT_EQ(c->g, 0.4f);
    EXPECT_FLOAT_EQ(c->b, 1.0f);
    EXPECT_EQ(rig.run(title_world_load_system), "") << "built once";
}

TEST(TitleWorldVisibility, ShownBehindTheFrontEndAndHiddenByTheTravelView) {
    TitleRig rig;
    // Marked as built without any data: the visibility system looks at the flags, not at the
    // content.
    rig.rt().built = true;
    EXPECT_EQ(rig.run(title_world_visibility_system), "") << "without a front end a hidden world stays hidden";
    rig.front_end(true, 3);
    EXPECT_EQ(rig.run(title_world_visibility_system), "title world: shown behind the front end\n");
    EXPECT_TRUE(rig.rt().shown);
    EXPECT_EQ(title_world_shown_byte(), 1);
    // While the title world is shown the level camera draws layer 32 and the sky camera layer 33,
    // so neither sees what is on the level's layers.
    EXPECT_EQ(rig.layers_of(rig.level_camera), RenderLayers::layer(32).mask);
    // The sky camera clears with the clear colour and the level camera does not clear, so that the
    // sky stays behind what the level camera draws.
    EXPECT_EQ(rig.w.get<Camera>(rig.level_camera)->clear.mode, ClearColorConfig::Mode::None);
    EXPECT_EQ(rig.layers_of(rig.sky_camera), RenderLayers::layer(33).mask);
    EXPECT_EQ(rig.w.get<Camera>(rig.sky_camera)->clear.mode, ClearColorConfig::Mode::Custom);
    EXPECT_FLOAT_EQ(rig.w.get<Camera>(rig.sky_camera)->clear.colour.g, 0.5f);
    EXPECT_EQ(rig.run(title_world_visibility_system), "") << "said once";
    // A new clear colour reaches the sky camera on the next frame.
    rig.w.insert_resource(platform::ClearColor{0.75f, 0.5f, 1.0f, 1.0f});
    rig.run(title_world_visibility_system);
    EXPECT_FLOAT_EQ(rig.w.get<Camera>(rig.sky_camera)->clear.colour.r, 0.75f);

    // No front end any more: a shown world stays shown.
    rig.w.remove_resource<menu_render::FrontEndRt>();
    EXPECT_EQ(rig.run(title_world_visibility_system), "");
    EXPECT_TRUE(rig.rt().shown);

    // The travel view: hidden, the cameras left to the travel presentation.
    rig.travel(true);
    // Set so that the hide has a scene camera to drop; left in place, it could be used as the view
    // again later.
    rig.rt().camera = game::SceneCamera{};
    EXPECT_EQ(rig.run(title_world_visibility_system), "title world: hidden\n");
    EXPECT_FALSE(rig.rt().shown);
    EXPECT_FALSE(rig.rt().camera.has_value());
    EXPECT_EQ(title_world_shown_byte(), 0);
    // Unlike an ordinary hide, this one leaves both layers as they are, because the travel view
    // takes the cameras over. The failed world further down is the case where they are given back.
    EXPECT_EQ(rig.layers_of(rig.level_camera), RenderLayers::layer(32).mask);
    EXPECT_EQ(rig.layers_of(rig.sky_camera), RenderLayers::layer(33).mask);
    EXPECT_EQ(rig.run(title_world_visibility_system), "");

    // Travel over, front end back: shown; a failed world is then hidden and
    // the cameras get their layers back.
    rig.travel(false);
    rig.front_end(true, 3);
    EXPECT_EQ(rig.run(title_world_visibility_system), "title world: shown behind the front end\n");
    // Failure outweighs the rest: the world is still built and the front end still runs, yet it is
    // hidden.
    rig.rt().failed = true;
    EXPECT_EQ(rig.run(title_world_visibility_system), "title world: hidden\n");
    EXPECT_EQ(rig.layers_of(rig.level_camera), 0u) << "the render-layer component is removed";
    EXPECT_EQ(rig.layers_of(rig.sky_camera), RenderLayers::layer(1).mask);
}

// Shown frame after frame, the cameras already set are not touched again:
// neither clear colour nor render layers are marked changed (a camera marked
// changed is set up again by the renderer every frame).
TEST(TitleWorldVisibility, ALaterShownFrameLeavesTheSetCamerasUnchanged) {
    TitleRig rig;
    rig.rt().built = true;
    rig.front_end(true, 3);
    // This first run does switch the cameras over, so the ticks to compare with are taken after
    // it.
    rig.run(title_world_visibility_system);
    ASSERT_TRUE(rig.rt().shown);
    // Collects the change ticks of the level camera, the sky camera and the sky camera's layers.
    // The clear mode and colour are part of the Camera component, so its tick covers them.
    auto ticks = [&] {
        std::array<uint32_t, 3> t{};
        EXPECT_NE(rig.w.get_with_tick<Camera>(rig.level_camera, t[0]), nullptr);
        EXPECT_NE(rig.w.get_with_tick<Camera>(rig.sky_camera, t[1]), nullptr);
        EXPECT_NE(rig.w.get_with_tick<RenderLayers>(rig.sky_camera, t[2]), nullptr);
        return t;
    };
    const std::array<uint32_t, 3> first = ticks();
    for (int frame = 0; frame < 2; ++frame) {
        // Without a later tick a needless write would carry the same number as before, and the
        // comparison would not notice it.
        rig.w.end_system();  // a later tick
        rig.run(title_world_visibility_system);
        EXPECT_EQ(ticks(), first) << "frame " << frame;
    }
    // A new clear colour is a change of the sky camera alone.
    rig.w.end_system();
    // The same colour as the resource had would prove nothing, so red moves from 0.25 to 0.75.
    // Only the sky camera uses the clear colour, which is why its tick alone may change.
    rig.w.insert_resource(platform::ClearColor{0.75f, 0.5f, 1.0f, 1.0f});
    rig.run(title_world_visibility_system);
    const std::array<uint32_t, 3> later = ticks();
    EXPECT_EQ(later[0], first[0]);
    EXPECT_NE(later[1], first[1]);
    EXPECT_EQ(later[2], first[2]);
}

TEST(TitleWorldPose, OncePerAnimationFrameAndAnEmptyMobyListHidesTheSpawned) {
    TitleRig rig;
    const Entity a = rig.w.spawn();
    rig.w.insert(a, platform::Visibility::Inherited);
    const Entity gone = rig.w.spawn();
    // Despawned on purpose while still in the spawned list, so hiding the list must get past an
    // entity that no longer exists.
    rig.w.despawn(gone);
    rig.rt().spawned = {{7, {a, gone}}};
    EXPECT_EQ(rig.run(title_world_pose_system), "");
    EXPECT_FALSE(rig.rt().pose_applied.has_value()) << "not built: nothing";
    rig.rt().built = true;
    rig.run(title_world_pose_system);
    // Frame 0 is recorded as posed though there was no data to pose. That is why adding the data
    // below changes nothing until the animation frame moves on.
    EXPECT_EQ(rig.rt().pose_applied, std::optional<uint64_t>{0}) << "recorded even without data";
    EXPECT_EQ(*rig.w.get<platform::Visibility>(a), platform::Visibility::Inherited);

    rig.rt().data = std::make_shared<TitleWorldData>();
    rig.run(title_world_pose_system);
    EXPECT_EQ(*rig.w.get<platform::Visibility>(a), platform::Visibility::Inherited) << "frame 0 posed already";
    // A new frame number makes the system pose again. The data has no mobys for it, so the spawned
    // entity is hidden.
    rig.rt().animation_frame = 1;
    rig.run(title_world_pose_system);
    EXPECT_EQ(rig.rt().pose_applied, std::optional<uint64_t>{1});
    EXPECT_EQ(*rig.w.get<platform::Visibility>(a), platform::Visibility::Hidden);
}

TEST(TitleWorldUnload, ResetsButKeepsTheDataAndTheFailedFlag) {
    // The shown byte is read without a world, so it is shared by all rigs in the process. The
    // shown case comes first, and its unload has to set the byte back to 0 for the second case to
    // start right.
    for (bool shown : {true, false}) {
        TitleRig rig;
        rig.rt().built = true;
        auto data = std::make_shared<TitleWorldData>();
        data->scene = std::make_shared<formats::CutScene>();
        rig.rt().data = data;
        rig.front_end(true, 3);
        if (shown) rig.run(title_world_visibility_system);
        else rig.w.insert(rig.level_camera, RenderLayers::layer(5));
        EXPECT_EQ(title_world_shown_byte(), shown ? 1 : 0);
        // Set after the visibility run, since a failed world would not have been shown.
        rig.rt().failed = true;
        rig.rt().animation_frame = 9;
        rig.rt().pose_applied = 9;
        rig.rt().scene_state.frame_count = 40;
        rig.run(title_world_unload);
        const TitleWorldRt& rt = rig.rt();
        EXPECT_EQ(rt.data, data);
        EXPECT_TRUE(rt.failed);
        EXPECT_FALSE(rt.built);
        EXPECT_FALSE(rt.shown);
        EXPECT_EQ(rt.animation_frame, 0u);
        EXPECT_FALSE(rt.pose_applied.has_value());
        EXPECT_EQ(rt.scene_state.frame_count, 0u);
        // The scene state is made anew but points at the scene in the kept data, so the title can
        // play from the start without another read.
        EXPECT_EQ(rt.scene_state.player.scene, data->scene) << "the scene plays again from the kept data";
        EXPECT_EQ(title_world_shown_byte(), 0);
        // Shown, the camera was on a title layer and loses the component; not shown, it keeps the
        // layer it was given above.
        EXPECT_EQ(rig.layers_of(rig.level_camera), shown ? 0u : RenderLayers::layer(5).mask) << shown;
        EXPECT_EQ(rig.layers_of(rig.sky_camera), RenderLayers::layer(1).mask) << shown;
    }
}

TEST(TitleWorldCamera, TheTitleCameraIsTheViewWhileShownAndTheLevelViewComesBack) {
    struct Case {
        const char* what;
        bool unload;  // hidden by a level unload, else by the travel view going off and the front end gone
    };
    // The two ways out of the shown state must both give the level its view back, so the same
    // steps run for each.
    for (const Case& c : {Case{"hidden", false}, Case{"unloaded", true}}) {
        TitleRig rig;
        const platform::Transform level_view{{1.0f, 2.0f, 3.0f}, platform::Quat{}, {1, 1, 1}};
        rig.w.insert(rig.level_camera, level_view);
        rig.w.insert(rig.sky_camera, platform::Transform{});
        game::SceneCamera cam;
        cam.position = {formats::Ps2Float::from_host(10.0f), formats::Ps2Float::from_host(20.0f),
                        formats::Ps2Float::from_host(30.0f)};
        cam.forward = {formats::Ps2Float::from_host(1.0f), formats::Ps2Float::from_host(0.0f),
                       formats::Ps2Float::from_host(0.0f)};
        cam.up = {formats::Ps2Float::from_host(0.0f), formats::Ps2Float::from_host(0.0f),
                  formats::Ps2Float::from_host(1.0f)};
        // A whole frame: a zero side row would give a rotation that never
        // equals itself.
        cam.side = {formats::Ps2Float::from_host(0.0f), formats::Ps2Float::from_host(1.0f),
                    formats::Ps2Float::from_host(0.0f)};
        rig.rt().built = true;
        // The title camera is set before the world is shown, so the run below proves that having a
        // camera is not enough to move the view.
        rig.rt().camera = cam;
        rig.run(title_world_camera_system);
        EXPECT_EQ(rig.w.get<platform::Transform>(rig.level_camera)->translation, level_view.translation)
            << c.what << ": not shown yet";
        rig.front_end(true, 3);
        // Sets the shown flag that the camera system needs, so it has to run first.
        rig.run(title_world_visibility_system);
        rig.run(title_world_camera_system);
        const platform::Transform* t = rig.w.get<platform::Transform>(rig.level_camera);
        // The scene's axes have Z up, the renderer's Y up: x stays, y takes z, and z takes -y, so
        // (10, 20, 30) becomes (10, 30, -20).
        EXPECT_EQ(t->translation, (platform::Vec3{10.0f, 30.0f, -20.0f})) << c.what << ": console axes";
        EXPECT_EQ(rig.w.get<platform::Transform>(rig.sky_camera)->translation, platform::Vec3{})
            << c.what << ": the sky camera follows the level camera, not the title";
        // A second frame with a moved camera keeps the first saved view.
        rig.rt().camera->position[0] = formats::Ps2Float::from_host(11.0f);
        rig.run(title_world_camera_system);
        EXPECT_EQ(rig.w.get<platform::Transform>(rig.level_camera)->translation.x, 11.0f) << c.what;
        EXPECT_EQ(rig.w.get<platform::Transform>(rig.level_camera)->rotation,
                  scene_render::scene_camera_transform(*rig.rt().camera)->rotation)
            << c.what;
        // The same camera again: the view is not written (nor marked changed).
        uint32_t before = 0, after = 0;
        rig.w.get_with_tick<platform::Transform>(rig.level_camera, before);
        // Moves on to a later tick, so that a second write of the same view would be seen as a
        // change.
        rig.w.end_system();
        rig.run(title_world_camera_system);
        rig.w.get_with_tick<platform::Transform>(rig.level_camera, after);
        EXPECT_EQ(after, before) << c.what;
        if (c.unload) {
            rig.run(title_world_unload);
        } else {
            // The front end still runs here; it is the failed flag that makes the visibility
            // system hide the world and restore the view.
            rig.rt().failed = true;
            rig.run(title_world_visibility_system);
        }
        EXPECT_EQ(rig.w.get<platform::Transform>(rig.level_camera)->translation, level_view.translation) << c.what;
        // The saved view has to go once it is restored. One left behind would be taken for the
        // level's view the next time the title is shown, even if the level camera had moved since.
        EXPECT_FALSE(rig.w.has<TitleViewSaved>(rig.level_camera)) << c.what;
        rig.run(title_world_camera_system);
        EXPECT_EQ(rig.w.get<platform::Transform>(rig.level_camera)->translation, level_view.translation)
            << c.what << ": hidden, the title camera leaves the view alone";
    }
}

}  // namespace
}  // namespace qz::engine
