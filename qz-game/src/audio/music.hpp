// Music handles: the level's music tracks played as ADPCM streams on one
// emulated voice each. Handle commands open a handle (held or started),
// append chunks, start a held handle, change its volume, ask whether it
// plays or how many output frames are left, and stop it; the answers go
// back to the music player as replies.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "qz-game/src/audio/audio_state.hpp"
#include "qz-game/src/audio/level_sound.hpp"
#include "qz-game/src/audio/sound_player.hpp"
#include "qz-game/src/audio/spu.hpp"

namespace qz::game {

using MusicTracks = std::array<std::shared_ptr<const MusicTrack>, kMusicTracks>;

// The handles and the counter that numbers new ones (the first is 1).
struct MusicHandles {
    std::map<int32_t, MusicHandle>& handles;
    int32_t& next_handle;
};

inline constexpr uint16_t kMusicAdsr1 = 0x00ff;
inline constexpr uint16_t kMusicAdsr2 = 0x1fc0;
inline constexpr uint8_t kFramesLeftLabel = 5;
inline constexpr uint8_t kVolumeReplyLabel = 6;

struct MusicVolume {
    uint32_t volume_register = 0;
    int16_t left = 0;
    int16_t right = 0;
    friend bool operator==(const MusicVolume&, const MusicVolume&) = default;
};

// A music volume (1024 = full) as the voice's register and its linear pair.
MusicVolume music_volume(const SoundPlayer& player, int32_t volume, uint8_t group);

// One handle command; the reply when it asks for one (channel 0 or 1).
std::optional<HandleReply> sound_handle_command(MusicHandles handles, const MusicTracks& tracks,
                                                SoundPlayer& player, SpuState& spu, const HandleCommand& command);

}  // namespace qz::game
