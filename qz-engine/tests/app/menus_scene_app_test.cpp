// The menus and the cut-scenes over the game in one headless application
// built as the program builds it (its plug-ins in their order, the demo
// folder's level 1 loaded in process, one fixed step a frame, the real game
// tick under a pad script). Two runs of 600 steps: the pause menu opened and
// closed, a replay from the map widget (a movie post-action after the fade
// to black) and the race-quit prompt the game's freeze request opens; and a
// run where QZ_SCENE's scene plays and a level-flow request queues a second
// scene while it plays. Per step a digest of the menu mode, the menu's
// layers, the fade hold, the scene state, the play view and the request
// queues; two runs alike, the digests pinned.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/default_plugins.hpp"
#include "platform/src/time.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/scene_render/scene_frame.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-engine/src/menu_render/travel_requests.hpp"
#include "qz-engine/src/movie_render/movie_requests.hpp"
#include "qz-engine/src/saves/save_glue.hpp"
#include "qz-engine/src/scene_render/fade_hold.hpp"
#include "qz-engine/src/app/start.hpp"
#include "qz-engine/src/app/start_up_load.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/memcard/state_task.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

constexpr uint64_t kMenusAppSteps = 600;

// Pinned (QZ_PRINT_GOLDEN=1 prints the rows).
const game::test::GoldenDigests kMenusAppGoldens[] = {
    {"MenusSceneApp.PauseReplayQuitPrompt", 600, 0x0a09dff3593394a8,
     {0x6b6663a1bbc253fd, 0x12288d3ab8fb5b6d, 0x2f2500a1d9db6f5f, 0xb3ae37afcffe9b36, 0x374e797cf3a6cbc2,
      0x364fae198102366e, 0x6d5c76cdff823129, 0x1c5034c956c5a9c7, 0x6ca9a27ed29f7671, 0x4dea8d68582aa2f5,
      0xdc4a5e107db33345}},
    {"MenusSceneApp.SceneThenAQueuedOne", 600, 0x656a3a9739ebc60a,
     {0x6b6663a1bbc253fd, 0x8a11c35fd9f67ac5, 0x722067a072119984, 0x8ac7dec30cc47e7c, 0xd9d4d6b8feeb624e,
      0x843d74b82bb5c8b1, 0xc167b28835b96daa, 0x91611ebcad2b4e0f, 0x013a4d7109161fbe, 0x47f4ed68cd7e29f4,
      0xeb5516f5d6f84481}},
    {"MenusSceneApp.SceneThenADifferentQueuedOne", 600, 0xfd5c088f3a1be489,
     {0x6b6663a1bbc253fd, 0xea4d31360159feba, 0x09c6f6945dd0c31b, 0xa4d1b873d50f4719, 0x79beda1113b3feaa,
      0x27ad28e090236a7f, 0x7866adfd95f288c3, 0x8473b06106d1f28e, 0x5b5c5f1c6ee2bd24, 0x9d3a7cca325ccb64,
      0x1dcda59cee5cdc45}},
    {"MenusSceneApp.SavePromptAndCardDialog", 600, 0x0a30837857c887f5,
     {0x6b6663a1bbc253fd, 0x381405eb3a7ca735, 0xdb74338327dc4142, 0x793fc1be53e19f80, 0x8a66bf51cef92c7c,
      0xfd193e88ca2eb2a1, 0x8c184ff6120eaacd, 0x1e2e2149aa752537, 0xf9a77fac15ea3a7f, 0x584ab981523315ba,
      0x4e2d2abc8bfe4de1}},
};

