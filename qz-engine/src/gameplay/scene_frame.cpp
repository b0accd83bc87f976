/*
 * Plays the cut scenes that game code asks for and serves its save requests, both taken from the
 * game's level-flow list. On a run, `scene_frame_system` gathers the world's resources and the
 * save and language callbacks, and `scene_frame_run_in` then ends a finished scene, or takes in
 * requests, starts a pending scene and steps the player. `SceneFrameState` carries the queue and
 * the player from run to run. The game learns of it through `flow_mode`, the hero's forced states
 * and overrides in his snapshot.
 */
#include "qz-engine/src/gameplay/scene_frame.hpp"

#include <cstdio>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/src/log.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/data_files.hpp"
#include "qz-engine/src/data_source.hpp"
#include "qz-engine/src/game_language.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/saves/save_glue.hpp"
#include "qz-engine/src/start_state.hpp"
#include "qz-formats/src/level/level_header.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::engine::gameplay {

namespace {

// What a start reports besides the scene: the subtitle decision (the start
// state's subtitle option), the option byte it came from (-1 without a start
// state) and the language.
struct SceneStartEnv {
    uint8_t subtitles = 0;
    int32_t option = -1;
    uint32_t language = 0;
};

// The game state's snapshot of this frame, made when there is none: class
// code reads a snapshot only while its stamp is the frame counter, so an
// older one counts as absent.
game::HeroSnapshot& snapshot_of_this_frame(game::Play& play) {
    auto& cache = play.game.hero_snapshot_cache;
    const uint64_t frame = play.tick.frame;
    // The stamp must equal the current frame: a snapshot stamped 41 is rebuilt at frame 42. One
    // whose `state_word` is 2 is rebuilt even when its stamp matches. The returned reference
    // points into the cache, so it holds only until the next `emplace`.
    if (!cache || cache->first != frame || cache->second.state_word == 2)
        cache.emplace(frame, game::hero_snapshot_build(play.tick.hero));
    return cache->second;
}

void push_state_override(game::Play& play, uint32_t state) {
    game::HeroOverride o;
    o.kind = 0;
    o.byte_arg = 1;
    o.word_arg = state;
    game::hero_snapshot_add_override(snapshot_of_this_frame(play), o);
}

std::string start_line(uint64_t app_frame, const game::Play& play,
                       const formats::CutScene& scene, const SceneStartRequest& r, const SceneStartEnv& env) {
    const char* reason = (r.arrival & 1) != 0 ? "mission NPC 730/790, flag 0x13d397 := 1" : "a class";
    return fmt::format(
        "scene: app frame {}: DialogStreamStart({}) after gameplay tick {} ({}): {} ticks, {} chunks, actors {}, "
        "cuts {}; subtitles {} (game option 0x15ee40 = {}), language {}\n",
        app_frame, r.scene, play.tick.frame, reason, formats::scene_end_tick(&scene), scene.chunks.size(),
        formats::scene_actor_words(scene), formats::scene_cut_ticks(scene), env.subtitles != 0, env.option,
        env.language);
}

// The run on which the player reported its phase 5: the scene is dropped
// and the hero handed back (with a fresh snapshot) once no scene is left.
std::string scene_end(SceneFrameState& s, game::Play& play) {
    // `frame_count` is left alone here, because the returned line still reports it; the next start
    // sets it back to 0, and `ended` too.
    s.player.reset();
    s.ended = 1;
    s.frame_at_end = play.tick.frame;
    // With a further scene queued the mode stays at 2 and the hero gets no forced state, so he is
    // not let go between two scenes.
    play.game.flow_mode = s.pending.empty() ? 0 : kFlowModeScene;
    play.game.hero_snapshot_cache.emplace(play.tick.frame, game::hero_snapshot_build(play.tick.hero));
    if (s.pending.empty()) play.tick.forced_states.push_back({0, 1});
    return fmt::format("scene: control returns to gameplay at frame {} (hero SetState(0, 1) on the next tick)\n",
                       s.frame_count);
}

// The oldest pending request, loaded and started; false when none is pending
// or its lump does not load (the request is consumed then).
using StartEnvFn = std::function<SceneStartEnv()>;

bool scene_start(SceneFrameState& s, game::Play& play, uint32_t level, const SceneLoader& load,
                 const StartEnvFn& start_env, uint64_t app_frame, std::string& out) {
    if (s.pending.empty()) return false;
    const SceneStartRequest r = s.pending.front();
    // The request leaves the queue before the load is tried, so a lump that fails is not tried
    // again on every run. `r` is a copy because `pop_front` destroys the element.
    s.pending.pop_front();
    Res<formats::CutScene> scene = load(level, r.scene);
    if (!scene.ok()) {
        log_warn("scene", "scene {} not loaded: {}", r.scene, scene.error().alternate());
        // Whoever parked the hero for this scene gets him back, unless a
        // further scene is still to play.
        if (s.pending.empty()) {
            // Only the scene mode is cleared; any other value in `flow_mode` belongs to another
            // request and stays.
            if (play.game.flow_mode == kFlowModeScene) play.game.flow_mode = 0;
            hero_release_after_scene(play);
        }
        return false;
    }
    // The language and the subtitle choice are taken at every start.
    const SceneStartEnv env = start_env();
    // The line reads the scene's chunks, actors and cuts, so it has to be built before the scene
    // is moved into the player below.
    out += start_line(app_frame, play, *scene, r, env);
    game::ScenePlayer p;
    p.scene = std::make_shared<const formats::CutScene>(std::move(*scene));
    p.fade_in_cover = game::ps2::kOne;
    p.language = env.language;
    p.subtitles_on = env.subtitles;
    s.player = std::move(p);
    s.scene = r.scene;
    s.frame_count = 0;
    s.ended = 0;
    play.game.flow_mode = kFlowModeScene;
    // A hero whom a class or an item has already put in state 100 needs no override.
    if (play.tick.hero.state != kHeroSceneState) push_state_override(play, kHeroSceneState);
    return true;
}

// Needs a player to be present. The player stays in place even when the end report arrives; a
// later run that finds it in its finished phase drops it.
std::string scene_step(SceneFrameState& s) {
    const game::SceneFrame f = game::scene_player_step(*s.player, game::scene_pad(0, 0));
    s.frame_count = game::strict_add(s.frame_count, uint64_t{1});
    if (!f.end_report) return {};
    return fmt::format("scene: ended after {} frames ({}); tan(hfov/2) {} , music resumes in {} ticks\n",
                       s.frame_count, f.end_report->skipped != 0 ? "skipped" : "played through",
                       f.end_report->fov_tangent, f.end_report->music_resume_delay);
}

std::string scene_frame_run_in(SceneFrameState& s, game::Play& play, uint32_t level, const SceneLoader& load,
                               const SceneSaveCalls& saves, const StartEnvFn& env, uint64_t app_frame) {
    std::string out;
    // The run that ends a scene does nothing else: new requests stay in the flow list, and a
    // queued scene starts on the following run. With one scene waiting, run N drops the old player
    // and run N+1 starts the next.
    if (s.player && s.player->phase == game::kSceneFinished) return scene_end(s, play);
    scene_save_intake(play.game.flow_requests, saves);
    scene_request_intake(play.game.flow_requests, s.pending);
    if (!s.player) {
        // A failed load of the last request has already cleared the mode in `scene_start`, so the
        // hero is not released twice. When a load fails with more requests queued, the mode stays
        // and the next one is tried on the next run.
        if (!scene_start(s, play, level, load, env, app_frame, out) && !s.player &&
            play.game.flow_mode == kFlowModeScene && s.pending.empty()) {
            // Nothing plays, nothing is to start: the mode a request left set
            // has nothing to wait for.
            play.game.flow_mode = 0;
            hero_release_after_scene(play);
        }
    }
    // A scene started above gets its first step on the same run, so `frame_count` is 1 after it.
    if (s.player) out += scene_step(s);
    return out;
}

}  // namespace

