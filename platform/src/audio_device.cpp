/*
 * Plays an AudioSource through an SDL device whose thread calls back for samples, and shuts the
 * device down with the player. A nonzero device_ means the player owns both the open device and
 * one reference on SDL's audio subsystem; moving hands these over and zeroes the other's id. SDL
 * holds a raw pointer to the source, which stays valid across moves because the source lives on
 * the heap.
 */
#include "platform/src/audio_device.hpp"

#include <SDL2/SDL.h>

namespace qz::platform {
namespace {

void audio_device_pull(void* user, Uint8* stream, int len) {
    auto* source = static_cast<AudioSource*>(user);
    auto* out = reinterpret_cast<float*>(stream);
    // len counts bytes: 1024 sample frames of two channels are 8192 bytes, so 2048 floats.
    const size_t count = static_cast<size_t>(len) / sizeof(float);
    for (size_t i = 0; i < count; ++i) out[i] = source->next_sample();
}

}  // namespace

Result<AudioPlayer, std::string> AudioPlayer::open(std::unique_ptr<AudioSource> source, uint32_t rate,
                                                   uint8_t channels) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Err{std::string("SDL audio: ") + SDL_GetError()};
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_F32SYS;
    want.channels = channels;
    want.samples = 1024;
    want.callback = audio_device_pull;
    want.userdata = source.get();
    SDL_AudioSpec have{};
    // Passing 0 for the allowed changes makes SDL convert to the requested format, so the callback
    // can rely on floats.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        std::string error = std::string("SDL audio device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return Err{std::move(error)};
    }
    AudioPlayer player;
    player.device_ = id;
    player.rate_ = static_cast<uint32_t>(have.freq);
    player.channels_ = have.channels;
    const char* driver = SDL_GetCurrentAudioDriver();
    player.driver_ = driver ? driver : "";
    player.source_ = std::move(source);
    // SDL opens devices paused; the callback starts pulling only from here.
    SDL_PauseAudioDevice(id, 0);
    return player;
}

AudioPlayer::AudioPlayer(AudioPlayer&& o) noexcept
    : device_(o.device_), rate_(o.rate_), channels_(o.channels_), driver_(std::move(o.driver_)),
      source_(std::move(o.source_)) {
    o.device_ = 0;
}

AudioPlayer& AudioPlayer::operator=(AudioPlayer&& o) noexcept {
    if (this != &o) {
        // Must come before source_ is replaced, since the old device's thread may still be reading
        // the old source.
        close();
        device_ = o.device_;
        rate_ = o.rate_;
        channels_ = o.channels_;
        driver_ = std::move(o.driver_);
        source_ = std::move(o.source_);
        o.device_ = 0;
    }
    return *this;
}

AudioPlayer::~AudioPlayer() { close(); }

void AudioPlayer::close() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
}

}  // namespace qz::platform
