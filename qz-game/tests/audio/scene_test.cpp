/*
 * Drives the sound side of cut scenes, first through single commands and then through whole steps.
 * Scene events start or end a scene and play or stop a speech, while pausing and holding silence
 * voices by zeroing pitch and volume and saving what is needed to bring them back. Claims, saved
 * entries and the speech each remember a voice's key-on count, and a count that no longer matches
 * means that another sound has taken the voice. The step tests at the end run the event queue, the
 * audio step and the mixer together and pin the result with digests.
 */
#include "qz-game/src/audio/scene.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qz-formats/src/sound/vag.hpp"
#include "qz-formats/tests/support/sound_writers.hpp"
#include "qz-game/src/audio/music_player.hpp"
#include "qz-game/src/audio/voices.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/tests/support/audio_fakes.hpp"

namespace qz::game {
namespace {

// A state with the driver's player and 48 idle voices over a small bank
// memory of one looping sample.
AudioState scene_state() {
    AudioState s;
    s.player = sound_player_new();
    // The sample loops, so a keyed voice does not run out while a test looks at it.
    auto mem = std::make_shared<const std::vector<uint8_t>>(formats::testing::adpcm_sample({4, 0, 0, 3}));
    s.spu = spu_state_new(mem, mem->size());
    return s;
}

// Keys voice `v` on the bank sample and claims it for a sound of `group`.
void scene_key(AudioState& s, size_t v, uint8_t group, uint16_t pitch, int32_t state = kClaimSound) {
    SpuVoice& voice = s.spu.voices.at(v);
    spu_key_on(voice, BankSource{s.spu.sample_memory}, 0, pitch, 0x00ff, 0x1fc0);
    // Non-zero and different for each voice, so a frozen register can be told from a live one and
    // a restored value can be traced to its voice.
    voice.volume = 0x12341234u + uint32_t(v);
    // Must follow the key-on, because the claim copies the count that the key-on has just raised.
    // Left and right levels differ so that swapping them would show.
    s.player.claims.at(v) = VoiceClaim{state, 7, 3, int16_t(1000 + v), int16_t(2000 + v), voice.key_on_count, 5,
                                       group};
}

// Takes one flag byte per 16-byte block; a 1 marks the block that ends the sample.
std::shared_ptr<const std::vector<uint8_t>> scene_vag(uint32_t rate, std::vector<uint8_t> flags) {
    const std::vector<uint8_t> body = formats::testing::adpcm_sample(flags);
    return std::make_shared<const std::vector<uint8_t>>(formats::testing::vagp_bytes("line", rate, body));
}

// The default puts the end mark in the third of four blocks, which leaves one block behind the end
// that must not be played.
SceneEvent scene_speech(uint32_t rate = 22050, std::vector<uint8_t> flags = {0, 0, 1, 0}) {
    return SceneEvent{kSceneSpeech, 0, scene_vag(rate, std::move(flags))};
}

TEST(SceneAudioCommand, EachKindSetsTheSceneFields) {
    struct Row {
        const char* name;
        SceneEvent event;
        uint8_t cutscene, music_held;
        // An empty value means that no countdown is running, which is different from a countdown
        // of 0.
        std::optional<uint32_t> countdown;
    };
    const Row rows[] = {
        {"start", {kSceneStarts, 9, nullptr}, 1, 1, std::nullopt},
        {"stop speech", {kSceneStopSpeech, 9, nullptr}, 0, 0, 5u},
        {"end after 40", {kSceneEnds, 40, nullptr}, 0, 0, 40u},
        {"end, negative", {kSceneEnds, -5, nullptr}, 0, 0, 0u},
        {"end, 0", {kSceneEnds, 0, nullptr}, 0, 0, 0u},
        {"unknown kind", {9, 3, nullptr}, 1, 0, 5u},
    };
    for (const Row& r : rows) {
        AudioState s = scene_state();
        // The starting values are neither empty nor zero, so a row can tell a field that was set
        // from one left alone. An unknown kind leaves cutscene at 1 and the countdown at 5, yet it
        // is counted as a command.
        s.cutscene = 1;
        s.resume_countdown = 5;
        s.scene_commands = 41;
        scene_audio_command(s, r.event);
        EXPECT_EQ(s.scene_commands, 42u) << r.name;
        EXPECT_EQ(s.cutscene, r.cutscene) << r.name;
        EXPECT_EQ(s.music_held, r.music_held) << r.name;
        EXPECT_EQ(s.resume_countdown, r.countdown) << r.name;
    }
}

TEST(SceneAudioCommand, TheSceneStartHoldsTheMusic) {
    AudioState s = scene_state();
    // Group 1 with a held claim is what marks a voice as music; both are needed for it to be held.
    scene_key(s, 30, 1, 0x800, kClaimHeld);
    scene_audio_command(s, SceneEvent{kSceneStarts, 0, nullptr});
    EXPECT_EQ(s.spu.voices[30].pitch, 0);
    EXPECT_EQ(s.spu.voices[30].volume, 0u);
    ASSERT_EQ(s.held_music.size(), 1u);
    EXPECT_EQ(s.held_music[0].saved_pitch, 0x800);
}

TEST(SceneAudioCommand, ASpeechPlaysItsVagOnAVoiceOfGroupTwo) {
    for (const uint8_t mono : {uint8_t{0}, uint8_t{1}}) {
        AudioState s = scene_state();
        s.player.mono = mono;
        s.player.claims[24].state = kClaimHeld;  // the range's first voice is taken
        const SceneEvent e = scene_speech(22050, {0, 0, 1, 0});
        scene_audio_command(s, e);
        ASSERT_TRUE(s.speech.has_value()) << int(mono);
        EXPECT_EQ(s.speech->voice, 25u);
        const SpuVoice& v = s.spu.voices[25];
        EXPECT_EQ(s.speech->voice_id, v.key_on_count);
        // Stereo gives 23168 on each side and mono 32766. Both sides are equal, so the speech sits
        // in the middle.
        const int16_t side = mono != 0 ? int16_t{0x7ffe} : int16_t{2 * 11584};
        // The claim carries the same key-on count as the speech entry, which lets later commands
        // tell whether the voice still belongs to the speech.
        EXPECT_EQ(s.player.claims[25], (VoiceClaim{kClaimHeld, -1, 0, side, side, v.key_on_count, 127, 2}));
        EXPECT_EQ(v.volume, voice_volume_register(s.player, side, side, 2));
        EXPECT_EQ(v.pitch, formats::rate_to_pitch(22050));
        EXPECT_EQ(v.envelope.adsr1, 0x00ff);
        EXPECT_EQ(v.envelope.adsr2, 0x1fc0);
        EXPECT_EQ(v.envelope.phase, kEnvAttack);
        // Only the blocks up to the end block: three of the four.
        const auto& stream = std::get<StreamSource>(v.source);
        ASSERT_TRUE(stream.current);
        const std::vector<uint8_t> body = formats::testing::adpcm_sample({0, 0, 1, 0});
        // Three blocks of 16 bytes; the block behind the end mark is cut off before the voice gets
        // the stream.
        EXPECT_EQ(*stream.current, std::vector<uint8_t>(body.begin(), body.begin() + 48));
        EXPECT_EQ(stream.loop_chunk, 0);
        EXPECT_TRUE(speech_active(s));
    }
}

TEST(SceneAudioCommand, TwoSpeechesInARowStopTheFirstBeforeTheSecondIsClaimed) {
    AudioState s = scene_state();
    scene_audio_command(s, scene_speech());
    // A copy, because the next command replaces the entry in the state.
    const SpeechVoice first = *s.speech;
    // The second speech goes to the voice the first one freed.
    scene_audio_command(s, scene_speech(44100));
    ASSERT_TRUE(s.speech.has_value());
    EXPECT_EQ(s.speech->voice, first.voice) << "the first claim was freed before the second was claimed";
    // A count exactly one higher shows that the voice was keyed on once more and not several
    // times.
    EXPECT_EQ(s.speech->voice_id, first.voice_id + 1);
    EXPECT_EQ(s.spu.voices[first.voice].pitch, formats::rate_to_pitch(44100));
    EXPECT_EQ(s.scene_commands, 2u);
}

TEST(SceneAudioCommand, StoppingTheSpeechKeysItOffAndFreesItsClaim) {
    AudioState s = scene_state();
    s.cutscene = 1;
    scene_audio_command(s, scene_speech());
    const SpeechVoice sp = *s.speech;
    scene_audio_command(s, SceneEvent{kSceneStopSpeech, 0, nullptr});
    EXPECT_FALSE(s.speech.has_value());
    // The voice is released and not cut, so it may still be fading. The speech counts as over at
    // once all the same, because its entry is gone.
    EXPECT_EQ(s.spu.voices[sp.voice].envelope.phase, kEnvRelease);
    EXPECT_EQ(s.player.claims[sp.voice].state, kClaimFree);
    EXPECT_EQ(s.cutscene, 0);
    EXPECT_FALSE(speech_active(s));

    // A speech voice that was stolen meanwhile is not keyed off; its claim
    // is freed all the same.
    scene_audio_command(s, scene_speech());
    const SpeechVoice again = *s.speech;
    // Raises the voice's key-on count past the one saved with the speech, which is how the stop
    // can tell that the voice is no longer its own.
    scene_key(s, again.voice, 0, 0x1000);  // another sound took the voice
    scene_audio_command(s, SceneEvent{kSceneStopSpeech, 0, nullptr});
    EXPECT_EQ(s.spu.voices[again.voice].envelope.phase, kEnvAttack);
    EXPECT_EQ(s.player.claims[again.voice].state, kClaimFree);
}

TEST(SceneAudioCommand, APayloadThatIsNoWholeVagPlaysNothingButStopsTheLastSpeech) {
    const std::vector<uint8_t> body = formats::testing::adpcm_sample({0, 1});
    std::vector<uint8_t> cut = formats::testing::vagp_bytes("x", 22050, body);
    cut.resize(cut.size() - 20);  // the end block runs past the file
    struct Row {
        const char* name;
        std::shared_ptr<const std::vector<uint8_t>> payload;
    };
    const Row rows[] = {
        {"no payload", nullptr},
        {"not a VAG", std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>(64, 0x55))},
        {"no end block", scene_vag(22050, {0, 0, 0})},
        {"cut short", std::make_shared<const std::vector<uint8_t>>(cut)},
        {"empty", std::make_shared<const std::vector<uint8_t>>()},
    };
    for (const Row& r : rows) {
        AudioState s = scene_state();
        // A good speech plays first, so each row also shows that the old speech is stopped even
        // though the new payload turns out to be unusable.
        scene_audio_command(s, scene_speech());
        const SpeechVoice before = *s.speech;
        scene_audio_command(s, SceneEvent{kSceneSpeech, 0, r.payload});
        EXPECT_FALSE(s.speech.has_value()) << r.name;
        EXPECT_EQ(s.spu.voices[before.voice].envelope.phase, kEnvRelease) << r.name;
        // An unchanged count proves that the voice was not started again, which the envelope phase
        // alone would not show.
        EXPECT_EQ(s.spu.voices[before.voice].key_on_count, before.voice_id) << r.name << ": nothing keyed on";
        EXPECT_EQ(s.scene_commands, 2u) << r.name;
    }
}

TEST(SceneAudioCommand, WithoutAFreeVoiceThereIsNoSpeech) {
    AudioState s = scene_state();
    // Speech takes its voice from 24 to 47. Voices 0 to 23 are free here and are still not used.
    for (size_t v = 24; v < 48; ++v) s.player.claims[v].state = kClaimHeld;
    scene_audio_command(s, scene_speech());
    EXPECT_FALSE(s.speech.has_value());
    // A speech that finds no voice is dropped quietly and does not count as a failure of the
    // player.
    EXPECT_EQ(s.player.voice_failures, 0u);
    for (size_t v = 24; v < 48; ++v) EXPECT_EQ(s.spu.voices[v].key_on_count, 0u);
}

TEST(SceneAudioCommandDeathTest, ASpeechVoicePastTheVoicesStops) {
    AudioState s = scene_state();
    // Index 48 is one past the last voice. Stopping such a speech ends the process, whereas
    // speech_active checks the index and answers false.
    s.speech = SpeechVoice{48, 1};
    // The command runs in a child process, so the state here is unchanged and can still be queried
    // afterwards.
    EXPECT_DEATH(scene_audio_command(s, SceneEvent{kSceneStopSpeech, 0, nullptr}), "index");
    EXPECT_FALSE(speech_active(s));
}

// Voices of groups 0, 1 (music), 2, 3, 4, 5 and 6, and a playing sound per
// group, for the pause tests.
struct ScenePauseRig {
    // Group g sits on voice 2 * g with pitch 0x400 + g, and its playing sound has the id 10 + g,
    // so any result can be traced back to its group.
    AudioState s = scene_state();
    ScenePauseRig() {
        for (uint8_t g = 0; g <= 6; ++g) {
            scene_key(s, 2 * g, g, uint16_t(0x400 + g), g == 1 ? kClaimHeld : kClaimSound);
            PlayingSound p;
            p.group = g;
            s.player.playing.emplace(int32_t(10 + g), p);
        }
    }
    // Both registers must be zero; a voice with only one of them cleared does not count as frozen.
    bool frozen(uint8_t g) const { return s.spu.voices[2 * g].pitch == 0 && s.spu.voices[2 * g].volume == 0; }
    bool sound_paused(uint8_t g) const { return s.player.playing.at(10 + g).paused != 0; }
};

TEST(PauseGameAudio, FreezesGroupsZeroTwoThreeFourAndHoldsTheMusic) {
    ScenePauseRig rig;
    pause_game_audio(rig.s);
    for (uint8_t g = 0; g <= 6; ++g) {
        const bool game_group = g == 0 || g == 2 || g == 3 || g == 4;
        EXPECT_EQ(rig.frozen(g), game_group || g == 1) << int(g);
        EXPECT_EQ(rig.sound_paused(g), game_group) << int(g);
    }
    // Bits 0, 2, 3 and 4: 1 + 4 + 8 + 16. The music is not in the mask, as it is held through its
    // own list.
    EXPECT_EQ(rig.s.paused_categories, 29u);
    EXPECT_EQ(rig.s.music_held, 1);
    ASSERT_EQ(rig.s.paused_voices.size(), 4u);
    // Entries follow the order of the voices 0, 4, 6 and 8, so entry 1 is group 2 on voice 4.
    EXPECT_EQ(rig.s.paused_voices[1].voice, 4u);
    EXPECT_EQ(rig.s.paused_voices[1].saved_pitch, 0x402);
    EXPECT_EQ(rig.s.held_music.size(), 1u);

    // A second pause adds no entry and keeps what was saved.
    pause_game_audio(rig.s);
    // By now the pitches read zero. Saving them again would overwrite the real values, and the
    // sounds would stay silent after a resume.
    EXPECT_EQ(rig.s.paused_voices.size(), 4u);
    EXPECT_EQ(rig.s.paused_voices[1].saved_pitch, 0x402);
    EXPECT_EQ(rig.s.held_music[0].saved_pitch, 0x401);
}

TEST(ResumeGameAudio, ThawsTheGameGroupsAndReleasesTheMusicOnlyWhenAsked) {
    ScenePauseRig rig;
    pause_game_audio(rig.s);
    resume_game_audio(rig.s, false);
    for (const uint8_t g : {0, 2, 3, 4}) {
        const SpuVoice& v = rig.s.spu.voices[2 * g];
        const VoiceClaim& c = rig.s.player.claims[2 * g];
        EXPECT_EQ(v.pitch, 0x400 + g) << int(g);
        // The register is worked out again from the claim's levels and not put back from the
        // pause, so the arbitrary value written by scene_key does not return. Held music differs:
        // it gets its saved register back unchanged.
        EXPECT_EQ(v.volume, voice_volume_register(rig.s.player, c.left, c.right, g)) << int(g);
        EXPECT_FALSE(rig.sound_paused(g));
    }
    EXPECT_TRUE(rig.frozen(1)) << "the music stays held";
    EXPECT_EQ(rig.s.music_held, 1);
    EXPECT_TRUE(rig.s.paused_voices.empty());
    EXPECT_EQ(rig.s.paused_categories, 0u);

    resume_game_audio(rig.s, true);
    EXPECT_EQ(rig.s.music_held, 0);
    EXPECT_EQ(rig.s.spu.voices[2].pitch, 0x401);
    EXPECT_EQ(rig.s.spu.voices[2].volume, 0x12341234u + 2);

    // Asked to release music that is not held: nothing more happens.
    rig.s.spu.voices[2].pitch = 0x77;
    // The pitch of 0x77 acts as a marker: with nothing held, a release must not write to the
    // voice.
    resume_game_audio(rig.s, true);
    EXPECT_EQ(rig.s.spu.voices[2].pitch, 0x77);
}

TEST(PauseSoundCategories, OnlyTheMaskedGroupsAndOnlyLiveVoices) {
    ScenePauseRig rig;
    rig.s.spu.voices[0].envelope.phase = kEnvOff;         // group 0's voice has ended
    rig.s.player.claims[4].voice_id += 1;                 // group 2's claim is stale
    // The highest group a 32-bit mask can name, on the last voice, so both ranges are tried at
    // their upper end. The count of 0 is a placeholder until the key-on below.
    rig.s.player.claims[47] = VoiceClaim{kClaimSound, 1, 0, 1, 1, 0, 0, 31};  // group 31
    spu_key_on(rig.s.spu.voices[47], BankSource{rig.s.spu.sample_memory}, 0, 0x300, 0xff, 0x1fc0);
    rig.s.player.claims[47].voice_id = rig.s.spu.voices[47].key_on_count;
    // Bits 31 and 5. Groups 0 and 2 are outside the mask and must keep sounding.
    pause_sound_categories(rig.s, 0x80000000u | 0x20u);
    EXPECT_TRUE(rig.s.spu.voices[47].pitch == 0);
    EXPECT_TRUE(rig.frozen(5));
    EXPECT_FALSE(rig.frozen(0));
    EXPECT_FALSE(rig.frozen(2));
    EXPECT_EQ(rig.s.paused_categories, 0x80000020u);
    // The other groups' entries stay through a resume of one group.
    resume_sound_categories(rig.s, 0x20u);
    EXPECT_FALSE(rig.frozen(5));
    // Resuming group 5 removes its own entry and mask bit and leaves those of group 31, so groups
    // can be resumed one at a time.
    ASSERT_EQ(rig.s.paused_voices.size(), 1u);
    EXPECT_EQ(rig.s.paused_voices[0].voice, 47u);
    EXPECT_EQ(rig.s.paused_categories, 0x80000000u);
}

TEST(ResumeSoundCategories, AVoiceKeyedOnAgainIsNotRestored) {
    ScenePauseRig rig;
    pause_sound_categories(rig.s, 1u);
    scene_key(rig.s, 0, 0, 0x999);  // stolen and keyed on again while paused
    rig.s.spu.voices[0].volume = 5;
    // The saved entry carries the earlier key-on count, so it is dropped without writing to the
    // voice. Otherwise the new sound would take on the pitch of the old one.
    resume_sound_categories(rig.s, 1u);
    EXPECT_EQ(rig.s.spu.voices[0].pitch, 0x999);
    EXPECT_EQ(rig.s.spu.voices[0].volume, 5u);
    EXPECT_TRUE(rig.s.paused_voices.empty());
}

TEST(HoldMusic, HoldingTwiceKeepsTheFirstSavedPitchAndRegister) {
    AudioState s = scene_state();
    scene_key(s, 30, 1, 0x800, kClaimHeld);
    scene_key(s, 31, 1, 0x900, kClaimSound);  // group 1 but not a held claim
    scene_key(s, 32, 3, 0xa00, kClaimHeld);   // a held claim of another group
    hold_music(s);
    // The second call finds pitch and volume already at zero and must keep what the first one
    // saved.
    hold_music(s);
    ASSERT_EQ(s.held_music.size(), 1u);
    EXPECT_EQ(s.held_music[0].voice, 30u);
    EXPECT_EQ(s.held_music[0].saved_pitch, 0x800);
    EXPECT_EQ(s.held_music[0].saved_volume, int32_t(0x12341234u + 30));
    EXPECT_EQ(s.spu.voices[31].pitch, 0x900);
    EXPECT_EQ(s.spu.voices[32].pitch, 0xa00);

    // Only the non-zero values overwrite the saved ones.
    s.spu.voices[30].pitch = 0x700;
    // Something wrote a new pitch while the voice was held. The hold takes it over as the value to
    // restore, but the volume still reads zero and so keeps its saved value.
    hold_music(s);
    EXPECT_EQ(s.held_music[0].saved_pitch, 0x700);
    EXPECT_EQ(s.held_music[0].saved_volume, int32_t(0x12341234u + 30));
    s.spu.voices[30].volume = 0x55;
    hold_music(s);
    EXPECT_EQ(s.held_music[0].saved_pitch, 0x700);
    EXPECT_EQ(s.held_music[0].saved_volume, 0x55);

    // The voice keyed on anew: its old entry is replaced.
    scene_key(s, 30, 1, 0x600, kClaimHeld);
    hold_music(s);
    // A new key-on makes the old entry stale. It is replaced and not joined by a second one, so a
    // voice has one value to return to.
    ASSERT_EQ(s.held_music.size(), 1u);
    EXPECT_EQ(s.held_music[0].voice_id, int32_t(s.spu.voices[30].key_on_count));
    EXPECT_EQ(s.held_music[0].saved_pitch, 0x600);
}

TEST(ReleaseHeldMusic, RestoresOnlyTheVoicesNotKeyedOnSince) {
    AudioState s = scene_state();
    scene_key(s, 30, 1, 0x800, kClaimHeld);
    scene_key(s, 33, 1, 0x900, kClaimHeld);
    // Set by hand, since this test calls hold_music directly instead of going through a scene
    // start.
    s.music_held = 1;
    hold_music(s);
    // The first number counts live music voices and the second those among them that are held.
    // Held voices are silent but still count as playing.
    EXPECT_EQ(music_voice_counts(s), (MusicVoiceCounts{2, 2}));
    scene_key(s, 33, 0, 0x300);  // stolen by another sound
    release_held_music(s);
    EXPECT_EQ(s.music_held, 0);
    EXPECT_EQ(s.spu.voices[30].pitch, 0x800);
    // The register comes back exactly as it was saved.
    EXPECT_EQ(s.spu.voices[30].volume, 0x12341234u + 30);
    EXPECT_EQ(s.spu.voices[33].pitch, 0x300);
    EXPECT_TRUE(s.held_music.empty());
}

TEST(MusicVoiceCounts, CountsLiveMusicVoicesAndTheHeldOnes) {
    AudioState s = scene_state();
    EXPECT_EQ(music_voice_counts(s), (MusicVoiceCounts{0, 0}));
    scene_key(s, 30, 1, 0x800, kClaimHeld);
    scene_key(s, 31, 1, 0x800, kClaimHeld);
    scene_key(s, 32, 1, 0x800, kClaimSound);
    scene_key(s, 34, 2, 0x800, kClaimHeld);
    // This entry matches its voice's present count, while the next one is off by one and must be
    // ignored. Of the voices keyed above, 30 and 31 count as music: 32 has no held claim and 34 is
    // in another group.
    s.held_music.push_back(HeldMusicVoice{31, int32_t(s.spu.voices[31].key_on_count), 1, 1});
    s.held_music.push_back(HeldMusicVoice{30, int32_t(s.spu.voices[30].key_on_count) + 1, 1, 1});  // stale
    EXPECT_EQ(music_voice_counts(s), (MusicVoiceCounts{2, 1}));
    // A voice whose envelope is off drops out of both numbers, even though its held entry is still
    // in the list.
    s.spu.voices[31].envelope.phase = kEnvOff;
    EXPECT_EQ(music_voice_counts(s), (MusicVoiceCounts{1, 0}));
    // Every voice counts, the first and the last too.
    scene_key(s, 0, 1, 0x800, kClaimHeld);
    scene_key(s, 47, 1, 0x800, kClaimHeld);
    EXPECT_EQ(music_voice_counts(s), (MusicVoiceCounts{3, 0}));
}

TEST(SpeechActive, TheSavedVoiceStillPlaysTheSpeech) {
    AudioState s = scene_state();
    EXPECT_FALSE(speech_active(s));
    scene_audio_command(s, scene_speech());
    EXPECT_TRUE(speech_active(s));
    SpuVoice& v = s.spu.voices[s.speech->voice];
    // A released voice is still fading out, so the speech counts as active until the envelope is
    // off.
    v.envelope.phase = kEnvRelease;
    EXPECT_TRUE(speech_active(s));
    v.envelope.phase = kEnvOff;
    EXPECT_FALSE(speech_active(s));
    v.envelope.phase = kEnvSustain;
    // The envelope is running again but the count has moved on, so what plays is another sound and
    // not the speech.
    v.key_on_count += 1;
    EXPECT_FALSE(speech_active(s));
    s.speech->voice = 48;
    EXPECT_FALSE(speech_active(s));
}

TEST(GameAudioFrameNeighbours, ThePieceNumberIsStoredTruncatedToEightBits) {
    struct Row {
        uint16_t next;
        uint8_t stored;
    };
    // The low eight bits are kept: 0x0107 is 263 and becomes 7, and 256 becomes 0. The value is
    // not clamped to 255.
    for (const Row r : {Row{0xffff, 255}, Row{0x0107, 7}, Row{14, 14}, Row{255, 255}, Row{256, 0}}) {
        MusicPlayer m;
        m.a.state = kMusicPlaying;  // busy: the change waits
        GameAudioFrameNeighbours n;
        n.request_music_track(m, 3, r.next);
        EXPECT_EQ(m.pending_track, 3) << r.next;
        EXPECT_EQ(m.pending_next, r.stored) << r.next;
    }
    // An idle player takes the track at once.
    MusicPlayer idle;
    GameAudioFrameNeighbours().request_music_track(idle, 4, 0xffff);
    EXPECT_EQ(idle.a.track, 4);
    // -1 means that no track is waiting; the request went straight to the player.
    EXPECT_EQ(idle.pending_track, -1);
}

TEST(GameAudioFrameNeighbours, EveryCallReachesItsRoutine) {
    GameAudioFrameNeighbours n;
    MusicPlayer m;
    // Marks track 0 as present, so that starting the level music has a track to open.
    m.track_present[0] = 1;
    n.start_level_music(m);
    EXPECT_EQ(m.a.state, kMusicOpening);
    const std::vector<HandleCommand> c = n.music_step(m);
    EXPECT_EQ(c.size(), 1u) << "the open of track 0";
    n.music_reply(m, HandleReply{6, 0, 0});
    EXPECT_EQ(m.a.handle, 6);
    AudioState s = scene_state();
    n.scene_audio_command(s, SceneEvent{kSceneEnds, 12, nullptr});
    EXPECT_EQ(s.resume_countdown, 12u);
    s.music_held = 1;
    // Count 99 does not match voice 3, which has not been keyed on, so the release clears the
    // entry without restoring anything.
    s.held_music.push_back(HeldMusicVoice{3, 99, 1, 1});
    n.release_held_music(s);
    EXPECT_EQ(s.music_held, 0);
    EXPECT_TRUE(s.held_music.empty());
}

TEST(SceneMusicHold, TheMixerSilencesAMusicVoiceStartedInTheSameCall) {
    LevelSoundData level;
    level.bank = std::make_shared<const formats::SoundBank>();
    auto track = std::make_shared<MusicTrack>();
    std::vector<uint8_t> flags(400, 0);
    flags.back() = 1;
    std::vector<uint8_t> bytes = formats::testing::adpcm_sample(flags);
    // The length must be read before the bytes are moved into the shared buffer on the next line.
    track->length = bytes.size();
    track->data = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    track->sample_rate = 48000;
    level.music[0] = track;
    for (const uint8_t held : {uint8_t{0}, uint8_t{1}}) {
        AudioState s = audio_state_new(level);
        s.music_held = held;
        // Queued and not played beforehand, so the music voice starts inside the mixer call. The
        // hold has to act after that start and before the samples are made, or one frame of music
        // would be heard.
        s.handle_commands.push_back(OpenHandleCommand{1, 0, 0, 1024, 0, 0x20, 0});
        std::vector<StereoFrame> out;
        SceneMusicHold hold;
        mix_audio_frame(s, kMixFrames, out, hold);
        ASSERT_EQ(out.size(), kMixFrames);
        bool heard = false;
        for (const StereoFrame& f : out) heard = heard || f.left != 0 || f.right != 0;
        EXPECT_EQ(heard, held == 0) << int(held);
        // One entry when the music is held and none otherwise, so the flag itself serves as the
        // expected size.
        EXPECT_EQ(s.held_music.size(), held) << int(held);
    }
}

// ---- the cut-scene path's step -------------------------------------------------

struct SceneStepRig {
    // The audio state, its collaborators and the output buffer live together here, so successive
    // steps continue from the same state. The neighbours are the real ones; the owners are fakes.
    AudioState s;
    audio_test::FakeOwners owners;
    GameAudioFrameNeighbours neighbours;
    std::vector<StereoFrame> frames;
    uint32_t seed = 99;
    explicit SceneStepRig(uint64_t track_blocks = 3000) {
        LevelSoundData level;
        level.bank = std::make_shared<const formats::SoundBank>();
        auto track = std::make_shared<MusicTrack>();
        std::vector<uint8_t> flags(track_blocks, 0);
        flags.back() = 1;
        std::vector<uint8_t> bytes = formats::testing::adpcm_sample(flags);
        track->length = bytes.size();
        track->data = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
        track->sample_rate = 48000;
        level.music[0] = track;
        s = audio_state_new(std::move(level));
        // The event queue is shared by the whole process, so without this a leftover event would
        // run in the first step and change its outcome.
        drain_scene_events();  // what earlier tests of the process left
    }
    void step(bool run, uint32_t tick) {
        // Emptied first, so that heard() and the size checks look at this step alone.
        frames.clear();
        const AudioFrameInputs in{owners, nullptr, neighbours};
        scene_audio_step(s, run, ListenerFrame{}, tick, seed, in, frames);
    }
    bool heard() const {
        for (const StereoFrame& f : frames)
            if (f.left != 0 || f.right != 0) return true;
        return false;
    }
};

TEST(SceneAudioStep, RunsTheQueuedEventsThenTheAudioStepWhenAskedThenMixes) {
    SceneStepRig rig;
    push_scene_event(SceneEvent{kSceneEnds, 7, nullptr});
    // Events run in the order they were pushed: the end sets a countdown of 7 and the start then
    // clears it. In the reverse order the countdown would remain.
    push_scene_event(SceneEvent{kSceneStarts, 0, nullptr});
    rig.step(false, 1);
    EXPECT_EQ(rig.s.scene_commands, 2u);
    EXPECT_EQ(rig.s.resume_countdown, std::nullopt) << "the start came after the end";
    EXPECT_EQ(rig.s.cutscene, 1);
    EXPECT_EQ(rig.s.audio_frames, 0u) << "the scene does not run the audio step";
    // The mixer fills a whole frame even when the audio step is skipped, so output continues
    // during a scene.
    EXPECT_EQ(rig.frames.size(), kMixFrames);
    EXPECT_TRUE(drain_scene_events().empty());

    rig.step(true, 2);
    EXPECT_EQ(rig.s.audio_frames, 1u);
    EXPECT_EQ(rig.s.scene_commands, 2u);
    EXPECT_EQ(rig.frames.size(), kMixFrames);
}

// 600 steps: the level music starts, a scene holds it at 60 and speaks at 90,
// stops the speech at 200, ends at 260 with the music back 30 steps later;
// the menus pause at 400 and resume at 450. One digest per step of the frames
// and the scene fields.
std::vector<uint64_t> scene_run_digests() {
    SceneStepRig rig;
    std::vector<uint64_t> digests;
    for (uint32_t k = 0; k < 600; ++k) {
        // Events are pushed before the step with the same number, so they take effect within that
        // step.
        if (k == 60) push_scene_event(SceneEvent{kSceneStarts, 0, nullptr});
        if (k == 90) {
            // One flag per block, with the end mark in the last of the 600.
            std::vector<uint8_t> f(600, 0);
            f.back() = 1;
            push_scene_event(SceneEvent{kSceneSpeech, 0, scene_vag(24000, f)});
        }
        if (k == 200) push_scene_event(SceneEvent{kSceneStopSpeech, 0, nullptr});
        if (k == 260) push_scene_event(SceneEvent{kSceneEnds, 30, nullptr});
        if (k == 400) pause_game_audio(rig.s);
        if (k == 450) resume_game_audio(rig.s, true);
        rig.step(true, k);
        if (k == 100) {
            EXPECT_TRUE(speech_active(rig.s)) << "the speech plays";
        }
        if (k == 210) {
            EXPECT_FALSE(speech_active(rig.s));
        }
        if (k == 420) {
            EXPECT_EQ(rig.s.paused_categories, kGameAudioPauseMask);
        }
        // Thirty steps after the music is due back at 290, one voice plays and none is held.
        if (k == 320) {
            EXPECT_EQ(music_voice_counts(rig.s), (MusicVoiceCounts{1, 0})) << "the music plays again";
        }
        Digest d;
        for (const StereoFrame& f : rig.frames) d.add(f.left, f.right);
        const MusicVoiceCounts c = music_voice_counts(rig.s);
        // The order of the values is part of the digest: adding, removing or moving one changes
        // the pinned numbers even if the sound is the same.
        d.add(c.playing, c.held, speech_active(rig.s), rig.s.cutscene, rig.s.music_held, rig.s.scene_commands,
              rig.s.paused_categories, uint64_t(rig.s.held_music.size()), uint64_t(rig.s.paused_voices.size()),
              rig.s.resume_countdown.value_or(0xffffffffu), rig.s.music.a.state, rig.s.music.a.handle);
        digests.push_back(d.finish());
    }
    return digests;
}

TEST(SceneAudioHeadless, SixHundredStepsGiveThePinnedDigests) {
    const std::vector<uint64_t> first = scene_run_digests();
    // A second run must give the same result, which fails if anything carries over from one run to
    // the next.
    EXPECT_EQ(first, scene_run_digests());
    Digest all;
    for (const uint64_t d : first) all.add(d);
    // The three single steps help to place a change: if step 0 matches and step 300 does not, the
    // runs parted somewhere between. The combined digest covers all 600.
    EXPECT_EQ(first[0], 0xac651629bf056beeull);
    EXPECT_EQ(first[300], 0xaff614699ca46a6cull);
    EXPECT_EQ(first[599], 0xb5f0caf6496cd76dull);
    EXPECT_EQ(all.finish(), 0x34f726e2d7aa8c52ull);
}

TEST(SceneAudioHeadless, TheMusicIsHeldDuringTheSceneAndComesBackAfterTheDelay) {
    SceneStepRig rig;
    std::vector<int> heard;
    for (uint32_t k = 0; k < 320; ++k) {
        if (k == 60) push_scene_event(SceneEvent{kSceneStarts, 0, nullptr});
        if (k == 260) push_scene_event(SceneEvent{kSceneEnds, 30, nullptr});
        rig.step(true, k);
        heard.push_back(rig.heard() ? 1 : 0);
    }
    EXPECT_EQ(heard[10], 1) << "the level music plays";
    EXPECT_EQ(heard[59], 1);
    // The start acts in step 60 itself, so that step is already silent. The end at 260 sets a
    // countdown of 30, which keeps steps 260 to 289 silent and lets the music return at 290.
    for (uint32_t k = 60; k < 290; ++k) EXPECT_EQ(heard[k], 0) << k;
    EXPECT_EQ(heard[290], 1) << "released when the countdown has run out";
    EXPECT_EQ(rig.s.music_held, 0);
    EXPECT_EQ(rig.s.resume_countdown, std::nullopt);
}

}  // namespace
}  // namespace qz::game
