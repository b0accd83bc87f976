// The menus' sound: one step of frames mixed per menus run while the game
// tick is held (the catch-up then adds none, and takes over without a gap),
// the scene audio ended and the speech voice stopped, the menus' sounds and
// the code entry's sound started, and the whole of it in the world.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "qz-engine/src/audio_out/audio_out.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/services/game_audio.hpp"
#include "qz-engine/tests/support/captured_stream.hpp"
#include "qz-engine/tests/support/frame_mixer_fakes.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/tests/support/sound_writers.hpp"
#include "qz-game/src/audio/scene.hpp"

namespace qz::engine::audio_out {
namespace {

// A whole VAG line of `blocks` blocks, the last one ending the sample.
std::shared_ptr<const std::vector<uint8_t>> menu_audio_line(size_t blocks) {
    std::vector<uint8_t> flags(blocks, 0);
    // The flag vector must not be empty, because back() on an empty vector is undefined, so
    // `blocks` has to be at least 1. For 40 blocks the flags are 39 zeros and then a 1.
    flags.back() = 1;
    return std::make_shared<const std::vector<uint8_t>>(
        formats::testing::vagp_bytes("line", 22050, formats::testing::adpcm_sample(flags)));
}

// A level with an empty sound bank and no music set. The lack of sounds matters below: a class
// sound asked of this state finds no slot, and its trace shows -1.
game::AudioState menu_audio_state() {
    game::LevelSoundData level;
    level.bank = std::make_shared<const formats::SoundBank>();
    return game::audio_state_new(std::move(level));
}

// What a menus run needs outside a world. The mixer is held here as well as in the output, so a
// test can count its calls after handing the output over. Nothing drains the ring, so its pending
// frames add up over a whole test.
struct MenuMixRig {
    AudioOut output;
    std::shared_ptr<RecordingFrameMixer> mixer = std::make_shared<RecordingFrameMixer>();
    game::AudioState state = menu_audio_state();
    game::NoVoiceOwners owners;
    game::GameAudioFrameNeighbours neighbours;
    MenuMixRig() { output.mixer = mixer; }
    // Mixes one menus frame with a default listener. `word` is the menu-mode word, which ends up
    // in the state's view_mode.
    void menu_run(uint32_t word, std::FILE* out) {
        const game::AudioFrameInputs in{owners, nullptr, neighbours};
        mix_menu_audio_frame(output, state, word, game::ListenerFrame{}, 7, in, out);
    }
};

TEST(MenuAudioMix, EveryMenusRunIsOneStepAndTheCatchUpTakesOverWithoutAGap) {
    MenuMixRig rig;
    test_support::CapturedStream out;
    // Five game ticks heard through the catch-up, then four menus runs in
    // the four steps that follow.
    audio_catch_up(rig.output, rig.state, 5, true, out.get());
    // The catch-up has brought frame_counter to 5, so the first menus run makes frame 6. Each run
    // moves the counter to `step` itself, and the catch-up called next with that same target finds
    // nothing due. If menus frames were left out of the counter, the catch-up would mix a second
    // frame for the step and calls() would run ahead of it.
    for (uint64_t step = 6; step <= 9; ++step) {
        rig.menu_run(3, out.get());
        EXPECT_EQ(rig.output.frame_counter, step) << "one step's frame per menus run";
        audio_catch_up(rig.output, rig.state, step, true, out.get());
        EXPECT_EQ(rig.mixer->calls(), static_cast<int>(step)) << "the catch-up mixes nothing more in a menus step";
    }
    EXPECT_EQ(rig.state.view_mode, 3u) << "the voices hear the game's menu-mode word";
    EXPECT_EQ(audio_ring_pending(rig.output), 9u * kStepFrames);
    // The tick resumes: the catch-up goes on from the menus' last frame.
    audio_catch_up(rig.output, rig.state, 12, true, out.get());
    // The counter stood at 9, so a target of 12 mixes three frames, 10 to 12, neither repeating
    // nor skipping one.
    EXPECT_EQ(rig.output.frame_counter, 12u);
    EXPECT_EQ(rig.mixer->calls(), 12);
    EXPECT_EQ(audio_ring_pending(rig.output), 12u * kStepFrames);
    EXPECT_EQ(out.text(), "") << "no trace without the switch";
}

// The frame numbers follow from the calls. The catch-up mixes frames 1 and 2, and the three menus
// runs are frames 3 to 5, of which just the first is announced. The end is told at the next frame
// the catch-up mixes, 6, with the count of 3. That catch-up stops at 7, so the single run after it
// is frame 8 and its end falls on 9.
TEST(MenuAudioMix, TheTraceTellsWhereTheMenusMixBeginsAndEnds) {
    MenuMixRig rig;
    rig.output.trace_on = 1;
    test_support::CapturedStream out;
    audio_catch_up(rig.output, rig.state, 2, true, out.get());
    for (int i = 0; i < 3; ++i) rig.menu_run(3, out.get());
    audio_catch_up(rig.output, rig.state, 7, true, out.get());
    rig.menu_run(7, out.get());
    audio_catch_up(rig.output, rig.state, 9, true, out.get());
    EXPECT_EQ(out.text(),
              "audio trace: frame 3: the menus mix (the game tick held)\n"
              "audio trace: frame 6: the menus' mix over after 3 frames\n"
              "audio trace: frame 8: the menus mix (the game tick held)\n"
              "audio trace: frame 9: the menus' mix over after 1 frames\n");
    // The last menus run passed 7, and the catch-up after it leaves the word as it was.
    EXPECT_EQ(rig.state.view_mode, 7u);
}

TEST(MenuAudioMix, TheMenusRunUpdatesTheVoicesBeforeMixing) {
    MenuMixRig rig;
    test_support::CapturedStream out;
    const uint64_t before = rig.state.voice_table.history_index;
    game::ListenerFrame listener;
    // Just the camera is placed and the hero stays at the default, so the match below shows that
    // the listener history takes the camera's point.
    listener.camera_position = {10.0f, 20.0f, 30.0f};
    const game::AudioFrameInputs in{rig.owners, nullptr, rig.neighbours};
    mix_menu_audio_frame(rig.output, rig.state, 3, listener, 9, in, out.get());
    // The history is a ring of four entries whose index wraps from 3 to 0, hence the modulo. After
    // the run the index points at the entry just written.
    EXPECT_EQ(rig.state.voice_table.history_index, (before + 1) % 4) << "the voice players ran once";
    EXPECT_EQ(rig.state.voice_table.listener_history.at(rig.state.voice_table.history_index),
              (game::SlotPoint{10.0f, 20.0f, 30.0f}));
    EXPECT_EQ(rig.mixer->calls(), 1);
}

TEST(MenuListener, TheHeroAndTheCameraWithEveryFloatFinite) {
    game::HeroRecord hero;
    hero.position.x = formats::Ps2Float::from_bits(0x7F800000u);  // exponent all ones
    hero.position.y = formats::Ps2Float::from_host(-2.5f);
    hero.position.z = formats::Ps2Float::from_bits(0xFFC00000u);
    game::CameraOutput camera;
    camera.eye = {formats::Ps2Float::from_host(1.0f), formats::Ps2Float::from_host(2.0f),
                  formats::Ps2Float::from_bits(0xFF800000u)};
    const game::ListenerFrame f = menu_listener(hero, camera, 1);
    const float most = std::numeric_limits<float>::max();
    EXPECT_EQ(f.hero_position, (game::SlotPoint{most, -2.5f, -most}));
    EXPECT_EQ(f.camera_position, (game::SlotPoint{1.0f, 2.0f, -most}));
    EXPECT_EQ(f.underwater, 1);
}

// The trace's switch, which shows the menus' mix in the program: exactly
// "1" once trimmed.
TEST(MenuAudioMix, TheTraceSwitchIsReadFromTheEnvironment) {
    struct Row {
        std::optional<std::string> value;
        bool on;
    };
    // "11" rules out a match on the first character alone, and " 1\n" needs the trim on both ends.
    // The empty optional stands for a variable that isn't set.
    const Row rows[] = {{"1", true}, {" 1\n", true}, {"2", false}, {"11", false}, {"", false}, {std::nullopt, false}};
    for (const Row& r : rows) {
        const test_support::ScopedEnv env({{"QZ_AUDIO_TRACE", r.value}});
        EXPECT_EQ(audio_out_switches_from_env().trace, r.on) << r.value.value_or("(unset)");
    }
}

// ---- the scene audio ----------------------------------------------------------

TEST(MenuSceneAudio, EndingAndStoppingTheSceneVoice) {
    struct Row {
        const char* what;
        bool end;      // end_scene_audio, else stop_scene_voice(release)
        bool release;
        bool scene_kept;  // the cut-scene flag, the music's hold and its resume stay
    };
    const Row rows[] = {
        {"ended", true, false, false},
        {"stopped and released", false, true, false},
        {"stopped, kept", false, false, true},
    };
    for (const Row& r : rows) {
        game::AudioState state = menu_audio_state();
        game::scene_audio_command(state, game::SceneEvent{game::kSceneStarts, 0, nullptr});
        game::scene_audio_command(state, game::SceneEvent{game::kSceneSpeech, 0, menu_audio_line(40)});
        ASSERT_TRUE(state.speech.has_value()) << r.what;
        // Copied before the call, since ending the voice empties state.speech and the voice number
        // is still needed to look up its claim.
        const game::SpeechVoice speech = *state.speech;
        // The countdown and the held music voice are planted by hand so that clearing them can be
        // seen. The checks look at their presence, not at these values.
        state.resume_countdown = 30;
        state.held_music.push_back(game::HeldMusicVoice{5, 99, 100, 200});
        ASSERT_TRUE(game::speech_active(state));
        if (r.end) {
            end_scene_audio(state);
        } else {
            stop_scene_voice(state, r.release);
        }
        // The speech goes and its voice is free again in all three rows. `release` decides just
        // whether the scene's own state goes with it.
        EXPECT_FALSE(state.speech.has_value()) << r.what;
        EXPECT_FALSE(game::speech_active(state)) << r.what;
        EXPECT_EQ(state.player.claims.at(speech.voice).state, game::kClaimFree) << r.what;
        EXPECT_EQ(state.cutscene, r.scene_kept ? 1 : 0) << r.what;
        EXPECT_EQ(state.music_held, r.scene_kept ? 1 : 0) << r.what;
        EXPECT_EQ(state.resume_countdown.has_value(), r.scene_kept) << r.what;
        EXPECT_EQ(state.held_music.size(), r.scene_kept ? 1u : 0u) << r.what;
    }
    // Nothing to end: nothing changes.
    game::AudioState quiet = menu_audio_state();
    end_scene_audio(quiet);
    EXPECT_FALSE(quiet.speech.has_value());
    EXPECT_EQ(quiet.cutscene, 0);
}

// ---- the menus' sounds --------------------------------------------------------

TEST(MenuSounds, EachByteIsAClassSoundOfTheMenusFromTheFixedPoint) {
    game::AudioState state = menu_audio_state();
    // The trace is optional and has to be switched on before the sounds are played, or there would
    // be no records to read.
    state.class_sound_trace.emplace();
    // Zero is a sound like the others and doesn't end the list, and 255 must arrive as 255, not as
    // -1.
    const std::vector<uint8_t> sounds = {3, 0, 255};
    play_menu_sounds(state, sounds, 44, game::SlotPoint{1.0f, 2.0f, 3.0f});
    ASSERT_EQ(state.class_sound_trace->size(), 3u);
    for (size_t k = 0; k < sounds.size(); ++k) {
        const game::ClassSoundTrace& t = state.class_sound_trace->at(k);
        EXPECT_EQ(t.tick, 44u);
        EXPECT_EQ(t.sound, sounds[k]);
        EXPECT_EQ(t.flags, 17u);
        EXPECT_EQ(t.source, 1138) << "the hero's class holds the menus' sounds";
        EXPECT_EQ(t.slot, -1) << "the level holds no such sound";
    }
    // Requests are counted even when no sound is found: three here, though each slot is -1.
    EXPECT_EQ(state.class_requests, 3u);
    play_menu_sounds(state, {}, 45, {});
    EXPECT_EQ(state.class_requests, 3u) << "an empty list starts nothing";
}

// ---- in the world ---------------------------------------------------------------

TEST(MenuAudioOut, PresentOnlyWithTheOutputAndTheAudioState) {
    platform::App app;
    platform::World& w = app.world();
    gameplay::Play play;
    play.menu_mode_word = 3;
    play.game.tick.frame = 12;
    EXPECT_FALSE(MenuAudioOut(w).present());
    // With neither resource in the world, these calls have to return without doing anything.
    MenuAudioOut(w).mix_frame(play);
    MenuAudioOut(w).set_menu_voice(true);
    MenuAudioOut(w).end_scene_audio();
    w.insert_resource(AudioOut{});
    EXPECT_FALSE(MenuAudioOut(w).present()) << "no audio state: a level without sound";
    MenuAudioOut(w).mix_frame(play);
    EXPECT_EQ(w.resource<AudioOut>()->frame_counter, 0u);

    gameplay::AudioState state;
    // The assignment fills just the base part of the gameplay state; the fields that the derived
    // type adds keep their defaults.
    static_cast<game::AudioState&>(state) = menu_audio_state();
    state.class_sound_trace.emplace();
    w.insert_resource(std::move(state));
    MenuAudioOut audio(w);
    ASSERT_TRUE(audio.present());
    audio.set_menu_voice(true);
    EXPECT_EQ(w.resource<gameplay::AudioState>()->menu_music, 1) << "the Helpdesk speaks at the music volume";
    audio.set_menu_voice(false);
    EXPECT_EQ(w.resource<gameplay::AudioState>()->menu_music, 0);
    // One run moves both counters to 1, and the view mode of 3 comes from play.menu_mode_word.
    audio.mix_frame(play);
    EXPECT_EQ(w.resource<AudioOut>()->frame_counter, 1u);
    EXPECT_EQ(w.resource<AudioOut>()->menu_frames, 1u);
    EXPECT_EQ(w.resource<gameplay::AudioState>()->view_mode, 3u);
    // Both sounds go to the same trace in call order, so entry 0 is the menu sound and entry 1 the
    // code entry's. The tick of 12 is the play's frame.
    audio.play_menu_sounds(play, std::vector<uint8_t>{9});
    audio.play_code_sound(play);
    const auto& trace = *w.resource<gameplay::AudioState>()->class_sound_trace;
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].source, 1138);
    EXPECT_EQ(trace[0].tick, 12u);
    EXPECT_EQ(trace[1].source, -2) << "the code entry's sound is a level sound";
    EXPECT_EQ(trace[1].sound, 1u) << "entry 1";
}

}  // namespace
}  // namespace qz::engine::audio_out
