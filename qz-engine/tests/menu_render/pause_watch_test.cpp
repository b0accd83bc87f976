#include "qz-engine/src/menu_render/pause_watch.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/src/world.hpp"
#include "qz-engine/src/audio_out/audio_out.hpp"
#include "qz-engine/src/menu_render/front_end_requests.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-engine/src/menu_render/slideshow.hpp"
#include "qz-engine/src/movie_render/movie_requests.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-engine/tests/support/menu_hooks.hpp"
#include "qz-formats/tests/support/sound_writers.hpp"
#include "qz-game/src/audio/scene.hpp"

namespace qz::engine::gameplay {
namespace {

void pause_watch_drain_front_end() {
    while (pop_front_end_request()) {
    }
}

Play pause_watch_play(bool with_menu) {
    Play play;
    play.pause = std::make_shared<PauseRun>();
    if (with_menu) play.pause->menu = game::PauseMenu{};
    return play;
}

// A level exit is the flow request {11, level, 0}, with the console's two
// words in the line.
TEST(PauseWatchProgram, ALevelExitQueuesItsFlowRequest) {
    Play play = pause_watch_play(false);
    play.game.game.flow_requests = {{9, 10, 0}};
    testing::internal::CaptureStdout();
    queue_level_exit(play, 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "media: level exit: 0x15f5c0 = 5, 0x15f570 = 1 (DoSpaceTransition)\n");
    EXPECT_EQ(play.game.game.flow_requests, (std::vector<game::FlowRequest>{{9, 10, 0}, {11, 5, 0}}));
}

// The program's watch serves the process-wide front-end requests (travel's
// planet page, for one) and the pause run's own events (the scene system's)
// in order, with the lines in the order they happened.
TEST(PauseWatchProgram, TheFrontEndRequestsOfEveryProducerAreServed) {
    pause_watch_drain_front_end();
    {
        platform::World w;
        Play play = pause_watch_play(true);
        push_menu_mode_request(14);
        testing::internal::CaptureStdout();
        pause_watch_after_tick(w, play);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "menus: frame 0: enter mode 3, kind 14 (game tick frozen at 0)\n");
        EXPECT_EQ(play.pause->mode, 3);
        EXPECT_EQ(pop_front_end_request(), std::nullopt);
    }
    {
        // The media request's line comes before the menu it opens.
        platform::World w;
        Play play = pause_watch_play(true);
        play.game.game.flow_requests = {{9, 10, 0}};
        testing::internal::CaptureStdout();
        pause_watch_after_tick(w, play);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "media: EnterMenuMode(10) (a class)\n"
                  "menus: frame 0: enter mode 3, kind 10 (game tick frozen at 0)\n");
    }
    {
        // A slideshow over black, with the menus' record: its state, the
        // menu-mode word and mode 7; the scene system's menu mode behind it
        // is popped in the same run and, the mode being 7, ignored.
        platform::World w;
        w.insert_resource(menu_render::MenuRt{});
        Play play = pause_watch_play(true);
        push_slideshow_request(1);
        play.pause->title_events.push_back({1, 3});
        testing::internal::CaptureStdout();
        pause_watch_after_tick(w, play);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "menus: frame 0: EnterSlideshowMode: mode 7 (FadeToBlack(8) over black)\n");
        EXPECT_EQ(play.pause->mode, 7);
        EXPECT_EQ(play.menu_mode_word, 7u);
        ASSERT_NE(w.resource<menu_render::MenuRt>(), nullptr);
        EXPECT_EQ(w.resource<menu_render::MenuRt>()->slideshow, menu_render::Slideshow{1});
        EXPECT_TRUE(play.pause->title_events.empty());
        EXPECT_EQ(pop_front_end_request(), std::nullopt);
    }
    {
        // Without the level's pause menu a menu-mode request opens nothing.
        platform::World w;
        test_support::install_menu_hooks(w);
        Play play = pause_watch_play(false);
        push_menu_mode_request(14);
        testing::internal::CaptureStdout();
        pause_watch_after_tick(w, play);
        // Only the interaction's first set-up speaks (no level: no joint lists).
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "interact: vendor joint lists 0, popup joint lists 0\n");
        EXPECT_EQ(play.pause->mode, 0);
        EXPECT_EQ(pop_front_end_request(), std::nullopt);
    }
    pause_watch_drain_front_end();
}

