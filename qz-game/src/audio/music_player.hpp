// The level music player: channel A plays the level's music and chains the
// next track onto the same handle; channel B plays a short transition piece
// when the music changes, while A fades out, is reopened held on the new
// track and started as B nearly ends. It talks to the driver only through
// handle commands and the replies they bring back.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/audio/audio_state.hpp"

namespace qz::game {

inline constexpr uint16_t kMusicPausedBit = 0x8000;
inline constexpr int32_t kMusicChangeFrames = 420;

// Channel states (below the pause bit).
inline constexpr uint16_t kMusicIdle = 0;
inline constexpr uint16_t kMusicOpening = 1;
inline constexpr uint16_t kMusicOpenedHeld = 2;
inline constexpr uint16_t kMusicReady = 3;
inline constexpr uint16_t kMusicPlaying = 4;
inline constexpr uint16_t kMusicToStop = 5;
inline constexpr uint16_t kMusicStopping = 6;
inline constexpr uint16_t kMusicLost = 7;
inline constexpr uint16_t kMusicChainDue = 8;
inline constexpr uint16_t kMusicChaining = 9;

// Opens track 0 on channel A, once, when the level has it.
void start_level_music(MusicPlayer& player);
// Asks for a change to `track` with the transition piece `next` (255: none).
void request_music_track(MusicPlayer& player, int32_t track, uint8_t next);
// Opens a track held on channel A (started later by the transition).
void start_track(MusicPlayer& player, int32_t track, uint16_t flags, int16_t volume);
void music_reply(MusicPlayer& player, const HandleReply& reply);
// One step: the handle commands to queue for the mixer.
std::vector<HandleCommand> music_step(MusicPlayer& player);
void poll_music_channel(MusicPlayer& player, uint8_t channel, std::vector<HandleCommand>& commands);

}  // namespace qz::game