// What a step leaves in the menus, the scenes and the queues.
void menus_app_digest(game::Digest& d, platform::World& w) {
    const gameplay::MenuMode* mode = w.resource<gameplay::MenuMode>();
    d.add(uint8_t{mode != nullptr});
    if (mode)
        d.add(mode->frame, mode->replay_mode, mode->frames_in_mode, mode->mode, mode->previous_mode,
              mode->tick_request, mode->tick_ran);
    const menu_render::MenuRt* rt = w.resource<menu_render::MenuRt>();
    d.add(uint8_t{rt != nullptr});
    if (rt)
        d.add(rt->mode, uint64_t{rt->draw_list.size() + rt->fade_layers.size()}, uint64_t{rt->ring_list.size()},
              uint64_t{rt->slideshow_layers.size()}, rt->snapshot_valid, rt->mode4_state, rt->mode4_page);
    const scene_render::FadeHold* hold = w.resource<scene_render::FadeHold>();
    d.add(uint8_t{hold != nullptr});
    if (hold) d.add(hold->fade_frames, hold->frames_done, hold->black_frames, hold->frozen.valid, hold->frozen.matrix,
                  hold->live.valid);
    const gameplay::SceneFrameState* scene = w.resource<gameplay::SceneFrameState>();
    d.add(uint8_t{scene != nullptr});
    if (scene) {
        d.add(uint64_t{scene->pending.size()});
        for (const scene_render::SceneStartRequest& r : scene->pending) d.add(r.scene, r.arrival);
        d.add(uint8_t{scene->player.has_value()}, scene->scene, scene->frame_count, scene->frame_at_end, scene->ended,
              scene->arrival_considered, scene->fade_level, scene->letterbox);
        if (scene->player) d.add(*scene->player);
    }
    const gameplay::PlayView* view = w.resource<gameplay::PlayView>();
    d.add(uint8_t{view != nullptr});
    if (view) {
        d.add(uint8_t{view->scene_output.has_value()});
        if (view->scene_output) d.add(*view->scene_output);
        d.add(view->scene_camera_tag, view->scene_fade, view->scene_white, view->scene_active, view->scene_view_clear,
              view->game_tick_allowed, uint64_t{view->scene_actor_entities.size()});
    }
    const gameplay::Play* play = w.resource<gameplay::Play>();
    d.add(uint8_t{play != nullptr});
    if (play) {
        d.add(play->tick(), play->menu_step, play->freeze_request, play->quit_flags,
              uint64_t{play->game.game.flow_requests.size()}, play->game.game.flow_mode,
              uint64_t{play->hand_offs.size()}, uint64_t{play->game.tick.forced_states.size()});
        for (const game::FlowRequest& r : play->game.game.flow_requests) d.add(r.kind, r.value, r.extra);
    }
    d.add(uint8_t{movie_render::movie_requests_waiting()});
    menu_render::TravelRequestQueue& travel = menu_render::travel_request_queue();
    const std::lock_guard<std::mutex> lock(travel.mutex);
    d.add(uint64_t{travel.entries.size()});
}

struct MenusAppRun {
    std::vector<uint64_t> digests;
    std::string out;  // the menus', the movies' and the scenes' lines, in order
    std::vector<uint8_t> modes;       // the menu mode after each step (0xFF: none)
    std::vector<uint64_t> pending;    // the scene requests waiting after each step
};

// The lines of the menus, the movies and the scenes.
std::string menus_app_lines(const std::string& printed) {
    std::string kept;
    size_t at = 0;
    while (at < printed.size()) {
        const size_t end = std::min(printed.find('\n', at), printed.size());
        const std::string_view line(printed.data() + at, end - at);
        if (line.starts_with("menus: ") || line.starts_with("movie") || line.starts_with("scene: ") ||
            line.starts_with("mpegs"))
            kept.append(line).push_back('\n');
        at = end + 1;
    }
    return kept;
}