SceneLoader level_folder_scene_loader(std::filesystem::path data_dir) {
    // The loader outlives this call, so it owns its copy of the folder path. The level header is
    // read anew for each scene; nothing is kept between loads.
    return [dir = std::move(data_dir)](uint32_t level, uint64_t scene) -> Res<formats::CutScene> {
        QZ_TRY(std::vector<uint8_t> header_file, read_level_file(dir, level, "level_header.bin"));
        QZ_TRY(std::unique_ptr<formats::LevelHeaderBytes> header,
               with_context(formats::read_full_level_header(header_file), "level_header.bin"));
        const std::string name =
            fmt::format("scene/{:02}_{}.bin", scene, formats::scene_region_word(formats::SceneRegion::Ntsc));
        QZ_TRY(std::vector<uint8_t> lump, read_level_file(dir, level, name));
        return with_context(formats::load_level_scene(*header, lump, scene, formats::SceneRegion::Ntsc), name);
    };
}

void scene_request_intake(std::vector<game::FlowRequest>& flow, std::deque<SceneStartRequest>& pending) {
    std::vector<game::FlowRequest> kept;
    for (const game::FlowRequest& r : flow) {
        if (r.kind == kFlowSceneStart) {
            // Only bit 0 of the argument counts: a value of 3 gives arrival 1, a value of 2 gives
            // 0.
            pending.push_back({r.extra, static_cast<uint8_t>(game::wrapping_cast<uint8_t>(r.value) & 1)});
        } else {
            kept.push_back(r);
        }
    }
    flow = std::move(kept);
}

