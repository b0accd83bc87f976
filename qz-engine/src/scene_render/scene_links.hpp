// What the cut-scene frame system hands to its two neighbours: the speech
// loader, which turns a step's audio commands into scene events, and the
// actors, which are spawned at a scene's start, posed every step and
// released at its end. Each has an empty default (no speech, no actors) that
// the state holds until the program joins its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qz-formats/src/level/scene.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/scene_player/scene_player.hpp"

namespace qz::game {
struct Play;
}

namespace qz::engine::scene_render {

// The scene a link works for: its number, the level and the language.
struct SceneLinkScene {
    uint64_t scene = 0;
    uint32_t level = 0;
    uint32_t language = 0;
};

class SceneSpeech {
public:
    virtual ~SceneSpeech() = default;
    // Pushes at most one scene event per command, in order.
    virtual void load(const SceneLinkScene& scene, std::span<const game::SceneAudioCommand> commands) = 0;
};

// Loads no speech: a scene played with it has no audio events.
class SilentSceneSpeech final : public SceneSpeech {
public:
    void load(const SceneLinkScene&, std::span<const game::SceneAudioCommand>) override {}
};

class SceneActors {
public:
    virtual ~SceneActors() = default;
    // Sets up the actors of the scene's first chunk and gives them moby
    // slots; returns the lines to print, one per actor. The warnings of a
    // failure are its own (the scene plays on).
    virtual std::vector<std::string> spawn(const SceneLinkScene& scene, const formats::CutScene& cut,
                                           game::Play* play) = 0;
    // Poses the actors from the step's keys.
    virtual void pose(const game::SceneFrame& step, game::Play* play) = 0;
    // Releases the actors' moby slots and despawns them.
    virtual void release(game::Play* play) = 0;
    // The actors as the game logic's scene list holds them, as the last
    // step posed them (none before the first pose).
    virtual std::vector<game::SceneActor> game_actors(const game::Play& play) const = 0;
};

// Spawns and poses no actors.
class NoSceneActors final : public SceneActors {
public:
    std::vector<std::string> spawn(const SceneLinkScene&, const formats::CutScene&, game::Play*) override {
        return {};
    }
    void pose(const game::SceneFrame&, game::Play*) override {}
    void release(game::Play*) override {}
    std::vector<game::SceneActor> game_actors(const game::Play&) const override { return {}; }
};

// The commands handed to the speech loader on a scene's start run: one of
// kind 0, which ends any scene audio of an earlier scene.
std::vector<game::SceneAudioCommand> initial_audio_commands();

}  // namespace qz::engine::scene_render