// The program's application on a demo folder; `between` runs after each
// step with its index, as the game logic would between two steps.
MenusAppRun menus_app_run(const std::string& name, const DemoVariant& variant, const std::string& script,
                          const std::optional<std::string>& scene,
                          const std::function<void(platform::World&, uint64_t)>& between) {
    const fs::path data = fresh_dir(name) / "demo";
    write_demo_folder(data, variant);
    ScopedEnv env({{"QZ_DATA_DIR", data.string()},
                   {"QZ_LEVEL", "1"},
                   {"QZ_SETTINGS_FILE", "0"},
                   {"QZ_SAVE_DIR", "0"},
                   {"QZ_THREADS", "1"},
                   {"QZ_UNLOCK_PLANETS", "3"},
                   {"QZ_FRONTEND", std::nullopt},
                   {"QZ_PLAY_TRACE", std::nullopt},
                   {"QZ_PLAY_FLY", std::nullopt},
                   {"QZ_HERO_AT", std::nullopt},
                   {"QZ_DETERMINISTIC", "1"},
                   {"QZ_SCREENSHOT_FRAME", std::nullopt},
                   {"QZ_DUMP_FRAMES", std::nullopt},
                   {"QZ_DUMP_TICKS", std::nullopt},
                   {"QZ_SCENE", scene},
                   {"QZ_PLAY_SCRIPT", script}});
    MenusAppRun run;
    platform::App app;
    platform::ManualClock clock;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        auto load = load_start_up(DataFolder::at(data));
        EXPECT_TRUE(load.ok()) << load.error().debug();
        if (!load.ok()) {
            testing::internal::GetCapturedStderr();
            run.out = testing::internal::GetCapturedStdout();
            return run;
        }
        platform::DefaultPluginsConfig config;
        config.headless = true;
        config.threads = 1;
        config.asset_folder = QZ_BUILD_ASSET_DIR;
        app.add_plugin<platform::DefaultPlugins>(config);
        auto added = add_program_plugins(app, *load, false, [] { return Res<void>{}; });
        EXPECT_TRUE(added.ok()) << added.error().debug();
        app.set_clock(clock.clock());
    }
    for (uint64_t step = 0; step < kMenusAppSteps; ++step) {
        clock.advance(std::chrono::microseconds(16'667));
        app.update();
        game::Digest d;
        menus_app_digest(d, app.world());
        run.digests.push_back(d.finish());
        const gameplay::MenuMode* mode = app.world().resource<gameplay::MenuMode>();
        run.modes.push_back(mode ? mode->mode : uint8_t{0xFF});
        const gameplay::SceneFrameState* scene = app.world().resource<gameplay::SceneFrameState>();
        run.pending.push_back(scene ? scene->pending.size() : 0);
        between(app.world(), step);
    }
    testing::internal::GetCapturedStderr();
    run.out = menus_app_lines(testing::internal::GetCapturedStdout());
    // The process-wide queues start empty for the next run.
    while (movie_render::movie_request_pop()) {
    }
    menu_render::take_travel_requests();
    return run;
}

// The second run of a session alike the first: as many steps as asked, the
// same digest each step, the same lines, modes and waiting requests.
void menus_app_expect_alike(const MenusAppRun& a, const MenusAppRun& b) {
    ASSERT_EQ(a.digests.size(), kMenusAppSteps) << a.out;
    EXPECT_TRUE(game::test::same_digests(a.digests, b.digests));
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.modes, b.modes);
    EXPECT_EQ(a.pending, b.pending);
}

// Whether `lines` stand in `out` in their order (others may come between);
// `end` is where the last of them ends.
::testing::AssertionResult menus_app_in_order(const std::string& out, const std::vector<std::string>& lines,
                                              size_t& end) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = out.find(line, at);
        if (found == std::string::npos) return ::testing::AssertionFailure() << line << "\n" << out;
        at = found + line.size();
    }
    end = at;
    return ::testing::AssertionSuccess();
}

// Every mode a run passes through, in its order (a mode held over steps once).
std::vector<uint8_t> menus_app_modes_passed(const std::vector<uint8_t>& modes) {
    std::vector<uint8_t> passed;
    for (const uint8_t m : modes)
        if (passed.empty() || passed.back() != m) passed.push_back(m);
    return passed;
}

MenusAppRun menus_app_pause_session(const std::string& name) {
    return menus_app_run(name, {.map_widget = true},
                         "30:press start, 50:press r1, 60:press circle, 300:press start, 420:press start, "
                         "470:press start, 475-490:stick 0 -127, 500:press circle, 570:press x",
                         std::nullopt, [](platform::World& w, uint64_t step) {
                             // The game logic asks for the race-quit prompt twice: it is
                             // declined, then taken.
                             if (step == 480 || step == 550)
                                 if (gameplay::Play* play = w.resource_mut<gameplay::Play>()) play->freeze_request = 1;
                         });
}

