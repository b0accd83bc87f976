// The audio output stage: once per fixed step the mixed frames of the audio
// state go into the output ring that the audio device plays, into the
// optional WAV dump (QZ_AUDIO_WAV) and, with QZ_AUDIO_TRACE=1, the trace
// lines. `AudioOutPlugin` owns it: the switches of the audio side, the option
// systems, the player's start and the catch-up of the audio ticks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/app.hpp"
#include "qz-engine/src/audio_out/output_ring.hpp"
#include "qz-engine/src/audio_out/wav_dump.hpp"
#include "qz-engine/src/gameplay/engine_feedback.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-game/src/audio/audio_state.hpp"
#include "qz-game/src/audio/level_sound.hpp"
#include "qz-game/src/audio/scene.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::engine::gameplay {
struct Play;
struct SceneFrameState;
}

namespace qz::engine::audio_out {

// The switches of the audio side, read once when the stage is built.
struct AudioOutSwitches {
    std::optional<int32_t> music_volume;    // QZ_AUDIO_MUSIC
    std::optional<int32_t> effects_volume;  // QZ_AUDIO_SFX
    std::optional<std::string> wav_path;    // QZ_AUDIO_WAV, as set (an empty one: no dump)
    uint64_t wav_limit = kDefaultWavSeconds * kSampleRate;  // QZ_AUDIO_WAV_SECONDS
    bool trace = false;                     // QZ_AUDIO_TRACE "1", trimmed
    bool reverb_off = false;                // QZ_REVERB "0", trimmed
};
AudioOutSwitches audio_out_switches_from_env();
// QZ_AUDIO_TRACE and QZ_REVERB: the trimmed text is exactly `value`.
bool audio_switch_is(const std::optional<std::string>& text, std::string_view value);

// What the scene audio tells the periodic trace line.
class SceneVoiceCounts {
public:
    virtual ~SceneVoiceCounts() = default;
    virtual std::pair<uint32_t, uint32_t> music_voice_counts(const game::AudioState& state) const = 0;  // playing, held
    virtual bool speech_active(const game::AudioState& state) const = 0;
};
// The scene audio's own counts.
class GameSceneVoiceCounts final : public SceneVoiceCounts {
public:
    std::pair<uint32_t, uint32_t> music_voice_counts(const game::AudioState& state) const override {
        const game::MusicVoiceCounts c = game::music_voice_counts(state);
        return {c.playing, c.held};
    }
    bool speech_active(const game::AudioState& state) const override { return game::speech_active(state); }
};

// Renders one step's frames of the audio state into the frame buffer.
class FrameMixer {
public:
    virtual ~FrameMixer() = default;
    virtual void mix_audio_frame(game::AudioState& state, uint64_t frames, std::vector<StereoFrame>& out) = 0;
};
// The sound driver's mixer, with the scene audio's hold on the music voices.
class DriverFrameMixer final : public FrameMixer {
public:
    void mix_audio_frame(game::AudioState& state, uint64_t frames, std::vector<StereoFrame>& out) override {
        game::mix_audio_frame(state, frames, out, hold_);
    }

private:
    game::SceneMusicHold hold_;
};

// The output fields of the audio resource; the audio state itself is the
// world's `gameplay::AudioState` beside it, rebuilt for every level.
struct AudioOut {
    std::vector<StereoFrame> frame_buffer;  // filled by the mixer, emptied by every submit
    std::optional<WavDump> wav_dump;
    std::shared_ptr<OutputRing> ring = std::make_shared<OutputRing>();
    uint64_t frame_counter = 0;  // submits so far: the audio ticks
    uint8_t trace_on = 0;
    uint8_t effects_override = 0;
    uint8_t music_override = 0;
    uint64_t last_report_tick = 0;
    std::shared_ptr<SceneVoiceCounts> scene = std::make_shared<GameSceneVoiceCounts>();
    std::shared_ptr<FrameMixer> mixer = std::make_shared<DriverFrameMixer>();
    // The menus' frames submitted in a row (0: the last submit was another
    // producer's), and the menus' mix being submitted now.
    uint64_t menu_frames = 0;
    uint8_t menu_submit = 0;