// The callbacks run while the list is being walked, and the list is replaced afterwards, so a
// callback must not add requests to it.
void scene_save_intake(std::vector<game::FlowRequest>& flow, const SceneSaveCalls& calls) {
    std::vector<game::FlowRequest> kept;
    for (const game::FlowRequest& r : flow) {
        switch (r.kind) {
            case kFlowSave:
                // Calling an empty `std::function` would throw; with this check the request is
                // still consumed when there is nothing to call.
                if (calls.queue_save) calls.queue_save(-1);
                break;
            case kFlowSaveToLevel:
                if (calls.queue_save) calls.queue_save(r.value);
                break;
            case kFlowEndingSave:
                if (calls.store_ending) calls.store_ending();
                break;
            default: kept.push_back(r);
        }
    }
    flow = std::move(kept);
}

void hero_release_after_scene(game::Play& play) {
    if (play.tick.hero.state != kHeroSceneState) return;
    push_state_override(play, 0);
}

std::string scene_frame_run(SceneFrameState& state, game::Play& play, uint32_t level, const SceneLoader& load,
                            const SceneSaveCalls& saves) {
    // Without the world there is no start state to ask, so the start line reports option -1,
    // language 0, subtitles off and app frame 0.
    return scene_frame_run_in(state, play, level, load, saves, [] { return SceneStartEnv{}; }, 0);
}

void scene_frame_system(platform::World& w) {
    if (!w.resource_bypass_change<Play>()) return;
    // Inserted on the first run that has a `Play`, and before the references below are taken,
    // since they need the resource to exist.
    if (!w.resource<SceneFrameState>()) w.insert_resource(SceneFrameState{});
    Play& play = w.res_mut<Play>();
    SceneFrameState& s = w.res_mut<SceneFrameState>();
    s.runs = game::strict_add(s.runs, uint64_t{1});
    StartState* start = w.resource_bypass_change<StartState>();
    SceneSaveCalls save_calls;
    if (start) {
        // These callbacks hold a reference and a raw pointer into the world's resources, so they
        // must not be kept beyond this run.
        save_calls.queue_save = [&play, start](int32_t target_level) {
            saves::queue_save_request(play, start->progress, 0, target_level);
        };
        save_calls.store_ending = [start] { saves::store_ending_save(start->progress); };
    }
    const auto env = [start] {
        SceneStartEnv e;
        e.language = game_language();
        if (start) {
            // With a start state, `option` and `subtitles` are both 1 or both 0; without one,
            // `option` stays at -1, which tells "off" from "not known" in the start line.
            const bool on = options_of(start->progress).subtitles;
            e.option = int32_t{on};
            e.subtitles = uint8_t{on};
        }
        return e;
    };
    const std::string out =
        scene_frame_run_in(s, play.game, play.level, level_folder_scene_loader(data_root()), save_calls, env, s.runs);
    if (!out.empty()) {
        std::fputs(out.c_str(), stdout);
        // Flushed at once, so that the lines also appear promptly when standard output is a file
        // or a pipe.
        std::fflush(stdout);
    }
}

}  // namespace qz::engine::gameplay
