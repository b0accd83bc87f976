/*
 * Carries out the sound calls of the hero and the game logic on the borrowed audio state. Most
 * starts fill a SoundRequest and go through play, which hands it to the shared starter with the
 * tick's listener; the level-class start calls the starter itself. Calls that take a voice number
 * check the audio state and the range before they touch the slot.
 */
#include "qz-engine/src/gameplay/services/tick_sound.hpp"

#include "qz-game/src/moby_runtime/anim_sound_trigger.hpp"

namespace qz::engine::gameplay {

namespace {

std::array<formats::Ps2Float, 3> position_of(const game::MobyRecord& moby) {
    return {moby.position.x, moby.position.y, moby.position.z};
}

// Accepts 0 to kAudioVoices - 1. The -1 that play answers without an audio state fails here, so a
// caller can hand it back to the voice calls and nothing happens.
bool voice_index_ok(int32_t voice) { return voice >= 0 && static_cast<size_t>(voice) < kAudioVoices; }

}  // namespace

int32_t EngineTickSoundServices::play(const SoundRequest& request, uint32_t& seed) {
    if (data_.audio == nullptr) return -1;
    auto audio = data_.audio->borrow_mut();
    // The context takes the request's owner, not data_.owner, so a sound started by sound_play_at
    // belongs to the owner it was given.
    return starts_.play_request(*audio, SoundStartContext{1, request.owner, data_.listener}, request, seed);
}

void EngineTickSoundServices::sound_play_anim_steps(const game::MobyRecord& moby, const game::HeroAnimQuery& before,
                                                    const game::HeroAnimQuery& after, uint32_t& seed) {
    if (data_.audio == nullptr) return;
    // Class 0 has its record in hero_class and is not looked up; another class without a lookup or
    // a record stays silent.
    const formats::MobyBindPose* cls =
        moby.class_id == 0 ? data_.hero_class : (data_.classes ? data_.classes->find(moby.class_id) : nullptr);
    if (cls == nullptr) return;
    const std::optional<uint32_t> fired = game::anim_sound_trigger(*cls, before, after);
    if (!fired) return;
    // The low 16 bits of the trigger are the sound: 0x00030012 plays 0x12. The voice number is
    // dropped.
    play(SoundRequest{data_.owner, data_.tick, static_cast<int32_t>(*fired & 0xffffu), 0, position_of(moby),
                      moby.class_id, moby.class_id},
         seed);
}

int32_t EngineTickSoundServices::sound_play_for_moby(const game::MobyRecord& moby, uint32_t sound, uint32_t flags,
                                                     uint32_t& seed) {
    return play(SoundRequest{data_.owner, data_.tick, static_cast<int32_t>(sound), static_cast<int32_t>(flags),
                             position_of(moby), moby.class_id, moby.class_id},
                seed);
}

void EngineTickSoundServices::stop_if_owned(uint64_t owner, int32_t voice) {
    if (data_.audio == nullptr || !voice_index_ok(voice)) return;
    auto audio = data_.audio->borrow_mut();
    AudioVoice& v = audio->voice_table.slots[static_cast<size_t>(voice)];
    // A voice of owner kind 2 keeps playing even when the owner number matches.
    if (v.owner_kind != 2 && uint64_t{v.owner} == owner) voice_stop(v);
}

void EngineTickSoundServices::sound_stop_own(int32_t voice) { stop_if_owned(data_.owner, voice); }

// An owner of -1 widened to 64 bits is cut to 0xFFFFFFFF here; uncut, it could not equal a voice
// owner held in 32 bits.
void EngineTickSoundServices::sound_stop_owned_by(uint64_t owner, int32_t voice) {
    // The owner is a signed 32-bit id; the voice keeps its low word.
    stop_if_owned(uint64_t{static_cast<uint32_t>(owner)}, voice);
}

int32_t EngineTickSoundServices::sound_play_class_at(uint16_t class_id, const game::HeroVec3& point, uint32_t sound,
                                                     uint32_t value, uint32_t& seed) {
    return play(SoundRequest{data_.owner, data_.tick, static_cast<int32_t>(sound), static_cast<int32_t>(value), point,
                             class_id, class_id},
                seed);
}

void EngineTickSoundServices::sound_play_level_class(const game::MobyRecord& moby, uint32_t level, uint8_t sound,
                                                     uint8_t variant, bool flag, uint32_t& seed) {
    if (data_.audio == nullptr) return;
    auto audio = data_.audio->borrow_mut();
    starts_.play_request4(*audio, SoundStartContext{1, data_.owner, data_.listener}, data_.owner, data_.tick,
                          position_of(moby), {level, sound, variant, flag ? 1u : 0u}, seed);
}

bool EngineTickSoundServices::sound_voice_active(int32_t voice) {
    if (data_.audio == nullptr || !voice_index_ok(voice)) return false;
    auto audio = data_.audio->borrow_mut();
    const AudioVoice& v = audio->voice_table.slots[static_cast<size_t>(voice)];
    // Being in use is not enough, since the slot may by now play a sound of another owner.
    return voice_in_use(v) && uint64_t{v.owner} == data_.owner;
}

int32_t EngineTickSoundServices::sound_play_at(uint64_t owner, uint16_t class_id, const game::HeroVec3& point,
                                               uint32_t sound, uint32_t flags, uint32_t& seed) {
    return play(SoundRequest{owner, data_.tick, static_cast<int32_t>(sound), static_cast<int32_t>(flags), point,
                             class_id, class_id},
                seed);
}

void EngineTickSoundServices::sound_set_pitch(int32_t voice, int32_t value) {
    if (data_.audio == nullptr || !voice_index_ok(voice)) return;
    data_.audio->borrow_mut()->voice_table.slots[static_cast<size_t>(voice)].bend = value;
}

void EngineTickSoundServices::sound_stop_if_playing(int32_t voice, uint32_t sound) {
    if (data_.audio == nullptr || !voice_index_ok(voice)) return;
    auto audio = data_.audio->borrow_mut();
    AudioVoice& v = audio->voice_table.slots[static_cast<size_t>(voice)];
    // The sign is tested before the cast, because a request id of -1 would otherwise compare equal
    // to sound 0xFFFFFFFF.
    if (voice_in_use(v) && uint64_t{v.owner} == data_.owner && v.request_id >= 0 &&
        static_cast<uint32_t>(v.request_id) == sound)
        voice_stop(v);
}

}  // namespace qz::engine::gameplay
