/*
 * Loads a scene's speech from the data folder and keeps its actors from spawn to release. The
 * level, templates and world come in through bind; spawn then builds a host over them and fills
 * the actor set, pose moves that set by the step's keys, and release gives it back. The host and
 * the scene pointer are set and cleared together, and publish copies the set into the world's
 * ActiveScene.
 */
#include "qz-engine/src/scene_render/scene_level_links.hpp"

#include <utility>

#include "core/src/log.hpp"
#include "qz-engine/src/scene_render/scene_speech.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::engine::scene_render {

void FolderSceneSpeech::load(const SceneLinkScene& scene, std::span<const game::SceneAudioCommand> commands) {
    load_scene_speech({data_dir_, scene.level, scene.scene, scene.language}, commands);
}

void LevelSceneActors::bind(LevelData* level, SceneActorTemplates templates, platform::World* world) {
    level_ = level;
    templates_ = std::move(templates);
    world_ = world;
}

namespace {

// Built afresh for each call, since it points into play; without play the pointers keep their
// defaults.
SceneActorGame level_links_game(game::Play* play, const SceneActorTemplates& templates) {
    SceneActorGame g;
    if (!play) return g;
    g.table = &play->tick.mobys;
    g.state = &play->game;
    g.spawn_template = templates;
    g.frame = play->tick.frame;
    g.hero_moby = play->tick.hero_row;
    return g;
}

}  // namespace

std::vector<std::string> LevelSceneActors::spawn(const SceneLinkScene& scene, const formats::CutScene& cut,
                                                 game::Play* play) {
    // Actors of an earlier scene go first, because the set that names their slots is about to be
    // filled anew.
    if (host_) release(play);
    if (!level_) {
        log_warn("scene", "scene {}: no level loaded, its actors are not set up", scene.scene);
        return {};
    }
    LevelSceneActorHost::EntitySpawner entities;
    LevelSceneActorHost::EntityDespawner despawn;
    if (platform::World* world = world_) {
        // The callback works on this object's render_ and set_, so the object must stay in place
        // while the host keeps it.
        entities = [this, world](size_t k, const SceneActorClass& cls) {
            return scene_actor_spawn_entities(*world, render_, set_, k, cls);
        };
        despawn = [world](std::span<const platform::Entity> e) { scene_actor_despawn_entities(*world, e); };
    }
    host_ = std::make_unique<LevelSceneActorHost>(*level_, data_dir_, templates_, std::move(entities),
                                                  std::move(despawn));
    Res<SceneActorSpawnReport> report = scene_actors_spawn(set_, cut, *host_, level_links_game(play, templates_));
    if (!report.ok()) {
        log_warn("scene", "scene {}: its actors are not set up: {}", scene.scene, report.error().alternate());
        set_ = SceneActorSet{};
        render_ = SceneActorRender{};
        host_.reset();
        return {};
    }
    for (const std::string& w : report->warnings) log_warn("scene", "scene {}: {}", scene.scene, w);
    // Only the address is kept: the caller's cut-scene must outlive the actors, as pose reads it
    // every step.
    scene_ = &cut;
    publish();
    return std::move(report->lines);
}

void LevelSceneActors::pose(const game::SceneFrame& step, game::Play* play) {
    if (!scene_ || set_.actors.empty()) return;
    scene_actors_pose(set_, *scene_, step.actor_keys, play ? &play->tick.mobys : nullptr, SceneActorLighting{});
    if (world_) scene_actor_upload(*world_, render_, set_);
    publish();
}

std::vector<game::SceneActor> LevelSceneActors::game_actors(const game::Play& play) const {
    return scene_actors_game_list(set_, play.game.class_joints);
}

void LevelSceneActors::publish() {
    ActiveScene* active = world_ ? world_->resource_mut<ActiveScene>() : nullptr;
    if (!active) return;
    // A scene with an empty actor list still counts as set up.
    active->set_up = scene_ ? 1 : 0;
    active->actors = scene_actors_cut_list(set_);
}

void LevelSceneActors::release(game::Play* play) {
    // The host needs the filled set here, so both are cleared only afterwards.
    if (host_) scene_actors_release(set_, *host_, level_links_game(play, templates_));
    set_ = SceneActorSet{};
    render_ = SceneActorRender{};
    host_.reset();
    scene_ = nullptr;
    publish();
}

}  // namespace qz::engine::scene_render
