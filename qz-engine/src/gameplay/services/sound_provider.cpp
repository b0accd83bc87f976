/*
 * Carries out sound requests on the audio state's voice table, music player and reverb values,
 * borrowing its cell for the operations that touch it. Voice numbers are checked against the table
 * size first; one out of range is ignored or answered as no voice. Starts go through SoundStarts
 * with a context built from the hero row and the provider's own listener copy, so storing a new
 * position affects later starts. The held form wraps an audio state its caller already has, so
 * these operations need not borrow the caller's cell again.
 */
#include "qz-engine/src/gameplay/services/sound_provider.hpp"

#include <cstring>

#include "core/src/checked.hpp"
#include "qz-engine/src/gameplay/services/game_audio.hpp"
#include "qz-game/src/audio/music_player.hpp"
#include "qz-game/src/core/convert.hpp"

namespace qz::engine::gameplay {

namespace {

constexpr uint32_t kVoiceCount = static_cast<uint32_t>(kAudioVoices);

}  // namespace

// Owner kind 2 marks a free slot, so a leftover nonzero state on one does not count.
bool voice_in_use(const AudioVoice& v) { return v.state != 0 && v.owner_kind != 2; }

void voice_stop(AudioVoice& v) {
    if (v.state == 0 || v.state == 6) return;
    if (v.state == 7) {
        v.state = 0;
        v.owner_kind = 2;
        v.emitter = -1;
        return;
    }
    // The owner fields stay as they are, so voice_owned still answers true for a voice that has
    // been asked to stop.
    v.state = 4;
}

int32_t EngineSoundProvider::play_event(const game::MobyEvent& event, uint32_t& seed) {
    auto audio = audio_.borrow_mut();
    return starts_.play_class_sound(*audio, start_context(), event, seed);
}

bool EngineSoundProvider::voice_owned(uint32_t voice, uint32_t owner) {
    if (voice >= kVoiceCount) return false;
    auto audio = audio_.borrow_mut();
    const AudioVoice& v = audio->voice_table.slots[voice];
    return voice_in_use(v) && v.owner == owner;
}

void EngineSoundProvider::release_voice(uint32_t voice, uint32_t owner) {
    if (voice >= kVoiceCount) return;
    auto audio = audio_.borrow_mut();
    AudioVoice& v = audio->voice_table.slots[voice];
    if (voice_in_use(v) && v.owner == owner) voice_stop(v);
}

game::VoiceQuery EngineSoundProvider::query_voice(uint32_t voice) {
    if (voice >= kVoiceCount) return {};
    auto audio = audio_.borrow_mut();
    const AudioVoice& v = audio->voice_table.slots[voice];
    // Tests only the owner kind, so an idle slot that is not marked free is still reported.
    if (v.owner_kind == 2) return {};
    return game::VoiceQuery{true, v.owner, static_cast<uint16_t>(v.request_id)};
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
    // With 5 entries, n = 2 reaches entry 4 and is played, while n = 3 would be entry 5 and is
    // refused. Widening to 64 bits keeps the addition from overflowing for a large n.
    if (n < 0 || static_cast<uint64_t>(n) + 2 >= audio->level.defs.level_defs.size()) return -1;
    const int32_t voice =
        starts_.play_listed_sound(*audio, start_context(), uint32_t(n) + 2, parameter, source, frame, seed);
    // Stores the list entry rather than the caller's number, so n = 2 is recorded as 4, and
    // query_voice reports that.
    if (voice >= 0 && static_cast<uint32_t>(voice) < kVoiceCount)
        audio->voice_table.slots[size_t(voice)].request_id = static_cast<int16_t>(uint32_t(n) + 2);
    return voice;
}

void EngineSoundProvider::apply_sound_point(const std::array<formats::Ps2Float, 3>& position) {
    auto audio = audio_.borrow_mut();
    starts_.ambience_at(*audio, position);
}

void EngineSoundProvider::store_value(const std::array<uint8_t, 16>& value) {
    // Bytes 12 to 15 are ignored, and the listener's rotation and words keep their values.
    for (size_t i = 0; i < 3; ++i) {
        uint32_t bits = 0;
        std::memcpy(&bits, value.data() + 4 * i, 4);
        qz::at(listener_.position, i) = formats::Ps2Float::from_bits(bits);
    }
}

void EngineSoundProvider::set_value(uint32_t id, uint32_t value) {
    auto audio = audio_.borrow_mut();
    // The first request of a level starts its music as its first audio step would.
    if (!audio->music_autostart_done) {
        // Setting the flag keeps later requests from starting the level music again.
        audio->music_autostart_done = true;
        game::start_level_music(audio->music);
    }
    game::request_music_track(audio->music, game::wrapping_cast<int32_t>(id), game::wrapping_cast<uint8_t>(value));
}

void EngineSoundProvider::set_voice_first(uint32_t voice, uint32_t value) {
    if (voice >= kVoiceCount) return;
    audio_.borrow_mut()->voice_table.slots[voice].bend = static_cast<int32_t>(value);
}

// Writes the same bend field as set_voice_first, so the later of the two calls wins.
void EngineSoundProvider::set_voice_pitch(uint32_t voice, int32_t pitch) {
    if (voice >= kVoiceCount) return;
    audio_.borrow_mut()->voice_table.slots[voice].bend = pitch;
}

void EngineSoundProvider::set_voice_second(uint32_t voice, uint32_t value) {
    if (voice >= kVoiceCount) return;
    audio_.borrow_mut()->voice_table.slots[voice].volume = static_cast<int32_t>(value);
}

uint64_t EngineSoundProvider::mark_restart() {
    auto audio = audio_.borrow_mut();
    const game::ReverbRequest& r = audio->reverb;
    audio->reverb.saved = game::SavedReverb{r.reverb_depth, r.reverb_type, r.reverb_delay, r.reverb_feedback};
    const game::MusicPlayer& music = audio->music;
    // A pending track wins over the one in a: pending 7 with 3 in a remembers 7. A pending value
    // of -1 means there is none.
    audio->restore_track =
        music.pending_track != -1 ? static_cast<uint16_t>(music.pending_track) : music.a.track;
    return 0;
}

void EngineSoundProvider::set_voice_owner(uint32_t voice, uint32_t owner,
                                          const std::array<formats::Ps2Float, 3>& position) {
    if (voice >= kVoiceCount) return;
    auto audio = audio_.borrow_mut();
    AudioVoice& v = audio->voice_table.slots[voice];
    v.owner = owner;
    for (size_t i = 0; i < 3; ++i) v.position[i] = position[i].to_host();
    // Neither value is 2, so the slot no longer counts as free once an owner is set.
    v.owner_kind = uint64_t{owner} == hero_row_ ? 1 : 0;
}

void EngineSoundProvider::follow_position(uint32_t voice, const std::array<formats::Ps2Float, 3>& position) {
    if (voice >= kVoiceCount) return;
    auto audio = audio_.borrow_mut();
    AudioVoice& v = audio->voice_table.slots[voice];
    // Copies the raw bits, where set_voice_owner converts to host floats.
    for (size_t i = 0; i < 3; ++i) std::memcpy(&v.second_position[i], &position[i].bits, 4);
    v.flags = static_cast<uint8_t>(v.flags | 0x40);
}

HeldSoundProvider::HeldSoundProvider(AudioState* held, uint64_t hero_row, const SoundListener& listener,
                                     SoundStarts* starts) {
    if (held == nullptr) return;
    // The provider keeps references to this cell and to the starts, so both must exist before it
    // is built.
    cell_.emplace(*held);
    if (starts == nullptr) {
        own_starts_ = std::make_unique<GameSoundStarts>();
        starts = own_starts_.get();
    }
    provider_.emplace(*cell_, hero_row, listener, *starts);
}

}  // namespace qz::engine::gameplay