TEST(MenusSceneApp, PauseReplayAndQuitPromptOverSixHundredStepsRepeatAndArePinned) {
    const MenusAppRun a = menus_app_pause_session("menus-app-pause"), b = menus_app_pause_session("menus-app-pause");
    ASSERT_NO_FATAL_FAILURE(menus_app_expect_alike(a, b));
    // The menus' frames count the play script's time; the game tick is held
    // while a menu, the movie or a prompt runs.
    const std::vector<std::string> order = {
        "menus: frame 30: enter mode 3, kind 0 (game tick frozen at 32)",
        "menus: frame 62: menu closed, post-action Movie { kind: 3, arg: 3 }: FadeToBlack(16) over the menu image "
        "first",
        "menus: frame 77: post-action Movie { kind: 3, arg: 3 } after FadeToBlack(16) (replay mode 0x15eed8 = 2)",
        "mpegs[5] played through",
        "menus: frame 81: enter mode 3, kind 0 (game tick frozen at 36)",
        "menus: frame 293: menu closed, mode 0 (stub calls [",
        "menus: frame 411: enter mode 3, kind 0 (game tick frozen at 154)",
        "menus: frame 463: menu closed, mode 0 (stub calls [",
        "menus: frame 471: mode_freezeInit(0, 0x0) from mode 0",
        "menus: frame 507: the dialog closed: mode 0",
        "menus: frame 541: mode_freezeInit(0, 0x0) from mode 0",
        "menus: frame 577: Quit Race: ",
        "menus: frame 577: the dialog closed: mode 0",
    };
    size_t at = 0;
    ASSERT_TRUE(menus_app_in_order(a.out, order, at));
    EXPECT_EQ(a.out.find("menus: frame", a.out.find('\n', at)), std::string::npos) << a.out;
    // Every mode the run passes through, in its order: no record until the
    // first menu opens, the pause menu, the movie, a step of the game, the
    // pause menu again, the game, the pause menu, the game, the prompt
    // twice; and back to the game at the end.
    EXPECT_EQ(menus_app_modes_passed(a.modes), (std::vector<uint8_t>{0xFF, 3, 1, 0, 3, 0, 3, 0, 4, 0, 4, 0}));
    EXPECT_TRUE(game::test::matches_golden(kMenusAppGoldens, "MenusSceneApp.PauseReplayQuitPrompt", a.digests));
}

MenusAppRun menus_app_scene_session(const std::string& name) {
    return menus_app_run(name, {.switch_scene = true}, "20:press start, 70:press start, 200-260:stick 0 -127", "1",
                         [](platform::World& w, uint64_t step) {
                             // A level-flow request for the scene again while it plays.
                             if (step == 10)
                                 if (gameplay::Play* play = w.resource_mut<gameplay::Play>())
                                     play->game.game.flow_requests.push_back({0, 0, DemoLevel::kSwitchScene});
                         });
}

