/*
 * Keeps a finished scene's ended flag up until something else takes over the screen or a later
 * tick finds nothing waiting. scene_post_system gathers the movie, game and menu state from the
 * world and leaves the decision to scene_post_step, which works on plain inputs. The letterbox
 * step and the unload reset work on the same kind of scene values but do not depend on that order.
 */
#include "qz-engine/src/scene_render/scene_view.hpp"

#include <algorithm>

#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/scene_render/scene_frame.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/movie_render/movie_render.hpp"
#include "qz-engine/src/movie_render/movie_requests.hpp"

namespace qz::engine::scene_render {

bool scene_request_pending(const game::Play& play) {
    const game::GameState& g = play.game;
    return std::any_of(g.flow_requests.begin(), g.flow_requests.end(),
                       [](const game::FlowRequest& r) { return r.kind == 0 || r.kind == 1; }) ||
           std::any_of(g.message_requests.begin(), g.message_requests.end(),
                       [](const game::MessageRequest& r) { return r.kind == 1 || r.kind == 2; });
}

bool scene_post_step(gameplay::SceneFrameState& scene, const ScenePostInputs& in) {
    if (scene.ended == 0) return false;
    // Tested before the game is looked at, so a movie clears the flag even when no level runs;
    // without the movie plug-in the optional is empty and this is passed over.
    if (in.movie_busy && *in.movie_busy) {
        scene.ended = 0;
        return true;
    }
    // The flag is weighed once per gameplay tick: if the scene ended at tick 50, runs at 50 do
    // nothing, and the first at 51 records 51 and looks for waiting work. If some is found, the
    // next look comes at 52.
    if (!in.play || in.play->tick.frame == scene.frame_at_end) return false;
    scene.frame_at_end = in.play->tick.frame;
    if (scene.pending.empty() && !scene_request_pending(*in.play) && in.menu_mode == 0) scene.ended = 0;
    return true;
}

int32_t letterbox_step(int32_t height, bool scene_active, bool bars) {
    if (scene_active) return height;
    // From 0 the bars need 24 steps to reach full height; at 24 or at 0 the clamp holds them
    // there.
    return bars ? std::min(height + 1, kLetterboxHeight) : std::max(height - 1, 0);
}

void scene_unload(gameplay::SceneFrameState& scene, game::Play* play) {
    scene.player.reset();
    // Called without a null test, so scene.actors must be set; play may be null, as
    // scene_unload_system passes it.
    scene.actors->release(play);
    scene.pending.clear();
    scene.marks.clear();
    scene.frame_count = 0;
    scene.frame_at_end = 0;
    scene.letterbox = 0;
    scene.ended = 0;
    scene.actors_just_spawned = 0;
    scene.font_present = 0;
    scene.fade_level = 1.0f;
}

void scene_post_system(platform::World& world) {
    // Read without marking a change, so the many frames with nothing to do do not look like
    // changes to other systems.
    gameplay::SceneFrameState* scene = world.resource_bypass_change<gameplay::SceneFrameState>();
    if (!scene || scene->ended == 0) return;
    ScenePostInputs in;
    // With the movie plug-in present: a movie that plays or one that waits
    // in the queue takes over.
    if (const movie_render::MoviePlayback* playback = world.resource<movie_render::MoviePlayback>())
        in.movie_busy = playback->current.has_value() || movie_render::movie_requests_waiting();
    if (const gameplay::Play* play = world.resource<gameplay::Play>()) in.play = &play->game;
    if (const gameplay::MenuMode* mode = world.resource<gameplay::MenuMode>()) in.menu_mode = mode->mode;
    // Marked changed only when the step changed it.
    if (scene_post_step(*scene, in)) world.res_mut<gameplay::SceneFrameState>();
}

void scene_unload_system(platform::World& world) {
    gameplay::SceneFrameState* scene = world.resource_mut<gameplay::SceneFrameState>();
    if (!scene) return;
    scene_unload(*scene, nullptr);
}

}  // namespace qz::engine::scene_render
