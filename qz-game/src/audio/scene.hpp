// Scene audio: what cut-scenes, the menus and the vendor do to the sound
// without going through the voice slots. A scene holds the level music and
// plays its own speech stream; the pause screens freeze the game's sound
// groups and hold the music; when a scene ends the music comes back after a
// delay. A voice is frozen by zeroing its pitch and volume register and
// thawed by restoring both.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "qz-game/src/audio/audio_frame.hpp"
#include "qz-game/src/audio/audio_state.hpp"
#include "qz-game/src/audio/mixer.hpp"
#include "qz-game/src/engine_glue/engine_glue.hpp"

namespace qz::game {

// Sound groups 0, 2, 3 and 4: the music (group 1) and group 5 keep playing.
inline constexpr uint32_t kGameAudioPauseMask = 29;

inline constexpr uint8_t kSceneStarts = 0;
inline constexpr uint8_t kSceneSpeech = 1;
inline constexpr uint8_t kSceneStopSpeech = 2;
inline constexpr uint8_t kSceneEnds = 3;

inline constexpr uint8_t kSpeechGroup = 2;
inline constexpr int8_t kSpeechPriority = 127;
inline constexpr uint16_t kSpeechAdsr1 = 0x00ff;
inline constexpr uint16_t kSpeechAdsr2 = 0x1fc0;

// One scene event: start, speech (the payload a whole VAG file), stop the
// speech, end (the music comes back after `value` frames).
void scene_audio_command(AudioState& audio, const SceneEvent& event);

// The speech voice keyed off (when it still plays its line) and its claim
// freed; nothing without a speech.
void stop_scene_speech(AudioState& audio);

// A voice line on the scene voice: the scene command "speech" with the
// line's whole file, and the command "stop the speech".
void scene_speech_start(AudioState& audio, std::shared_ptr<const std::vector<uint8_t>> line);
void scene_speech_stop(AudioState& audio);

void pause_sound_categories(AudioState& audio, uint32_t mask);
void resume_sound_categories(AudioState& audio, uint32_t mask);

// The menus' pause: the game's groups frozen and the music held.
void pause_game_audio(AudioState& audio);
// Thaws the game's groups; the music too when asked and held.
void resume_game_audio(AudioState& audio, bool release_music);

// Silences the live music voices, remembering what they played at.
void hold_music(AudioState& audio);
// Lets go of the hold: the music voices not re-keyed since come back.
void release_held_music(AudioState& audio);

struct MusicVoiceCounts {
    uint32_t playing = 0;
    uint32_t held = 0;
    friend bool operator==(const MusicVoiceCounts&, const MusicVoiceCounts&) = default;
};
MusicVoiceCounts music_voice_counts(const AudioState& audio);
bool speech_active(const AudioState& audio);

// The mixer's hold on the music voices.
class SceneMusicHold final : public MusicHold {
public:
    void hold_music(AudioState& state) override { qz::game::hold_music(state); }
};

// The audio step's neighbours as built: the level music player and the
// scene holds.
class GameAudioFrameNeighbours final : public AudioFrameNeighbours {
public:
    void start_level_music(MusicPlayer& music) override;
    // The seam's piece number is 16 bits, the player keeps 8: stored
    // truncated (0xffff, none, is 255).
    void request_music_track(MusicPlayer& music, int32_t track, uint16_t next) override;
    void music_reply(MusicPlayer& music, const HandleReply& reply) override;
    std::vector<HandleCommand> music_step(MusicPlayer& music) override;
    void scene_audio_command(AudioState& audio, const SceneEvent& event) override;
    void release_held_music(AudioState& audio) override;
};

// The cut-scene path's audio step: drains the scene event queue and runs the
// events in queue order, runs the game audio step when the scene lets it
// run, then mixes one step of frames onto the end of `frames`.
void scene_audio_step(AudioState& audio, bool run_frame_update, const ListenerFrame& listener, uint32_t tick,
                      uint32_t& seed, const AudioFrameInputs& in, std::vector<StereoFrame>& frames);

}  // namespace qz::game
