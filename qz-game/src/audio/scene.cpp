/*
 * Applies cutscene events to the audio state and freezes or restores voices for scenes and pauses.
 * Speech is decoded from a VAG payload onto one allocated voice. Pausing sound categories and
 * holding music both zero a voice's pitch and volume and remember the old values in separate
 * lists, paused_voices and held_music. Entries there pair the voice index with its key-on number,
 * so a voice that has since started another sound is not given old values. scene_audio_step ties
 * this together: events first, then the optional frame update, then the mix.
 */
#include "qz-game/src/audio/scene.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/src/checked.hpp"
#include "qz-formats/src/sound/vag.hpp"
#include "qz-game/src/audio/grain_vm.hpp"
#include "qz-game/src/audio/music_player.hpp"
#include "qz-game/src/audio/voices.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::game {

namespace {

constexpr uint8_t kSceneMusicGroup = 1;

// The bound comes first because shifting a 32-bit mask by 32 or more is undefined. Mask 0x2
// selects group 1.
bool scene_group_in(uint8_t group, uint32_t mask) { return group < 32 && ((mask >> group) & 1u) != 0; }

// The voices with a claim each: all 48 of a built state.
size_t scene_voice_count(const AudioState& audio) {
    // Taking the smaller size keeps an index valid in both arrays.
    return std::min(audio.player.claims.size(), audio.spu.voices.size());
}

// A claim of the music group whose voice still plays what it started.
bool scene_music_voice(const AudioState& audio, size_t i) {
    const VoiceClaim& claim = qz::at(audio.player.claims, i);
    return claim.group == kSceneMusicGroup && claim.state == kClaimHeld &&
           voice_alive(qz::at(audio.spu.voices, i), claim.voice_id);
}

// The voice is not keyed off, so putting the two values back lets it carry on.
void scene_freeze(SpuVoice& voice) {
    voice.pitch = 0;
    voice.volume = 0;
}

void scene_start_speech(AudioState& audio, const SceneEvent& event) {
    // Runs before any check, so a missing or unreadable payload still ends the previous line and
    // leaves no speech.
    stop_scene_speech(audio);
    if (!event.payload) return;
    const formats::Bytes bytes(*event.payload);
    const auto vag = formats::parse_vagp(bytes);
    if (!vag.ok()) return;
    const auto info = formats::scan_sample(vag->body, 0);
    if (!info.ok()) return;
    const uint64_t length = strict_mul(info->blocks, formats::kAdpcmBlockSize);
    // The offset is tested first so that the subtraction can't wrap. With a body of 1000 bytes and
    // offset 100, a length of 901 is refused.
    if (info->offset > vag->body.size() || length > vag->body.size() - info->offset) return;
    const auto body = vag->body.subspan(narrow<size_t>(info->offset), narrow<size_t>(length));
    // The blocks are copied into a buffer the voice shares, so playback doesn't depend on the
    // event's payload staying alive.
    auto blocks = std::make_shared<const std::vector<uint8_t>>(body.begin(), body.end());

    SoundPlayer& player = audio.player;
    const VoicePick pick = voice_allocate(player, audio.spu, kSpeechGroup, kSpeechPriority);
    if (!pick.found) return;
    // Mono keeps this fixed pair; otherwise both sides come from pan entry 90, doubled in 32 bits
    // before narrowing.
    int16_t left = 0x7ffe;
    int16_t right = 0x7ffe;
    if (player.mono == 0) {
        const PanEntry& centre = qz::at(player.pan_table, 90);
        left = narrow<int16_t>(2 * int32_t{centre.cos});
        right = narrow<int16_t>(2 * int32_t{centre.sin});
    }
    SpuVoice& voice = qz::at(audio.spu.voices, pick.voice);
    spu_key_on(voice, StreamSource{{}, std::move(blocks), 0}, 0,
               narrow<uint16_t>(formats::rate_to_pitch(vag->sample_rate)), kSpeechAdsr1, kSpeechAdsr2);
    voice.volume = voice_volume_register(player, left, right, kSpeechGroup);
    // key_on_count is read after spu_key_on, so the claim and audio.speech both name this start of
    // the voice and not an earlier one.
    qz::at(player.claims, pick.voice) =
        VoiceClaim{kClaimHeld, -1, 0, left, right, voice.key_on_count, kSpeechPriority, kSpeechGroup};
    audio.speech = SpeechVoice{pick.voice, voice.key_on_count};
}

}  // namespace

void stop_scene_speech(AudioState& audio) {
    const std::optional<SpeechVoice> speech = audio.speech;
    // Cleared before anything else, so a second stop finds no speech and returns.
    audio.speech.reset();
    if (!speech) return;
    SpuVoice& voice = qz::at(audio.spu.voices, speech->voice);
    // Keys off only while the voice still plays this line; if it has been started again since, the
    // newer sound goes on.
    if (voice_alive(voice, speech->voice_id)) spu_key_off(voice);
    qz::at(audio.player.claims, speech->voice).state = kClaimFree;
}

