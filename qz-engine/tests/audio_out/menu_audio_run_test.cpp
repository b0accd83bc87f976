// The pause menu over a level with sound, headless: 30 game steps heard
// through the catch-up, the menu opened over a scene's speech (which it
// ends), 90 menus runs (the Helpdesk's line loaded and spoken on her page,
// two of the menus' sounds) each mixing its step, the close, then 60 game
// steps again. Per step a digest of the frames the step added to the ring
// and of the counters; two runs agree and the digests are pinned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/src/app.hpp"
#include "qz-engine/src/audio_out/audio_out.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-engine/src/menu_render/menus_frame.hpp"
#include "qz-engine/src/menu_render/pause_frame.hpp"
#include "qz-formats/tests/support/sound_writers.hpp"
#include "qz-game/src/audio/music_player.hpp"
#include "qz-game/src/audio/scene.hpp"
#include "qz-game/src/audio/spu.hpp"
#include "qz-game/src/audio/voices.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-engine/tests/support/dialogue_file_fakes.hpp"

namespace qz::engine::audio_out {
namespace {

using menu_render::PauseAction;
using menu_render::PauseDialogueLine;

constexpr uint64_t kMenuRunOpen = 30, kMenuRunClose = 119, kMenuRunSteps = 180;
constexpr uint32_t kMenuRunLine = 30003;  // "global/help_audio/003.bin" in language 0

// The level's sound: a music track of a loud repeating body on channel A.
game::AudioState menu_run_audio_state() {
    game::LevelSoundData level;
    level.bank = std::make_shared<const formats::SoundBank>();
    auto track = std::make_shared<game::MusicTrack>();
    std::vector<uint8_t> bytes(16 * 9000, 0x37);
    for (size_t b = 0; b < 9000; ++b) {
        bytes[16 * b] = 0x12;
        bytes[16 * b + 1] = b == 8999 ? 0x01 : 0x00;
    }
    track->length = bytes.size();
    track->data = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    track->sample_rate = 44100;
    level.music[0] = track;
    return game::audio_state_new(std::move(level));
}

// A VAG line of `blocks` blocks of a sawtooth body.
std::vector<uint8_t> menu_run_line(size_t blocks) {
    std::vector<uint8_t> body(16 * blocks, 0);
    for (size_t b = 0; b < blocks; ++b) {
        body[16 * b] = 0x02;
        body[16 * b + 1] = b + 1 == blocks ? 0x01 : 0x00;
        for (size_t k = 2; k < 16; ++k) body[16 * b + k] = static_cast<uint8_t>(0x11 * (k % 8));
    }
    return formats::testing::vagp_bytes("helpdesk", 22050, body);
}

// The pause frame's hubs over the world's sound; the page's actions come
// from the run's script.
class MenuRunHubs final : public menu_render::EmptyPauseFrameHubs {
public:
    MenuRunHubs(platform::World& w, gameplay::Play& play, menu_render::MenuRt& rt) : w_(w), play_(play), rt_(rt) {}
    PauseAction next;
    uint32_t kind = 0;
    std::string lines;