TEST(MenusSceneApp, ASceneThenAQueuedOneRepeatAndArePinned) {
    const MenusAppRun a = menus_app_scene_session("menus-app-scene"), b = menus_app_scene_session("menus-app-scene");
    ASSERT_NO_FATAL_FAILURE(menus_app_expect_alike(a, b));
    const std::string first = "scene: app frame 2: DialogStreamStart(1) after gameplay tick 2 (QZ_SCENE): 24 ticks";
    const std::string back = "scene: control returns to gameplay at frame 48 (hero SetState(0, 1) on the next tick)\n";
    const std::string second = "scene: app frame 51: DialogStreamStart(1) after gameplay tick 51 (a class): 24 ticks";
    const size_t one = a.out.find(first), one_back = a.out.find(back), two = a.out.find(second);
    ASSERT_NE(one, std::string::npos) << a.out;
    ASSERT_NE(two, std::string::npos) << a.out;
    EXPECT_LT(one, one_back);
    EXPECT_LT(one_back, two) << "the queued scene waits for the first to end: " << a.out;
    EXPECT_NE(a.out.find(back, two), std::string::npos) << a.out;
    EXPECT_EQ(a.out.find("DialogStreamStart", two + second.size()), std::string::npos) << a.out;
    // The request waits in the ring from the step after it was made until
    // the first scene has ended.
    for (size_t k = 0; k < a.pending.size(); ++k)
        EXPECT_EQ(a.pending[k], k >= 11 && k < 50 ? 1u : 0u) << "step " << k;
    // The menu mode is the cut-scene's while either plays.
    for (size_t k = 3; k < 48; ++k) EXPECT_EQ(a.modes[k], 2) << "step " << k;
    for (size_t k = 52; k < 96; ++k) EXPECT_EQ(a.modes[k], 2) << "step " << k;
    EXPECT_EQ(a.modes.back(), 0);
    // Start while a scene plays opens no menu over it.
    EXPECT_EQ(a.out.find("enter mode 3"), std::string::npos) << a.out;
    EXPECT_TRUE(game::test::matches_golden(kMenusAppGoldens, "MenusSceneApp.SceneThenAQueuedOne", a.digests));
}

// The level holds two scenes of different lengths; while QZ_SCENE's plays, a
// level-flow request asks for the other.
MenusAppRun menus_app_two_scenes_session(const std::string& name) {
    return menus_app_run(name, {.switch_scene = true, .queued_scene = true}, "20:press start, 130:press start", "1",
                         [](platform::World& w, uint64_t step) {
                             if (step == 10)
                                 if (gameplay::Play* play = w.resource_mut<gameplay::Play>())
                                     play->game.game.flow_requests.push_back({0, 0, DemoLevel::kQueuedScene});
                         });
}

TEST(MenusSceneApp, ASceneThenADifferentQueuedOneRepeatAndArePinned) {
    const MenusAppRun a = menus_app_two_scenes_session("menus-app-two-scenes"),
                      b = menus_app_two_scenes_session("menus-app-two-scenes");
    ASSERT_NO_FATAL_FAILURE(menus_app_expect_alike(a, b));
    // Each scene's start, end and hand-back in order, each with its own
    // number of frames; the second starts three steps after the first has
    // handed control back.
    const std::vector<std::string> order = {
        "scene: app frame 2: DialogStreamStart(1) after gameplay tick 2 (QZ_SCENE): 24 ticks, 1 chunks",
        "scene: ended after 48 frames (played through)",
        "scene: control returns to gameplay at frame 48 (hero SetState(0, 1) on the next tick)\n",
        "scene: app frame 51: DialogStreamStart(0) after gameplay tick 51 (a class): 40 ticks, 1 chunks",
        "scene: ended after 64 frames (played through)",
        "scene: control returns to gameplay at frame 64 (hero SetState(0, 1) on the next tick)\n",
    };
    size_t at = 0;
    ASSERT_TRUE(menus_app_in_order(a.out, order, at));
    EXPECT_EQ(a.out.find("DialogStreamStart", a.out.find("DialogStreamStart(0)") + 1), std::string::npos) << a.out;
    // The request waits in the ring from the step after it was made until
    // the first scene has ended.
    for (size_t k = 0; k < a.pending.size(); ++k)
        EXPECT_EQ(a.pending[k], k >= 11 && k < 50 ? 1u : 0u) << "step " << k;
    // The cut-scene's menu mode while either plays, the game's after; Start
    // during the second scene opens nothing, Start after it the pause menu.
    for (size_t k = 3; k < 48; ++k) EXPECT_EQ(a.modes[k], 2) << "step " << k;
    for (size_t k = 52; k < 114; ++k) EXPECT_EQ(a.modes[k], 2) << "step " << k;
    EXPECT_EQ(a.modes[114], 0) << "the second scene's 64 frames from step 50";
    const size_t menu = a.out.find("enter mode 3");
    ASSERT_NE(menu, std::string::npos) << a.out;
    EXPECT_GT(menu, a.out.find("control returns to gameplay at frame 64")) << a.out;
    EXPECT_TRUE(game::test::matches_golden(kMenusAppGoldens, "MenusSceneApp.SceneThenADifferentQueuedOne", a.digests));
}