void scene_audio_command(AudioState& audio, const SceneEvent& event) {
    // Counts unknown kinds too, and strict_add refuses to wrap.
    audio.scene_commands = strict_add(audio.scene_commands, 1u);
    switch (event.kind) {
        case kSceneStarts:
            audio.cutscene = 1;
            audio.music_held = 1;
            // Drops a resume still counting down from an earlier scene, which could otherwise
            // release the music during this one.
            audio.resume_countdown.reset();
            hold_music(audio);
            break;
        case kSceneSpeech: scene_start_speech(audio, event); break;
        case kSceneStopSpeech:
            stop_scene_speech(audio);
            // Stopping speech also leaves cutscene mode, but music_held is not touched.
            audio.cutscene = 0;
            break;
        case kSceneEnds:
            audio.cutscene = 0;
            // The music stays held here; only the countdown is set, and a negative value counts as
            // 0.
            audio.resume_countdown = narrow<uint32_t>(std::max(event.value, 0));
            break;
        default: break;
    }
}

void scene_speech_start(AudioState& audio, std::shared_ptr<const std::vector<uint8_t>> line) {
    // Goes through the common command path, so a line started directly is counted in
    // scene_commands as well.
    scene_audio_command(audio, SceneEvent{kSceneSpeech, 0, std::move(line)});
}

void scene_speech_stop(AudioState& audio) { scene_audio_command(audio, SceneEvent{kSceneStopSpeech, 0, {}}); }

void pause_sound_categories(AudioState& audio, uint32_t mask) {
    set_groups_paused(audio.player, mask, 1);
    for (size_t i = 0; i < scene_voice_count(audio); ++i) {
        const VoiceClaim& claim = qz::at(audio.player.claims, i);
        SpuVoice& voice = qz::at(audio.spu.voices, i);
        if (!scene_group_in(claim.group, mask) || !voice_alive(voice, claim.voice_id)) continue;
        const int32_t id = wrapping_cast<int32_t>(claim.voice_id);
        // A second pause would find pitch 0 and record it over the real one, so a voice already
        // listed under the same id is skipped.
        const bool known = std::any_of(audio.paused_voices.begin(), audio.paused_voices.end(),
                                       [&](const PausedVoice& p) { return p.voice == i && p.voice_id == id; });
        if (known) continue;
        // Only the pitch is saved, because resuming works out the volume from the claim. The cast
        // to int16_t keeps the bits: 0x9000 turns negative here and is 0x9000 again on resume.
        audio.paused_voices.push_back(PausedVoice{i, id, wrapping_cast<int16_t>(voice.pitch)});
        scene_freeze(voice);
    }
    audio.paused_categories |= mask;
}

void resume_sound_categories(AudioState& audio, uint32_t mask) {
    set_groups_paused(audio.player, mask, 0);
    std::vector<PausedVoice> kept;
    for (const PausedVoice& p : audio.paused_voices) {
        const VoiceClaim& claim = qz::at(audio.player.claims, p.voice);
        // Groups outside the mask stay paused. After pausing mask 0x6, resuming 0x2 restores group
        // 1 and keeps the entries of group 2.
        if (!scene_group_in(claim.group, mask)) {
            kept.push_back(p);
            continue;
        }
        SpuVoice& voice = qz::at(audio.spu.voices, p.voice);
        // The voice was started again during the pause, so its entry is dropped and the new sound
        // left alone.
        if (voice.key_on_count != wrapping_cast<uint32_t>(p.voice_id)) continue;
        voice.pitch = wrapping_cast<uint16_t>(p.saved_pitch);
        // Computed anew from the claim's pair and the player's present settings, not from a saved
        // register.
        voice.volume = voice_volume_register(audio.player, claim.left, claim.right, claim.group);
    }
    audio.paused_voices = std::move(kept);
    audio.paused_categories &= ~mask;
}

// May run repeatedly while the music is held: new music voices are added, and those already listed
// are frozen again.
void hold_music(AudioState& audio) {
    for (size_t i = 0; i < scene_voice_count(audio); ++i) {
        if (!scene_music_voice(audio, i)) continue;
        SpuVoice& voice = qz::at(audio.spu.voices, i);
        const int32_t id = wrapping_cast<int32_t>(qz::at(audio.player.claims, i).voice_id);
        const int16_t pitch = wrapping_cast<int16_t>(voice.pitch);
        const int32_t volume = wrapping_cast<int32_t>(voice.volume);
        auto same = std::find_if(audio.held_music.begin(), audio.held_music.end(),
                                 [&](const HeldMusicVoice& h) { return h.voice == i && h.voice_id == id; });
        if (same != audio.held_music.end()) {
            // A voice held already shows zeros: keep what it played at.
            if (pitch != 0) same->saved_pitch = pitch;
            if (volume != 0) same->saved_volume = volume;
        } else {
            // Removes an entry left by an earlier sound on this voice, so a voice has at most one
            // entry.
            std::erase_if(audio.held_music, [&](const HeldMusicVoice& h) { return h.voice == i; });
            audio.held_music.push_back(HeldMusicVoice{i, id, pitch, volume});
        }
        scene_freeze(voice);
    }
}

