#include "qz-engine/src/scene_render/scene_plugin.hpp"

#include "platform/src/schedule.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/gameplay/engine_feedback.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/scene_render/scene_frame.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/post/gs_post.hpp"
#include "qz-engine/src/hud_render/hud_frame.hpp"
#include "qz-engine/src/moby_anim/scene_placement.hpp"
#include "qz-engine/src/scene_render/fade_hold.hpp"
#include "qz-engine/src/scene_render/scene_camera.hpp"
#include "qz-engine/src/scene_render/scene_fade.hpp"
#include "qz-engine/src/scene_render/scene_overlay.hpp"
#include "qz-engine/src/scene_render/scene_view.hpp"
#include "qz-engine/src/water_render/water_buffers.hpp"

namespace qz::engine {

namespace {

// The systems this plug-in orders itself after.
inline constexpr platform::SystemLabel kScenePluginAfterFadeStart{"fade_to_black_start_system"};

}  // namespace

void SceneRenderPlugin::build(platform::App& app) {
    using platform::make_system;
    namespace schedule = platform::schedule;
    app.add_plugin<GsPostPlugin<scene_render::SceneFade>>();
    app.insert_resource(scene_render::FadeHold{});
    // The playing scene's actors: empty until the scene frame system sets a
    // scene's actors up (a world that brings its own keeps it).
    if (!app.world().resource<ActiveScene>()) app.insert_resource(ActiveScene{});
    app.configure_set(schedule::FixedUpdate,
                      platform::make_set(gameplay::GameTick)
                          .run_if([](platform::World& w) {
                              return scene_render::scene_allows_game_tick(w.resource<gameplay::PlayView>());
                          })
                          .run_if([](platform::World& w) {
                              return scene_render::fade_hold_allows_game_tick(w.res<scene_render::FadeHold>());
                          }));
    app.add_system(schedule::FixedUpdate,
                   make_system(scene_render::kFadeHoldCountdown, scene_render::fade_hold_countdown_system)
                       .before(gameplay::GameTick)
                       .before_if_present(gameplay::SceneFrameSet));
    app.add_system(schedule::FixedUpdate,
                   make_system(scene_render::kFadeToBlackStart, scene_render::fade_to_black_start_system)
                       .after(gameplay::GameTick)
                       .before_if_present(gameplay::MenuFrameSet));
    app.add_system(schedule::FixedUpdate, make_system(scene_render::kScenePostSystem, scene_render::scene_post_system)
                                              .after(kScenePluginAfterFadeStart)
                                              .before_if_present(gameplay::MenuFrameSet));
    // The scene camera holds over the game camera's sync of the same frame.
    app.add_system(schedule::AfterFixedMainLoop,
                   make_system(scene_render::kSceneCameraSystem, scene_render::scene_camera_system)
                       .after_if_present(gameplay::kGameCameraSyncSystem));
    app.add_system(schedule::Update, make_system(scene_render::kSceneOverlaySystem, scene_render::scene_overlay_system)
                                         .before_if_present(kHudBuildSet));
    app.add_system(schedule::Update,
                   make_system(kSyncSceneActors, [manips = manips_](platform::World& w) {
                       sync_scene_actors_system(w, *manips);
                   }));
    // The actors' render entities are placed and shown before the visibility
    // pass, so they are drawn where they stand in this frame.
    app.add_system(schedule::PostUpdate, make_system(kPlaceSceneActors, place_scene_actors_system)
                                             .before(platform::visibility_set::Propagate));
    // The water's step of the frame comes before the fade over it.
    app.add_system(schedule::PostUpdate, make_system(scene_render::kSceneFadeSystem, scene_render::scene_fade_system)
                                             .after_if_present(kUpdateWaterBuffersSystem));
}

}  // namespace qz::engine
