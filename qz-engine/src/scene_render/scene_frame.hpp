// The engine side of the cut-scenes. Before every game tick the level-flow
// requests that the game logic queued during the tick before are taken out
// and served (scene_render/scene_requests.hpp): the scene starts join a ring
// and are served one at a time, the saves, movies, media and travel requests
// go to their queues. A scene's lump is loaded from the level folder and the
// scene player is stepped once a run, with the scene pad, until it reports
// the scene finished; then the hero is handed back to the game. A lump that
// does not load is consumed with a warning and the hero is released at once,
// so that a class or an item that parked him in the cut-scene state (100)
// waiting for the scene does not hold him there for good. QZ_SCENE's scene
// starts once, on the first run from gameplay tick 2 on.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/src/error.hpp"
#include "platform/src/labels.hpp"
#include "qz-formats/src/level/scene.hpp"
#include "qz-formats/src/ui/glyphs.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/scene_player/scene_player.hpp"
#include "qz-engine/src/scene_render/hero_overrides.hpp"
#include "qz-engine/src/scene_render/scene_links.hpp"
#include "qz-engine/src/scene_render/scene_requests.hpp"
#include "qz-engine/src/scene_render/scene_switches.hpp"

namespace qz::platform {
class World;
}

namespace qz::game {
struct Play;
}

namespace qz::engine::gameplay {

inline constexpr uint32_t kFlowSceneStart = 0;
inline constexpr uint32_t kHeroSceneState = scene_render::kHeroSceneState;
// The pending-flow mode while a scene is pending or playing.
inline constexpr uint32_t kFlowModeScene = 2;

using scene_render::SceneStartRequest;

// The scene requests waiting and the scene playing (a resource of the world).
struct SceneFrameState {
    std::deque<SceneStartRequest> pending;
    std::optional<game::ScenePlayer> player;
    uint64_t scene = 0;        // the number of the scene playing
    uint64_t frame_count = 0;  // scene steps since the scene started
    uint64_t frame_at_end = 0;  // the game's frame counter when the last scene ended
    uint8_t ended = 0;          // set on the run a scene ends
    uint64_t runs = 0;          // runs of the system: the frame the messages name

    // The switches, read when the system is set up, and the start's memory.
    scene_render::SceneSwitch scene_switch;
    uint8_t subtitles_switch = scene_render::kSubtitlesGameOption;
    uint8_t arrival_considered = 0;  // set by the first start: QZ_SCENE's scene plays once
    uint8_t actors_just_spawned = 0;  // the one-time hiding waits for the first black step
    uint32_t language = 0;            // taken at every start
    // The moby flag bits the hiding set, by moby, cleared again at the end.
    std::vector<std::pair<uint64_t, uint16_t>> marks;
    // The scene pad the player reads.
    game::PadState pad;
    std::shared_ptr<scene_render::SceneSpeech> speech = std::make_shared<scene_render::SilentSceneSpeech>();
    std::shared_ptr<scene_render::SceneActors> actors = std::make_shared<scene_render::NoSceneActors>();
    uint8_t links_joined = 0;  // 1: the program's speech and actors replaced the empty defaults

    // The view's share: the fade level shown and the letterbox height.
    float fade_level = 0.0f;
    int32_t letterbox = 0;

    // The overlay's copy of the level's three fonts (2,784 bytes), and
    // whether it holds them (1) or the level has none (0).
    std::array<formats::GlyphTable, 3> font{};
    uint8_t font_present = 0;
};

// The state the set-up inserts: the two switches from the process's
// snapshot. `line` receives QZ_SCENE's line (empty when it is not set).
SceneFrameState scene_frame_state_from_env(std::string& line);

// Loads scene `scene` of level `level`.
using SceneLoader = std::function<Res<formats::CutScene>(uint32_t level, uint64_t scene)>;

// The loader of the program: levels/NN/level_header.bin and the scene's lump
// "scene/NN_ntsc.bin" of the level folder under `data_dir`.
SceneLoader level_folder_scene_loader(std::filesystem::path data_dir);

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

// Releases the hero from the cut-scene state (scene_render/hero_overrides.hpp).
using scene_render::hero_release_after_scene;

// What one run reads besides the state and the game: the requests' outlets
// and the intake's context, the start's environment, the app frame the lines
// name and the advance of the scene pad (none: the pad is not advanced).
struct SceneStartEnv {
    uint8_t subtitles = 0;
    int32_t option = -1;  // the start state's subtitle option, -1 without one
    uint32_t language = 0;
};
struct PlayView;
struct SceneRunInputs {
    scene_render::SceneRequestOutlets* outlets = nullptr;
    scene_render::SceneIntakeContext intake;
    std::function<SceneStartEnv()> start_env;
    uint64_t app_frame = 0;
    std::function<void(game::PadState&)> advance_pad;
    // The play view's scene fields and the menus' mode (2 while a scene
    // plays, 0 once it ends); each may be absent.
    PlayView* view = nullptr;
    uint8_t* menu_mode = nullptr;
    // QZ_DEBUG_KILL's tick (scene_render/scene_debug_kill.hpp).
    std::optional<uint64_t> debug_kill;
};

// One run: the end of a finished scene, the intake, the start of QZ_SCENE's
// scene or of the oldest pending one when none plays, one step of the scene
// playing. Returns the lines for standard output.
std::string scene_frame_run(SceneFrameState& state, game::Play& play, uint32_t level, const SceneLoader& load,
                            const SceneRunInputs& in);
// The same with the save calls only (every other request dropped).
std::string scene_frame_run(SceneFrameState& state, game::Play& play, uint32_t level, const SceneLoader& load,
                            const SceneSaveCalls& saves = {});

// The fixed-step system, before the game tick; nothing without Play.
void scene_frame_system(platform::World& world);

// The set of the fixed-step system.
inline constexpr platform::SetLabel SceneFrameSet{"SceneFrameSet"};

}  // namespace qz::engine::gameplay

