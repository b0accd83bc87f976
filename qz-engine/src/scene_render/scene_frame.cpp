#include "qz-engine/src/scene_render/scene_frame.hpp"

#include "qz-engine/src/movie_render/movie_requests.hpp"

#include <cstdio>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/src/log.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/settings/game_language.hpp"
#include "qz-engine/src/gameplay/diagnostics.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/saves/save_glue.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/scene_render/scene_debug_kill.hpp"
#include "qz-engine/src/scene_render/scene_level_links.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-formats/src/level/level_header.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_update/moby_table_build.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::engine::gameplay {

namespace {

// Classes whose running mobys the one-time hiding marks with flag 0x80.
inline constexpr uint16_t kSceneMarkedClassA = 74;
inline constexpr uint16_t kSceneMarkedClassB = 203;

const char* scene_start_reason(const SceneStartRequest& r, bool forced) {
    if (forced) return "QZ_SCENE";
    return (r.arrival & 1) != 0 ? "mission NPC 730/790, flag 0x13d397 := 1" : "a class";
}

std::string start_line(uint64_t app_frame, const game::Play& play, const formats::CutScene& scene,
                       const SceneStartRequest& r, bool forced, const SceneStartEnv& env) {
    return fmt::format(
        "scene: app frame {}: DialogStreamStart({}) after gameplay tick {} ({}): {} ticks, {} chunks, actors {}, "
        "cuts {}; subtitles {} (game option 0x15ee40 = {}), language {}\n",
        app_frame, r.scene, play.tick.frame, scene_start_reason(r, forced), formats::scene_end_tick(&scene),
        scene.chunks.size(), formats::scene_actor_words(scene), formats::scene_cut_ticks(scene), env.subtitles != 0,
        env.option, env.language);
}

// The save calls as outlets; every other request is dropped.
class SceneSaveOutlets final : public scene_render::SceneRequestOutlets {
public:
    explicit SceneSaveOutlets(const SceneSaveCalls& calls) : calls_(calls) {}
    void queue_save(int32_t target_level) override {
        if (calls_.queue_save) calls_.queue_save(target_level);
    }
    void store_ending_save() override {
        if (calls_.store_ending) calls_.store_ending();
    }
    void title_world_event(uint8_t, int32_t) override {}
    void movie(const scene_render::SceneMovieRequest&) override {}
    void leave_level(int32_t) override {}

private:
    const SceneSaveCalls& calls_;
};

// Sets `bit` on moby `row` unless it is set already, and records it.
void scene_mark_moby(SceneFrameState& s, game::Play& play, uint64_t row, uint16_t bit) {
    if (row >= play.tick.mobys.size()) return;
    game::MobyRecord& m = play.tick.mobys[row];
    if ((m.flags & bit) != 0) return;
    m.flags = static_cast<uint16_t>(m.flags | bit);
    s.marks.emplace_back(row, bit);
}

// The first step with a black view after the start: the hero's scene byte
// is overridden and the mobys that must not show through the scene are
// marked.
void scene_hiding_pass(SceneFrameState& s, game::Play& play) {
    s.actors_just_spawned = 0;
    scene_render::hero_byte_override(play, 1);
    s.marks.clear();
    for (uint64_t row = 0; row < play.tick.mobys.size(); ++row) {
        const game::MobyRecord& m = play.tick.mobys[row];
        if (m.state < 128 && (m.class_id == kSceneMarkedClassA || m.class_id == kSceneMarkedClassB))
            scene_mark_moby(s, play, row, 0x80);
    }
}

void scene_marks_clear(SceneFrameState& s, game::Play& play) {
    for (const auto& [row, bit] : s.marks) {
        if (row >= play.tick.mobys.size()) continue;
        game::MobyRecord& m = play.tick.mobys[row];
        m.flags = static_cast<uint16_t>(m.flags & ~bit);
    }
    s.marks.clear();
}

// The game state's words of the scene playing, which level units read
// beside the scene's record: while a scene plays 0, its number and its frame
// (those of the record); once it has ended -1, 0 and 0.
void scene_words_set(game::GameState& g, int32_t word, int32_t scene, int32_t frame) {
    g.small_units.scene_word = word;
    g.small_units.scene_stage = scene;
    g.small_units.scene_frame = frame;
}

// The run on which the player reported its phase 5: the scene is dropped
// and the hero handed back (with a fresh snapshot) once no scene is left.
void scene_view_reset(PlayView& v) {
    v.scene_output.reset();
    v.scene_actor_entities.clear();
    v.scene_camera_tag = 2;
    v.scene_fade = 0.0f;
    v.scene_active = 0;
    v.scene_view_clear = 0;
    v.game_tick_allowed = 0;
}

std::string scene_end(SceneFrameState& s, game::Play& play, const SceneRunInputs& in) {
    if (in.view) scene_view_reset(*in.view);
    if (in.menu_mode) *in.menu_mode = 0;
    s.player.reset();
    s.ended = 1;
    s.frame_at_end = play.tick.frame;
    s.actors->release(&play);
    play.game.pending_scene.reset();
    scene_words_set(play.game, -1, 0, 0);
    s.actors_just_spawned = 0;
    play.game.flow_mode = s.pending.empty() ? 0 : kFlowModeScene;
    scene_marks_clear(s, play);
    play.game.hero_snapshot_cache.emplace(play.tick.frame, game::hero_snapshot_build(play.tick.hero));
    if (s.pending.empty()) play.tick.forced_states.push_back({0, 1});
    return fmt::format("scene: control returns to gameplay at frame {} (hero SetState(0, 1) on the next tick)\n",
                       s.frame_count);
}

// Starts `r` (QZ_SCENE's scene when `forced`); false when its lump does not
// load (the request is consumed then).
bool scene_start(SceneFrameState& s, game::Play& play, uint32_t level, const SceneLoader& load,
                 const SceneRunInputs& in, const SceneStartRequest& r, bool forced, std::string& out) {
    s.arrival_considered = 1;
    Res<formats::CutScene> scene = load(level, r.scene);
    if (!scene.ok()) {
        log_warn("scene", "scene {} not loaded: {}", r.scene, scene.error().alternate());
        // Whoever parked the hero for this scene gets him back, unless a
        // further scene is still to play.
        if (s.pending.empty()) {
            if (play.game.flow_mode == kFlowModeScene) play.game.flow_mode = 0;
            hero_release_after_scene(play);
        }
        return false;
    }
    // The language and the subtitle choice are taken at every start.
    SceneStartEnv env = in.start_env ? in.start_env() : SceneStartEnv{};
    if (s.subtitles_switch != scene_render::kSubtitlesGameOption) env.subtitles = s.subtitles_switch;
    out += start_line(in.app_frame, play, *scene, r, forced, env);
    s.language = env.language;
    const scene_render::SceneLinkScene link{r.scene, level, env.language};
    game::ScenePlayer p;
    p.scene = std::make_shared<const formats::CutScene>(std::move(*scene));
    p.fade_in_cover = game::ps2::kOne;
    p.language = env.language;
    p.subtitles_on = env.subtitles;
    s.ended = 0;
    const std::vector<game::SceneAudioCommand> first = scene_render::initial_audio_commands();
    s.speech->load(link, first);
    for (const std::string& line : s.actors->spawn(link, *p.scene, &play)) out += line;
    s.player = std::move(p);
    s.scene = r.scene;
    s.frame_count = 0;
    play.game.flow_mode = kFlowModeScene;
    if (in.view) in.view->scene_active = 1;
    if (in.menu_mode) *in.menu_mode = 2;
    if (play.tick.hero.state != kHeroSceneState)
        scene_render::hero_override_push_current(play, scene_render::hero_state_override(kHeroSceneState));
    s.actors_just_spawned = 1;
    return true;
}

std::string scene_step(SceneFrameState& s, game::Play& play, uint32_t level, const SceneRunInputs& in) {
    if (in.advance_pad) in.advance_pad(s.pad);
    // The game logic's list of the scene: its actors as the last step posed them.
    play.game.pending_scene =
        game::PendingScene{s.actors->game_actors(play), game::narrow<int64_t>(s.scene), s.player->frame};
    scene_words_set(play.game, 0, game::narrow<int32_t>(s.scene), s.player->frame);
    const game::SceneFrame f = game::scene_player_step(*s.player, game::scene_pad(s.pad.buttons, s.pad.pressed));
    s.frame_count = game::strict_add(s.frame_count, uint64_t{1});
    const bool view_clear = f.kind == game::kSceneFrameFadeIn && f.cover < 0.99f;
    if (s.actors_just_spawned != 0 && !view_clear) scene_hiding_pass(s, play);
    s.speech->load({s.scene, level, s.language}, f.audio);
    s.actors->pose(f, &play);
    if (in.view) {
        PlayView& v = *in.view;
        v.scene_view_clear = view_clear ? 1 : 0;
        v.scene_camera = f.camera;
        v.scene_camera_tag = f.kind >= game::kSceneFramePlaying ? 1 : 2;
        v.scene_fade = f.cover;
        // The game logic keeps ticking while a scene plays (the hero parked).
        v.game_tick_allowed = 1;
        v.scene_output = f;
    }
    if (!f.end_report) return {};
    return fmt::format("scene: ended after {} frames ({}); tan(hfov/2) {} , music resumes in {} ticks\n",
                       s.frame_count, f.end_report->skipped != 0 ? "skipped" : "played through",
                       f.end_report->fov_tangent, f.end_report->music_resume_delay);
}

}  // namespace