// The card the save prompt session lends the process-wide slot, and what
// the slot held before it (given back at the end).
struct MenusAppCard {
    std::optional<game::memcard::MemcardState> before;
    MenusAppCard() {
        saves::MemcardSlot& slot = saves::memcard_slot();
        const std::lock_guard<std::mutex> lock(slot.mutex);
        before = std::exchange(slot.state, std::nullopt);
    }
    ~MenusAppCard() {
        saves::MemcardSlot& slot = saves::memcard_slot();
        const std::lock_guard<std::mutex> lock(slot.mutex);
        slot.state = std::move(before);
    }
    template <class F>
    static void edit(F f) {
        saves::MemcardSlot& slot = saves::memcard_slot();
        const std::lock_guard<std::mutex> lock(slot.mutex);
        if (!slot.state) slot.state = game::memcard::memcard_state_new();
        f(*slot.state);
    }
};

// A card goes in at step 40 with saving off; the game's prompt-enabling
// word is set at step 100, so nothing opens yet; the card's saving is
// turned on at step 160 and the prompt opens in the next step's watch (the
// game takes its prompt: its word goes back to 0 once the prompt is up);
// Cross closes it once its text has run. At step 420 the card asks for its
// dialog, which the menus' run opens as the card freeze screen.
MenusAppRun menus_app_save_prompt_session(const std::string& name) {
    const MenusAppCard card;
    return menus_app_run(name, {}, "330:press x", std::nullopt, [](platform::World& w, uint64_t step) {
        gameplay::Play* play = w.resource_mut<gameplay::Play>();
        if (!play) return;
        if (step == 40) MenusAppCard::edit([](game::memcard::MemcardState& c) { c.save_enabled = 0; });
        if (step == 100) play->game.game.save_prompt_word = 1;
        if (step == 160) MenusAppCard::edit([](game::memcard::MemcardState& c) { c.save_enabled = 1; });
        if (play->pause && play->pause->save_prompt != 0) play->game.game.save_prompt_word = 0;
        if (step == 420) MenusAppCard::edit([](game::memcard::MemcardState& c) { c.dialog_request = 1; });
    });
}

TEST(MenusSceneApp, TheSavePromptOpensOnlyWithTheCardsAndTheGamesLeaveAndRepeats) {
    const MenusAppRun a = menus_app_save_prompt_session("menus-app-save"),
                      b = menus_app_save_prompt_session("menus-app-save");
    ASSERT_NO_FATAL_FAILURE(menus_app_expect_alike(a, b));
    // Neither the card alone (steps 40..99) nor the game's word alone (100..160)
    // opens it: the prompt (freeze kind 5) opens in the watch right after both
    // allow it; Cross closes it; the card's dialog request opens kind 3.
    const std::vector<std::string> order = {
        "menus: frame 161: mode_freezeInit(5, 0x0) from mode 0\n",
        "menus: frame 330: the dialog closed: mode 0\n",
        "menus: frame 421: mode_freezeInit(3, 0x0) from mode 0\n",
    };
    size_t at = a.out.find("menus: frame ");
    for (const std::string& line : order) {
        ASSERT_EQ(a.out.compare(at, line.size(), line), 0) << line << "\n" << a.out;
        at += line.size();
    }
    EXPECT_EQ(a.out.find("menus: frame", at), std::string::npos) << a.out;
    EXPECT_EQ(menus_app_modes_passed(a.modes), (std::vector<uint8_t>{0xFF, 4, 0, 4}));
    EXPECT_EQ(a.modes[161], 4) << "open in the step after the one that allowed it";
    EXPECT_EQ(a.modes[160], 0xFF);
    EXPECT_EQ(a.modes[421], 4) << "the card's dialog opens in the run after its request";
    EXPECT_EQ(a.modes[420], 0);
    EXPECT_TRUE(game::test::matches_golden(kMenusAppGoldens, "MenusSceneApp.SavePromptAndCardDialog", a.digests));
}

}  // namespace
}  // namespace qz::engine