// A slideshow frame counts one menus frame on the menu mode's record (the
// play script's time base): a show with no state is over in its first run
// and gives the game back; the next frame, in mode 0, counts nothing.
TEST(PauseWatchProgram, ASlideshowFrameCountsOneMenusFrame) {
    platform::World w;
    Play play = pause_watch_play(true);
    play.pause->mode = 7;
    w.insert_resource(std::move(play));
    w.insert_resource(MenuMode{.frame = 5, .mode = 7});
    testing::internal::CaptureStdout();
    pause_menu_frame(w, nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "menus: frame 0: slideshow over after 0 frames: mode 0\n");
    EXPECT_EQ(w.resource<MenuMode>()->frame, 6u);
    EXPECT_EQ(w.resource<MenuMode>()->mode, 0);
    EXPECT_EQ(w.resource<Play>()->pause->frame, 1u);
    pause_menu_frame(w, nullptr, nullptr);
    EXPECT_EQ(w.resource<MenuMode>()->frame, 6u);
}

// The media routines' slideshow frame: over without a show, or once the
// show reached its last phase; a show in any earlier phase goes on.
TEST(PauseWatchProgram, TheSlideshowIsOverOnlyWithoutAShowOrInItsLastPhase) {
    PauseRun run;
    PauseMediaRoutines media(run);
    menu_render::Slideshow show{1};
    EXPECT_TRUE(media.slideshow_system(show)) << "no show";
    struct Row {
        uint32_t phase;
        bool over;
    };
    for (const Row r : {Row{menu_render::kSlideFadeIn, false}, Row{menu_render::kSlideRunning, false},
                        Row{menu_render::kSlideFadeOut, false}, Row{menu_render::kSlideOver, true}}) {
        run.slideshow = std::make_shared<menu_render::SlideshowState>();
        run.slideshow->phase = r.phase;
        EXPECT_EQ(media.slideshow_system(show), r.over) << r.phase;
    }
}

// The media routines step the run's show once a frame with the frame's
// inputs: the fade-in's black cover goes into the frame's layers (none
// without them, though the show still advances), the run's credits script
// times the running show (a first slide that ends at once starts its
// change), and Start skips a running show into its fade-out.
TEST(PauseWatchProgram, TheSlideshowFrameStepsTheRunsShowWithTheFramesInputs) {
    struct Row {
        const char* label;
        uint32_t phase;
        bool start;
        bool script;
        bool layers;
        uint32_t want_phase;
        uint16_t want_sequencer_mode;
        bool want_drawn;
    };
    const Row rows[] = {
        {"fade-in into the layers", menu_render::kSlideFadeIn, false, false, true, menu_render::kSlideFadeIn, 0, true},
        {"fade-in, no layers", menu_render::kSlideFadeIn, false, false, false, menu_render::kSlideFadeIn, 0, false},
        {"running, no script", menu_render::kSlideRunning, false, false, true, menu_render::kSlideRunning, 0, true},
        {"running on the script", menu_render::kSlideRunning, false, true, true, menu_render::kSlideRunning, 1, true},
        {"running, Start", menu_render::kSlideRunning, true, false, true, menu_render::kSlideFadeOut, 0, true},
    };
    for (const Row& r : rows) {
        PauseRun run;
        run.slideshow = std::make_shared<menu_render::SlideshowState>();
        run.slideshow->phase = r.phase;
        run.slideshow->black_start = 1;
        if (r.script) run.credits_script = std::make_shared<const game::SlideshowScript>(game::SlideshowScript{{0, 0}, {}});
        game::menus::MenuDrawList layers;
        PauseSlideshowFrame frame;
        frame.start_pressed = r.start;
        frame.layers = r.layers ? &layers : nullptr;
        menu_render::Slideshow show{1};
        testing::internal::CaptureStdout();
        EXPECT_FALSE(PauseMediaRoutines(run, frame).slideshow_system(show)) << r.label;
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(run.slideshow->frame, 1u) << r.label;
        EXPECT_EQ(run.slideshow->phase, r.want_phase) << r.label;
        EXPECT_EQ(run.slideshow->sequencer.mode, r.want_sequencer_mode) << r.label;
        EXPECT_EQ(!layers.empty(), r.want_drawn) << r.label;
        EXPECT_EQ(said.find("skipped (Start)") != std::string::npos, r.start) << r.label << ": " << said;
    }
}

// A class's movie goes into the movie plug-in's queue as the whole request
// the media routine asks for: its file and id, a fade of 4 steps, nothing
// else set.
TEST(PauseWatchProgram, AMediaMovieIsQueuedWithItsFileIdAndAFadeOfFourSteps) {
    while (movie_render::movie_request_pop()) {
    }
    MovieQueueRequests queue;
    queue.push(45, 5);
    const std::optional<movie_render::MovieRequest> r = movie_render::movie_request_pop();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, (movie_render::MovieRequest{.file = 45, .movie = 5, .fade_length = 4}));
    EXPECT_FALSE(movie_render::movie_request_pop().has_value());
}

