// The intake of the level-flow requests that the game logic left on the game
// state during the previous tick. The whole list is taken out every run and
// each record served in its order; a kind of 13 or more ends the pass (it and
// the records after it are dropped):
//   0 a scene start (the scene in the 64-bit field, the arrival marker in
//     bit 0 of the byte argument), 1 a movie (file value + 2), 2 a mission
//     done, 3 nothing here (a fade to black, read right after its tick),
//     4 the ship hidden (argument bit 0) or shown, 5 the automatic save,
//     6 the ending save, 7 the slideshow, 8 a movie (file value + 40),
//     9 a menu mode, 10 a movie (file value + 64), 11 the level left,
//     12 a save naming a level.
// The scene starts join the pending ring; an arrival start is dropped while
// QZ_SCENE is set in any form.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {
struct Play;
}

namespace qz::engine::scene_render {

struct SceneStartRequest {
    uint64_t scene = 0;
    uint8_t arrival = 0;  // bit 0: the level's arrival scene
    friend bool operator==(const SceneStartRequest&, const SceneStartRequest&) = default;
};

// A movie the requests ask for: its file number, the movie id (the
// request's value) and the continuation handed back when it ends.
struct SceneMovieRequest {
    int32_t file = 0;
    int32_t movie = 0;
    std::optional<uint64_t> continuation;
    uint32_t fade = 4;
    friend bool operator==(const SceneMovieRequest&, const SceneMovieRequest&) = default;
};

// Where the requests that are not the scenes' own go: the save queue, the
// ending buffer, the title-world queue, the movie queue and the travel
// queue. Each is called in the order of the requests.
class SceneRequestOutlets {
public:
    virtual ~SceneRequestOutlets() = default;
    // Kind 5 (target -1) and kind 12 (the request's level).
    virtual void queue_save(int32_t target_level) = 0;
    virtual void store_ending_save() = 0;
    // Kind 7 (0, 0) and kind 9 (1, the value).
    virtual void title_world_event(uint8_t kind, int32_t value) = 0;
    virtual void movie(const SceneMovieRequest& request) = 0;
    virtual void leave_level(int32_t value) = 0;
};

// Drops every request: what the intake calls where nothing is there to serve it.
class DroppedSceneRequests final : public SceneRequestOutlets {
public:
    void queue_save(int32_t) override {}
    void store_ending_save() override {}
    void title_world_event(uint8_t, int32_t) override {}
    void movie(const SceneMovieRequest&) override {}
    void leave_level(int32_t) override {}
};

// What the intake reads and writes besides the game state.
struct SceneIntakeContext {
    uint32_t level = 0;
    // The visit's 16 mission bytes and the current level's in the start
    // state's level table (null: not kept).
    std::array<uint8_t, 16>* missions = nullptr;
    std::array<uint8_t, 16>* level_missions = nullptr;
    // QZ_SCENE is set in any form: arrival starts are dropped.
    bool scene_switch_set = false;
};

inline constexpr uint32_t kSceneFlowKinds = 13;

// Serves the whole level-flow list of `play` in order (leaving it empty),
// appends the scene starts to `pending`; returns the lines for standard output.
std::string scene_flow_intake(game::Play& play, std::deque<SceneStartRequest>& pending,
                              const SceneIntakeContext& ctx, SceneRequestOutlets& outlets);

// A planet's cinematic that the game asked for since the last run (its
// request counter moved on from `served`) is shown as the game's timed
// message: the message serial moves on by one and the line takes the
// cinematic's code and its duration, for the HUD's message line to show.
// `served` takes the counter. Returns whether a request was served.
bool serve_cinematic_request(game::GameState& game, uint32_t& served);

}  // namespace qz::engine::scene_render