SceneFrameState scene_frame_state_from_env(std::string& line) {
    SceneFrameState s;
    s.scene_switch = scene_render::scene_switch_from_env();
    s.subtitles_switch = scene_render::subtitles_switch_from_env();
    line = scene_render::scene_switch_line(s.scene_switch);
    return s;
}

SceneLoader level_folder_scene_loader(std::filesystem::path data_dir) {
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

std::string scene_frame_run(SceneFrameState& s, game::Play& play, uint32_t level, const SceneLoader& load,
                            const SceneRunInputs& in) {
    std::string out;
    if (s.player && s.player->phase == game::kSceneFinished) return scene_end(s, play, in);
    out += scene_render::scene_debug_kill_probe(play, in.debug_kill);
    scene_render::DroppedSceneRequests dropped;
    scene_render::SceneIntakeContext intake = in.intake;
    intake.level = level;
    intake.scene_switch_set = s.scene_switch.kind != scene_render::kSceneSwitchUnset;
    out += scene_render::scene_flow_intake(play, s.pending, intake, in.outlets ? *in.outlets : dropped);
    if (!s.player) {
        const bool forced = s.arrival_considered == 0 && play.tick.frame >= 2 &&
                            s.scene_switch.kind == scene_render::kSceneSwitchNumber;
        std::optional<SceneStartRequest> next;
        if (forced) {
            next = SceneStartRequest{s.scene_switch.scene, 0};
        } else if (!s.pending.empty()) {
            next = s.pending.front();
            s.pending.pop_front();
        }
        const bool started = next && scene_start(s, play, level, load, in, *next, forced, out);
        if (!started && play.game.flow_mode == kFlowModeScene && s.pending.empty()) {
            // Nothing plays, nothing is to start: the mode a request left set
            // has nothing to wait for.
            play.game.flow_mode = 0;
            hero_release_after_scene(play);
        }
    }
    if (s.player) out += scene_step(s, play, level, in);
    return out;
}

std::string scene_frame_run(SceneFrameState& state, game::Play& play, uint32_t level, const SceneLoader& load,
                            const SceneSaveCalls& saves) {
    SceneSaveOutlets outlets(saves);
    SceneRunInputs in;
    in.outlets = &outlets;
    return scene_frame_run(state, play, level, load, in);
}

namespace {

// The program's outlets: the card's save queue and the ending buffer with a
// start state, the pause watch's title-world queue and movie queue; the
// travel queue is not there yet (its stand-in drops the request).
class SceneProgramOutlets final : public scene_render::SceneRequestOutlets {
public:
    SceneProgramOutlets(Play& play, StartState* start) : play_(play), start_(start) {}
    void queue_save(int32_t target_level) override {
        if (start_) saves::queue_save_request(play_, start_->progress, 0, target_level);
    }
    void store_ending_save() override {
        if (start_) saves::store_ending_save(start_->progress);
    }
    void title_world_event(uint8_t kind, int32_t value) override {
        if (play_.pause) play_.pause->title_events.push_back({kind, value});
    }
    void movie(const scene_render::SceneMovieRequest& r) override {
        movie_render::MovieRequest m;
        m.continuation = r.continuation;
        m.file = r.file;
        m.movie = r.movie;
        m.fade_length = r.fade;
        movie_render::movie_request_push(m);
    }
    void leave_level(int32_t) override {}

private:
    Play& play_;
    StartState* start_;
};

}  // namespace

void scene_frame_system(platform::World& w) {
    if (!w.resource_bypass_change<Play>()) return;
    if (!w.resource<SceneFrameState>()) w.insert_resource(SceneFrameState{});
    Play& play = w.res_mut<Play>();
    scene_render::serve_cinematic_request(play.game.game, play.cinematic_served);
    SceneFrameState& s = w.res_mut<SceneFrameState>();
    s.runs = game::strict_add(s.runs, uint64_t{1});
    // The program's links: the level folder's speech and the loaded level's
    // actors (the level handed in again every run).
    if (s.links_joined == 0) {
        s.speech = std::make_shared<scene_render::FolderSceneSpeech>(data_root());
        s.actors = std::make_shared<scene_render::LevelSceneActors>(data_root());
        s.links_joined = 1;
    }
    if (auto* actors = dynamic_cast<scene_render::LevelSceneActors*>(s.actors.get())) {
        SceneActorTemplates templates;
        if (play.class_templates)
            templates = [t = play.class_templates](uint16_t class_id) { return game::class_spawn_template(*t, class_id); };
        actors->bind(w.resource_bypass_change<LevelData>(), std::move(templates), &w);
    }
    StartState* start = w.resource_bypass_change<StartState>();
    SceneProgramOutlets outlets(play, start);
    SceneRunInputs in;
    in.outlets = &outlets;
    in.intake.missions = &play.missions;
    if (start && play.level < start->progress.levels.size())
        in.intake.level_missions = &qz::at(start->progress.levels, play.level).flags_3004;
    in.start_env = [start] {
        SceneStartEnv e;
        e.language = game_language();
        if (start) {
            const bool on = options_of(start->progress).subtitles;
            e.option = int32_t{on};
            e.subtitles = uint8_t{on};
        }
        return e;
    };
    in.app_frame = s.runs;
    in.debug_kill = debug_kill_tick();
    // The scene pad: the play script at the menus' frame, else the live pad;
    // without either it is not advanced.
    const PadScript* script = w.resource<PadScript>();
    const MenuMode* menu = w.resource<MenuMode>();
    const game::PadFrame* live = w.resource<game::PadFrame>();
    if (script || live) {
        in.advance_pad = [script, menu, live](game::PadState& pad) {
            const game::PadFrame frame = choose_pad_frame(script, menu, 1, true, live ? *live : game::PadFrame{});
            const game::PadReport report = game::pad_frame_to_ps2_report(frame);
            game::pad_update(pad, std::span<const uint8_t>(report), false);
        };
    }
    in.view = w.resource_bypass_change<PlayView>();
    MenuMode* mode = w.resource_bypass_change<MenuMode>();
    uint8_t menu_mode = mode ? mode->mode : 0;
    in.menu_mode = &menu_mode;
    const bool playing_before = s.player.has_value();
    const std::string out = scene_frame_run(s, play.game, play.level, level_folder_scene_loader(data_root()), in);
    if (mode && mode->mode != menu_mode) {
        w.res_mut<MenuMode>().mode = menu_mode;
    } else if (!mode && menu_mode != 0) {
        // The menus make their record when a mode other than 0 begins, and
        // so does a scene: without it the menus would run over the scene as
        // over the game. Its frame goes on from the play script's time.
        w.insert_resource(MenuMode{.frame = play_script_time(play.tick()), .mode = menu_mode});
    }
    // The view's scene fields were written while a scene played or ended.
    if (in.view && (playing_before || s.player)) w.res_mut<PlayView>();
    if (!out.empty()) {
        std::fputs(out.c_str(), stdout);
        std::fflush(stdout);
    }
}

}  // namespace qz::engine::gameplay