// A slideshow frame over a level with sound is one step of the menus' sound
// (the game's menu-mode word heard); without sound it mixes nothing.
TEST(PauseWatchProgram, ASlideshowFrameMixesTheMenusSound) {
    for (const bool sound : {false, true}) {
        platform::World w;
        Play play = pause_watch_play(true);
        play.pause->mode = 7;
        play.menu_mode_word = 7;
        w.insert_resource(std::move(play));
        w.insert_resource(MenuMode{.frame = 5, .mode = 7});
        w.insert_resource(audio_out::AudioOut{});
        if (sound) {
            AudioState state;
            game::LevelSoundData level;
            level.bank = std::make_shared<const formats::SoundBank>();
            static_cast<game::AudioState&>(state) = game::audio_state_new(std::move(level));
            w.insert_resource(std::move(state));
        }
        testing::internal::CaptureStdout();
        pause_menu_frame(w, nullptr, nullptr);
        (void)testing::internal::GetCapturedStdout();
        EXPECT_EQ(w.resource<audio_out::AudioOut>()->frame_counter, sound ? 1u : 0u) << sound;
        if (sound) {
            EXPECT_EQ(w.resource<AudioState>()->view_mode, 7u);
        }
    }
}

// Opening the pause menu ends the scene audio of a level with sound: the
// speech voice stops, the scene's hold on the music goes.
TEST(PauseWatchProgram, OpeningThePauseMenuEndsTheSceneAudio) {
    pause_watch_drain_front_end();
    platform::World w;
    w.insert_resource(audio_out::AudioOut{});
    AudioState state;
    game::LevelSoundData level;
    level.bank = std::make_shared<const formats::SoundBank>();
    static_cast<game::AudioState&>(state) = game::audio_state_new(std::move(level));
    std::vector<uint8_t> flags(40, 0);
    flags.back() = 1;
    game::scene_audio_command(state, game::SceneEvent{game::kSceneStarts, 0, nullptr});
    game::scene_audio_command(
        state, game::SceneEvent{game::kSceneSpeech, 0,
                                std::make_shared<const std::vector<uint8_t>>(formats::testing::vagp_bytes(
                                    "line", 22050, formats::testing::adpcm_sample(flags)))});
    ASSERT_TRUE(game::speech_active(state));
    w.insert_resource(std::move(state));
    Play play = pause_watch_play(true);
    push_menu_mode_request(0);
    testing::internal::CaptureStdout();
    pause_watch_after_tick(w, play);
    (void)testing::internal::GetCapturedStdout();
    EXPECT_EQ(play.pause->mode, 3);
    const AudioState& after = *w.resource<AudioState>();
    EXPECT_FALSE(game::speech_active(after));
    EXPECT_FALSE(after.speech.has_value());
    EXPECT_EQ(after.cutscene, 0);
    EXPECT_FALSE(after.resume_countdown.has_value()) << "the scene's music resume ended with it";
    // Then the pause holds the game's sound: its groups frozen, the music held.
    EXPECT_EQ(after.paused_categories, game::kGameAudioPauseMask);
    EXPECT_EQ(after.music_held, 1);
    pause_watch_drain_front_end();
}

// The watch after a tick runs only in mode 0: there it counts one frame of
// the menu mode's record (the script's time); with the menu open it
// neither counts nor opens anything.
TEST(PauseWatchProgram, TheWatchAfterATickRunsOnlyInModeZero) {
    pause_watch_drain_front_end();
    for (const uint8_t mode : {uint8_t{0}, uint8_t{3}, uint8_t{4}}) {
        platform::World w;
        w.insert_resource(MenuMode{.frame = 5, .mode = mode});
        Play play = pause_watch_play(true);
        play.pause->mode = mode;
        testing::internal::CaptureStdout();
        pause_watch_after_tick(w, play);
        (void)testing::internal::GetCapturedStdout();
        EXPECT_EQ(w.resource<MenuMode>()->frame, mode == 0 ? 6u : 5u) << int{mode};
        EXPECT_EQ(play.pause->frame, mode == 0 ? 1u : 0u) << int{mode};
    }
    Play none;
    platform::World w;
    pause_watch_after_tick(w, none);  // no pause run: nothing
    pause_watch_drain_front_end();
}

