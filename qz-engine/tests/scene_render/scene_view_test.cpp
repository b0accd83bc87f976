/*
 * Tests what the scene plug-in does around a gameplay tick: holding it during a fade to black or a
 * scene, choosing the fade colour, clearing the ended state, driving the camera, and resetting on
 * level unload. Most rules are checked twice, first as a plain function over a table of cases,
 * then as a system in a small `World` or `App` whose resources the test fills by hand. The fade
 * hold ties several tests together: the countdown runs before the tick and captures the live view,
 * and the start runs after the tick and freezes that view. A hold therefore takes effect on the
 * step after the request.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/app.hpp"
#include "platform/src/schedule.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/scene_render/scene_frame.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/movie_render/movie_render.hpp"
#include "qz-engine/src/movie_render/movie_requests.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/scene_render/fade_hold.hpp"
#include "qz-engine/src/scene_render/scene_camera.hpp"
#include "qz-engine/src/scene_render/scene_fade.hpp"
#include "qz-engine/src/scene_render/scene_plugin.hpp"
#include "qz-engine/src/scene_render/scene_view.hpp"
#include "qz-engine/src/moby_anim/scene_placement.hpp"
#include "qz-engine/src/water_render/water_buffers.hpp"

namespace qz::engine::scene_render {
namespace {

using game::FlowRequest;
using platform::make_system;
namespace schedule = platform::schedule;

// An app with the scene plug-in, a game tick that counts its runs and, on
// the runs listed, queues FadeToBlack requests, and a stand-in of the scene
// frame system that counts every step and empties the level-flow list, as
// the real intake does.
struct HoldRig {
    platform::App app;
    // Counts runs of the tick, while `step` counts runs of the whole schedule. The two drift apart
    // as soon as a hold skips a tick.
    int ticks = 0;
    int scene_steps = 0;
    std::vector<int> tick_steps;  // the steps (from 1) on which the tick ran
    int step = 0;
    // The first number of each pair is a tick run, not a step: after a hold, tick 2 may fall on
    // step 3.
    std::vector<std::pair<int, std::vector<FlowRequest>>> queue_at_tick;

    HoldRig() {
        app.insert_resource(gameplay::Play{});
        app.add_plugin<SceneRenderPlugin>();
        // The systems keep a pointer to this rig, so it must stay where it was built for as long
        // as `app` can run.
        app.add_system(schedule::FixedUpdate, make_system("scene_frame_stand_in", [this](platform::World& w) {
                                                  ++scene_steps;
                                                  w.res_mut<gameplay::Play>().game.game.flow_requests.clear();
                                              })
                                                  .in_set(gameplay::SceneFrameSet)
                                                  .before(gameplay::GameTick));
        app.add_system(schedule::FixedUpdate, make_system("tick_stand_in", [this](platform::World& w) {
                                                  ++ticks;
                                                  tick_steps.push_back(step);
                                                  gameplay::Play& play = w.res_mut<gameplay::Play>();
                                                  play.game.tick.frame += 1;
                                                  for (const auto& [at, requests] : queue_at_tick)
                                                      if (at == ticks) play.game.game.flow_requests = requests;
                                              })
                                                  .in_set(gameplay::GameTick));
        app.finish();
    }
    std::string run_steps(int n) {
        // The plug-in's systems print their lines to standard output, so the capture has to span
        // all the steps. A test that wants the text of a run must take it from that call.
        testing::internal::CaptureStdout();
        for (int i = 0; i < n; ++i) {
            // Raised before the schedule runs, so that the tick records steps counted from 1.
            ++step;
            app.world().run_schedule(schedule::FixedUpdate);
        }
        return testing::internal::GetCapturedStdout();
    }
};

// A fade of 8 with 4 black steps asked for by the tick of step k: the tick
// does not run on steps k+1 to k+11; on step k+12 the done line is printed
// and the tick runs again in that same step. The scene frame system runs on
// every step.
TEST(SceneTickHolds, AFadeOfEightAndFourHoldsTheTickForElevenSteps) {
    HoldRig rig;
    // The scene start between the two fades does not disturb them: the first kind-3 request gives
    // the fade of 8, the next one the 4 black steps.
    rig.queue_at_tick = {{5, {{3, 8, 0}, {0, 0, 7}, {3, 4, 0}}}};
    const std::string out = rig.run_steps(20);
    const int k = 5;
    std::vector<int> want;
    // The hold lasts 8 + 4 = 12 counted steps. Steps 6 to 16 are held, and on step 17 the count
    // reaches 12 before the tick, which then runs. The list is therefore 1 to 5 and 17 to 20.
    for (int s = 1; s <= 20; ++s)
        if (s <= k || s >= k + 12) want.push_back(s);
    EXPECT_EQ(rig.tick_steps, want);
    EXPECT_EQ(rig.scene_steps, 20);
    // The tick counter stands at 5 when the hold starts, and the line names the one before it, 4.
    EXPECT_EQ(out,
              "scene: app frame 0: FadeToBlack(8) after gameplay tick 4: the next 8 frames fade the last view to "
              "black, 4 more black\n"
              "scene: FadeToBlack(8) done: the tick resumes\n");
    EXPECT_EQ(rig.app.world().res<FadeHold>().fade_frames, 0u);
}

// A hold asked for by the tick of the step in which the last one ended
// starts at once: the countdown runs before the tick, the start after it.
TEST(SceneTickHolds, AHoldAskedForOnTheResumingStepStartsAgain) {
    HoldRig rig;
    rig.queue_at_tick = {{1, {{3, 2, 0}}}, {2, {{3, 1, 0}}}};
    rig.run_steps(8);
    // Tick 1 asks for 2 steps: held on step 2, resumed on 3, where tick 2
    // asks for 1 step, which ends on step 4 before its tick.
    EXPECT_EQ(rig.tick_steps, (std::vector<int>{1, 3, 4, 5, 6, 7, 8}));
}

// A missing view or an inactive scene lets the tick run whatever the allowance says. With an
// active scene any non-zero allowance will do; 0x100 is there because a check of the low byte
// alone would take it for zero.
TEST(SceneTickHolds, AnActiveSceneLetsTheTickThroughOnlyWhenItsStepAllows) {
    struct Case {
        bool view;
        uint8_t active;
        uint32_t allowed;
        bool runs;
    };
    for (const Case& c : std::vector<Case>{{false, 0, 0, true},
                                           {true, 0, 0, true},
                                           {true, 0, 1, true},
                                           {true, 1, 0, false},
                                           {true, 1, 1, true},
                                           {true, 1, 0x100, true}}) {
        gameplay::PlayView view;
        view.scene_active = c.active;
        view.game_tick_allowed = c.allowed;
        EXPECT_EQ(scene_allows_game_tick(c.view ? &view : nullptr), c.runs)
            << c.view << " " << int(c.active) << " " << c.allowed;
    }
    // In the app: the scene's condition holds the tick set too.
    HoldRig rig;
    gameplay::PlayView view;
    view.scene_active = 1;
    rig.app.insert_resource(view);
    rig.run_steps(3);
    EXPECT_EQ(rig.ticks, 0);
    rig.app.world().res_mut<gameplay::PlayView>().game_tick_allowed = 1;
    rig.run_steps(2);
    EXPECT_EQ(rig.ticks, 2);
    // The scene frame system ran on all 3 + 2 steps. It must not be held along with the tick,
    // since the tick waits for the scene to allow it.
    EXPECT_EQ(rig.scene_steps, 5);
}

// Each length counts as at least 1. The first kind-3 request is the fade and the rest add up to
// the black steps: 30, 10, 0 gives 30 and 10 + 1 = 11. A respawn adds 42 more black steps, so 11
// becomes 53, but it does not start a fade when no kind-3 request is there.
TEST(FadeToBlack, TheFirstRequestIsTheFadeTheOthersTheBlackSteps) {
    using Lengths = std::optional<std::pair<uint32_t, uint32_t>>;
    struct Case {
        std::vector<FlowRequest> requests;
        bool respawn;
        Lengths want;
    };
    for (const Case& c : std::vector<Case>{
             {{{3, 30, 0}, {3, 10, 0}, {3, 0, 0}}, false, Lengths{{30, 11}}},
             {{{3, 30, 0}, {3, 10, 0}, {3, 0, 0}}, true, Lengths{{30, 53}}},
             {{}, false, std::nullopt},
             {{}, true, std::nullopt},
             {{{0, 3, 3}, {5, 3, 0}, {4, 3, 0}}, false, std::nullopt},
             {{{0, 0, 1}, {3, 16, 0}, {5, 0, 0}}, false, Lengths{{16, 0}}},
             {{{3, 16, 0}}, true, Lengths{{16, 42}}},
             {{{3, -5, 0}, {3, -7, 0}}, false, Lengths{{1, 1}}},
             {{{3, 0, 0}}, false, Lengths{{1, 0}}},
         }) {
        EXPECT_EQ(fade_to_black_lengths(c.requests, c.respawn), c.want) << c.requests.size() << " " << c.respawn;
    }
}

TEST(FadeToBlack, TheStartFreezesTheLiveViewAndLeavesTheListAlone) {
    FadeHold hold;
    hold.live.valid = 1;
    hold.live.translation = {1.0f, 2.0f, 3.0f, 0.0f};
    // A count left from before must not shorten the new hold, so the start has to set it back to
    // 0.
    hold.frames_done = 9;
    const std::vector<FlowRequest> requests = {{3, 30, 0}, {3, 10, 0}, {3, 0, 0}};
    // The last two arguments are the app frame and the tick counter. The counter has already moved
    // on, so 101 is reported as tick 100; the case with 0 below shows that this does not wrap
    // below zero.
    EXPECT_EQ(fade_to_black_start(hold, requests, true, 77, 101),
              "scene: app frame 77: FadeToBlack(30) after gameplay tick 100: the next 30 frames fade the last view "
              "to black, 53 more black\n");
    EXPECT_EQ(hold.frozen, hold.live);
    EXPECT_EQ(hold.fade_frames, 30u);
    EXPECT_EQ(hold.frames_done, 0u);
    EXPECT_EQ(hold.black_frames, 53u);
    // Tick 0 names tick 0; nothing asked for changes nothing.
    FadeHold fresh;
    EXPECT_EQ(fade_to_black_start(fresh, std::vector<FlowRequest>{{3, 16, 0}}, false, 1, 0),
              "scene: app frame 1: FadeToBlack(16) after gameplay tick 0: the next 16 frames fade the last view to "
              "black, 0 more black\n");
    FadeHold idle;
    idle.frames_done = 4;
    // The list holds a request, but none of kind 3, so no line is returned and the count of 4
    // stays.
    EXPECT_EQ(fade_to_black_start(idle, std::vector<FlowRequest>{{5, 16, 0}}, false, 1, 9), "");
    EXPECT_EQ(idle.frames_done, 4u);
}

// Walks one hold from capture to release. While `fade_frames` is 0 each countdown call replaces
// `live`; once a hold is started the calls count steps and leave `live` alone.
TEST(FadeHoldCountdown, TheLiveViewIsCapturedOnlyWhileNoHoldRuns) {
    ViewCapture first;
    first.valid = 1;
    first.matrix[0] = 7.0f;
    first.matrix[1] = 8.0f;
    first.matrix[12] = 5.0f;
    // Differs from the first capture in one matrix word, which is enough to tell which of the two
    // was stored.
    ViewCapture second = first;
    second.matrix[12] = 6.0f;

    FadeHold hold;
    EXPECT_EQ(fade_hold_countdown(hold, first), "");
    EXPECT_EQ(hold.live, first);
    // No main camera: the capture is marked invalid.
    EXPECT_EQ(fade_hold_countdown(hold, std::nullopt), "");
    EXPECT_EQ(hold.live.valid, 0);

    fade_hold_countdown(hold, first);
    // A fade of 2 and 1 black step make a hold of 3 counted steps. The start takes its picture
    // from `live`, so a countdown must have stored a view before it.
    fade_to_black_start(hold, std::vector<FlowRequest>{{3, 2, 0}, {3, 1, 0}}, false, 0, 0);
    EXPECT_EQ(hold.frozen, first);
    // Steps 1 and 2 of 3: counted, the live view kept.
    EXPECT_EQ(fade_hold_countdown(hold, second), "");
    EXPECT_EQ(hold.frames_done, 1u);
    EXPECT_EQ(hold.live, first);
    EXPECT_EQ(fade_hold_countdown(hold, second), "");
    EXPECT_EQ(hold.frames_done, 2u);
    EXPECT_EQ(hold.live, first);
    // Step 3: done, cleared, and the live view taken again in the same step.
    EXPECT_EQ(fade_hold_countdown(hold, second), "scene: FadeToBlack(2) done: the tick resumes\n");
    EXPECT_EQ(hold.fade_frames, 0u);
    EXPECT_EQ(hold.frames_done, 0u);
    EXPECT_EQ(hold.black_frames, 0u);
    EXPECT_EQ(hold.frozen.valid, 0);
    // Clearing `valid` is enough to retire the frozen view; its matrix stays behind, so readers
    // have to look at the flag before using the rest.
    EXPECT_EQ(hold.frozen.matrix[0], 7.0f) << "only the frozen view's first word, its valid flag";
    EXPECT_EQ(hold.frozen.matrix[1], 8.0f);
    EXPECT_EQ(hold.live, second);
}

// The expected alpha is the level times 128: 0.5 gives 64 and 0.75 gives 96. Black is looked at
// before white, so a half black hides a full white. `store` is a separate answer, whether the
// level is to be kept for the next frame, and it can be true when there is no colour to draw.
TEST(SceneFade, TheColourOfAFrame) {
    struct Case {
        const char* what;
        SceneFadeInputs in;
        std::optional<SceneFade> want;
        bool store;
    };
    // Starts each case from a present play at tick 10, so that `store` comes out true unless the
    // case changes something that matters to it.
    auto with = [](auto f) {
        SceneFadeInputs in;
        in.has_play = true;
        in.gameplay_tick = 10;
        f(in);
        return in;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : std::vector<Case>{
             {"a scene at 0.5", with([](SceneFadeInputs& i) {
                  i.scene_active = true;
                  i.view_fade = 0.5f;
                  // In a scene the view's fade decides: the result is 0.5 * 128 = 64, although the
                  // game's own fade is at full.
                  i.game_fade = 1.0f;
              }),
              SceneFade{0, 0, 0, 64}, true},
             {"white 1.0 outside a scene", with([](SceneFadeInputs& i) { i.view_white = 1.0f; }),
              SceneFade{255, 255, 255, 128}, true},
             {"the game's white outside a scene", with([](SceneFadeInputs& i) { i.game_white = 0.25f; }),
              SceneFade{255, 255, 255, 32}, true},
             {"the game's white does not count in a scene", with([](SceneFadeInputs& i) {
                  i.scene_active = true;
                  i.game_white = 1.0f;
              }),
              std::nullopt, true},
             {"black wins over white", with([](SceneFadeInputs& i) {
                  i.game_fade = 0.5f;
                  i.view_white = 1.0f;
              }),
              SceneFade{0, 0, 0, 64}, true},
             {"the game's own fade", with([](SceneFadeInputs& i) { i.game_fade = 0.75f; }), SceneFade{0, 0, 0, 96},
              true},
             {"nothing", with([](SceneFadeInputs&) {}), std::nullopt, true},
             {"no play: the game's levels do not count", [] {
                  // Built without the helper, which would set `has_play`. Both game levels are at
                  // full and the tick is past 2, yet nothing is drawn or stored.
                  SceneFadeInputs i;
                  i.game_fade = 1.0f;
                  i.game_white = 1.0f;
                  i.gameplay_tick = 10;
                  return i;
              }(),
              std::nullopt, false},
             {"a hold at its first step", with([](SceneFadeInputs& i) {
                  i.fade_frames = 16;
                  // The first held step already darkens the picture a little; it does not repeat
                  // the undimmed view.
                  i.frames_done = 0;
              }),
              SceneFade{0, 0, 0, 8}, true},
             {"a hold half way", with([](SceneFadeInputs& i) {
                  i.fade_frames = 16;
                  i.frames_done = 8;
              }),
              SceneFade{0, 0, 0, 73}, true},
             {"a hold in its black steps", with([](SceneFadeInputs& i) {
                  i.fade_frames = 16;
                  // The count is past the fade's 16 steps but the hold still runs, so the level
                  // has to stay at full black instead of growing beyond it.
                  i.frames_done = 20;
              }),
              SceneFade{0, 0, 0, 128}, true},
             {"a hold at its last fade step", with([](SceneFadeInputs& i) {
                  i.fade_frames = 16;
                  i.frames_done = 16;
              }),
              SceneFade{0, 0, 0, 128}, true},
             {"an ended scene", with([](SceneFadeInputs& i) { i.scene_ended = true; }), SceneFade{0, 0, 0, 128},
              true},
             {"a scene request after a black scene", with([](SceneFadeInputs& i) {
                  // Keeps the screen black between a scene that ended in black and the next one
                  // waiting to start. The limit of 0.99 is included, 0.9899 falls short, and
                  // without a pending request even 1.0 draws nothing.
                  i.scene_fade_level = 0.99f;
                  i.scene_request_pending = true;
              }),
              SceneFade{0, 0, 0, 128}, true},
             {"a request after a scene just short of black", with([](SceneFadeInputs& i) {
                  i.scene_fade_level = 0.9899f;
                  i.scene_request_pending = true;
              }),
              std::nullopt, true},
             {"a black scene without a request", with([](SceneFadeInputs& i) { i.scene_fade_level = 1.0f; }),
              std::nullopt, true},
             {"tick 1 does not store", with([](SceneFadeInputs& i) { i.gameplay_tick = 1; }), std::nullopt, false},
             {"tick 2 stores", with([](SceneFadeInputs& i) { i.gameplay_tick = 2; }), std::nullopt, true},
             {"a scene stores at tick 0", with([](SceneFadeInputs& i) {
                  i.scene_active = true;
                  i.gameplay_tick = 0;
              }),
              std::nullopt, true},
             {"past 1 and below 0", with([](SceneFadeInputs& i) {
                  i.scene_active = true;
                  // Both levels are brought into 0 to 1 first: -3 becomes no black, which lets the
                  // white through, and 7 becomes 1.0, alpha 128.
                  i.view_fade = -3.0f;
                  i.view_white = 7.0f;
              }),
              SceneFade{255, 255, 255, 128}, true},
             {"NaN shows nothing", with([nan](SceneFadeInputs& i) {
                  i.scene_active = true;
                  i.view_fade = nan;
              }),
              std::nullopt, true},
         }) {
        const SceneFadeOutcome out = scene_fade_outcome(c.in);
        EXPECT_EQ(out.colour, c.want) << c.what;
        EXPECT_EQ(out.store, c.store) << c.what;
    }
    // The level kept for the next frame is the full black itself, not only
    // a colour that clamps to it.
    for (auto set : std::vector<void (*)(SceneFadeInputs&)>{
             [](SceneFadeInputs& i) { i.fade_frames = 4, i.frames_done = 6; },
             [](SceneFadeInputs& i) { i.scene_ended = true; },
             [](SceneFadeInputs& i) { i.scene_fade_level = 1.0f, i.scene_request_pending = true; }}) {
        SceneFadeInputs in;
        in.has_play = true;
        set(in);
        // Exact equality matters, because the kept level is compared with 0.99 on a later frame
        // and the colour alone would not show a level that is off.
        EXPECT_EQ(scene_fade_outcome(in).level, 1.0f);
    }
    EXPECT_EQ(scene_fade_alpha(0.5f), 64u);
    EXPECT_EQ(scene_fade_alpha(1.0f / 128.0f), 1u);
    // The alpha is cut, not rounded: 0.99 of a unit is still 0.
    EXPECT_EQ(scene_fade_alpha(0.99f / 128.0f), 0u);
}

// The system puts the record on the world cameras and takes it off again;
// the level shown is kept in the scene state.
TEST(SceneFade, TheSystemPutsTheRecordOnTheWorldCameras) {
    platform::World w;
    const platform::Entity camera = w.spawn();
    w.insert(camera, WorldCamera{});
    // Has no `WorldCamera`, so it must stay without a fade record.
    const platform::Entity other = w.spawn();
    gameplay::PlayView view;
    view.scene_active = 1;
    view.scene_fade = 0.5f;
    w.insert_resource(view);
    // This play is still at tick 0, where a level is stored only in a scene; the active scene in
    // the view is what makes the checks of `fade_level` hold.
    w.insert_resource(gameplay::Play{});
    w.insert_resource(gameplay::SceneFrameState{});
    w.insert_resource(FadeHold{});
    scene_fade_system(w);
    // Applies the changes the system has queued before the camera is read back. The same pair of
    // calls is repeated after each change of the fade.
    w.apply_commands();
    ASSERT_NE(w.get<SceneFade>(camera), nullptr);
    EXPECT_EQ(*w.get<SceneFade>(camera), (SceneFade{0, 0, 0, 64}));
    EXPECT_EQ(w.get<SceneFade>(other), nullptr);
    EXPECT_EQ(w.res<gameplay::SceneFrameState>().fade_level, 0.5f);
    // A new alpha replaces the record.
    w.res_mut<gameplay::PlayView>().scene_fade = 0.25f;
    scene_fade_system(w);
    w.apply_commands();
    ASSERT_NE(w.get<SceneFade>(camera), nullptr);
    EXPECT_EQ(*w.get<SceneFade>(camera), (SceneFade{0, 0, 0, 32}));
    // At level 0 there is no colour, so the record is taken off the camera, not left there with
    // alpha 0. The stored level still follows down to 0.
    w.res_mut<gameplay::PlayView>().scene_fade = 0.0f;
    scene_fade_system(w);
    w.apply_commands();
    EXPECT_EQ(w.get<SceneFade>(camera), nullptr);
    EXPECT_EQ(w.res<gameplay::SceneFrameState>().fade_level, 0.0f);
}

// An ended scene keeps its flag until the tick has moved past `frame_at_end`, and then for as long
// as something is about to take over: a pending scene, a queued scene start or movie (flow kinds 0
// and 1), a hand-off of message kind 1 or 2, or an open menu. A playing movie clears the flag
// without waiting for a tick.
TEST(ScenePost, TheEndedStateWaitsForTheGame) {
    struct Case {
        const char* what;
        uint8_t ended;
        // Three states: a movie plays, a player is there but idle, or nothing is known of one. The
        // idle state is treated like the unknown one, so the tick decides in both.
        std::optional<bool> movie;
        bool play;
        uint64_t tick;
        uint8_t menu;
        bool pending_scene;
        std::vector<FlowRequest> flow;
        std::vector<game::MessageRequest> messages;
        bool changed;
        uint8_t ended_after;
        uint64_t frame_at_end_after;
    };
    for (const Case& c : std::vector<Case>{
             {"not ended", 0, true, true, 9, 0, false, {}, {}, false, 0, 5},
             {"a movie plays", 1, true, true, 5, 0, false, {}, {}, true, 0, 5},
             {"a movie player that is idle", 1, false, true, 9, 0, false, {}, {}, true, 0, 9},
             {"no play", 1, std::nullopt, false, 9, 0, false, {}, {}, false, 1, 5},
             {"the same tick", 1, std::nullopt, true, 5, 0, false, {}, {}, false, 1, 5},
             {"a later tick", 1, std::nullopt, true, 6, 0, false, {}, {}, true, 0, 6},
             {"a scene pending", 1, std::nullopt, true, 6, 0, true, {}, {}, true, 1, 6},
             {"a scene start queued", 1, std::nullopt, true, 6, 0, false, {{0, 0, 3}}, {}, true, 1, 6},
             {"a movie queued", 1, std::nullopt, true, 6, 0, false, {{1, 4, 0}}, {}, true, 1, 6},
             {"other flow kinds", 1, std::nullopt, true, 6, 0, false, {{2, 0, 0}, {3, 16, 0}}, {}, true, 0, 6},
             {"a scene hand-off", 1, std::nullopt, true, 6, 0, false, {}, {{1, 0, 1, 0}}, true, 1, 6},
             {"a movie hand-off", 1, std::nullopt, true, 6, 0, false, {}, {{2, 0, 1, 0}}, true, 1, 6},
             {"a vendor hand-off", 1, std::nullopt, true, 6, 0, false, {}, {{0, 0, 1, 0}, {3, 0, 1, 0}}, true, 0,
              6},
             {"a menu open", 1, std::nullopt, true, 6, 3, false, {}, {}, true, 1, 6},
         }) {
        gameplay::SceneFrameState s;
        s.ended = c.ended;
        // The baseline of the table: a case at tick 5 is still on the scene's last tick, and a 5
        // in the last column means that the field was not written.
        s.frame_at_end = 5;
        if (c.pending_scene) s.pending.push_back({4, 0});
        game::Play play;
        play.tick.frame = c.tick;
        play.game.flow_requests = c.flow;
        play.game.message_requests = c.messages;
        ScenePostInputs in;
        in.movie_busy = c.movie;
        in.play = c.play ? &play : nullptr;
        in.menu_mode = c.menu;
        // The result tells whether the state was written, not whether the flag was cleared. With a
        // menu open the flag stays 1, but `frame_at_end` moves from 5 to 6, so the step reports a
        // change.
        EXPECT_EQ(scene_post_step(s, in), c.changed) << c.what;
        EXPECT_EQ(s.ended, c.ended_after) << c.what;
        EXPECT_EQ(s.frame_at_end, c.frame_at_end_after) << c.what;
    }
}

// The system: nothing without the scene state or while it has not ended;
// with Play's tick past the end the flag is cleared, marking the change.
TEST(ScenePost, TheSystemClearsTheEndedFlagOnALaterTick) {
    platform::World w;
    // Runs on an empty world first: the system has to cope with a missing scene state.
    scene_post_system(w);
    gameplay::SceneFrameState s;
    s.ended = 1;
    s.frame_at_end = 5;
    w.insert_resource(std::move(s));
    gameplay::Play play;
    play.game.tick.frame = 5;
    w.insert_resource(std::move(play));
    scene_post_system(w);
    EXPECT_EQ(w.res<gameplay::SceneFrameState>().ended, 1) << "the same tick";
    w.res_mut<gameplay::Play>().game.tick.frame = 6;
    w.insert_resource(gameplay::MenuMode{});
    w.res_mut<gameplay::MenuMode>().mode = 3;
    scene_post_system(w);
    EXPECT_EQ(w.res<gameplay::SceneFrameState>().ended, 1) << "a menu is open";
    // The waiting tick is recorded although the flag stays. From here tick 6 counts as the same
    // tick, so closing the menu is not enough and the tick has to reach 7 before the flag can go.
    EXPECT_EQ(w.res<gameplay::SceneFrameState>().frame_at_end, 6u);
    w.res_mut<gameplay::Play>().game.tick.frame = 7;
    w.res_mut<gameplay::MenuMode>().mode = 0;
    scene_post_system(w);
    EXPECT_EQ(w.res<gameplay::SceneFrameState>().ended, 0);
    EXPECT_EQ(w.res<gameplay::SceneFrameState>().frame_at_end, 7u);
    // Not ended: the tick is not recorded.
    w.res_mut<gameplay::Play>().game.tick.frame = 9;
    scene_post_system(w);
    EXPECT_EQ(w.res<gameplay::SceneFrameState>().frame_at_end, 7u);
}

// With the movie plug-in present, a movie that plays or waits in the queue
// ends the ended state at once, even on the tick the scene ended at; without
// the plug-in a queued movie is not looked at.
TEST(ScenePost, AMovieThatTakesOverClearsTheEndedState) {
    struct Case {
        const char* name;
        bool plugin;
        bool queued;
        bool playing;
        uint8_t ended_after;
    };
    const Case cases[] = {
        {"no movie plug-in, a request queued", false, true, false, 1},
        {"plug-in idle, queue empty", true, false, false, 1},
        {"plug-in idle, a request queued", true, true, false, 0},
        {"a movie playing, queue empty", true, false, true, 0},
    };
    for (const Case& c : cases) {
        // The request queue belongs to the process, not to the `World`, so requests left by an
        // earlier case or test would be seen here.
        while (movie_render::movie_request_pop()) {
        }
        platform::World w;
        gameplay::SceneFrameState s;
        s.ended = 1;
        s.frame_at_end = 5;
        w.insert_resource(std::move(s));
        gameplay::Play play;
        play.game.tick.frame = 5;  // the scene's own tick: the game side decides nothing yet
        w.insert_resource(std::move(play));
        if (c.plugin) {
            movie_render::MoviePlayback playback;
            // A filled `current` is what marks the player as playing; an empty one is an idle
            // player.
            if (c.playing) playback.current.emplace();
            w.insert_resource(std::move(playback));
        }
        if (c.queued) movie_render::movie_request_push(movie_render::MovieRequest{.file = 40, .movie = 3});
        scene_post_system(w);
        EXPECT_EQ(w.res<gameplay::SceneFrameState>().ended, c.ended_after) << c.name;
        EXPECT_EQ(w.res<gameplay::SceneFrameState>().frame_at_end, 5u) << c.name;
        // The system looks at the queue without taking from it. Popping here would lose the movie
        // before the movie plug-in could start it.
        EXPECT_EQ(movie_render::movie_requests_waiting(), c.queued) << c.name << ": the request stays queued";
    }
    // Leaves the shared queue empty for the tests that run after this one.
    while (movie_render::movie_request_pop()) {
    }
}

// The second argument says that a scene is active, the third that bars are wanted. Outside a scene
// the height moves one row per call towards 24 or towards 0 and stops there; in a scene it stays
// as it is, so 13 remains 13 whatever the third argument is.
TEST(Letterbox, TwentyFourFramesOfBarsAndOneRowBackPerFrame) {
    int32_t h = 0;
    for (int i = 1; i <= 24; ++i) {
        h = letterbox_step(h, false, true);
        EXPECT_EQ(h, i);
    }
    EXPECT_EQ(letterbox_step(h, false, true), 24);
    // A scene keeps the height, with or without the bars.
    EXPECT_EQ(letterbox_step(13, true, true), 13);
    EXPECT_EQ(letterbox_step(13, true, false), 13);
    // `h` is still 24, since the check at the limit did not store its result. The way down
    // therefore begins at 23.
    for (int i = 23; i >= 0; --i) {
        h = letterbox_step(h, false, false);
        EXPECT_EQ(h, i);
    }
    EXPECT_EQ(letterbox_step(0, false, false), 0);
}

// The fields are filled with values that differ from what the unload should leave, so a field it
// misses shows up. What belongs to the level's scene is reset; the switches, the mark that the
// arrival was considered and the run counter outlive the level.
TEST(SceneUnload, TheLevelsSceneGoesTheSwitchesStay) {
    gameplay::SceneFrameState s;
    s.scene_switch = {kSceneSwitchNumber, 12};
    s.subtitles_switch = kSubtitlesOff;
    s.arrival_considered = 1;
    s.player.emplace();
    s.pending.push_back({3, 1});
    s.frame_count = 40;
    s.frame_at_end = 20;
    s.ended = 1;
    s.actors_just_spawned = 1;
    s.letterbox = 12;
    s.marks.push_back({4, 0x80});
    s.runs = 300;
    scene_unload(s, nullptr);
    EXPECT_FALSE(s.player);
    EXPECT_TRUE(s.pending.empty());
    EXPECT_TRUE(s.marks.empty());
    EXPECT_EQ(s.frame_count, 0u);
    EXPECT_EQ(s.frame_at_end, 0u);
    EXPECT_EQ(s.ended, 0);
    EXPECT_EQ(s.actors_just_spawned, 0);
    EXPECT_EQ(s.letterbox, 0);
    // The one reset that does not go to zero. A kept level of full black is what lets
    // `scene_fade_outcome` hold the screen black while a scene request is pending.
    EXPECT_EQ(s.fade_level, 1.0f);
    EXPECT_EQ(s.scene_switch, (SceneSwitch{kSceneSwitchNumber, 12}));
    EXPECT_EQ(s.subtitles_switch, kSubtitlesOff);
    EXPECT_EQ(s.arrival_considered, 1);
    EXPECT_EQ(s.runs, 300u) << "the app frame the lines name goes on";
}

}  // namespace
}  // namespace qz::engine::scene_render

namespace qz::engine::scene_render {
namespace {

formats::Ps2Float scene_cam_bits(uint32_t bits) { return formats::Ps2Float{bits}; }

game::CameraAxis cam_axis(float x, float y, float z) {
    return {formats::Ps2Float::from_host(x), formats::Ps2Float::from_host(y), formats::Ps2Float::from_host(z)};
}

// The console's floats have no denormals, infinities or NaN. Words with a zero exponent become a
// zero of the same sign, and those with the largest exponent become the largest finite float,
// where a plain bit copy would give NaN for 0x7FFFFFFF and minus infinity for 0xFF800000.
TEST(SceneCamera, WordsZerosAndTheLargestMagnitude) {
    struct Case {
        uint32_t bits;
        float want;
        bool negative;
    };
    for (const Case& c : std::vector<Case>{{0x00000000u, 0.0f, false},
                                           {0x80000000u, 0.0f, true},
                                           {0x00000001u, 0.0f, false},
                                           {0x807FFFFFu, 0.0f, true},
                                           {0x3F800000u, 1.0f, false},
                                           {0xC0400000u, -3.0f, true},
                                           {0x7FFFFFFFu, std::numeric_limits<float>::max(), false},
                                           {0xFF800000u, -std::numeric_limits<float>::max(), true}}) {
        const float got = scene_camera_float(scene_cam_bits(c.bits));
        EXPECT_EQ(got, c.want) << std::hex << c.bits;
        // Needed next to the value check because -0.0 compares equal to 0.0.
        EXPECT_EQ(std::signbit(got), c.negative) << std::hex << c.bits;
    }
}

TEST(SceneCamera, TheTransformInRenderAxes) {
    game::SceneCamera cam;
    cam.position = cam_axis(1.0f, 2.0f, 3.0f);
    // Looking along game +x with game +z up.
    cam.forward = cam_axis(1.0f, 0.0f, 0.0f);
    cam.up = cam_axis(0.0f, 0.0f, 1.0f);
    const std::optional<platform::Transform> t = scene_camera_transform(cam);
    ASSERT_TRUE(t);
    // Game (x, y, z) becomes render (x, z, -y), so (1, 2, 3) turns into (1, 3, -2). The directions
    // go through the same change of axes.
    EXPECT_EQ(t->translation, (platform::Vec3{1.0f, 3.0f, -2.0f}));
    EXPECT_EQ(t->scale, (platform::Vec3{1, 1, 1}));
    const platform::Vec3 f = t->forward(), u = t->up();
    EXPECT_NEAR(f.x, 1.0f, 1e-6f);
    EXPECT_NEAR(f.y, 0.0f, 1e-6f);
    EXPECT_NEAR(f.z, 0.0f, 1e-6f);
    EXPECT_NEAR(u.y, 1.0f, 1e-6f);
    // Game -y forward is render +z.
    cam.forward = cam_axis(0.0f, -1.0f, 0.0f);
    const platform::Vec3 g = scene_camera_transform(cam)->forward();
    EXPECT_NEAR(g.z, 1.0f, 1e-6f);
    // No forward, or up along forward: no direction.
    cam.forward = cam_axis(0.0f, 0.0f, 0.0f);
    // Returns no transform instead of one with an undefined rotation, so a caller has to test the
    // result before using it.
    EXPECT_FALSE(scene_camera_transform(cam));
    cam.forward = cam_axis(0.0f, 0.0f, 2.0f);
    EXPECT_FALSE(scene_camera_transform(cam));
    // Up along a slanted forward, in each plane of the render axes (both
    // products of one cross term non-zero).
    for (const auto& [fx, fy, fz] : std::vector<std::array<float, 3>>{{0, -1, 1}, {1, -1, 0}, {1, 0, 1}}) {
        cam.forward = cam_axis(fx, fy, fz);
        // Up is exactly twice forward. The products in each cross term are then equal and cancel
        // to a true zero, with no rounding left over.
        cam.up = cam_axis(2 * fx, 2 * fy, 2 * fz);
        EXPECT_FALSE(scene_camera_transform(cam)) << fx << " " << fy << " " << fz;
    }
    // The counterpart to the loop: a slanted forward is fine as long as up does not lie along it.
    cam.forward = cam_axis(0.0f, -1.0f, 1.0f);
    cam.up = cam_axis(1.0f, 0.0f, 0.0f);
    EXPECT_TRUE(scene_camera_transform(cam));
}

// The vertical tangent is the horizontal input times 0.775 at any size. The horizontal one grows
// by the aspect over 4:3, but only on wider views: 0.5 at 1920x1080 gives 0.5 * 1.778 / 1.333,
// about 0.667, while 512x416 is narrower and keeps its value. A height of 0 counts as 1, so 3x0 is
// an aspect of 3 and does not divide by zero.
TEST(SceneCamera, TangentsWidenOnlyPastFourByThree) {
    struct Case {
        float f;
        uint32_t w, h;
        float a, b;
    };
    for (const Case& c : std::vector<Case>{{0.63f, 640, 480, 0.63f, 0.63f * 0.775f},
                                           {0.63f, 512, 416, 0.63f, 0.63f * 0.775f},
                                           {0.5f, 1920, 1080, 0.5f * (1920.0f / 1080.0f) / (4.0f / 3.0f),
                                            0.5f * 0.775f},
                                           {1.0f, 0, 0, 1.0f, 0.775f},
                                           {1.0f, 3, 0, 1.0f * 3.0f / (4.0f / 3.0f), 0.775f}}) {
        const auto [a, b] = scene_camera_tangents(c.f, c.w, c.h);
        EXPECT_EQ(a, c.a) << c.w << "x" << c.h;
        EXPECT_EQ(b, c.b) << c.w << "x" << c.h;
    }
}

// The system has two gates, tested one after the other: the view's camera tag must be 1, and the
// game camera must be active. While either is closed the world camera keeps its place, even though
// the view already holds a usable scene camera.
TEST(SceneCamera, TheSystemMovesTheWorldCamerasOnlyWithASceneCamera) {
    platform::World w;
    const platform::Entity camera = w.spawn();
    w.insert(camera, WorldCamera{});
    w.insert(camera, platform::Transform{});
    w.insert(camera, platform::Projection::of(GameProjection{}));
    const platform::Entity other = w.spawn();
    w.insert(other, platform::Transform{});
    // A world camera without a game projection only moves.
    const platform::Entity plain = w.spawn();
    w.insert(plain, WorldCamera{});
    w.insert(plain, platform::Transform{});
    gameplay::PlayView view;
    view.scene_camera.position = cam_axis(4.0f, 0.0f, 0.0f);
    view.scene_camera.forward = cam_axis(1.0f, 0.0f, 0.0f);
    view.scene_camera.up = cam_axis(0.0f, 0.0f, 1.0f);
    view.scene_camera.fov_tangent = formats::Ps2Float::from_host(0.5f);
    w.insert_resource(view);
    scene_camera_system(w);
    EXPECT_EQ(w.get<platform::Transform>(camera)->translation, (platform::Vec3{})) << "tag 2: no scene camera";
    w.res_mut<gameplay::PlayView>().scene_camera_tag = 1;
    w.insert_resource(GameCameraActive{false});
    scene_camera_system(w);
    EXPECT_EQ(w.get<platform::Transform>(camera)->translation, (platform::Vec3{})) << "the free camera drives";
    w.res_mut<GameCameraActive>().active = true;
    scene_camera_system(w);
    EXPECT_EQ(w.get<platform::Transform>(camera)->translation, (platform::Vec3{4.0f, 0.0f, 0.0f}));
    EXPECT_EQ(w.get<platform::Transform>(other)->translation, (platform::Vec3{}));
    // The projection is changed in place and not replaced, so it can still be read back as a
    // `GameProjection`. The tangent of 0.5 arrives unwidened, and the vertical one is 0.5 * 0.775
    // = 0.3875.
    const GameProjection* p = w.get<platform::Projection>(camera)->as<GameProjection>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->tan_x, 0.5f);
    EXPECT_EQ(p->tan_y, 0.5f * 0.775f);
    EXPECT_EQ(w.get<platform::Transform>(plain)->translation, (platform::Vec3{4.0f, 0.0f, 0.0f}));
    // Only the place changes: the transform follows.
    w.res_mut<gameplay::PlayView>().scene_camera.position = cam_axis(5.0f, 0.0f, 0.0f);
    scene_camera_system(w);
    EXPECT_EQ(w.get<platform::Transform>(camera)->translation, (platform::Vec3{5.0f, 0.0f, 0.0f}));
}

}  // namespace
}  // namespace qz::engine::scene_render

namespace qz::engine::scene_render {
namespace {

// The live capture is the first world camera's transform (the sky's camera
// does not count): its matrix by columns, its translation and its scale,
// each padded with a zero.
TEST(FadeHoldCountdown, TheSystemCapturesTheFirstWorldCamera) {
    platform::World w;
    const platform::Entity sky = w.spawn();
    // Spawned first and given a transform of its own, so a search that did not leave out the sky's
    // camera would capture 9, 9, 9.
    w.insert(sky, WorldCamera{});
    w.insert(sky, SkyCamera{});
    w.insert(sky, platform::Transform::from_translation({9.0f, 9.0f, 9.0f}));
    const platform::Entity bare = w.spawn();
    // A world camera without a transform offers nothing to capture, and must be passed over
    // without ending the search.
    w.insert(bare, WorldCamera{});
    const platform::Entity camera = w.spawn();
    w.insert(camera, WorldCamera{});
    platform::Transform t = platform::Transform::from_translation({1.0f, 2.0f, 3.0f});
    t.scale = {2.0f, 2.0f, 2.0f};
    w.insert(camera, t);
    w.insert_resource(FadeHold{});
    fade_hold_countdown_system(w);
    const ViewCapture& live = w.res<FadeHold>().live;
    EXPECT_EQ(live.valid, 1);
    EXPECT_EQ(live.translation, (std::array<float, 4>{1.0f, 2.0f, 3.0f, 0.0f}));
    EXPECT_EQ(live.scale, (std::array<float, 4>{2.0f, 2.0f, 2.0f, 0.0f}));
    // With columns stored one after another, the scale of 2 sits on the diagonal at 0 and 5, the
    // translation fills 12 to 14, and 15 is 1.
    EXPECT_EQ(live.matrix[0], 2.0f);
    EXPECT_EQ(live.matrix[5], 2.0f);
    EXPECT_EQ(live.matrix[12], 1.0f);
    EXPECT_EQ(live.matrix[13], 2.0f);
    EXPECT_EQ(live.matrix[14], 3.0f);
    EXPECT_EQ(live.matrix[15], 1.0f);
    EXPECT_EQ(live.matrix[3], 0.0f);
    // Without a world camera the capture is marked invalid.
    w.despawn(camera);
    fade_hold_countdown_system(w);
    // The sky's camera and the one without a transform are still there, and neither may step in.
    // The whole capture goes back to its empty state, not just the flag.
    EXPECT_EQ(w.res<FadeHold>().live, ViewCapture{});
}

}  // namespace
}  // namespace qz::engine::scene_render

namespace qz::engine::scene_render {
namespace {

// In the frame's post-update the water's step comes before the fade drawn
// over it, and the scene actors are placed and shown before the visibility
// pass (else they would be drawn a frame late, where they stood before).
TEST(ScenePluginOrder, TheWaterStepBeforeTheFadeAndTheActorsBeforeVisibility) {
    platform::App app;
    app.add_plugin<SceneRenderPlugin>();
    // Added after the scene plug-in, so the order in which the plug-ins are added does not by
    // itself put the water's step first.
    app.add_plugin<WaterPlugin>();
    app.finish();
    // The order is read after `finish`, as a list of system names in the sequence in which they
    // run; a smaller index means an earlier run.
    const std::vector<std::string> order = app.world().schedules().find(platform::schedule::PostUpdate)->order();
    const auto at = [&](std::string_view name) {
        const auto it = std::find(order.begin(), order.end(), name);
        // A missing name fails here by name. The lambda still returns, with the list's length as
        // the position, so this check explains a comparison that may fail after it.
        EXPECT_NE(it, order.end()) << name;
        return it - order.begin();
    };
    EXPECT_LT(at(kUpdateWaterBuffersSystem.name()), at(kSceneFadeSystem));
    EXPECT_LT(at(kPlaceSceneActors), at("visibility_propagate_system"));
}

}  // namespace
}  // namespace qz::engine::scene_render
