// The scene player: one cut-scene played frame by frame. A fade to black over
// 6 frames, 5 black frames in which the speech starts, the scene itself
// (camera keys, actor position keys and subtitles of the loaded scene), the
// ending frame, a 12-frame fade to black and one frame with the end report.
// The presentation keeps the player, steps it once a frame with the pad and
// turns each returned frame into pictures, poses, subtitles and scene audio;
// it drops the player once its phase is 5.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "qz-formats/src/level/scene.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/scene_player/camera.hpp"

namespace qz::game {

// Phases of a playing scene.
inline constexpr int32_t kSceneFadeToBlack = 0;
inline constexpr int32_t kSceneBlack = 1;
inline constexpr int32_t kScenePlaying = 2;
inline constexpr int32_t kSceneFadeOut = 3;
inline constexpr int32_t kSceneEndReport = 4;
inline constexpr int32_t kSceneFinished = 5;

// Kinds of the returned frames.
inline constexpr uint32_t kSceneFrameFadeIn = 0;
inline constexpr uint32_t kSceneFrameBlack = 1;
inline constexpr uint32_t kSceneFramePlaying = 2;
inline constexpr uint32_t kSceneFrameEnding = 3;
inline constexpr uint32_t kSceneFrameFadeOut = 4;
inline constexpr uint32_t kSceneFrameFinished = 5;

// Pad bits read by the skip rule.
inline constexpr uint32_t kScenePadL2 = 0x1, kScenePadR2 = 0x2, kScenePadL1 = 0x4, kScenePadR1 = 0x8;
inline constexpr uint32_t kScenePadStart = 0x800;

// The pad word of a step: held buttons low, newly pressed ones high.
constexpr uint64_t scene_pad(uint32_t held, uint32_t pressed) { return uint64_t{pressed} << 32 | held; }

struct SceneActorKey {
    uint64_t actor = 0;  // position in the chunk's actor list
    uint64_t chunk = 0;
    uint32_t word = 0;   // the actor record's class word
    Ps2Float weight;     // 0, 0.5 or (on a cut) 1 towards the next key
    Ps2Float x, y, z;
    uint8_t key = 0;  // chunk frame / 2
    uint8_t next_key = 0;
    friend bool operator==(const SceneActorKey&, const SceneActorKey&) = default;
};
void digest_fields(Digest& d, const SceneActorKey& k);

struct SceneSubtitleShown {
    std::vector<uint8_t> text;
    uint32_t range = 0;  // first frame in the low 16 bits, last frame in the high
    friend bool operator==(const SceneSubtitleShown&, const SceneSubtitleShown&) = default;
};
void digest_fields(Digest& d, const SceneSubtitleShown& s);

inline constexpr uint32_t kSceneAudioSpeech = 1;
inline constexpr uint32_t kSceneAudioStopSpeech = 2;
inline constexpr uint32_t kSceneAudioEnd = 3;

struct SceneAudioCommand {
    uint32_t kind = 0;
    int32_t a = 0;  // speech: -3; end: ticks before the music resumes
    uint32_t b = 0;  // speech: 3
    uint64_t c = 0;  // speech: the scene's speech number
    uint64_t d = 0;  // speech: the language
    friend bool operator==(const SceneAudioCommand&, const SceneAudioCommand&) = default;
};
void digest_fields(Digest& d, const SceneAudioCommand& c);

struct SceneEndReport {
    float fov_tangent = 0.63f;
    uint32_t music_resume_delay = 30;
    uint8_t skipped = 0;
    friend bool operator==(const SceneEndReport&, const SceneEndReport&) = default;
};
void digest_fields(Digest& d, const SceneEndReport& r);

struct ScenePlayer {
    std::vector<SceneActorKey> actor_keys;  // of the last played frame
    std::optional<SceneSubtitleShown> subtitle;
    int32_t phase = kSceneFadeToBlack;
    uint32_t phase_frame = 0;  // frames spent in phases 0, 1 and 3
    uint64_t language = 0;     // 0 .. 5
    // Skip conditions set by the presentation: any of a non-zero word, a set
    // flag or a count at or below 0 lets Start alone skip.
    uint32_t skip_word = 0;
    int32_t skip_count = 1;
    uint8_t skip_flag_a = 0, skip_flag_b = 0;
    uint8_t subtitles_on = 0;
    SceneCamera camera;  // of the last played frame
    std::shared_ptr<const formats::CutScene> scene;
    uint64_t chunk_index = 0;
    int32_t frame = 0;         // scene frames played
    uint32_t chunk_frame = 0;  // frame within the current chunk
    Ps2Float fade_in_cover;    // laid over the first frames of the scene
    float cover = 0.0f;        // of the fades before and after the scene
    uint8_t skipped = 0;
    uint8_t instant_cover = 0;  // the fade before the scene starts fully black
};
void digest_fields(Digest& d, const ScenePlayer& p);

struct SceneFrame {
    std::vector<SceneActorKey> actor_keys;
    std::vector<SceneAudioCommand> audio;
    std::optional<SceneSubtitleShown> subtitle;
    uint32_t kind = 0;
    uint32_t phase_frame = 0;  // kinds 0, 1 and 4
    SceneCamera camera;
    std::optional<SceneEndReport> end_report;  // the kind-5 frame after the fade-out
    int32_t frame = 0;
    float cover = 0.0f;
    Ps2Float fade_in_cover;
    uint8_t new_camera = 0;  // a freshly evaluated camera, or the last black frame
};
void digest_fields(Digest& d, const SceneFrame& f);

// One frame of the scene. A chunk without a camera key, or an actor without
// the two position keys, for the frame about to play ends the scene on that
// frame (with one warning) as its end frame would.
SceneFrame scene_player_step(ScenePlayer& player, uint64_t pad);

}  // namespace qz::game
