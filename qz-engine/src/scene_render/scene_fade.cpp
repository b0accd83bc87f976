/*
 * Gathers fade inputs from the world, works out one level and at most one colour from them, and
 * brings the post-pass cameras in line with the result. The decision is a pure function of
 * SceneFadeInputs; the system around it does the reading and writing. The level is fed back: the
 * one stored in the scene state on one run is an input of the next.
 */
#include "qz-engine/src/scene_render/scene_fade.hpp"

#include <algorithm>
#include <vector>

#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/scene_render/scene_frame.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/scene_render/fade_hold.hpp"
#include "qz-engine/src/scene_render/scene_view.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/travel/fades.hpp"

namespace qz::engine::scene_render {

// The product is cut to a whole number, so 0.5 gives 64 and a level below 1/128 gives 0, which
// callers take as no fade.
uint32_t scene_fade_alpha(float f) { return game::saturating_cast<uint32_t>(std::clamp(f, 0.0f, 1.0f) * 128.0f); }

SceneFadeOutcome scene_fade_outcome(const SceneFadeInputs& in) {
    SceneFadeOutcome out;
    const float g = in.has_play ? in.game_fade : 0.0f;
    float f = 0.0f;
    if (in.scene_active) {
        f = in.view_fade;
    } else {
        // Outside a scene a running hold replaces the game's own fade; once its frames are used up
        // it stays fully black.
        if (in.fade_frames == 0)
            f = g;
        else if (in.frames_done >= in.fade_frames)
            f = 1.0f;
        else
            f = game::fade_factor(in.fade_frames, in.frames_done).cover;
        if (in.scene_ended) f = 1.0f;
        // Keeps black across the gap before a requested scene or movie: a stored 1.0 gives 1.0
        // again, even if the game's fade has dropped, until the request is gone.
        if (in.has_play && in.scene_fade_level >= 0.99f && in.scene_request_pending) f = 1.0f;
    }
    out.level = f;
    out.store = in.scene_active || (in.has_play && in.gameplay_tick > 1);
    // Black wins over white. The alpha is tested, not the level, so a fade too faint to show
    // leaves room for white.
    if (const uint32_t black = scene_fade_alpha(f); black != 0) {
        out.colour = SceneFade{0, 0, 0, game::narrow<int32_t>(black)};
        return out;
    }
    const float game_white = in.has_play && !in.scene_active ? in.game_white : 0.0f;
    if (const uint32_t white = scene_fade_alpha(std::max(in.view_white, game_white)); white != 0)
        out.colour = SceneFade{255, 255, 255, game::narrow<int32_t>(white)};
    return out;
}

void scene_fade_system(platform::World& world) {
    SceneFadeInputs in;
    const gameplay::Play* play = world.resource<gameplay::Play>();
    if (play) {
        in.has_play = true;
        in.game_fade = play->game.game.fade_level.to_host();
        in.gameplay_tick = play->game.tick.frame;
        in.scene_request_pending = scene_request_pending(play->game);
    }
    if (const gameplay::PlayView* view = world.resource<gameplay::PlayView>()) {
        in.scene_active = view->scene_active != 0;
        in.view_fade = view->scene_fade;
        in.view_white = view->scene_white;
    }
    if (const FadeHold* hold = world.resource<FadeHold>()) {
        in.fade_frames = hold->fade_frames;
        in.frames_done = hold->frames_done;
    }
    const gameplay::SceneFrameState* scene = world.resource<gameplay::SceneFrameState>();
    if (scene) {
        in.scene_ended = scene->ended != 0;
        in.scene_fade_level = scene->fade_level;
    }
    const SceneFadeOutcome out = scene_fade_outcome(in);
    // Stored only after the outcome is worked out, since that reads the previous level.
    if (out.store && scene) world.res_mut<gameplay::SceneFrameState>().fade_level = out.level;
    for (const platform::Entity e : post_pass_cameras(world)) {
        const SceneFade* shown = world.get<SceneFade>(e);
        if (out.colour) {
            // An equal record is not inserted again, so a steady fade queues no commands.
            if (!shown || !(*shown == *out.colour)) world.commands().insert(e, *out.colour);
        } else if (shown) {
            world.commands().remove<SceneFade>(e);
        }
    }
}

}  // namespace qz::engine::scene_render
