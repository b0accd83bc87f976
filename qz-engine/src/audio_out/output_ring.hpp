// The output ring: the stereo frames mixed on the game side wait here until
// the audio device's thread plays them. The game side appends one step's
// frames at a time and keeps at most the newest 12,000 (0.25 s); the device
// side takes one frame per lock, and waits for 2,400 frames (0.05 s) before it
// starts playing, and again after every underrun.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>

#include "qz-game/src/audio/mixer.hpp"

namespace qz::engine::audio_out {

// One output frame: left then right, signed 16-bit, as the mixer writes it.
using StereoFrame = game::StereoFrame;

inline constexpr uint64_t kSampleRate = 48000;
inline constexpr uint64_t kStepFrames = 800;       // one fixed step at 48,000 Hz
inline constexpr uint64_t kRingFrames = 12000;     // the most the ring holds
inline constexpr uint64_t kRingPrimeFrames = 2400;  // queued before playing starts

struct OutputRing {
    std::mutex mutex;
    std::deque<StereoFrame> frames;
    uint64_t underruns = 0;  // times the device side found the ring empty while playing
    uint64_t dropped = 0;    // frames discarded because the ring was full
    uint8_t primed = 0;      // 1 while the device side plays from the ring
};

// Appends the frames at the back and drops the oldest beyond 12,000.
void ring_append(OutputRing& ring, std::span<const StereoFrame> frames);

struct RingCounts {
    uint64_t underruns = 0;
    uint64_t dropped = 0;
    uint64_t held = 0;
};
RingCounts ring_counts(OutputRing& ring);

// The frames waiting to be played; the ring is not changed.
uint64_t audio_ring_pending(OutputRing& ring);

// The device side's sample source: interleaved left, right, ... in -1..1,
// never ending (silence while the ring is not primed).
class MixerDecoder {
public:
    explicit MixerDecoder(std::shared_ptr<OutputRing> ring) : ring_(std::move(ring)) {}
    float next_sample();

private:
    std::shared_ptr<OutputRing> ring_;
    bool right_pending_ = false;
    float right_sample_ = 0.0f;
};

// The sample value of a 16-bit output word: word / 32768.
float output_sample(int16_t word);

}  // namespace qz::engine::audio_out