    bool has_pause() override { return true; }
    bool has_audio() override { return MenuAudioOut(w_).present(); }
    PauseAction widget_update() override { return next; }
    uint32_t page_kind() override { return kind; }
    void set_menu_voice(bool on) override { MenuAudioOut(w_).set_menu_voice(on); }
    void play_menu_sounds(const std::vector<uint8_t>& sounds) override {
        MenuAudioOut(w_).play_menu_sounds(play_, sounds);
    }
    void stop_scene_voice(bool release) override { MenuAudioOut(w_).stop_scene_voice(release); }
    void mix_menu_audio_frame() override { MenuAudioOut(w_).mix_frame(play_); }
    void dialogue_line_step(const PauseDialogueLine& line, uint64_t frame) override {
        if (line.line_word == 1) play_.dialogue_commands.push_back(uint64_t{line.value} << 32);
        std::optional<menu_render::SceneDialogueVoice> voice;
        if (game::AudioState* state = MenuAudioOut(w_).state()) voice.emplace(*state);
        menu_render::RecordingDialogueFiles files;
        files.files["global/help_audio/003.bin"] = menu_run_line(120);
        menu_render::dialogue_line_step(play_, rt_.dialogue_clip, line, frame, 0, 1, files, lines,
                                        voice ? &*voice : nullptr);
    }

private:
    platform::World& w_;
    gameplay::Play& play_;
    menu_render::MenuRt& rt_;
};

// What the page asks for in menus run `k` (0: the first run).
PauseAction menu_run_action(uint64_t k, uint64_t step) {
    PauseAction a;
    if (k == 5) a.dialogue = PauseDialogueLine{1, kMenuRunLine, false, false};  // the Helpdesk's line loads
    if (k == 6) a.dialogue = PauseDialogueLine{0, 0, true, false};             // and is spoken
    if (k == 20 || k == 33) a.sounds = {2, 5};
    if (step == kMenuRunClose) a.close.discriminant = menu_render::kPostActionResume;
    return a;
}

struct MenuRunResult {
    std::vector<uint64_t> digests;
    std::vector<int> peaks;         // the loudest sample the step added
    std::vector<uint8_t> speaking;  // a speech voice plays after the step
    std::vector<uint8_t> voice;     // the Helpdesk's voice flag after the step
    std::string lines;
};

MenuRunResult menu_audio_run() {
    platform::App app;
    platform::World& w = app.world();
    w.insert_resource(AudioOut{});
    gameplay::AudioState state;
    static_cast<game::AudioState&>(state) = menu_run_audio_state();
    game::start_level_music(state.music);
    state.handle_commands = game::music_step(state.music);
    // A scene speaks as the run begins.
    game::scene_audio_command(state, game::SceneEvent{game::kSceneStarts, 0, nullptr});
    game::scene_audio_command(state, game::SceneEvent{game::kSceneSpeech, 0,
                                                      std::make_shared<const std::vector<uint8_t>>(menu_run_line(2000))});
    w.insert_resource(std::move(state));
    gameplay::Play play;
    play.game.tick.hero.position.x = formats::Ps2Float::from_host(12.0f);
    play.game.tick.hero.position.z = formats::Ps2Float::from_host(3.0f);
    play.game.tick.camera.view.eye = {formats::Ps2Float::from_host(10.0f), formats::Ps2Float::from_host(-4.0f),
                                      formats::Ps2Float::from_host(5.0f)};
    menu_render::MenuRt rt;
    gameplay::MenuMode mode;
    MenuRunResult result;
    for (uint64_t step = 0; step < kMenuRunSteps; ++step) {
        AudioOut& output = *w.resource_bypass_change<AudioOut>();
        gameplay::AudioState& audio = *w.resource_bypass_change<gameplay::AudioState>();
        if (step == kMenuRunOpen) {
            MenuAudioOut(w).end_scene_audio();
            mode.mode = menu_render::kMenuModePause;
            play.menu_mode_word = menu_render::kMenuModePause;
        }
        if (mode.mode == menu_render::kMenuModePause) {
            MenuRunHubs hubs(w, play, rt);
            hubs.next = menu_run_action(step - kMenuRunOpen, step);
            hubs.kind = step >= kMenuRunOpen + 4 && step < kMenuRunOpen + 60 ? 32 : 2;
            std::string out;
            menu_render::pause_mode_run(rt, mode, play, 1, nullptr, hubs, step, out);
            result.lines += hubs.lines + out;
        } else {
            play.game.tick.frame += 1;  // the game tick ran
            audio.view_mode = 0;
        }
        audio_catch_up(output, audio, step + 1, true, nullptr);
        std::vector<StereoFrame> added;
        {
            const std::lock_guard lock(output.ring->mutex);
            added.assign(output.ring->frames.begin(), output.ring->frames.end());
            output.ring->frames.clear();
        }
        game::Digest d;
        d.add(output.frame_counter, output.menu_frames, audio.view_mode, audio.menu_music, game::speech_active(audio),
              audio.cutscene, audio.music_held, static_cast<uint64_t>(added.size()));
        int peak = 0;
        for (const StereoFrame& f : added) {
            d.add(f.left, f.right);
            peak = std::max({peak, std::abs(int{f.left}), std::abs(int{f.right})});
        }
        result.digests.push_back(d.finish());
        result.peaks.push_back(peak);
        result.speaking.push_back(game::speech_active(audio) ? 1 : 0);
        result.voice.push_back(audio.menu_music);
    }
    const AudioOut& output = *w.resource<AudioOut>();
    result.lines += fmt::format("frames {}, menus' run {}\n", output.frame_counter, output.menu_frames);
    return result;
}

TEST(MenuAudioRun, APauseMenuOverALevelWithSoundTheSameEveryRunAndPinned) {
    const MenuRunResult first = menu_audio_run(), second = menu_audio_run();
    ASSERT_EQ(first.digests.size(), kMenuRunSteps);
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_EQ(first.lines, second.lines);
    EXPECT_NE(first.lines.find("menus: frame 35: dialogue line 30003: "), std::string::npos) << first.lines;
    EXPECT_NE(first.lines.find("menus: frame 119: menu closed, mode 0 (stub calls [])\n"), std::string::npos)
        << first.lines;
    EXPECT_NE(first.lines.find("frames 180, menus' run 0\n"), std::string::npos) << "one step's frame every step";
    EXPECT_EQ(first.speaking.at(29), 1) << "the scene speaks before the menu";
    EXPECT_EQ(first.speaking.at(30), 0) << "opening the menu ended it";
    EXPECT_EQ(first.speaking.at(36), 1) << "the Helpdesk's line plays on the scene voice";
    EXPECT_EQ(first.voice.at(40), 1) << "on her page";
    EXPECT_EQ(first.voice.at(100), 0) << "on another page";
    EXPECT_EQ(first.speaking.at(119), 0) << "the close stopped her";
    for (const uint64_t step : {uint64_t{10}, uint64_t{50}, uint64_t{118}, uint64_t{150}})
        EXPECT_GT(first.peaks.at(step), 0) << "heard in step " << step;
    struct Pin {
        uint64_t step;
        uint64_t digest;
    };
    const Pin pins[] = {{0, 0x50d89ae385d509c6u},   {29, 0x71370efa801f0a59u},  {30, 0x2971cc72e29144c8u},
                        {36, 0x5176bf432a3d7cabu},  {60, 0x8d0394e63b92a0bcu},  {119, 0x0c7e1dc48e199e17u},
                        {120, 0x733fbe3e0545a41bu}, {179, 0x61721ef39969823eu}};
    for (const Pin& p : pins)
        EXPECT_EQ(first.digests.at(p.step), p.digest) << fmt::format("step {} digest {:#018x}", p.step,
                                                                       first.digests.at(p.step));
}

// The pause over a level's sound: a game sound looping on voice 0 (group 0)
// and the level music. The menu opened as the watch opens it freezes both
// (the menus' frames hold still: silence); the close thaws the game's groups. A
// Resume also ends the scene audio, which gives the music back; a ship
// travel keeps it held.
struct PauseSoundRun {
    // How far the signal moves from one frame to the next at most, in each
    // step: 0 for silence (a frozen voice holds its last level).
    std::vector<int> swings;
    std::vector<uint8_t> voice_on;  // voice 0 sounds (pitch and volume) after the step
    std::vector<uint32_t> music_held;  // music voices held after the step
};

PauseSoundRun pause_sound_run(int32_t close) {
    constexpr uint64_t kOpen = 20, kClose = 60, kSteps = 90;
    platform::App app;
    platform::World& w = app.world();
    w.insert_resource(AudioOut{});
    gameplay::AudioState state;
    static_cast<game::AudioState&>(state) = menu_run_audio_state();
    // The looping game sound: four loud blocks, the first the loop start,
    // the last its end.
    std::vector<uint8_t> sample(16 * 4, 0x37);
    for (size_t b = 0; b < 4; ++b) {
        sample[16 * b] = 0x12;
        sample[16 * b + 1] = b == 0 ? 0x04 : b == 3 ? 0x03 : 0x00;
    }
    auto memory = std::make_shared<const std::vector<uint8_t>>(std::move(sample));
    state.spu = game::spu_state_new(memory, memory->size());
    game::SpuVoice& voice = state.spu.voices.at(0);
    game::spu_key_on(voice, game::BankSource{memory}, 0, 0x1000, 0x00ff, 0x1fc0);
    state.player.claims.at(0) = game::VoiceClaim{game::kClaimSound, 7, 0, 0x2000, 0x2000, voice.key_on_count, 5, 0};
    voice.volume = game::voice_volume_register(state.player, 0x2000, 0x2000, 0);
    game::start_level_music(state.music);
    state.handle_commands = game::music_step(state.music);
    w.insert_resource(std::move(state));
    gameplay::Play play;
    menu_render::MenuRt rt;
    gameplay::MenuMode mode;
    PauseSoundRun result;
    for (uint64_t step = 0; step < kSteps; ++step) {
        AudioOut& output = *w.resource_bypass_change<AudioOut>();
        gameplay::AudioState& audio = *w.resource_bypass_change<gameplay::AudioState>();
        if (step == kOpen) {
            MenuAudioOut(w).end_scene_audio();
            MenuAudioOut(w).pause_game_audio();
            mode.mode = menu_render::kMenuModePause;
            play.menu_mode_word = menu_render::kMenuModePause;
        }
        if (mode.mode == menu_render::kMenuModePause) {
            MenuRunHubs hubs(w, play, rt);
            if (step == kClose) hubs.next.close.discriminant = close;
            std::string out;
            menu_render::pause_mode_run(rt, mode, play, 1, nullptr, hubs, step, out);
            if (mode.mode == menu_render::kMenuModeGame) MenuAudioOut(w).resume_game_audio();
        } else {
            play.game.tick.frame += 1;
            audio.view_mode = 0;
        }
        audio_catch_up(output, audio, step + 1, true, nullptr);
        int swing = 0;
        {
            const std::lock_guard lock(output.ring->mutex);
            const auto& frames = output.ring->frames;
            for (size_t i = 1; i < frames.size(); ++i)
                swing = std::max({swing, std::abs(int{frames[i].left} - int{frames[i - 1].left}),
                                  std::abs(int{frames[i].right} - int{frames[i - 1].right})});
            output.ring->frames.clear();
        }
        result.swings.push_back(swing);
        const game::SpuVoice& v = audio.spu.voices.at(0);
        result.voice_on.push_back(v.pitch != 0 && v.volume != 0 ? 1 : 0);
        result.music_held.push_back(game::music_voice_counts(audio).held);
    }
    return result;
}

TEST(MenuAudioRun, ThePauseSilencesALoopingSoundAndTheMusicAndTheCloseThawsThem) {
    for (const int32_t close : {menu_render::kPostActionResume, menu_render::kPostActionShipTravel}) {
        const bool resume = close == menu_render::kPostActionResume;
        const PauseSoundRun run = pause_sound_run(close);
        EXPECT_GT(run.swings.at(10), 0) << "heard before the menu";
        EXPECT_EQ(run.voice_on.at(10), 1);
        EXPECT_EQ(run.music_held.at(10), 0u);
        for (uint64_t step = 21; step < 60; ++step) {
            EXPECT_EQ(run.swings.at(step), 0) << "silence under the menu, step " << step;
            EXPECT_EQ(run.voice_on.at(step), 0) << step;
            EXPECT_EQ(run.music_held.at(step), 1u) << step;
        }
        for (uint64_t step = 61; step < 90; ++step) {
            EXPECT_EQ(run.voice_on.at(step), 1) << "the game's sound goes on after the close, step " << step;
            EXPECT_EQ(run.music_held.at(step), resume ? 0u : 1u) << "the music held after a ship travel only";
        }
    }
}

}  // namespace
}  // namespace qz::engine::audio_out
