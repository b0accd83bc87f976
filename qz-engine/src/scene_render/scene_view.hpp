// The smaller systems around the cut-scene frame system: the ended state of
// a finished scene held until the game may be seen, the letterbox bars the
// game asks for outside a scene, and the reset when the level is left.
#pragma once

#include <cstdint>
#include <optional>

namespace qz::platform {
class World;
}

namespace qz::game {
struct Play;
}

namespace qz::engine::gameplay {
struct SceneFrameState;
}

namespace qz::engine::scene_render {

// What the ended state waits for besides the scene state: whether a movie
// plays or is queued (none: the program runs without the movie plug-in), the
// game (none: no level runs) and the menus' mode.
struct ScenePostInputs {
    std::optional<bool> movie_busy;
    const game::Play* play = nullptr;
    uint8_t menu_mode = 0;
};

// One fixed step after the game tick while the scene's ended flag is set: a
// movie that takes over clears it; else a gameplay tick past the one the
// scene ended at is recorded, and the flag is cleared unless a scene is
// still pending, a scene start or movie waits in the level-flow list, a
// scene or movie hand-off in the presentation list, or a menu is open.
// Returns whether the state changed.
bool scene_post_step(gameplay::SceneFrameState& scene, const ScenePostInputs& in);

// Whether the level-flow list holds a scene start or a movie (kinds 0, 1) or
// the presentation list a scene or a movie hand-off (kinds 1, 2).
bool scene_request_pending(const game::Play& play);

inline constexpr int32_t kLetterboxHeight = 24;

// One frame of the letterbox outside a scene: one row taller (up to 24)
// while the game asks for the bars, else one shorter (down to 0). A scene
// that is active keeps the height.
int32_t letterbox_step(int32_t height, bool scene_active, bool bars);

// Leaving the level: the scene state loses its player, actors, pending
// scenes, counters, flags, font copy and letterbox; its fade level becomes 1 (black).
// The switches and the arrival-considered flag stay.
void scene_unload(gameplay::SceneFrameState& scene, game::Play* play);

// The systems.
void scene_post_system(platform::World& world);
void scene_unload_system(platform::World& world);

inline constexpr const char* kScenePostSystem = "scene_post_system";
inline constexpr const char* kSceneUnloadSystem = "scene_unload_system";

}  // namespace qz::engine::scene_render
