// The single entry into the sound driver: once per 1/60 s frame the audio
// step hands the queued sound and handle commands to the driver, leaves the
// answers in the reply queues, keeps held music silent, and renders the
// frame's audio (800 stereo frames at 48000 Hz, the driver ticking every 200
// output frames on the global frame count).
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/audio/audio_state.hpp"

namespace qz::game {

inline constexpr uint64_t kMixFrames = 800;
inline constexpr uint64_t kFramesPerDriverTick = 200;

struct StereoFrame {
    int16_t left = 0;
    int16_t right = 0;
    friend bool operator==(const StereoFrame&, const StereoFrame&) = default;
};

// The scene audio's hold on the music voices, run by every call while
// `music_held` is set, after the commands and before the frames.
class MusicHold {
public:
    virtual ~MusicHold() = default;
    virtual void hold_music(AudioState& state) = 0;
};

// Carries out the queued commands and appends `frames` stereo frames to `out`.
void mix_audio_frame(AudioState& state, uint64_t frames, std::vector<StereoFrame>& out, MusicHold& hold);

// Sound command kind 6: the reverb depth moves to the target over the
// duration in driver ticks (one output frame when 0).
void fade_reverb_depth(ReverbUnit& unit, uint16_t duration, int32_t target);

}  // namespace qz::game
