// The program's two scene links: the speech read from the level folder of
// the data folder, and the actors drawn with the loaded level's classes
// (and the ships of the data folder), holding moby slots of the game's
// table while the scene plays.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "qz-engine/src/scene_render/cut_scene_actors.hpp"
#include "qz-engine/src/scene_render/scene_actor_render.hpp"
#include "qz-engine/src/scene_render/scene_links.hpp"

namespace qz::engine {
struct LevelData;
}

namespace qz::engine::scene_render {

class FolderSceneSpeech final : public SceneSpeech {
public:
    explicit FolderSceneSpeech(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}
    void load(const SceneLinkScene& scene, std::span<const game::SceneAudioCommand> commands) override;

private:
    std::filesystem::path data_dir_;
};

// The level is handed in before every run (none: no level loaded, the
// scene's actors are not set up), with the world whose renderer draws the
// actors (none: no entities) and whose ActiveScene (when it has one) holds
// the playing scene's actor list from the spawn to the release.
class LevelSceneActors final : public SceneActors {
public:
    explicit LevelSceneActors(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}
    void bind(LevelData* level, SceneActorTemplates templates, platform::World* world = nullptr);
    std::vector<std::string> spawn(const SceneLinkScene& scene, const formats::CutScene& cut,
                                   game::Play* play) override;
    void pose(const game::SceneFrame& step, game::Play* play) override;
    void release(game::Play* play) override;
    std::vector<game::SceneActor> game_actors(const game::Play& play) const override;
    const SceneActorSet& set() const { return set_; }

private:
    // The actor list and the set-up flag into the world's ActiveScene.
    void publish();

    std::filesystem::path data_dir_;
    LevelData* level_ = nullptr;
    SceneActorTemplates templates_;
    std::unique_ptr<LevelSceneActorHost> host_;  // the host of the playing scene's actors
    const formats::CutScene* scene_ = nullptr;
    SceneActorSet set_;
    platform::World* world_ = nullptr;
    SceneActorRender render_;
};

}  // namespace qz::engine::scene_render