    AudioOut() = default;
    AudioOut(AudioOut&& o) noexcept;
    AudioOut& operator=(AudioOut&& o) noexcept;
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;
    // Writes the dump with whatever was collected, when not written yet.
    ~AudioOut();
};

// Applies the switches to a new state and output: volumes and overrides, the
// dump, the traces, and reverb off with its line on `out`.
void apply_audio_out_switches(const AudioOutSwitches& sw, AudioOut& output, game::AudioState& state,
                              std::FILE* out);

// Moves the frame buffer into the ring and the dump, then prints the traces.
// With the trace on, the first of the menus' frames in a row prints "audio
// trace: frame N: the menus mix (the game tick held)" and the first submit
// of another producer after them "audio trace: frame N: the menus' mix over
// after K frames".
void audio_submit_frame(AudioOut& output, game::AudioState& state, std::FILE* out = stdout,
                        std::FILE* err = stderr);

// The frames waiting in the ring.
uint64_t audio_ring_pending(const AudioOut& output);

// The name of a reverb type in the trace ("?" above 9).
const char* reverb_type_name(uint32_t type);

// The catch-up of the audio ticks: while fewer frames were submitted than
// game ticks ran, mix and submit one; nothing without a camera. Every 600
// audio ticks a status line.
void audio_catch_up(AudioOut& output, game::AudioState& state, uint64_t game_ticks, bool has_camera,
                    std::FILE* out = stdout);
std::string audio_status_line(AudioOut& output, const game::AudioState& state);

// The options copy of one fixed step: the game options' volumes (clamped to
// 0..1024) unless a switch set them, and mono from the stereo flag; each
// field written only when it changes.
void copy_audio_options(const AudioOut& output, game::AudioState& state, bool stereo, int32_t music_volume,
                        int32_t effects_volume);

// The under-water byte of the view, copied every fixed step (written only
// when it changes); without fog settings the view is not under water.
void copy_audio_underwater(game::AudioState& state, bool underwater);
// The voices' view mode: the game's mode word, 0 without a game.
void copy_audio_view_mode(game::AudioState& state, std::optional<uint32_t> mode_word);

// The audio state of a level being entered, from its sound data, with what
// the switches set at start carried over from the state it replaces: the
// overridden volumes, the trace lists and reverb off.
game::AudioState level_audio_state(const AudioOut& output, const game::AudioState& old, game::LevelSoundData sound);
// The same in the world: with the audio output present the state built from
// `sound` replaces the world's audio state (or becomes it); without the
// output, nothing (the program plays silent).
void rebuild_audio_state(platform::World& world, game::LevelSoundData sound);

// ---- The menus' sound ----------------------------------------------------------

// The menus' class: their sounds are class sounds of the hero's class, from
// a fixed point, owned by no moby.
inline constexpr int64_t kMenuSoundOwner = -1139;
inline constexpr uint32_t kMenuSoundFlags = 17;
inline constexpr game::SlotPoint kMenuSoundPoint{256.0f, 256.0f, 64.0f};

// Where the menus hear from: the hero position and the play camera, every
// float finite (a non-finite one becomes the largest finite of its sign).
game::ListenerFrame menu_listener(const game::HeroRecord& hero, const game::CameraOutput& camera,
                                  uint8_t underwater);

// The sound of one menus run while the game tick is held: the audio state's
// view mode becomes the game's menu-mode word, the voices are updated from
// `listener` at `tick`, and one step of frames is mixed and submitted (the
// catch-up then finds the step's frame already there).
void mix_menu_audio_frame(AudioOut& output, game::AudioState& state, uint32_t menu_mode_word,
                          const game::ListenerFrame& listener, uint32_t tick, const game::AudioFrameInputs& in,
                          std::FILE* out = stdout);

// The same for the game's run of the menus: the listener the hero with the
// play camera (under water as the audio state is), the voices' owners the
// moby table, at the game's tick, from its menu-mode word.
void mix_menu_play_frame(AudioOut& output, game::AudioState& state, const gameplay::Play& play,
                         std::FILE* out = stdout);

// The scene audio ended for the menus: the speech voice stopped, the scene
// marked over, the music it held and the music's resume released.
void end_scene_audio(game::AudioState& state);
// The speech voice stopped; with `release` the scene audio ended as well.
void stop_scene_voice(game::AudioState& state, bool release);

// Each byte a sound of the menus (kMenuSoundOwner, tick, the byte,
// kMenuSoundFlags, kMenuSoundPoint, the hero's class twice) started from
// `listener` with the voices' own generator.
void play_menu_sounds(game::AudioState& state, std::span<const uint8_t> sounds, uint64_t tick,
                      const game::SlotPoint& listener);

// The menus' sound in the world: present with the audio output and the
// audio state (a level with sound); every call does nothing otherwise.
class MenuAudioOut {
public:
    explicit MenuAudioOut(platform::World& w);
    bool present() const { return output_ != nullptr && state_ != nullptr; }
    game::AudioState* state() const { return present() ? state_ : nullptr; }
    // The Helpdesk's page speaks: her voice's group follows the music volume.
    void set_menu_voice(bool on);
    void play_menu_sounds(const gameplay::Play& play, std::span<const uint8_t> sounds);
    // The code entry's sound: the level's sound entry 1 at the camera.
    void play_code_sound(const gameplay::Play& play);
    void stop_scene_voice(bool release);
    void end_scene_audio();
    // The pause menu's hold on the game's sound: its sound groups frozen and
    // the music held while the menu is open, thawed (the music left held)
    // when the menus go back to the game.
    void pause_game_audio();
    void resume_game_audio();
    // Every voice and queued command dropped, the sound data kept.
    void rebuild_audio_state();
    void mix_frame(const gameplay::Play& play);

private:
    AudioOut* output_ = nullptr;
    game::AudioState* state_ = nullptr;
};

// ---- The cut-scene producer --------------------------------------------------

// What the cut-scene path asks of the scene being played.
struct SceneAudioFlags {
    bool active = false;            // the scene plays
    bool gameplay_ticks = false;    // the gameplay tick goes on under it
    bool loaded = false;            // its data is in
    bool run_frame_update = false;  // the game audio step runs during it
    friend bool operator==(const SceneAudioFlags&, const SceneAudioFlags&) = default;
};

// What the cut-scene path learns of the scene the world plays: none while
// the world keeps no scene state at all (the producer then stays silent and
// remembers no tick).
class ActiveSceneAudio {
public:
    virtual ~ActiveSceneAudio() = default;
    virtual std::optional<SceneAudioFlags> active_scene(const platform::World& w) const = 0;
};

// The flags of the scene the scene frame system keeps: active while its
// scene player is there, loaded while that player holds its scene, gameplay
// ticking under it as the play view lets the game tick run (no play view:
// ticking), and the game audio step run in every step the path mixes. None
// without the scene frame state.
std::optional<SceneAudioFlags> scene_audio_flags(const gameplay::SceneFrameState* scenes,
                                                 const gameplay::PlayView* view);

// The program's answer: scene_audio_flags over the world's scene frame state
// and play view.
class SceneFrameAudio final : public ActiveSceneAudio {
public:
    std::optional<SceneAudioFlags> active_scene(const platform::World& w) const override;
};

// The resource through which the cut-scene producer finds the scene, and the
// game tick it saw last.
struct SceneAudioSource {
    std::shared_ptr<ActiveSceneAudio> scene = std::make_shared<SceneFrameAudio>();
    std::optional<uint64_t> remembered_tick;
};

// Whether the cut-scene producer mixes this fixed step; remembers the game
// tick `play_tick` (forgets it without a level in play). A scene that lets
// gameplay tick under it is heard through the gameplay tick except in the
// steps no game tick ran.
bool scene_producer_due(std::optional<uint64_t>& remembered, const std::optional<SceneAudioFlags>& scene,
                        std::optional<uint64_t> play_tick);

// The camera the cut-scene path hears from: the scene's own while the play
// view holds one (its tag not 2), its rows in the follow camera's order
// (forward, side, up), else the play camera's view (all zero without a play
// view).
game::CameraOutput scene_listener_camera(const gameplay::PlayView* play);

// The listener of the cut-scene path: the camera's position and rows, the
// hero's water height and the under-water byte, every float made finite (a
// non-finite one becomes the largest finite float of its sign). The hero
// position is the caller's.
game::ListenerFrame listener_from_camera(const game::CameraOutput& camera, const game::HeroRecord& hero,
                                         uint8_t underwater);

// The cut-scene producer (fixed step, after the gameplay tick): with a scene
// due, the listener from the play camera (or the scene's own), the hero, the
// moby table and a copy of the game's seed.
void audio_output_system(platform::World& w);
inline constexpr platform::SystemLabel kAudioOutputSystem{"audio_output_system"};

// One step of the cut-scene producer: the frame buffer emptied, the scene's
// audio step mixed into it, then submitted.
void scene_audio_output(AudioOut& output, game::AudioState& state, const SceneAudioFlags& scene,
                        const game::ListenerFrame& listener, uint32_t tick, uint32_t& seed,
                        const game::AudioFrameInputs& in, std::FILE* out = stdout);

class AudioOutPlugin final : public platform::Plugin {
public:
    explicit AudioOutPlugin(std::optional<game::LevelSoundData> sound);
    std::string name() const override { return "AudioOutPlugin"; }
    void build(platform::App& app) override;

private:
    std::mutex mutex_;
    std::optional<game::LevelSoundData> sound_;
};

}  // namespace qz::engine::audio_out