void release_held_music(AudioState& audio) {
    audio.music_held = 0;
    for (const HeldMusicVoice& h : audio.held_music) {
        SpuVoice& voice = qz::at(audio.spu.voices, h.voice);
        // A voice keyed on again since the hold keeps its present pitch and volume; its entry goes
        // with the clear below.
        if (voice.key_on_count != wrapping_cast<uint32_t>(h.voice_id)) continue;
        voice.pitch = wrapping_cast<uint16_t>(h.saved_pitch);
        voice.volume = wrapping_cast<uint32_t>(h.saved_volume);
    }
    audio.held_music.clear();
}

void pause_game_audio(AudioState& audio) {
    pause_sound_categories(audio, kGameAudioPauseMask);
    // Music is held through its own list, so resume_game_audio can bring the other sounds back
    // without it.
    audio.music_held = 1;
    hold_music(audio);
}

void resume_game_audio(AudioState& audio, bool release_music) {
    resume_sound_categories(audio, kGameAudioPauseMask);
    // With release_music false the music stays frozen and music_held stays set.
    if (release_music && audio.music_held != 0) release_held_music(audio);
}

MusicVoiceCounts music_voice_counts(const AudioState& audio) {
    MusicVoiceCounts counts;
    for (size_t i = 0; i < scene_voice_count(audio); ++i) {
        if (!scene_music_voice(audio, i)) continue;
        counts.playing += 1;
        const int32_t id = wrapping_cast<int32_t>(qz::at(audio.player.claims, i).voice_id);
        // The id must match as well as the index, so an entry for an older sound doesn't count.
        // Held is therefore never more than playing.
        if (std::any_of(audio.held_music.begin(), audio.held_music.end(),
                        [&](const HeldMusicVoice& h) { return h.voice == i && h.voice_id == id; }))
            counts.held += 1;
    }
    return counts;
}

bool speech_active(const AudioState& audio) {
    // audio.speech stays set when a line ends by itself, so the voice has to be asked whether it
    // still plays.
    if (!audio.speech || audio.speech->voice >= audio.spu.voices.size()) return false;
    return voice_alive(qz::at(audio.spu.voices, audio.speech->voice), audio.speech->voice_id);
}

// The qualified name is required in these forwarders: a plain call would find the member itself
// and recurse without end.
void GameAudioFrameNeighbours::start_level_music(MusicPlayer& music) { qz::game::start_level_music(music); }

void GameAudioFrameNeighbours::request_music_track(MusicPlayer& music, int32_t track, uint16_t next) {
    // Keeps the low byte: 255, meaning no piece, stays 255, and 0xffff also becomes 255.
    qz::game::request_music_track(music, track, wrapping_cast<uint8_t>(next));
}

void GameAudioFrameNeighbours::music_reply(MusicPlayer& music, const HandleReply& reply) {
    qz::game::music_reply(music, reply);
}

std::vector<HandleCommand> GameAudioFrameNeighbours::music_step(MusicPlayer& music) {
    return qz::game::music_step(music);
}

void GameAudioFrameNeighbours::scene_audio_command(AudioState& audio, const SceneEvent& event) {
    qz::game::scene_audio_command(audio, event);
}

void GameAudioFrameNeighbours::release_held_music(AudioState& audio) { qz::game::release_held_music(audio); }

// Events are applied and a frame is mixed even when run_frame_update is false, so scene speech and
// holds still take effect. Draining before the update lets a scene's start or end reach it in the
// same call.
void scene_audio_step(AudioState& audio, bool run_frame_update, const ListenerFrame& listener, uint32_t tick,
                      uint32_t& seed, const AudioFrameInputs& in, std::vector<StereoFrame>& frames) {
    for (const SceneEvent& event : drain_scene_events()) in.neighbours.scene_audio_command(audio, event);
    // The queue is empty now: the game audio step finds no events of its own.
    if (run_frame_update) audio_frame_update(audio, listener, tick, seed, {}, in);
    // A fresh object for this call; nothing in it carries over to the next mix.
    SceneMusicHold hold;
    mix_audio_frame(audio, kMixFrames, frames, hold);
}

}  // namespace qz::game
