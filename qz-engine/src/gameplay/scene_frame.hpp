// The engine side of the cut-scene requests. Before every game tick the
// scene starts that the game logic queued on the game state's level-flow list
// (kind 0: the scene number in the 64-bit field, the arrival marker in bit 0
// of the argument) are taken out into a ring and served one at a time: the
// scene's lump is loaded from the level folder, and the scene player is
// stepped once a run until it reports the scene finished; then the hero is
// handed back to the game. A lump that does not load is consumed with a
// warning and the hero is released at once, so that a class or an item that
// parked him in the cut-scene state (100) waiting for the scene does not hold
// him there for good.
//
// The save requests of the list are served here too, in their order: kind 5
// (the automatic save of the level being played), kind 12 (a save naming a
// level) and kind 6 (the ending buffer, filled before the last boss).
// The other kinds of the list stay where they are for their own readers (the
// fade, the menus and media requests, the mission checks of class code).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/src/error.hpp"
#include "qz-formats/src/level/scene.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/scene_player/scene_player.hpp"

namespace qz::platform {
class World;
}

namespace qz::game {
struct Play;
}

namespace qz::engine::gameplay {

inline constexpr uint32_t kFlowSceneStart = 0;
inline constexpr uint32_t kHeroSceneState = 100;
// The pending-flow mode while a scene is pending or playing.
inline constexpr uint32_t kFlowModeScene = 2;

struct SceneStartRequest {
    uint64_t scene = 0;
    uint8_t arrival = 0;  // bit 0: the level's arrival scene
    friend bool operator==(const SceneStartRequest&, const SceneStartRequest&) = default;
};

// The scene requests waiting and the scene playing (a resource of the world).
struct SceneFrameState {
    std::deque<SceneStartRequest> pending;
    std::optional<game::ScenePlayer> player;
    uint64_t scene = 0;        // the number of the scene playing
    uint64_t frame_count = 0;  // scene steps since the scene started
    uint64_t frame_at_end = 0;  // the game's frame counter when the last scene ended
    uint8_t ended = 0;          // set on the run a scene ends
    uint64_t runs = 0;          // runs of the system: the frame the messages name
};

// Loads scene `scene` of level `level`.
using SceneLoader = std::function<Res<formats::CutScene>(uint32_t level, uint64_t scene)>;

// The loader of the program: levels/NN/level_header.bin and the scene's lump
// "scene/NN_ntsc.bin" of the level folder under `data_dir`.
SceneLoader level_folder_scene_loader(std::filesystem::path data_dir);

// Moves the scene starts (kind 0) of the level-flow list, in their order, to
// the end of the ring; every other request stays in the list in its order.
void scene_request_intake(std::vector<game::FlowRequest>& flow, std::deque<SceneStartRequest>& pending);

inline constexpr uint32_t kFlowSave = 5;
inline constexpr uint32_t kFlowEndingSave = 6;
inline constexpr uint32_t kFlowSaveToLevel = 12;

// What the save requests call: the save queue with its target level (-1 for
// none) and the ending buffer's fill. Empty when there is no start state:
// the requests are then taken out and nothing is saved.
struct SceneSaveCalls {
    std::function<void(int32_t target_level)> queue_save;
    std::function<void()> store_ending;
};

// Takes the save requests (kinds 5, 6 and 12) out of the level-flow list and
// serves them in their order; every other request stays in its order.
void scene_save_intake(std::vector<game::FlowRequest>& flow, const SceneSaveCalls& calls);

// Releases the hero from the cut-scene state: when he is in state 100, the
// override {state 0, argument 1} goes into the game state's snapshot of this
// frame (a fresh one stamped with the frame counter when there is none for
// this frame). In any other state nothing changes.
void hero_release_after_scene(game::Play& play);

// One run: the end of a finished scene, the intake (saves, then scene
// starts), the start of the oldest pending scene when none plays, one step of
// the scene playing. Returns the lines for standard output.
std::string scene_frame_run(SceneFrameState& state, game::Play& play, uint32_t level, const SceneLoader& load,
                            const SceneSaveCalls& saves = {});

// The fixed-step system, before the game tick; nothing without Play.
void scene_frame_system(platform::World& world);

}  // namespace qz::engine::gameplay
