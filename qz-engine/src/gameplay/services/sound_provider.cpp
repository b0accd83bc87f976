#include "qz-engine/src/gameplay/services/sound_provider.hpp"

#include <cstring>

namespace qz::engine::gameplay {

namespace {

constexpr uint32_t kVoiceCount = static_cast<uint32_t>(kAudioVoices);

}  // namespace

bool voice_in_use(const AudioVoice& v) { return v.mode != 0 && v.state != 2; }

void voice_stop(AudioVoice& v) {
    if (v.mode == 0 || v.mode == 6) return;
    if (v.mode == 7) {
        v.mode = 0;
        v.state = 2;
        v.sample = -1;
        return;
    }
    v.mode = 4;
}

int32_t EngineSoundProvider::play_event(const game::MobyEvent& event, uint32_t& seed) {
    auto audio = audio_.borrow_mut();
    return starts_.play_class_sound(*audio, start_context(), event, seed);
}

bool EngineSoundProvider::voice_owned(uint32_t voice, uint32_t owner) {
    if (voice >= kVoiceCount) return false;
    auto audio = audio_.borrow_mut();
    const AudioVoice& v = audio->voices[voice];
    return voice_in_use(v) && v.owner == owner;
}

void EngineSoundProvider::release_voice(uint32_t voice, uint32_t owner) {
    if (voice >= kVoiceCount) return;
    auto audio = audio_.borrow_mut();
    AudioVoice& v = audio->voices[voice];
    if (voice_in_use(v) && v.owner == owner) voice_stop(v);
}

game::VoiceQuery EngineSoundProvider::query_voice(uint32_t voice) {
    if (voice >= kVoiceCount) return {};
    auto audio = audio_.borrow_mut();
    const AudioVoice& v = audio->voices[voice];
    if (v.state == 2) return {};
    return game::VoiceQuery{true, v.owner, v.sound};
}

int32_t EngineSoundProvider::play_sound(uint32_t sound, uint32_t parameter, uint32_t& seed) {
    auto audio = audio_.borrow_mut();
    if (sound > 1) return -1;  // only the list's first two entries start this way
    return starts_.play_indexed_sound(*audio, start_context(), sound, parameter, seed);
}

int32_t EngineSoundProvider::play_from(uint32_t sound, uint32_t parameter, const game::SoundSource& source,
                                       uint64_t frame, uint32_t& seed) {
    auto audio = audio_.borrow_mut();
    // Entry n of the caller is entry n + 2 of the list; a negative n or one
    // past the list starts nothing.
    const int32_t n = static_cast<int32_t>(sound);
    if (n < 0 || static_cast<uint64_t>(n) + 2 >= audio->entries.size()) return -1;
    const int32_t voice =
        starts_.play_listed_sound(*audio, start_context(), uint32_t(n) + 2, parameter, source, frame, seed);
    if (voice >= 0 && static_cast<uint32_t>(voice) < kVoiceCount)
        audio->voices[size_t(voice)].sound = static_cast<uint16_t>(uint32_t(n) + 2);
    return voice;
}

void EngineSoundProvider::apply_sound_point(const std::array<formats::Ps2Float, 3>& position) {
    auto audio = audio_.borrow_mut();
    starts_.ambience_at(*audio, position);
}

void EngineSoundProvider::store_value(const std::array<uint8_t, 16>& value) {
    for (size_t i = 0; i < 3; ++i) {
        uint32_t bits = 0;
        std::memcpy(&bits, value.data() + 4 * i, 4);
        listener_.position[i] = formats::Ps2Float::from_bits(bits);
    }
}

void EngineSoundProvider::set_value(uint32_t id, uint32_t value) {
    auto audio = audio_.borrow_mut();
    const auto track = static_cast<int16_t>(id);
    if (audio->started == 0) audio->started = 1;
    const bool pending = audio->pending_track != -1;
    if (track == audio->music_track && !pending) return;
    if (audio->busy[0] != 0 || audio->busy[1] != 0) {
        audio->pending_track = static_cast<int8_t>(track);
        audio->pending_value = static_cast<int8_t>(value);
    } else {
        audio->music_track = track;
    }
}

void EngineSoundProvider::set_voice_first(uint32_t voice, uint32_t value) {
    if (voice >= kVoiceCount) return;
    audio_.borrow_mut()->voices[voice].pitch = static_cast<int32_t>(value);
}

void EngineSoundProvider::set_voice_second(uint32_t voice, uint32_t value) {
    if (voice >= kVoiceCount) return;
    audio_.borrow_mut()->voices[voice].volume = static_cast<int32_t>(value);
}

uint64_t EngineSoundProvider::mark_restart() {
    auto audio = audio_.borrow_mut();
    audio->requested_ambience = audio->ambience;
    audio->requested_ambience_byte = audio->ambience_byte;
    audio->requested_ambience_word = audio->ambience_word;
    audio->ambience_request = 1;
    audio->music_request = 1;
    audio->music_request_track = audio->pending_track != -1 ? audio->pending_track : audio->music_track;
    return 0;
}

void EngineSoundProvider::set_voice_owner(uint32_t voice, uint32_t owner,
                                          const std::array<formats::Ps2Float, 3>& position) {
    if (voice >= kVoiceCount) return;
    auto audio = audio_.borrow_mut();
    AudioVoice& v = audio->voices[voice];
    v.owner = owner;
    for (size_t i = 0; i < 3; ++i) v.position[i] = position[i].to_host();
    v.hero = uint64_t{owner} == hero_row_ ? 1 : 0;
}

void EngineSoundProvider::follow_position(uint32_t voice, const std::array<formats::Ps2Float, 3>& position) {
    if (voice >= kVoiceCount) return;
    auto audio = audio_.borrow_mut();
    AudioVoice& v = audio->voices[voice];
    for (size_t i = 0; i < 3; ++i) std::memcpy(v.emitter.data() + 4 * i, &position[i].bits, 4);
    v.flags = static_cast<uint8_t>(v.flags | 0x40);
}

HeldSoundProvider::HeldSoundProvider(AudioState* held, uint64_t hero_row, const SoundListener& listener,
                                     SoundStarts* starts) {
    if (held == nullptr) return;
    cell_.emplace(*held);
    provider_.emplace(*cell_, hero_row, listener, starts ? *starts : no_starts_);
}

}  // namespace qz::engine::gameplay
