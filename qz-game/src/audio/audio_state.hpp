// The audio state of a loaded level: its sound data, the sound driver's
// player, the emulated sound processor, the 30 voice slots, the command and
// reply queues between the game and the mixer, music, reverb, scene holds,
// traces and counters. Built from the level's sound data; reset in place
// (clone_audio_state) when a movie, an interaction, travel or a death reload
// stops all sound while the level stays loaded.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "qz-game/src/audio/level_sound.hpp"
#include "qz-game/src/audio/sound_player.hpp"
#include "qz-game/src/audio/spu.hpp"
#include "qz-game/src/audio/voice_slots.hpp"

namespace qz::game {

// ---- commands and replies between the game side and the mixer --------------

struct SetGroupVolumeCommand {
    uint8_t group = 0;
    int32_t volume = 0;
};
struct PlaySoundCommand {
    uint16_t sound = 0;
    int32_t volume = 0;
    int32_t pan = 0;
    int32_t note = 0;
    int32_t bend = 0;
    uint64_t tag = 0;
};
struct UpdateSoundCommand {
    int32_t handle = 0;
    int32_t flags = 0;
    int32_t volume = 0;
    int32_t pan = 0;
    int32_t note = 0;
    int32_t bend = 0;
    uint64_t tag = 0;
};
struct StopSoundCommand {
    int32_t handle = 0;
};
struct QuerySoundCommand {
    int32_t handle = 0;
    uint64_t tag = 0;
};
struct SetReverbCommand {
    uint8_t reverb_type = 0;
    uint8_t delay = 0;
    uint8_t feedback = 0;
    int32_t depth = 0;
};
struct FadeReverbCommand {
    uint16_t duration = 0;
    int32_t target = 0;
};
struct EndCommand {};

// Kinds 0..6 and 255, in that order.
using SoundCommand = std::variant<SetGroupVolumeCommand, PlaySoundCommand, UpdateSoundCommand, StopSoundCommand,
                                  QuerySoundCommand, SetReverbCommand, FadeReverbCommand, EndCommand>;

struct SoundReply {
    uint64_t tag = 0;
    int32_t value = 0;
    uint8_t started = 0;
};

inline constexpr uint8_t kNoReplyChannel = 2;

struct OpenHandleCommand {
    uint8_t group = 0;
    uint8_t label = 0;
    uint8_t channel = 0;
    int32_t volume = 0;
    int32_t target = 0;  // below 1: a new handle
    int32_t flags = 0;   // bit 0 hold, bit 2 loop chunk
    uint64_t track_index = 0;
    friend bool operator==(const OpenHandleCommand&, const OpenHandleCommand&) = default;
};
struct StopHandleCommand {
    int32_t handle = 0;
};
struct StartHeldCommand {
    int32_t handle = 0;
};
struct HandleVolumeCommand {
    uint8_t channel = 0;
    int32_t handle = 0;
    int32_t volume = 0;
};
struct QueryHandleCommand {
    uint8_t label = 0;
    uint8_t channel = 0;
    int32_t handle = 0;
};

// Kinds 0..4 and 255, in that order.
using HandleCommand = std::variant<OpenHandleCommand, StopHandleCommand, StartHeldCommand, HandleVolumeCommand,
                                   QueryHandleCommand, EndCommand>;

struct HandleReply {
    int32_t value = 0;
    uint8_t label = 0;
    uint8_t channel = 0;
};

struct HeldTrack {
    SampleBytes data;
    uint8_t loop_chunk = 0;
};

struct MusicHandle {
    std::optional<HeldTrack> pending;
    uint64_t voice = 0;
    uint32_t voice_id = 0;
    uint32_t volume_register = 0;
    int16_t left = 0;
    int16_t right = 0;
    uint16_t pitch = 0;
    uint8_t group = 0;
};

// ---- traces -----------------------------------------------------------------

struct ClassSoundTrace {
    uint64_t tick = 0;
    uint32_t sound = 0;
    uint32_t flags = 0;
    int16_t source = 0;  // a class id; -1 footstep; -2 level sound
    int32_t slot = -1;
};

struct DriverTrace {
    uint64_t frame = 0;
    uint8_t kind = 0;  // 5 reverb set, 6 reverb fade
    uint8_t reverb_type = 0;
    uint16_t parameter = 0;
    int32_t depth = 0;
};

// ---- music, reverb and scene records -----------------------------------------

struct MusicChannel {
    int32_t handle = 0;
    int32_t frames_left = 0;
    uint16_t track = 0;
    int16_t volume = 0;
    uint16_t flags = 0;
    uint16_t state = 0;
    uint16_t chain = 0;
    friend bool operator==(const MusicChannel&, const MusicChannel&) = default;
};

struct MusicPlayer {
    std::vector<HandleCommand> pending;
    MusicChannel a;
    MusicChannel b;
    int32_t fade_total = 0;
    int32_t fade_steps = 0;
    int32_t change_countdown = 0;
    uint16_t transition = 0;
    std::array<uint8_t, kMusicTracks> track_present{};
    uint8_t paused = 0;
    int8_t pending_track = -1;   // -1: none
    uint8_t pending_next = 255;  // 255: none
};

struct SavedReverb {
    int32_t depth = 0;
    uint8_t reverb_type = 0;
    uint8_t delay = 0;
    uint8_t feedback = 0;
    friend bool operator==(const SavedReverb&, const SavedReverb&) = default;
};

inline constexpr uint8_t kReverbTypeChanged = 0x01;
inline constexpr uint8_t kReverbDelayChanged = 0x02;
inline constexpr uint8_t kReverbDepthChanged = 0x04;
inline constexpr uint8_t kReverbSilence = 0x08;  // send type, delay, feedback and depth 0 next
inline constexpr uint8_t kReverbResend = 0x10;

struct ReverbRequest {
    uint64_t zone_active = 0;
    uint64_t zone_value = 0;  // the instance whose reverb zone holds the listener
    std::optional<SavedReverb> saved;
    int32_t reverb_depth = 0;
    uint8_t reverb_type = 0;
    uint8_t reverb_delay = 0;
    uint8_t reverb_feedback = 0;
    uint8_t reverb_changes = 0;
    friend bool operator==(const ReverbRequest&, const ReverbRequest&) = default;
};

struct MusicTrigger {
    std::array<float, 12> inverse{};
    uint64_t instance = 0;
    std::array<int32_t, 2> tracks{};  // -1 none
    std::array<float, 3> position{};
    uint32_t armed = 0;
    uint16_t next_negative = 0;
    uint16_t next_positive = 0;
    friend bool operator==(const MusicTrigger&, const MusicTrigger&) = default;
};

struct ReverbZone {
    std::array<float, 12> inverse{};
    uint64_t instance = 0;
    std::array<float, 3> position{};
    int32_t depth = 0;
    uint8_t reverb_type = 0;
    uint8_t reverb_delay = 0;
    uint8_t reverb_feedback = 0;
    uint8_t inside = 0;
    friend bool operator==(const ReverbZone&, const ReverbZone&) = default;
};

struct HeldMusicVoice {
    uint64_t voice = 0;
    int32_t voice_id = 0;
    int16_t saved_pitch = 0;
    int32_t saved_volume = 0;
};

struct PausedVoice {
    uint64_t voice = 0;
    int32_t voice_id = 0;
    int16_t saved_pitch = 0;
};

struct SpeechVoice {
    uint64_t voice = 0;
    uint32_t voice_id = 0;
};

struct AudioState {
    std::optional<SpeechVoice> speech;
    std::vector<HeldMusicVoice> held_music;
    std::vector<PausedVoice> paused_voices;
    std::optional<uint32_t> resume_countdown;
    uint32_t scene_commands = 0;
    uint32_t paused_categories = 0;
    uint8_t cutscene = 0;
    uint8_t music_held = 0;
    ReverbRequest reverb;
    LevelSoundData level;
    std::vector<formats::SoundInstance> instances;
    std::vector<std::array<uint32_t, 5>> instance_pvar_heads;
    MusicPlayer music;
    std::vector<MusicTrigger> music_triggers;
    SpuState spu;
    std::vector<ReverbZone> reverb_zones;
    std::vector<SoundCommand> sound_commands;
    std::vector<HandleCommand> handle_commands;
    std::vector<SoundReply> sound_replies;
    std::vector<HandleReply> handle_replies;
    std::optional<std::vector<ClassSoundTrace>> class_sound_trace;
    std::optional<std::vector<DriverTrace>> driver_trace;
    VoiceTable voice_table;
    SoundPlayer player;
    std::map<int32_t, MusicHandle> music_handles;
    int32_t next_music_handle = 0;
    uint64_t audio_frames = 0;
    uint64_t output_frames = 0;
    uint64_t plays_sent = 0;
    uint64_t class_requests = 0;
    uint64_t class_started = 0;
    uint64_t peak_voices = 0;
    uint64_t peak_busy_slots = 0;
    std::optional<uint16_t> restore_track;
    uint32_t voice_seed = 1234;
    int32_t effects_volume = 1024;
    int32_t music_volume = 716;
    uint32_t view_mode = 0;
    uint8_t menu_music = 0;
    uint8_t underwater = 0;
    bool first_frame_done = false;
    bool music_autostart_done = false;
};

// The five heads of a private-variable block: little-endian words at bytes
// 4k..4k+3, filled in order until the first one the block does not hold.
std::array<uint32_t, 5> instance_pvar_head_words(const formats::PvarBlock& block);

AudioState audio_state_new(LevelSoundData level);

// Rebuilds the state from its own level data, keeping the counters, the
// seeds, the volumes, the reverb request (marked to send silence next), the
// reverb zones, the traces and the music track to resume.
void clone_audio_state(AudioState& state);

// clone_audio_state, then (with restore) the saved reverb and track, and the
// open command of the level music's channel A.
void restart_level_audio(AudioState& state, bool restore);

}  // namespace qz::game
