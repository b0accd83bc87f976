// The game audio step: once per fixed step it takes the listener, the level's
// sample points, reverb zones, music triggers and sound instances, the
// mixer's replies and the requests game code made since the last step, and
// turns them into the sound and handle commands that the mixer carries out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-game/src/audio/audio_state.hpp"
#include "qz-game/src/audio/voice_players.hpp"
#include "qz-game/src/engine_glue/engine_glue.hpp"

namespace qz::game {

// Where the audio step hears from in one step (all floats finite).
struct ListenerFrame {
    SlotPoint hero_position{};    // sample points, reverb zones and music triggers test it
    SlotPoint camera_position{};  // voices and sound instances are heard from it
    std::array<SlotPoint, 3> camera_rows{};
    float water_height = 0;
    uint8_t underwater = 0;
    friend bool operator==(const ListenerFrame&, const ListenerFrame&) = default;
};

VoiceListener voice_listener_of(const ListenerFrame& listener);

// The music player and the scene holds as the audio step calls them.
class AudioFrameNeighbours {
public:
    virtual ~AudioFrameNeighbours() = default;
    virtual void start_level_music(MusicPlayer& music) = 0;
    virtual void request_music_track(MusicPlayer& music, int32_t track, uint16_t next) = 0;
    virtual void music_reply(MusicPlayer& music, const HandleReply& reply) = 0;
    // The handle commands of one player step.
    virtual std::vector<HandleCommand> music_step(MusicPlayer& music) = 0;
    virtual void scene_audio_command(AudioState& audio, const SceneEvent& event) = 0;
    virtual void release_held_music(AudioState& audio) = 0;
};

struct AudioFrameInputs {
    const VoiceOwners& mobys;
    const VoiceCollision* collision = nullptr;
    AudioFrameNeighbours& neighbours;
};

// The nearest sample point within 8.0 of `position` (plain floats; ties keep
// the first): its reverb (when enabled, with change bits 0, 1 and 2) and its
// track for an idle music player.
void music_zone_at(AudioState& audio, const SlotPoint& position);

// One reverb zone against the hero position.
void reverb_zone_step(ReverbZone& zone, const SlotPoint& position, ReverbRequest& reverb);

// One music trigger against the hero position.
void music_trigger_step(MusicTrigger& trigger, const SlotPoint& position, MusicPlayer& music,
                        AudioFrameNeighbours& neighbours);

// The voice part of the step: replies, the reverb command, the voice
// players, the resume countdown, the music triggers and the music player.
void update_voices(AudioState& audio, const ListenerFrame& listener, uint32_t tick, const AudioFrameInputs& in);

// One whole game audio step. `seed` is the game's seed as the sound
// instances draw from it.
void audio_frame_update(AudioState& audio, const ListenerFrame& listener, uint32_t tick, uint32_t& seed,
                        std::span<const SceneEvent> scene_events, const AudioFrameInputs& in);

}  // namespace qz::game