// The request word of the hero's item requests is his hit points: Start in
// a plain state opens the pause menu while he has any, and nothing once he
// has none. A world without the hero's status lets the menu open.
TEST(PauseWatchProgram, StartOpensThePauseMenuOnlyWhileTheHeroHasHitPoints) {
    struct Case {
        const char* label;
        std::optional<int32_t> hit_points;
        uint8_t mode_after;
    };
    const Case cases[] = {
        {"no hero status", std::nullopt, 3},
        {"three hit points", 3, 3},
        {"one hit point", 1, 3},
        {"none left", 0, 0},
    };
    for (const Case& c : cases) {
        pause_watch_drain_front_end();
        platform::World w;
        w.insert_resource(MenuMode{.frame = 40});
        if (c.hit_points) w.insert_resource(HeroStatus{.hit_points = *c.hit_points});
        EXPECT_EQ(menu_request_word(w), c.hit_points.value_or(1)) << c.label;
        Play play = pause_watch_play(true);
        play.pause->frames_in_mode = 100;
        play.game.tick.frame = 200;
        play.game.tick.pad.pressed = 0x0800;  // Start
        testing::internal::CaptureStdout();
        pause_watch_after_tick(w, play);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(play.pause->mode, c.mode_after) << c.label << "\n" << out;
        EXPECT_EQ(out.find("enter mode 3, kind 0") != std::string::npos, c.mode_after == 3) << c.label << "\n" << out;
    }
    pause_watch_drain_front_end();
}

// The ring takes Triangle only while the request word (the hero's hit
// points) is above 0; with none left its input is off and it stays shut,
// and the HUD hears of no press. A world without the hero's status reads 1.
TEST(PauseWatchProgram, TheRingTakesTriangleOnlyWhileTheHeroHasHitPoints) {
    struct Case {
        const char* label;
        std::optional<int32_t> hit_points;
        bool opens;
    };
    const Case cases[] = {
        {"no hero status", std::nullopt, true},
        {"one hit point", 1, true},
        {"none left", 0, false},
        {"below none", -2, false},
    };
    for (const Case& c : cases) {
        pause_watch_drain_front_end();
        platform::World w;
        if (c.hit_points) w.insert_resource(HeroStatus{.hit_points = *c.hit_points});
        w.insert_resource(HudFeed{});
        Play play = pause_watch_play(false);
        play.pause->ring = game::QuickSelect{};
        play.pause->ring->enabled = 1;
        play.pause->ring->anim_length = 2;
        play.game.tick.pad.buttons = play.game.tick.pad.pressed = play.game.tick.pad.raw_pressed = 0x10;
        testing::internal::CaptureStdout();
        pause_watch_after_tick(w, play);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(play.pause->ring->open, c.opens ? 1 : 0) << c.label;
        EXPECT_EQ(out.find("quick select opened") != std::string::npos, c.opens) << c.label << "\n" << out;
        EXPECT_EQ(w.resource<HudFeed>()->events.size(), c.opens ? 1u : 0u) << c.label;
    }
    pause_watch_drain_front_end();
}

// A run of the game that stays in the game hands the HUD back: the feed's
// second flag (the bolt meter held open by a menu) is cleared and its mode
// goes back to tag 2. A run that opens a menu leaves both to the menu.
TEST(PauseWatchProgram, TheGamesRunClearsTheHudFeedsMenuFlagAndMode) {
    struct Case {
        const char* label;
        uint32_t pressed;
        uint8_t mode_after;
    };
    const Case cases[] = {
        {"no press", 0, 0},
        {"Start opens the pause menu", 0x0800, 3},
    };
    for (const Case& c : cases) {
        pause_watch_drain_front_end();
        platform::World w;
        w.insert_resource(MenuMode{.frame = 40});
        w.insert_resource(HeroStatus{.hit_points = 3});
        const HudFeedMode held{.tag = 1, .item = 5, .value = 7};
        w.insert_resource(HudFeed{.mode = held, .second_flag = 1});
        Play play = pause_watch_play(true);
        play.pause->frames_in_mode = 100;
        play.game.tick.frame = 200;
        play.game.tick.pad.pressed = c.pressed;
        testing::internal::CaptureStdout();
        pause_watch_after_tick(w, play);
        (void)testing::internal::GetCapturedStdout();
        ASSERT_EQ(play.pause->mode, c.mode_after) << c.label;
        const HudFeed& feed = *w.resource<HudFeed>();
        EXPECT_EQ(feed.second_flag, c.mode_after == 0 ? 0 : 1) << c.label;
        EXPECT_EQ(feed.mode, c.mode_after == 0 ? HudFeedMode{} : held) << c.label;
    }
    pause_watch_drain_front_end();
}

}  // namespace
}  // namespace qz::engine::gameplay
