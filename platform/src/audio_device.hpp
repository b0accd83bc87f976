// The audio player: one SDL audio device that plays a sample source at
// 48,000 Hz in two channels of 32-bit floats. The device's own thread pulls
// the samples, interleaved left, right, ...; the source never ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/src/result.hpp"

namespace qz::platform {

class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Called on the device thread only.
    virtual float next_sample() = 0;
};

class AudioPlayer {
public:
    // Opens the device and starts it playing `source`; the error names the
    // step that failed (SDL's own text).
    static Result<AudioPlayer, std::string> open(std::unique_ptr<AudioSource> source, uint32_t rate = 48000,
                                                 uint8_t channels = 2);
    AudioPlayer(AudioPlayer&& o) noexcept;
    AudioPlayer& operator=(AudioPlayer&& o) noexcept;
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;
    ~AudioPlayer();

    uint32_t rate() const { return rate_; }
    uint8_t channels() const { return channels_; }
    // The name of the SDL driver that plays ("dummy" headless).
    const std::string& driver() const { return driver_; }

private:
    AudioPlayer() = default;
    void close();
    uint32_t device_ = 0;
    uint32_t rate_ = 0;
    uint8_t channels_ = 0;
    std::string driver_;
    std::unique_ptr<AudioSource> source_;
};

}  // namespace qz::platform
