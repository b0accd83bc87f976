// The title scene: behind the title screen a small world loops one scene for
// as long as the title is up. Its camera follows the scene's keys, its actors
// their tracks, and five ambient sounds play in fixed windows of the frames
// run. A movie holds the scene; after it the scene starts again from frame 0.
// The engine's title system owns the record, runs one frame of it while the
// title world is loaded and the front end shows the title, and mixes the
// audio on the pages where the menus do not.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "qz-formats/src/level/scene.hpp"
#include "qz-formats/src/level/sound_defs.hpp"
#include "qz-game/src/audio/audio_state.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/scene_player/camera.hpp"
#include "qz-game/src/scene_player/scene_player.hpp"
#include "qz-game/src/travel/space/space_travel.hpp"

namespace qz::game {

// The title scene always runs 96 frames per chunk.
inline constexpr int32_t kTitleChunkFrames = 96;
// The field-of-view tangent of the title camera, whatever the key holds.
inline constexpr float kTitleFovTangent = 0.63f;

// Where the title scene stands.
struct TitleScenePlayer {
    SharedScene scene;  // none: nothing plays
    uint64_t chunk_index = 0;
    int32_t frame = 0;
    int32_t chunk_frame = 0;
};
void digest_fields(Digest& d, const TitleScenePlayer& p);

struct TitleSceneFrame {
    std::vector<SceneActorKey> actor_keys;
    std::optional<SceneCamera> camera;
};
void digest_fields(Digest& d, const TitleSceneFrame& f);

// One ambient sound window, frames inclusive; the sound entry is value + 2.
struct TitleSoundWindow {
    uint64_t first = 0;
    uint64_t last = 0;
    uint32_t value = 0;
};
inline constexpr std::array<TitleSoundWindow, 5> kTitleSoundWindows{{
    {0, 99999999, 2},
    {0, 99999999, 3},
    {0, 99999999, 0},
    {740, 1240, 4},
    {276, 300, 1},
}};

// The title step's own part of the title world's run-time record.
struct TitleSceneState {
    TitleScenePlayer player;
    std::array<int32_t, 5> sound_slots{-1, -1, -1, -1, -1};  // -1: not playing
    std::vector<SpaceActorDraw> draws;                        // rebuilt each frame
    uint64_t frame_count = 0;
    uint8_t held = 0;  // a movie holds the scene
};
void digest_fields(Digest& d, const TitleSceneState& s);

// One frame of the looping scene.
TitleSceneFrame title_scene_step(TitleScenePlayer& player);

// Starts and stops the five windowed sounds for the frame count; `entries` are
// the title world's sound definitions.
void title_ambient_sounds(TitleSceneState& state, AudioState& audio, const std::vector<formats::SoundDef>& entries,
                          const SlotPoint& listener, uint32_t& seed);

// The listener position of the title camera (zeros without one).
SlotPoint title_listener(const std::optional<SceneCamera>& camera);

struct TitleTravelInput {
    bool movie_hold = false;  // a movie plays or is queued
    uint32_t page = 0;        // the front end's page
    AudioState* audio = nullptr;                           // the ambient sounds need both
    const std::vector<formats::SoundDef>* entries = nullptr;
};

// What the frame asks of its caller.
struct TitleTravelOutcome {
    bool ran = false;  // the scene stepped (not held, a scene present)
    bool mix = false;  // pages 0 and 4: the caller runs the voices and mixes
};

// One frame of the title system once the caller found the title up and the
// world loaded: the movie hold, the ambient sounds, the scene step and the
// actors' draw records. A returned camera replaces `camera`.
TitleTravelOutcome title_travel_frame(TitleSceneState& state, const TitleTravelInput& in,
                                      std::optional<SceneCamera>& camera);

}  // namespace qz::game
