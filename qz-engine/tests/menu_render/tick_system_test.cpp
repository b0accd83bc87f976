#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"

#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/services/moby_routines.hpp"
#include "qz-engine/src/gameplay/tick_steps.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/gameplay/play_trace.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-engine/src/menu_render/level_pause_run.hpp"
#include "qz-engine/src/menu_render/menu_setup.hpp"
#include "qz-engine/src/gameplay/level_pause_start.hpp"
#include "qz-engine/src/menu_render/slideshow.hpp"
#include "qz-engine/src/movie_render/movie_render.hpp"
#include "qz-engine/src/movie_render/movie_requests.hpp"
#include "qz-engine/src/level/overlay_probe_flags.hpp"
#include "qz-engine/src/view/play_view.hpp"
#include "qz-engine/src/saves/save_glue.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-engine/tests/support/movie_request_fakes.hpp"
#include "qz-engine/tests/support/tick_app.hpp"
#include "qz-engine/tests/support/menu_hooks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::engine::gameplay {
namespace {

using namespace qz::platform;
using namespace std::chrono_literals;
using test_support::ScopedEnv;

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const game::test::GoldenDigests kFreeFlyGoldens[] = {
    {"GameplayTick.FreeFlyRun", 9, 0xf4be9addbaacb469,
     {0xb8e9dc2081b12cdb, 0x892619aff71cff30}},
};

TEST(TickBudget, OneTickUnlessTheFrameRanLongerThanOneTick) {
    struct Case {
        bool deterministic;
        double seconds;
        uint32_t budget;
    };
    const double unit = 1.0 / 576000.0;  // x grows by 1 per unit
    const std::vector<Case> cases = {
        {false, 9600 * unit, 1},           // exactly one tick
        {false, 9600.9 * unit, 1},         // truncated to 9600
        {false, 9601 * unit, 2},           // the first unit past one tick
        {false, 1.0 / 60.0, 1},
        {false, 0.0, 1},
        {false, -0.5, 1},
        {false, 1e30, 2},                  // clamped to the 32-bit range
        {false, std::numeric_limits<double>::infinity(), 2},
        {false, std::numeric_limits<double>::quiet_NaN(), 1},
        {true, 10.0, 1},
        {true, 0.0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tick_budget_for(c.deterministic, c.seconds), c.budget) << c.deterministic << " " << c.seconds;
}

TEST(TickMessages, NonFiniteNumbersPrintAsTheLargestFiniteFloat) {
    const float big = std::numeric_limits<float>::max();
    EXPECT_EQ(finite_or_largest(std::numeric_limits<float>::infinity()), big);
    EXPECT_EQ(finite_or_largest(-std::numeric_limits<float>::infinity()), -big);
    EXPECT_EQ(finite_or_largest(std::numeric_limits<float>::quiet_NaN()), big);
    EXPECT_EQ(finite_or_largest(-std::numeric_limits<float>::quiet_NaN()), -big);
    EXPECT_EQ(finite_or_largest(-2.5f), -2.5f);
    EXPECT_EQ(position_text({1.0f, -0.006f, 12.346f}), "[1.00, -0.01, 12.35]");
    EXPECT_EQ(position_text({-0.001f, std::numeric_limits<float>::infinity(), 0.0f}),
              fmt::format("[-0.00, {:.2f}, 0.00]", std::numeric_limits<float>::max()));
}

// Logs the steps the tick calls, in order.
struct RecordingSteps final : TickSteps {
    std::vector<std::string>* log;
    std::vector<std::string> results;  // what the help and map steps were told, one line each
    explicit RecordingSteps(std::vector<std::string>& l) : log(&l) {}
    void note_result(const char* step, const Play& play, const TickResult& r) {
        results.push_back(fmt::format("{} tick {} outcome {}:{:#x} single {}", step, play.tick(), r.outcome.kind,
                                      r.outcome.value, r.single_step));
    }
    void respawn(World&, Play& play) override {
        log->push_back("respawn");
        play.game.tick.frame = 999;  // the tick restores its counter
        play.frozen_latch = 0;
    }
    void death_reload(World&, Play& play) override {
        log->push_back("death_reload");
        play.game.tick.hero.position_invalid = 0;
    }
    game::PadFrame tick_input(World&, Play&, const game::PadFrame& chosen) override {
        log->push_back("tick_input");
        return chosen;
    }
    void progress_before(World&, Play&) override { log->push_back("progress_before"); }
    void free_fly_after(World&, Play&) override { log->push_back("free_fly_after"); }
    void progress_after(World&, Play&) override { log->push_back("progress_after"); }
    void help_and_voice(World&, Play& play, const TickResult& r) override {
        log->push_back("help_and_voice");
        note_result("help", play, r);
    }
    void help_log_to_start_state(World&, Play&) override { log->push_back("help_log_to_start_state"); }
    void map_step(World&, Play& play, const TickResult& r) override {
        log->push_back("map_step");
        note_result("map", play, r);
    }
    void drain_hits(World&, Play&) override { log->push_back("drain_hits"); }
    void progress_writes(World&, Play&) override { log->push_back("progress_writes"); }
    void instance_refresh(World&, Play&) override { log->push_back("instance_refresh"); }
    void trace_line(World&, Play&) override { log->push_back("trace_line"); }
    void water_and_checkpoints(World&, Play&) override { log->push_back("water_and_checkpoints"); }
    void death_events(World&, Play&) override { log->push_back("death_events"); }
    void hero_anim_refresh(World&, Play&) override { log->push_back("hero_anim_refresh"); }
    void held_weapon_refresh(World&, Play&) override { log->push_back("held_weapon_refresh"); }
};

// What the recording game tick does at a tick number.
struct TickScript {
    std::vector<uint64_t> deaths;          // sets the death flag and posts a death event
    std::vector<uint64_t> invalid;         // sets the flag alone (a hero outside the level)
    std::map<uint64_t, size_t> effects;    // the hero's effect requests of a tick (else none)
    std::pair<uint64_t, uint64_t> frozen{UINT64_MAX, 0};  // outcome 2 for these ticks
};

// A headless app with the gameplay plug-in, a manual clock, a level with a
// collision mesh and a play state whose game tick is a recording stand-in.
struct TickSystemRig {
    ScopedEnv env{{"QZ_PLAY", std::nullopt}, {"QZ_PLAY_SCRIPT", std::nullopt}, {"QZ_PLAY_FLY", std::nullopt}};
    ManualClock clock;
    App app;
    game::test::CallLog services_log;
    game::test::RecordingHeroAnim anim{services_log};
    game::test::RecordingGameServices services{services_log};
    game::test::RecordingTickSound sound{services_log};
    game::TickHooks hooks;
    std::vector<std::string> steps_log;
    std::shared_ptr<RecordingSteps> recording;
    std::vector<std::string> ticks;  // what the stand-in got: tick counter and pad buttons
    TickScript script;

    explicit TickSystemRig(bool with_collision = true) {
        app.set_clock(clock.clock());
        test_support::build_tick_app(app, GameplayPlugin{}, 2, with_collision);
        World& w = app.world();
        recording = std::make_shared<RecordingSteps>(steps_log);
        w.insert_resource(TickStepsSlot{recording});
        w.insert_resource(test_support::tick_services_over(anim, hooks, services, sound));
        w.insert_resource(GameTickSlot{[this](game::Play& p, std::optional<std::span<const uint8_t>> pad,
                                              const game::CollisionWorld&, game::HeroAnimServices&, game::TickHooks&,
                                              game::GameServices&, game::TickAudioHook* audio,
                                              game::TickSoundServices&) {
            const uint64_t t = p.tick.frame;
            ticks.push_back(fmt::format("{} pad {} audio {}", t, pad ? pad->size() : 0, audio != nullptr));
            game::TickOutcome out;
            if (t >= script.frozen.first && t < script.frozen.second) {
                out.kind = 2;
                out.value = 0x2a;
            }
            // As the frame update does, the list holds only this tick's requests.
            const auto fx = script.effects.find(t);
            p.tick.hero.effect_requests.assign(fx == script.effects.end() ? 0 : fx->second, game::EffectRequest{});
            for (uint64_t d : script.invalid)
                if (d == t) app.world().resource_bypass_change<Play>()->game.tick.hero.position_invalid = 1;
            for (uint64_t d : script.deaths)
                if (d == t) {
                    game::HeroRecord& hero = app.world().resource_bypass_change<Play>()->game.tick.hero;
                    hero.position_invalid = 1;
                    hero.hero_events.push_back(game::HeroEvent{0, 0, 0, 0});
                }
            p.tick.frame += 1;
            return out;
        }});
    }

    World& world() { return app.world(); }
    Play& play() { return *world().resource_bypass_change<Play>(); }

    // One frame of `ms` milliseconds; R pressed in it when asked.
    std::string frame(std::chrono::microseconds length, bool press_r = false) {
        clock.advance(length);
        if (press_r) {
            InputEvents& events = world().res_mut<InputEvents>();
            events.pending.push_back({InputEvent::Kind::KeyDown, SDL_SCANCODE_R});
            events.pending.push_back({InputEvent::Kind::KeyUp, SDL_SCANCODE_R});
        }
        const size_t before = ticks.size();
        testing::internal::CaptureStdout();
        app.update();
        const std::string printed = testing::internal::GetCapturedStdout();
        return fmt::format("ticks {} budget {} counter {} | {}", ticks.size() - before,
                           world().res<TickBudget>().count, play().tick(), printed);
    }
};

constexpr auto kTick = 16'667us;

TEST(GameplayTick, HeadlessFramesFollowTheBudgetTheMenuAndTheHero) {
    auto run = [] {
        TickSystemRig rig;
        rig.script.deaths = {6};
        rig.script.frozen = {9, 12};
        std::vector<std::string> digest;
        digest.push_back(rig.frame(kTick));         // the first frame starts the clock
        for (int i = 0; i < 3; ++i) digest.push_back(rig.frame(kTick));
        digest.push_back(rig.frame(40ms));          // a long frame: two ticks
        digest.push_back(rig.frame(100ms));         // six fixed steps, still two ticks
        rig.world().insert_resource(MenuMode{.mode = 4});
        digest.push_back(rig.frame(40ms));          // held: no tick, no budget spent
        rig.world().res_mut<MenuMode>().tick_request = 1;
        digest.push_back(rig.frame(40ms));          // stepped: one tick
        const MenuMode stepped = rig.world().res<MenuMode>();
        digest.push_back(fmt::format("menu request {} stepped {}", stepped.tick_request, stepped.tick_ran));
        rig.world().res_mut<MenuMode>().mode = 2;  // the cut-scene mode does not hold the game
        for (int i = 0; i < 6; ++i) digest.push_back(rig.frame(kTick));
        digest.push_back(rig.frame(kTick, true));   // R: respawn
        for (int i = 0; i < 4; ++i) digest.push_back(rig.frame(kTick));
        digest.push_back(fmt::format("step counter {}", rig.world().has_resource<StartState>()));
        return std::make_pair(digest, rig.ticks);
    };
    const auto [digest, ticks] = run();
    const auto [again, ticks_again] = run();
    EXPECT_EQ(digest, again) << "two runs give the same frames";
    EXPECT_EQ(ticks, ticks_again);

    const std::string death =
        "gameplay: tick 7: death flag 0x141401 (state 0x0 at [0.00, 0.00, 0.00]): fade to black, then the reload\n";
    const std::string frozen = "gameplay: hero frozen in unported state 0x2a; R respawns\n";
    const std::vector<std::string> want = {
        "ticks 0 budget 1 counter 0 | ",  // no time has passed yet: no fixed step
        "ticks 1 budget 0 counter 1 | ",
        "ticks 1 budget 0 counter 2 | ",
        "ticks 1 budget 0 counter 3 | ",
        "ticks 2 budget 0 counter 5 | ",
        "ticks 2 budget 0 counter 7 | " + death,  // the death stops the frame after tick 6
        "ticks 0 budget 2 counter 7 | ",          // held
        "ticks 1 budget 1 counter 8 | ",          // the step's tick performs the reload
        "menu request 0 stepped 1",
        "ticks 1 budget 0 counter 9 | ",
        "ticks 1 budget 0 counter 10 | " + frozen,
        "ticks 1 budget 0 counter 11 | ",
        "ticks 1 budget 0 counter 12 | ",
        "ticks 1 budget 0 counter 13 | ",
        "ticks 1 budget 0 counter 14 | ",
        "ticks 1 budget 0 counter 15 | gameplay: respawned at the uid-0 moby (R)\n",
        "ticks 1 budget 0 counter 16 | ",
        "ticks 1 budget 0 counter 17 | ",
        "ticks 1 budget 0 counter 18 | ",
        "ticks 1 budget 0 counter 19 | ",
        "step counter false",
    };
    EXPECT_EQ(digest, want);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front(), "0 pad 18 audio false") << "an 18-byte report every tick";
}

// The flag without a death event (a hero outside the level, or below z 1)
// reloads nothing; a death event with it does, once.
TEST(GameplayTick, ADeathNeedsItsEventBesideTheFlag) {
    TickSystemRig rig;
    rig.script.invalid = {1};
    rig.script.deaths = {4};
    std::string printed;
    rig.frame(kTick);
    for (int i = 0; i < 7; ++i) printed += rig.frame(kTick) + "\n";
    EXPECT_EQ(std::count(rig.steps_log.begin(), rig.steps_log.end(), "death_reload"), 1) << printed;
    EXPECT_NE(printed.find("counter 5 | gameplay: tick 5: death flag 0x141401"), std::string::npos) << printed;
    size_t lines = 0;
    for (size_t at = 0; (at = printed.find("death flag", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 1u) << printed;
}

// After every tick the hero's effect requests go to their consumer (the
// counting stand-in), the tick's and in total; the trace shows the tick's.
TEST(GameplayTick, TheHerosEffectRequestsReachTheirConsumerAfterEveryTick) {
    TickSystemRig rig;
    rig.script.effects = {{1, 3}, {2, 2}};
    std::vector<std::pair<uint64_t, uint64_t>> seen;
    rig.frame(kTick);
    for (int i = 0; i < 4; ++i) {
        rig.frame(kTick);
        seen.emplace_back(rig.play().effect_requests.last_tick, rig.play().effect_requests.total);
    }
    const std::vector<std::pair<uint64_t, uint64_t>> want = {{0, 0}, {3, 3}, {2, 5}, {0, 5}};
    EXPECT_EQ(seen, want);
}

// Each frame after its ticks the renderers' view follows the play state:
// the tick counter, the hero's position (non-finite as the largest float)
// and the octant override; without the play state it is gone.
TEST(GameplayTick, ThePlayFrameViewFollowsThePlayState) {
    TickSystemRig rig;
    rig.frame(kTick);
    rig.frame(kTick);
    rig.frame(kTick);
    rig.play().game.tick.hero.position = {formats::Ps2Float::from_host(4.0f), formats::Ps2Float::from_host(-2.5f),
                                          formats::Ps2Float::from_bits(0x7F800000u), formats::Ps2Float{}};
    rig.play().octant_override = {1, 2, 2};
    rig.frame(kTick);
    ASSERT_TRUE(rig.world().has_resource<PlayFrameView>());
    const PlayFrameView& v = rig.world().res<PlayFrameView>();
    EXPECT_EQ(v.tick, rig.play().tick());
    EXPECT_EQ(v.tick, 3u);
    EXPECT_EQ(v.hero_position, (std::array<float, 3>{4.0f, -2.5f, std::numeric_limits<float>::max()}));
    EXPECT_EQ(v.octant_hint, 1);
    EXPECT_EQ(v.octant_hint_tick, 2u);
    EXPECT_EQ(v.octant_hint_kind, 2);
    rig.world().remove_resource<Play>();
    rig.app.update();
    EXPECT_FALSE(rig.world().has_resource<PlayFrameView>());
}

TEST(GameplayTick, TheHelpAndMapStepsAreToldTheOutcomeAndASingleStep) {
    TickSystemRig rig;
    rig.script.frozen = {1, 2};
    rig.frame(kTick);
    rig.frame(kTick);  // tick 0: normal
    rig.frame(kTick);  // tick 1: frozen in state 0x2a
    rig.world().insert_resource(MenuMode{.mode = 1});
    rig.frame(kTick);  // held: no tick
    rig.world().res_mut<MenuMode>().tick_request = 1;
    rig.frame(kTick);  // tick 2: a single step
    rig.world().res_mut<MenuMode>().mode = 0;
    rig.world().res_mut<MenuMode>().tick_request = 1;
    rig.frame(kTick);  // tick 3: a request while not held is no single step
    const std::vector<std::string> want = {
        "help tick 1 outcome 0:0x0 single false",  "map tick 1 outcome 0:0x0 single false",
        "help tick 2 outcome 2:0x2a single false", "map tick 2 outcome 2:0x2a single false",
        "help tick 3 outcome 0:0x0 single true",   "map tick 3 outcome 0:0x0 single true",
        "help tick 4 outcome 0:0x0 single false",  "map tick 4 outcome 0:0x0 single false",
    };
    EXPECT_EQ(rig.recording->results, want);
}

TEST(GameplayTick, TheStepsRunInTheirOrderRespawnBeforeReload) {
    TickSystemRig rig;
    rig.frame(kTick);
    Play& play = rig.play();
    play.respawn_request = 1;
    play.death_reload = 1;
    play.game.tick.frame = 41;
    rig.world().insert_resource(StartState{});
    rig.world().insert_resource(MobyOcclusion{});
    rig.world().insert_resource(MobyAnim{});
    rig.world().insert_resource(HeldWeapon{});
    play.play_trace = 1;
    const std::string out = rig.frame(kTick);
    EXPECT_EQ(rig.steps_log,
              (std::vector<std::string>{"respawn", "death_reload", "tick_input", "progress_before", "free_fly_after",
                                        "progress_after", "help_and_voice", "help_log_to_start_state", "map_step",
                                        "drain_hits", "progress_writes", "instance_refresh", "trace_line",
                                        "water_and_checkpoints", "death_events", "hero_anim_refresh",
                                        "held_weapon_refresh"}));
    EXPECT_EQ(rig.ticks.back().substr(0, 3), "41 ") << "the respawn keeps the tick counter";
    EXPECT_EQ(rig.play().respawn_request, 0);
    EXPECT_EQ(rig.play().death_reload, 0);
    EXPECT_EQ(rig.world().res<StartState>().tick_counter, 1u);
    EXPECT_NE(out.find("gameplay: respawned at the uid-0 moby (R)\n"), std::string::npos);
}

// R pressed twice while a menu holds the game: one respawn, in the next tick
// that runs, whether a single step lets it through or the pause ends.
TEST(GameplayTick, RWhileHeldRespawnsOnceInTheNextTickThatRuns) {
    for (const bool single_step : {true, false}) {
        const char* label = single_step ? "a single step" : "the end of the pause";
        TickSystemRig rig;
        rig.frame(kTick);
        rig.world().insert_resource(MenuMode{.mode = 1});
        const std::string held = rig.frame(kTick, true) + rig.frame(kTick, true);
        EXPECT_EQ(held.find("respawned"), std::string::npos) << label;
        EXPECT_EQ(std::count(rig.steps_log.begin(), rig.steps_log.end(), "respawn"), 0) << label;
        if (single_step)
            rig.world().res_mut<MenuMode>().tick_request = 1;
        else
            rig.world().res_mut<MenuMode>().mode = 0;
        const std::string first = rig.frame(kTick);
        EXPECT_NE(first.find("ticks 1 "), std::string::npos) << label << first;
        EXPECT_NE(first.find("gameplay: respawned at the uid-0 moby (R)\n"), std::string::npos) << label << first;
        rig.world().res_mut<MenuMode>().mode = 0;
        const std::string after = rig.frame(kTick) + rig.frame(kTick);
        EXPECT_EQ(after.find("respawned"), std::string::npos) << label << after;
        EXPECT_EQ(std::count(rig.steps_log.begin(), rig.steps_log.end(), "respawn"), 1) << label;
    }
}

TEST(GameplayTick, OptionalResourcesSkipTheirSteps) {
    TickSystemRig rig;
    rig.frame(kTick);
    rig.steps_log.clear();
    rig.frame(kTick);
    EXPECT_EQ(rig.steps_log, (std::vector<std::string>{"tick_input", "progress_before", "free_fly_after",
                                                       "progress_after", "help_and_voice", "map_step", "drain_hits",
                                                       "water_and_checkpoints", "death_events"}));
}

// Before every tick the game state takes the overlay probe's flags from
// their source: the game logic sees them in the same tick.
TEST(GameplayTick, TheGameLogicSeesTheOverlayProbeFlagsEveryTick) {
    TickSystemRig rig;
    game::OverlayProbeFlags flags{1, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0};
    rig.world().insert_resource(OverlayProbeSource{[&flags] { return flags; }});
    std::vector<game::OverlayProbeFlags> seen;
    rig.world().insert_resource(GameTickSlot{[&seen](game::Play& p, std::optional<std::span<const uint8_t>>,
                                                     const game::CollisionWorld&, game::HeroAnimServices&,
                                                     game::TickHooks&, game::GameServices&, game::TickAudioHook*,
                                                     game::TickSoundServices&) {
        seen.push_back(p.game.overlay_probe);
        p.tick.frame += 1;
        return game::TickOutcome{};
    }});
    rig.play().game.game.overlay_probe = {};
    size_t ticks = 0;
    for (int i = 0; i < 4; ++i) {
        flags[10] = static_cast<uint8_t>(i % 2);  // asked again before each tick
        rig.frame(kTick);
        if (seen.size() == ticks) continue;
        ticks = seen.size();
        EXPECT_EQ(seen.back(), flags) << i;
    }
    EXPECT_GE(ticks, 2u);
    // Without a source the game state keeps what it holds.
    rig.world().remove_resource<OverlayProbeSource>();
    rig.play().game.game.overlay_probe = game::kOverlayProbeAllSet;
    rig.frame(kTick);
    EXPECT_EQ(rig.play().game.game.overlay_probe, game::kOverlayProbeAllSet);
}

// The missile's view as the game logic leaves it in the game state is the
// play state's after the tick, for the view's overlay, sprites and cap.
TEST(GameplayTick, TheMissileViewOfTheGameStateReachesThePlayState) {
    TickSystemRig rig;
    rig.world().insert_resource(GameTickSlot{[](game::Play& p, std::optional<std::span<const uint8_t>>,
                                                const game::CollisionWorld&, game::HeroAnimServices&,
                                                game::TickHooks&, game::GameServices&, game::TickAudioHook*,
                                                game::TickSoundServices&) {
        game::ZadazeruViewState& v = p.game.zadazeru_view;
        v.active = p.tick.frame < 3 ? 1 : 0;
        v.stamp = p.tick.frame;
        v.overlay = v.active != 0 ? 1 : 0;
        v.distance_cap = v.overlay;
        v.hud.assign(v.active, game::MissileHudElement{1, 7, 10, 20, 30, 40, 0, 0, 16, 16, 0x80808080u, 0, 3});
        p.tick.frame += 1;
        return game::TickOutcome{};
    }});
    rig.play().zadazeru_view.overlay = 9;  // replaced by the first tick
    bool seen_on = false, seen_off = false;
    for (int i = 0; i < 8; ++i) {
        const uint64_t before = rig.play().game.tick.frame;
        rig.frame(kTick);
        const Play& play = rig.play();
        if (play.game.tick.frame == before) continue;  // no tick ran in this frame
        EXPECT_EQ(play.zadazeru_view, play.game.game.zadazeru_view) << i;
        seen_on = seen_on || play.zadazeru_view.active == 1;
        seen_off = seen_off || (play.zadazeru_view.stamp >= 3 && play.zadazeru_view.overlay == 0);
    }
    EXPECT_TRUE(seen_on);
    EXPECT_TRUE(seen_off);
}

TEST(GameplayTick, WithoutCollisionTheBudgetIsSpentAndNothingElse) {
    TickSystemRig rig(false);
    rig.world().insert_resource(Deterministic{true});
    rig.frame(kTick);
    const std::string f = rig.frame(40ms);
    EXPECT_EQ(f, "ticks 0 budget 0 counter 0 | ") << "the unit of budget is spent";
    EXPECT_TRUE(rig.steps_log.empty());

    TickSystemRig no_play;
    no_play.world().remove_resource<Play>();
    for (int i = 0; i < 2; ++i) {
        no_play.clock.advance(kTick);
        no_play.app.update();
    }
    EXPECT_EQ(no_play.world().res<TickBudget>().count, 1u) << "without a play state no budget is spent";
}

// After each tick the play view takes the follow camera's view and the game
// state's two view values, which replace the starting ones.
TEST(GameplayTick, ThePlayViewFollowsTheCameraAndTheGameStatesViewValues) {
    TickSystemRig rig;
    rig.frame(kTick);
    rig.world().insert_resource(PlayView{});
    Play& play = rig.play();
    play.game.tick.camera.view.eye[1] = formats::Ps2Float::from_host(12.5f);
    play.game.game.hud_projection_factor = formats::Ps2Float::from_host(0.5f);
    play.game.game.unit_range_value = formats::Ps2Float::from_bits(0x7fffffffu);  // past the host's range
    rig.frame(kTick);
    const PlayView& view = rig.world().res<PlayView>();
    EXPECT_EQ(view.view, rig.play().game.tick.camera.view);
    EXPECT_EQ(view.view.eye[1].to_host(), 12.5f);
    EXPECT_EQ(view.value_a, 0.5f);
    EXPECT_EQ(view.value_b, std::numeric_limits<float>::max());
}

TEST(GameplayTickDeath, AHeroClassSlotPastTheClassRecordsStopsTheTick) {
    TickSystemRig rig;
    rig.frame(kTick);
    rig.play().hero_class_slot = 1;
    EXPECT_DEATH(rig.frame(kTick), "the hero's class slot 1 is past the level's 1 class records");
}

TEST(GameplayTick, TheStepCounterSkipsFixedStepsOfAMenu) {
    TickSystemRig rig;
    rig.world().insert_resource(StartState{});
    rig.frame(kTick);
    rig.frame(kTick);
    rig.frame(kTick);
    EXPECT_EQ(rig.world().res<StartState>().step_counter, 2u);
    rig.play().menu_step = 1;
    rig.frame(kTick);
    EXPECT_EQ(rig.world().res<StartState>().step_counter, 2u) << "the menu ran instead of the game";
    EXPECT_EQ(rig.play().menu_step, 0);
    rig.frame(kTick);
    EXPECT_EQ(rig.world().res<StartState>().step_counter, 3u);
}

// Both counters of the start state are plain unsigned counts: one past the
// top stops the program rather than starting again at 0.
TEST(GameplayTickDeath, TheStartStatesCountersStopAtTheirTop) {
    for (const bool step : {true, false}) {
        TickSystemRig rig;
        rig.world().insert_resource(StartState{});
        rig.frame(kTick);
        StartState& start = rig.world().res_mut<StartState>();
        (step ? start.step_counter : start.tick_counter) = std::numeric_limits<uint32_t>::max();
        EXPECT_DEATH(rig.frame(kTick), "attempt to add with overflow") << (step ? "step counter" : "tick counter");
    }
}

TEST(GameplayTick, TheScriptDrivesThePadAndTheFlyCameraNeutralisesTheLivePad) {
    PadScript script{std::vector<PadScriptStep>{{0, 4, 0, std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(-1.0f)},
                                                {2, 2, 2, 0x0040, 0},
                                                {3, 3, 0, std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(0.0f)}}};
    game::PadFrame live = game::pad_frame_press(game::PadFrame{}, 0x0800);
    const game::PadFrame neutral{};
    EXPECT_EQ(choose_pad_frame(nullptr, nullptr, 5, true, live), live);
    EXPECT_EQ(choose_pad_frame(nullptr, nullptr, 5, false, live), neutral) << "the fly camera has the keys";
    const game::PadFrame t2 = choose_pad_frame(&script, nullptr, 3, true, live);  // t = counter - 1
    EXPECT_EQ(t2.buttons, 0x0040) << "the live pad is ignored; the press adds to the stick";
    EXPECT_EQ(t2.left_x, 251) << "full deflection";
    EXPECT_EQ(t2.left_y, 3);
    const game::PadFrame t3 = choose_pad_frame(&script, nullptr, 4, true, live);
    EXPECT_EQ(t3.left_x, 127) << "a later stick entry overwrites the earlier";
    EXPECT_EQ(choose_pad_frame(&script, nullptr, 0, true, live).left_x, 251) << "tick 0 reads t = 0";
    EXPECT_EQ(choose_pad_frame(&script, nullptr, 7, true, live), neutral) << "no entry: the neutral pad";
    MenuMode menu{.frame = 2};
    EXPECT_EQ(choose_pad_frame(&script, &menu, 50, true, live).buttons, 0x0040) << "the menu's counter is t";
}

}  // namespace
}  // namespace qz::engine::gameplay

namespace qz::engine::gameplay {
namespace {

// The real tick input over a scripted pad: free-fly mode holds the pad from
// the game logic and moves the hero; the view record follows the camera.
TEST(GameplayTick, HeadlessFreeFlyRunMovesTheHeroAndHandsTheViewToTheTick) {
    auto run = [] {
        TickSystemRig rig;
        World& w = rig.world();
        w.remove_resource<TickStepsSlot>();  // the built tick input and free-fly move
        w.insert_resource(PadScript{std::vector<PadScriptStep>{
            {0, 9, 0, std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(-1.0f)},  // stick up
            {3, 4, 2, 0x0002, 0},                                                      // R2: faster
            {6, 6, 2, 0x0008, 0},                                                      // R1: up
            {7, 7, 2, 0x0004, 0}}});                                                   // L1: down
        const Entity camera = w.spawn();
        w.insert(camera, WorldCamera{});
        w.insert(camera, Transform::from_translation({0, 1, 0}));
        rig.play().free_fly = FreeFlyState{1, {0.0f, 8.0f, 1.0f}};
        std::vector<std::string> seen;  // what the game logic got in each tick
        w.insert_resource(GameTickSlot{[&](game::Play& p, std::optional<std::span<const uint8_t>> pad,
                                           const game::CollisionWorld&, game::HeroAnimServices&, game::TickHooks&,
                                           game::GameServices&, game::TickAudioHook*, game::TickSoundServices&) {
            const Play& engine = *rig.world().resource_bypass_change<Play>();
            std::string bytes;
            for (uint8_t b : *pad) bytes += fmt::format("{:02x}", b);
            seen.push_back(fmt::format("{} pad {} view {}", p.tick.frame, bytes,
                                       engine.view_record ? fmt::format("{:02x}{:02x}{:02x}{:02x}",
                                                                                        (*engine.view_record)[63],
                                                                                        (*engine.view_record)[62],
                                                                                        (*engine.view_record)[61],
                                                                                        (*engine.view_record)[60])
                                                          : "none"));
            p.tick.frame += 1;
            return game::TickOutcome{};
        }});
        std::vector<std::string> digest;
        rig.frame(kTick);
        for (int i = 0; i < 9; ++i) {
            rig.frame(kTick);
            const Play& play = rig.play();
            const game::HeroRecord& hero = play.game.tick.hero;
            const game::MobyRecord& moby = play.game.tick.mobys[play.game.tick.hero_row];
            const bool at_point = hero.position.y.bits == std::bit_cast<uint32_t>(play.free_fly.point[1]) &&
                                  hero.position.z.bits == std::bit_cast<uint32_t>(play.free_fly.point[2]) &&
                                  moby.position.y == hero.position.y;
            digest.push_back(fmt::format("{} point {:.4f} {:.4f} {:.4f} hero {:08x} {:08x} {:08x} {}", play.tick(),
                                         play.free_fly.point[0], play.free_fly.point[1], play.free_fly.point[2],
                                         hero.position.x.bits, hero.position.y.bits, hero.position.z.bits,
                                         at_point ? "at the point" : "elsewhere"));
        }
        return std::make_pair(digest, seen);
    };
    const auto [digest, seen] = run();
    const auto [again, seen_again] = run();
    EXPECT_EQ(digest, again) << "two runs give the same ticks";
    EXPECT_TRUE(game::test::matches_golden(kFreeFlyGoldens, "GameplayTick.FreeFlyRun", game::test::line_digests(digest)));
    EXPECT_EQ(seen, seen_again);
    ASSERT_EQ(digest.size(), 9u);
    ASSERT_EQ(seen.size(), 9u);
    // The game logic gets the neutral pad report every tick; the camera at
    // render height 1 is at game z 1, 1024 in the view record.
    for (const std::string& s : seen) EXPECT_EQ(s.substr(s.find(" pad ")), " pad ffff7f7f7f7f000000000000000000000000 view 44800000") << s;

    // Each tick the point moves away from the camera (game +y from the
    // origin): 0.2 a tick, 0.6 with R2; R1 raises it by 0.2, L1 lowers it.
    std::vector<float> y, z;
    for (const std::string& d : digest) {
        float px, py, pz;
        ASSERT_EQ(std::sscanf(d.c_str(), "%*u point %f %f %f", &px, &py, &pz), 3) << d;
        y.push_back(py);
        z.push_back(pz);
    }
    const float stick = (3.0f - 127.5f) / 127.5f;  // the script's full push up is byte 3
    // The script's tick is the counter less one (0 for the first two ticks).
    const std::vector<float> steps = {0.2f, 0.2f, 0.2f, 0.2f, 0.6f, 0.6f, 0.2f, 0.2f, 0.2f};
    float want_y = 8.0f;
    for (size_t i = 0; i < steps.size(); ++i) {
        want_y -= steps[i] * stick;
        EXPECT_NEAR(y[i], want_y, 1e-3f) << "tick " << i;
    }
    EXPECT_NEAR(z[6], 1.0f, 1e-4f);
    EXPECT_NEAR(z[7], 1.2f, 1e-4f) << "R1 on script tick 6";
    EXPECT_NEAR(z[8], 1.0f, 1e-4f) << "L1 on script tick 7";
    for (const std::string& d : digest) EXPECT_NE(d.find("at the point"), std::string::npos) << d;
}

}  // namespace
}  // namespace qz::engine::gameplay

// The watch after the tick: what Start and Select open, and the menu field
// of the trace.
namespace qz::engine::gameplay {
namespace {

// The Start/Select decision, row by row: a normal hero 100 runs into the
// game, with the menus' request word set, unless a case says otherwise.
TEST(PauseWatch, TheStartSelectDecisionTable) {
    constexpr uint32_t kStart = 0x0800, kSelect = 0x0100, kR3 = 0x0400;
    struct Case {
        const char* label;
        std::function<void(MenuDecision&)> set;
        MenuDecisionResult want;
    };
    const std::vector<Case> cases = {
        {"Start opens the pause menu with kind 0", [](MenuDecision& d) { d.pressed = kStart; }, {1, 0}},
        {"within 8 runs of a mode change Start does nothing",
         [](MenuDecision& d) { d.pressed = kStart; d.frames_in_mode = 7; }, {2, 1}},
        {"the eighth run is no longer early", [](MenuDecision& d) { d.pressed = kStart; d.frames_in_mode = 8; }, {1, 0}},
        {"with the request word 0 Start does nothing",
         [](MenuDecision& d) { d.pressed = kStart; d.requests_allowed = 0; }, {2, 0}},
        {"a hero whose position is invalid", [](MenuDecision& d) { d.pressed = kStart; d.position_invalid = 1; }, {2, 0}},
        {"held (state 50)", [](MenuDecision& d) { d.pressed = kStart; d.hero_state = 50; }, {2, 0}},
        {"driven (state 29)", [](MenuDecision& d) { d.pressed = kStart; d.hero_state = 29; }, {2, 0}},
        {"state 114 keeps q 1", [](MenuDecision& d) { d.pressed = kStart; d.hero_state = 114; }, {2, 1}},
        {"the third extra byte 2", [](MenuDecision& d) { d.pressed = kStart; d.extra_3 = 2; }, {2, 0}},
        {"a mode other than the game", [](MenuDecision& d) { d.pressed = kStart; d.mode = 4; }, {2, 0}},
        {"phase 22 opens freeze kind 0", [](MenuDecision& d) { d.pressed = kStart; d.hero_phase = 22; }, {0, 0}},
        {"the hold leaves an opening Start alone", [](MenuDecision& d) { d.pressed = kStart; d.hold = 1; }, {1, 0}},
        {"the hold after a refused Start",
         [](MenuDecision& d) { d.pressed = kStart | kSelect; d.hold = 1; d.requests_allowed = 0; }, {2, 0}},
        {"the giant on level 15: freeze kind 4",
         [](MenuDecision& d) { d.pressed = kStart; d.body = 2; d.level = 15; }, {0, 4}},
        {"the giant on level 15 with the second extra 19",
         [](MenuDecision& d) { d.pressed = kStart; d.body = 2; d.level = 15; d.extra_2 = 19; }, {2, 4}},
        {"the giant on level 15 early", [](MenuDecision& d) { d.pressed = kStart; d.body = 2; d.level = 15; d.frames_in_mode = 3; },
         {2, 1}},
        {"the giant elsewhere", [](MenuDecision& d) { d.pressed = kStart; d.body = 2; d.level = 14; }, {1, 0}},
        {"a talk in focus: freeze kind 1",
         [](MenuDecision& d) { d.pressed = kStart; d.hero_phase = 9; d.hero_state = 50; d.has_focus = 1; d.focus_class = 1242; },
         {0, 1}},
        {"a talk with another class in focus",
         [](MenuDecision& d) { d.pressed = kStart; d.hero_phase = 9; d.hero_state = 50; d.has_focus = 1; d.focus_class = 1243; },
         {2, 0}},
        {"level 8 held: freeze kind 1", [](MenuDecision& d) { d.pressed = kStart; d.level = 8; d.hero_state = 50; }, {0, 1}},
        {"level 8 held, early as well",
         [](MenuDecision& d) { d.pressed = kStart; d.level = 8; d.hero_state = 50; d.frames_in_mode = 0; }, {0, 1}},
        {"level 8 early", [](MenuDecision& d) { d.pressed = kStart; d.level = 8; d.frames_in_mode = 0; }, {2, 1}},
        {"level 8 otherwise as any level", [](MenuDecision& d) { d.pressed = kStart; d.level = 8; }, {1, 0}},
        {"level 12 held, even early",
         [](MenuDecision& d) { d.pressed = kStart; d.level = 12; d.hero_state = 50; d.frames_in_mode = 0; }, {0, 1}},
        {"Select opens kind 10", [](MenuDecision& d) { d.pressed = kSelect; }, {1, 10}},
        {"R3 opens kind 10", [](MenuDecision& d) { d.pressed = kR3; }, {1, 10}},
        {"Select early", [](MenuDecision& d) { d.pressed = kSelect; d.frames_in_mode = 2; }, {2, 1}},
        {"Select with the hold", [](MenuDecision& d) { d.pressed = kSelect; d.hold = 1; }, {2, 1}},
        {"Select held (state 50)", [](MenuDecision& d) { d.pressed = kSelect; d.hero_state = 50; }, {2, 1}},
        {"Select in state 114", [](MenuDecision& d) { d.pressed = kSelect; d.hero_state = 114; }, {2, 1}},
        {"Select in phase 22", [](MenuDecision& d) { d.pressed = kSelect; d.hero_phase = 22; }, {2, 1}},
        {"Select with the position invalid", [](MenuDecision& d) { d.pressed = kSelect; d.position_invalid = 1; }, {2, 1}},
        {"Select refused by the request word", [](MenuDecision& d) { d.pressed = kSelect; d.requests_allowed = 0; }, {2, 10}},
        {"Select refused by the first extra", [](MenuDecision& d) { d.pressed = kSelect; d.extra_1 = 1; }, {2, 10}},
        {"Select refused outside the game", [](MenuDecision& d) { d.pressed = kSelect; d.mode = 7; }, {2, 10}},
        {"nothing pressed", [](MenuDecision&) {}, {2, 1}},
        {"other buttons", [](MenuDecision& d) { d.pressed = 0x10F0; }, {2, 1}},
    };
    for (const Case& c : cases) {
        MenuDecision d;
        d.frames_in_mode = 100;
        d.level = 1;
        d.hero_state = 0;
        d.requests_allowed = 1;
        d.start_gate = 1;
        c.set(d);
        EXPECT_EQ(menu_request_decision(d), c.want) << c.label;
    }
}

// The focus is the moby of the running interaction, when the record holds
// a moby and its row lies in the table; a talk with one of the three
// classes in focus makes Start open freeze kind 1.
TEST(PauseWatch, TheFocusIsTheMobyOfTheRunningInteraction) {
    Play play;
    play.game.tick.mobys.records.resize(4);
    play.game.tick.mobys[3].class_id = 1242;
    play.game.tick.mobys[2].class_id = 69;
    struct Case {
        const char* label;
        uint64_t active, moby;
        MenuFocus want;
    };
    const Case cases[] = {
        {"no interaction", 0, 3, {}},
        {"the interaction's moby", 1, 3, {1, 1242}},
        {"another row", 1, 2, {1, 69}},
        {"a row at the table's end is no focus", 1, 4, {}},
        {"a record of another kind", 2, 3, {}},
    };
    for (const Case& c : cases) {
        play.game.game.interaction_active = c.active;
        play.game.game.interaction_moby = c.moby;
        EXPECT_EQ(menu_focus(play.game.game, play.game.tick.mobys), c.want) << c.label;
    }

    PauseRun run;
    run.frames_in_mode = 100;
    play.level = 3;
    play.game.tick.hero.state = 50;
    play.game.tick.hero.state_phase = 9;
    play.game.tick.pad.pressed = 0x0800;
    play.game.game.interaction_active = 1;
    play.game.game.interaction_moby = 3;
    const MenuDecision d = menu_decision_from_play(play, run, 1);
    EXPECT_EQ(d.has_focus, 1);
    EXPECT_EQ(d.focus_class, 1242);
    EXPECT_EQ(menu_request_decision(d), (MenuDecisionResult{0, 1})) << "Start in the talk opens freeze kind 1";
    play.game.game.interaction_moby = 4;
    EXPECT_EQ(menu_request_decision(menu_decision_from_play(play, run, 1)), (MenuDecisionResult{2, 0}))
        << "with no focus Start in state 50 does nothing";
}

// A scene or movie waiting for the presentation, or a level-flow request
// for a scene start or a movie, blocks the Start/Select decision.
TEST(PauseWatch, ASceneOrMovieBlocksTheMenus) {
    struct Case {
        const char* label;
        std::vector<HandOff> hand_offs;
        std::vector<game::FlowRequest> flow;
        bool want;
    };
    const std::vector<Case> cases = {
        {"nothing waits", {}, {}, false},
        {"a scene hand-off", {{1, 7, 0, 0}}, {}, true},
        {"a movie hand-off behind the vendor", {{0, -1, 0, 0}, {2, 3, 0, 0}}, {}, true},
        {"the vendor, the ship menu and a gold upgrade", {{0, -1, 0, 0}, {3, 0, 0, 0}, {4, 11, 2, 0}}, {}, false},
        {"a scene start", {}, {{0, 0, 5}}, true},
        {"a level-flow kind 1", {}, {{2, 4, 0}, {1, 0, 0}}, true},
        {"a movie of the level flow", {}, {{8, 0, 0}}, true},
        {"other level-flow kinds", {}, {{2, 4, 0}, {3, 16, 0}, {5, 0, 0}, {10, 1, 0}, {7, 0, 0}, {9, 0, 0}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(menus_blocked(c.hand_offs, c.flow), c.want) << c.label;

    // In the watch: Start that would open the menu opens nothing while blocked.
    World w;
    Play play;
    play.pause = std::make_shared<PauseRun>();
    play.pause->menu = game::PauseMenu{};
    play.pause->frames_in_mode = 100;
    play.game.tick.pad.pressed = 0x0800;
    play.game.game.flow_requests.push_back({0, 0, 5});
    pause_watch_after_tick(w, play);
    EXPECT_EQ(play.pause->mode, 0) << "blocked by the scene start";
    play.game.game.flow_requests.clear();
    w.insert_resource(menu_render::MenuRt{});
    pause_watch_after_tick(w, play);
    EXPECT_EQ(play.pause->mode, 3) << "no longer blocked";
    EXPECT_EQ(w.resource<menu_render::MenuRt>()->reset_pending, 0) << "Start opens it: no reset";
}

// A menu that closed to come back on a page opens again after the next
// tick without a button, unless a scene start waits in the level flow.
TEST(PauseWatch, TheMenuComesBackWhenItClosedWithAReturnPage) {
    game::PauseMenu back;
    back.return_page = 0x1B3998;
    game::PauseMenu open = back;
    open.menu_open = 1;
    struct Case {
        const char* label;
        const game::PauseMenu* menu;
        std::vector<game::FlowRequest> flow;
        bool want;
    };
    const game::PauseMenu plain;
    const Case cases[] = {
        {"no menu", nullptr, {}, false},
        {"closed, no return page", &plain, {}, false},
        {"closed with a return page", &back, {}, true},
        {"still open", &open, {}, false},
        {"a scene start waits", &back, {{2, 4, 0}, {0, 0, 5}}, false},
        {"other level-flow kinds", &back, {{1, 0, 0}, {8, 0, 0}, {5, 0, 0}}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(menu_return_due(c.menu, c.flow), c.want) << c.label;

    while (movie_render::movie_request_pop()) {
    }
    World w;
    menu_render::MenuRt menus;
    menus.post_action.saved_replay_mode = 2;
    w.insert_resource(std::move(menus));
    w.insert_resource(MenuMode{.replay_mode = 1});
    Play play;
    play.pause = std::make_shared<PauseRun>();
    play.pause->menu = back;
    play.pause->frames_in_mode = 100;
    play.game.game.flow_requests.push_back({0, 0, 5});
    pause_watch_after_tick(w, play);
    EXPECT_EQ(play.pause->mode, 0) << "held by the scene start";
    play.game.game.flow_requests.clear();
    // A movie waiting in the queue, then one the player plays, hold it too.
    movie_render::movie_request_push(movie_render::MovieRequest{});
    pause_watch_after_tick(w, play);
    EXPECT_EQ(play.pause->mode, 0) << "held by the queued movie";
    while (movie_render::movie_request_pop()) {
    }
    w.insert_resource(movie_render::MoviePlayback{});
    w.res_mut<movie_render::MoviePlayback>().current.emplace();
    pause_watch_after_tick(w, play);
    EXPECT_EQ(play.pause->mode, 0) << "held by the playing movie";
    EXPECT_EQ(w.resource<menu_render::MenuRt>()->reset_pending, 0);
    EXPECT_EQ(w.resource<MenuMode>()->replay_mode, 1u) << "the movie's own mode while it holds the menu";
    w.res_mut<movie_render::MoviePlayback>().current.reset();
    pause_watch_after_tick(w, play);
    EXPECT_EQ(play.pause->mode, 3) << "back, with no button pressed";
    EXPECT_EQ(w.resource<menu_render::MenuRt>()->reset_pending, 1) << "the driver's next run shows the game";
    EXPECT_EQ(w.resource<MenuMode>()->replay_mode, 2u) << "the replay mode saved when the post-action ran";
    EXPECT_EQ(play.pause->menu->menu_open, 1);
    EXPECT_EQ(play.pause->menu->menu_state, 0u) << "opened as Start opens it";
    EXPECT_EQ(play.pause->menu->return_page, 0x1B3998) << "the opening frame takes the page";
}

// A level whose overlay cannot be read has no pause menu, and says why.
TEST(PauseWatch, ALevelWithoutItsOverlayHasNoPauseMenu) {
    const std::filesystem::path empty = test_support::fresh_dir("pause-menu-no-overlay");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load_level_pause_menu(empty, 1).has_value());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("menus: overlay not read ("), std::string::npos);
}

// The menu's closing frame (state 20 with its timer run out) hands the game
// back: mode 0 in the run and the mode record, the record's frame counted
// once, and the line.
TEST(PauseWatch, TheMenusClosingFrameGoesBackToTheGame) {
    World w;
    Play play;
    play.pause = std::make_shared<PauseRun>();
    play.pause->menu = game::PauseMenu{};
    play.pause->menu->menu_state = 20;
    play.pause->mode = 3;
    std::shared_ptr<PauseRun> run = play.pause;
    w.insert_resource(std::move(play));
    w.insert_resource(MenuMode{.frame = 5, .mode = 3});
    testing::internal::CaptureStdout();
    pause_menu_frame(w, nullptr, nullptr, false);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("menu closed, mode 0 (stub calls"), std::string::npos);
    EXPECT_EQ(run->mode, 0);
    EXPECT_EQ(w.resource<MenuMode>()->mode, 0);
    EXPECT_EQ(w.resource<MenuMode>()->frame, 6u);
}

// The save a freeze screen asks for is the save of no target level (-1),
// over the start state's game; without a start state nothing is asked.
TEST(PauseWatch, TheFreezeScreensSaveHasNoTargetLevel) {
    saves::MemcardSlot& slot = saves::memcard_slot();
    std::optional<game::memcard::MemcardState> kept;
    {
        std::lock_guard lock(slot.mutex);
        kept = std::exchange(slot.state, game::memcard::memcard_state_new());
    }
    for (const bool with_start : {true, false}) {
        World w;
        if (with_start) w.insert_resource(StartState{});
        Play play;
        PauseRun run;
        testing::internal::CaptureStdout();
        PauseFreezeRoutines(w, play, run).queue_save_request(play);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("saves: memcard_Save(0, -1)") != std::string::npos, with_start) << out;
    }
    std::lock_guard lock(slot.mutex);
    slot.state = std::move(kept);
}

// The least watch's own end takes the game's freeze request: the race-quit
// prompt over the game, argument 0, and the request cleared.
TEST(PauseWatch, TheGamesFreezeRequestAfterTheWatchOpensTheRaceQuitPrompt) {
    World w;
    test_support::install_menu_hooks(w);
    Play play;
    play.pause = std::make_shared<PauseRun>();
    play.freeze_request = 1;
    testing::internal::CaptureStdout();
    pause_watch_after_tick(w, play);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "interact: vendor joint lists 0, popup joint lists 0\n"
              "menus: frame 0: mode_freezeInit(0, 0x0) from mode 0\n");
    EXPECT_EQ(play.pause->mode, 4);
    EXPECT_EQ(play.freeze_request, 0);
    ASSERT_TRUE(play.pause->freeze);
    EXPECT_EQ(play.pause->freeze->kind, game::freeze_kind::kRaceQuit);
}

TEST(PauseWatch, MenuModesAndIntegers) {
    EXPECT_EQ(menu_mode_to_int(0), 0);
    EXPECT_EQ(menu_mode_to_int(7), 7);
    EXPECT_EQ(menu_mode_to_int(8), -1);
    EXPECT_EQ(menu_mode_to_int(9), 0);
    EXPECT_EQ(menu_mode_from_int(-1), 8);
    EXPECT_EQ(menu_mode_from_int(3), 3);
    EXPECT_EQ(menu_mode_from_int(7), 7);
    EXPECT_EQ(menu_mode_from_int(8), 0);
    EXPECT_EQ(menu_mode_from_int(-2), 0);
}

// Start in a talk with a focused class opens the quit prompt (freeze kind
// 1) over the game: the game is held from the next step, the first frame
// runs nothing, and Triangle answers yes: the quit flag, back to the game.
// Cross answers no; with no answer the prompt stays.
TEST(PauseWatch, StartInATalkOpensTheQuitPromptOverTheGame) {
    struct Case {
        const char* label;
        uint16_t button;
        bool closed;
        uint32_t quit;
    };
    const Case cases[] = {
        {"Triangle quits", 0x0010, true, 1},
        {"Cross goes back", 0x0040, true, 0},
        {"Circle does nothing", 0x0020, false, 0},
    };
    for (const Case& c : cases) {
        World w;
        Play play;
        play.pause = std::make_shared<PauseRun>();
        play.pause->menu = game::PauseMenu{};
        play.pause->frames_in_mode = 100;
        play.game.tick.mobys.records.resize(2);
        play.game.tick.mobys[1].class_id = 1379;
        play.game.game.interaction_active = 1;
        play.game.game.interaction_moby = 1;
        play.game.tick.hero.state = 50;
        play.game.tick.hero.state_phase = 9;
        play.game.tick.pad.pressed = 0x0800;
        pause_watch_after_tick(w, play);
        PauseRun& run = *play.pause;
        ASSERT_EQ(run.mode, 4) << c.label;
        ASSERT_TRUE(run.freeze.has_value());
        EXPECT_EQ(run.freeze->kind, 1);
        EXPECT_EQ(run.freeze->return_mode, 0);
        ASSERT_NE(w.resource<MenuMode>(), nullptr);
        EXPECT_EQ(w.resource<MenuMode>()->mode, 4) << "the game is held";

        std::shared_ptr<PauseRun> held = play.pause;
        w.insert_resource(std::move(play));
        w.insert_resource(game::pad_frame_press(game::PadFrame{}, c.button));
        pause_menu_frame_system(w);
        EXPECT_EQ(held->mode, 4) << c.label << ": nothing in the step that opened it";
        pause_menu_frame_system(w);
        EXPECT_EQ(held->mode, c.closed ? 0 : 4) << c.label;
        EXPECT_EQ(held->freeze.has_value(), !c.closed) << c.label;
        EXPECT_EQ(w.resource<MenuMode>()->mode, c.closed ? 0 : 4) << c.label;
        EXPECT_EQ(w.resource<Play>()->quit_flags, c.quit) << c.label;
        EXPECT_EQ(w.resource<Play>()->menu_step, 1) << c.label;
    }
}

// After a tick: Triangle opens the quick-select ring with the start
// state's eight slots and tells the HUD; released, the ring closes and a
// chosen slot's item becomes the hand request; a double tap asks the hand
// for the previous item. Without a ring (a level without menus) nothing
// happens.
TEST(PauseWatch, TriangleOpensTheQuickSelectRingAndADoubleTapSwapsTheHand) {
    World w;
    StartState start;
    start.progress.new_item_slots = {3, 5, 0, 9, 0, 0, 0, 0};
    w.insert_resource(std::move(start));
    w.insert_resource(HeroStatus{.hit_points = 3});  // alive: the ring takes Triangle
    w.insert_resource(HudFeed{});
    Play play;
    play.pause = std::make_shared<PauseRun>();
    play.pause->frames_in_mode = 100;
    play.game.tick.items.selected = 4;
    play.game.tick.items.previous = 6;
    auto tick = [&](uint32_t now) {
        game::PadState& pad = play.game.tick.pad;
        pad.previous = pad.buttons;
        pad.pressed = pad.raw_pressed = now & ~pad.buttons;
        pad.buttons = now;
        pause_watch_after_tick(w, play);
    };
    constexpr uint32_t kTri = 0x10, kRight = 0x2000;
    tick(kTri);
    EXPECT_TRUE(w.resource<HudFeed>()->events.empty()) << "no ring";

    play.pause->ring = game::QuickSelect{};
    play.pause->ring->enabled = 1;
    play.pause->ring->anim_length = 2;
    play.pause->ring->weapon_entry = {0, 3, 0, 0};
    testing::internal::CaptureStdout();
    tick(0);
    tick(kTri);
    const std::string opened = testing::internal::GetCapturedStdout();
    EXPECT_EQ(opened, "menus: frame 2: quick select opened (slots [3, 5, 0, 9, 0, 0, 0, 0])\n");
    EXPECT_EQ(play.pause->ring->open, 1);
    EXPECT_EQ(play.pause->ring->slots[3].item, 9);
    ASSERT_EQ(w.resource<HudFeed>()->events.size(), 1u);
    EXPECT_EQ(w.resource<HudFeed>()->events[0].number, 4u);
    EXPECT_EQ(w.resource<HudFeed>()->events[0].value, 180);
    EXPECT_EQ(play.pause->mode, 0) << "the game goes on";

    const std::string tail = " (0x141408 = {}; the hand swap FUN_002307e0 runs in hero/items)\n";
    testing::internal::CaptureStdout();
    tick(0);
    tick(kTri);
    tick(0);
    const std::string swapped = testing::internal::GetCapturedStdout();
    EXPECT_EQ(swapped, "menus: frame 3: quick select closed, selection -1 \u2192 hand request none" +
                           fmt::format(fmt::runtime(tail), 0) +
                           "menus: frame 4: quick select opened (slots [3, 5, 0, 9, 0, 0, 0, 0])\n"
                           "menus: frame 5: double tap: hand request item 6 (0x141408)\n"
                           "menus: frame 5: quick select closed, selection -1 \u2192 hand request none" +
                           fmt::format(fmt::runtime(tail), 6));
    EXPECT_EQ(w.resource<HeroStatus>()->hand_item, 6);
    EXPECT_EQ(play.pause->ring_uses, 1);
    EXPECT_EQ(w.resource<HudFeed>()->events.size(), 2u) << "the second press was taken as well";

    // Right on the D-pad as the ring opens chooses slot 3 (the entry from
    // the centre); released, its item 9 is the hand request.
    testing::internal::CaptureStdout();
    tick(0);
    tick(kTri | kRight);
    tick(0);
    const std::string chosen = testing::internal::GetCapturedStdout();
    EXPECT_NE(chosen.find("menus: frame 8: quick select closed, selection 3 \u2192 hand request 9" +
                          fmt::format(fmt::runtime(tail), 9)),
              std::string::npos)
        << chosen;
    EXPECT_EQ(w.resource<HeroStatus>()->hand_item, 9);
    EXPECT_EQ(play.pause->ring_uses, 2) << "another item than the one in the hand";
}

// The drone device chosen on the ring keeps the item in hand and asks the
// next tick for the launch through the hero's status; any other item is a
// hand request with no launch.
TEST(PauseWatch, TheDroneDeviceOnTheRingAsksForTheLaunch) {
    struct Case {
        const char* label;
        int32_t slot_item;
        int32_t hand_after;
        uint8_t launch_after;
    };
    const Case cases[] = {
        {"the drone device", 24, 4, 1},
        {"another item", 9, 9, 0},
    };
    for (const Case& c : cases) {
        World w;
        StartState start;
        start.progress.new_item_slots = {3, 5, 0, c.slot_item, 0, 0, 0, 0};
        w.insert_resource(std::move(start));
        w.insert_resource(HeroStatus{.hit_points = 3, .hand_item = 4});
        Play play;
        play.pause = std::make_shared<PauseRun>();
        play.pause->frames_in_mode = 100;
        play.game.tick.items.selected = 4;
        play.pause->ring = game::QuickSelect{};
        play.pause->ring->enabled = 1;
        play.pause->ring->anim_length = 2;
        play.pause->ring->weapon_entry = {0, 3, 0, 0};
        auto tick = [&](uint32_t now) {
            game::PadState& pad = play.game.tick.pad;
            pad.previous = pad.buttons;
            pad.pressed = pad.raw_pressed = now & ~pad.buttons;
            pad.buttons = now;
            pause_watch_after_tick(w, play);
        };
        testing::internal::CaptureStdout();
        tick(0);
        tick(0x10 | 0x2000);  // Triangle with Right: slot 3
        tick(0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(w.resource<HeroStatus>()->hand_item, c.hand_after) << c.label << "\n" << out;
        EXPECT_EQ(w.resource<HeroStatus>()->flag, c.launch_after) << c.label << "\n" << out;
        EXPECT_EQ(out.find("drone launch requested") != std::string::npos, c.launch_after == 1) << c.label;
    }
}

// The watch keeps whether the ring's tick showed it (not during its opening
// delay, not once closed), and the frame's drawing puts the shown ring's
// items on the menus' list: its background's four quarters and an icon per
// filled slot.
TEST(PauseWatch, TheShownRingIsDrawnOverTheGame) {
    World w;
    StartState start;
    start.progress.new_item_slots = {3, 5, 0, 9, 0, 0, 0, 0};
    w.insert_resource(std::move(start));
    Play play;
    play.pause = std::make_shared<PauseRun>();
    game::QuickSelect ring;
    ring.enabled = 1;
    ring.anim_length = 3;
    ring.icon_table.assign(10, 7);
    ring.icon_table[0] = 0;  // no item, no icon
    play.pause->ring = ring;
    game::menus::MenuContext context;
    auto tick = [&](uint32_t now) {
        game::PadState& pad = play.game.tick.pad;
        pad.previous = pad.buttons;
        pad.pressed = pad.raw_pressed = now & ~pad.buttons;
        pad.buttons = now;
        testing::internal::CaptureStdout();
        pause_watch_after_tick(w, play);
        testing::internal::GetCapturedStdout();
        game::menus::MenuDrawList list;
        quick_select_draw(w, play, context, list);
        return std::make_pair(play.pause->ring_shown, list.size());
    };
    EXPECT_EQ(tick(0x10), std::make_pair(uint8_t{0}, size_t{0})) << "the opening delay hides it";
    for (int k = 0; k < 13; ++k) tick(0x10);
    EXPECT_EQ(tick(0x10), std::make_pair(uint8_t{1}, size_t{4 + 3})) << "three slots with an icon";
    tick(0);
    tick(0);
    EXPECT_EQ(tick(0), std::make_pair(uint8_t{0}, size_t{0})) << "closed";
}

// The robot body opens the command ring, and only on a level that has one.
TEST(PauseWatch, TheRobotOpensTheCommandRingWhereTheLevelHasOne) {
    for (const int32_t present : {1, 0}) {
        World w;
        Play play;
        play.pause = std::make_shared<PauseRun>();
        play.game.tick.hero.active_body = 1;
        play.pause->ring = game::QuickSelect{};
        play.pause->ring->enabled = 1;
        play.pause->ring->anim_length = 4;
        play.pause->ring->command_ring_present = present;
        play.game.tick.pad.buttons = play.game.tick.pad.pressed = play.game.tick.pad.raw_pressed = 0x10;
        testing::internal::CaptureStdout();
        pause_watch_after_tick(w, play);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(play.pause->ring->open, present) << present;
        EXPECT_EQ(play.pause->ring->mode, present) << present;
        EXPECT_EQ(out.find("quick select opened") != std::string::npos, present == 1) << out;
    }
}

// A command chosen on the robot's ring becomes his current command, which
// the gadgetbots read: it is stored when Triangle is let go, not while the
// ring is held, and the weapon ring leaves it as it was.
TEST(PauseWatch, TheCommandChosenOnTheRingIsTheRobotsCommand) {
    struct Case {
        const char* label;
        uint8_t body;
        uint32_t direction;
        int32_t want;
    };
    const Case cases[] = {
        {"up: follow", 1, 0x1000, 1},
        {"right: wait", 1, 0x2000, 2},
        {"down: work", 1, 0x4000, 3},
        {"left: go to a target", 1, 0x8000, 4},
        {"the hero's weapon ring", 0, 0x2000, 7},
    };
    for (const Case& c : cases) {
        World w;
        w.insert_resource(HeroStatus{.hit_points = 3});
        Play play;
        play.pause = std::make_shared<PauseRun>();
        play.game.tick.hero.active_body = c.body;
        play.game.game.bots.command = 7;
        game::QuickSelect ring;
        ring.enabled = 1;
        ring.anim_length = 2;
        ring.command_ring_present = 1;
        for (int32_t k = 0; k < 4; ++k) ring.command_slots[size_t(k)].item = k + 1;
        ring.command_entry = {3, 1, 0, 2};  // Left, Right, Up, Down
        play.pause->ring = ring;
        auto tick = [&](uint32_t now) {
            game::PadState& pad = play.game.tick.pad;
            pad.previous = pad.buttons;
            pad.pressed = pad.raw_pressed = now & ~pad.buttons;
            pad.buttons = now;
            testing::internal::CaptureStdout();
            pause_watch_after_tick(w, play);
            return testing::internal::GetCapturedStdout();
        };
        tick(0);
        const std::string opened = tick(0x10);
        EXPECT_NE(opened.find("quick select opened"), std::string::npos) << c.label << "\n" << opened;
        tick(0x10 | c.direction);
        tick(0x10 | c.direction);
        EXPECT_EQ(play.game.game.bots.command, 7) << c.label << ": held, nothing chosen yet";
        for (int k = 0; k < 4; ++k) tick(0);
        EXPECT_EQ(play.pause->ring->open, 0) << c.label;
        EXPECT_EQ(play.game.game.bots.command, c.want) << c.label;
    }
}

// The level flow's media requests: the slideshow, a movie (file value + 40)
// and a menu mode are served and dropped, every other kind stays in order.
TEST(PauseWatch, TheMenusServeTheMediaRequestsOfTheLevelFlow) {
    std::vector<game::FlowRequest> flow = {{11, 2, 0}, {8, 5, 0}, {3, 16, 0}, {7, 1, 0}, {9, 10, 0}, {0, 0, 4}};
    std::deque<TitleWorldEvent> events;
    RecordingMovieRequests movies;
    const std::string out = run_media_requests(flow, events, movies);
    EXPECT_EQ(out,
              "media: PlayMovieB(5) (a class): mpegs[45]\n"
              "media: EnterSlideshowMode (a class): mode 7, FadeToBlack(8)\n"
              "media: EnterMenuMode(10) (a class)\n");
    ASSERT_EQ(flow.size(), 3u);
    EXPECT_EQ(flow[0].kind, 11u);
    EXPECT_EQ(flow[1].kind, 3u);
    EXPECT_EQ(flow[2].kind, 0u);
    EXPECT_EQ(movies.pushed, (std::vector<std::pair<uint32_t, int32_t>>{{45, 5}}));
    EXPECT_EQ(events, (std::deque<TitleWorldEvent>{{0, 0}, {1, 10}}));
    std::vector<game::FlowRequest> empty;
    EXPECT_EQ(run_media_requests(empty, events, movies), "");
}

// Over the game's level flow: serving a media request returns the pending
// mode to 0; a flow holding none of kinds 7 to 9 keeps its mode and requests.
TEST(PauseWatch, AServedMediaRequestReturnsThePendingFlowModeToZero) {
    struct Case {
        const char* name;
        std::vector<game::FlowRequest> flow;
        uint32_t mode_after;
        size_t kept;
    };
    const Case cases[] = {
        {"slideshow", {{7, 0, 0}}, 0, 0},
        {"movie", {{8, 11, 0}}, 0, 0},
        {"menu mode", {{9, 33, 0}}, 0, 0},
        {"menu mode behind a level exit", {{11, 2, 0}, {9, 33, 0}}, 0, 1},
        {"no media request", {{0, 5, 4}, {1, 3, 0}}, 7, 2},
        {"nothing queued", {}, 7, 0},
    };
    for (const Case& c : cases) {
        game::GameState game;
        game.flow_requests = c.flow;
        game.flow_mode = 7;
        std::deque<TitleWorldEvent> events;
        RecordingMovieRequests movies;
        run_media_requests(game, events, movies);
        EXPECT_EQ(game.flow_mode, c.mode_after) << c.name;
        EXPECT_EQ(game.flow_requests.size(), c.kept) << c.name;
    }
}

// In the watch: an EnterMenuMode request opens the pause menu with its kind;
// the slideshow, asked for first, wins and the menu-mode event popped in the
// same run is dropped; the show fades in for 8 frames, Start skips it in its
// first running frame, it fades out over 11 frames and the game runs again.
TEST(PauseWatch, MediaRequestsOpenThePauseMenuOrTheSlideshow) {
    {
        World w;
        Play play;
        play.pause = std::make_shared<PauseRun>();
        play.pause->menu = game::PauseMenu{};
        play.game.game.flow_requests = {{9, 10, 0}};
        testing::internal::CaptureStdout();
        pause_watch_after_tick(w, play);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(play.pause->mode, 3);
        EXPECT_NE(out.find("menus: frame 0: enter mode 3, kind 10"), std::string::npos) << out;
        EXPECT_TRUE(play.game.game.flow_requests.empty());
    }
    World w;
    Play play;
    play.pause = std::make_shared<PauseRun>();
    play.pause->menu = game::PauseMenu{};
    play.game.game.flow_requests = {{7, 0, 0}, {9, 10, 0}};
    testing::internal::CaptureStdout();
    pause_watch_after_tick(w, play);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "media: EnterSlideshowMode (a class): mode 7, FadeToBlack(8)\n"
              "media: EnterMenuMode(10) (a class)\n"
              "menus: frame 0: EnterSlideshowMode: mode 7 (FadeToBlack(8))\n");
    EXPECT_EQ(play.pause->mode, 7);
    EXPECT_TRUE(play.pause->title_events.empty());
    ASSERT_NE(w.resource<MenuMode>(), nullptr);
    EXPECT_EQ(w.resource<MenuMode>()->mode, 7) << "the game is held";
    std::shared_ptr<PauseRun> held = play.pause;
    w.insert_resource(std::move(play));
    pause_menu_frame_system(w);
    EXPECT_EQ(held->mode, 7) << "nothing in the step that entered it";
    ASSERT_NE(held->slideshow, nullptr);
    std::string out;
    for (int frame = 0; frame < 20; ++frame) {
        EXPECT_EQ(held->mode, 7) << frame;
        w.insert_resource(frame == 8 ? game::pad_frame_press(game::PadFrame{}, game::pad::kStart) : game::PadFrame{});
        testing::internal::CaptureStdout();
        pause_menu_frame_system(w);
        out += testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(out,
              "media: slideshow skipped (Start) at time 1 (picture 1); FadeToBlack(12), mode 0\n"
              "menus: frame 20: slideshow over after 20 frames: mode 0\n");
    EXPECT_EQ(held->slideshow, nullptr);
    EXPECT_EQ(w.resource<Play>()->menu_mode_word, 0u) << "the game's menu-mode word is back to 0";
    EXPECT_EQ(held->mode, 0);
    EXPECT_EQ(w.resource<MenuMode>()->mode, 0);
    EXPECT_EQ(w.resource<MenuMode>()->previous_mode, 7) << "the run started in the slideshow";
    EXPECT_EQ(w.resource<MenuMode>()->frames_in_mode, 0u) << "and left it";
    // Two watch runs in the game: the runs in the mode count up.
    Play& again = w.res_mut<Play>();
    pause_watch_after_tick(w, again);
    pause_watch_after_tick(w, again);
    EXPECT_EQ(w.resource<MenuMode>()->previous_mode, 0);
    EXPECT_EQ(w.resource<MenuMode>()->frames_in_mode, 2u);
    EXPECT_EQ(w.resource<MenuMode>()->frames_in_mode, held->frames_in_mode);
}

// An enter-slideshow event carries its black-start flag as one byte: the
// value's low byte decides "over black", and the show starts with it.
TEST(PauseWatch, TheSlideshowEventsBlackStartIsItsLowByte) {
    struct Row {
        int32_t value;
        const char* said;
        uint8_t black;
    };
    const Row rows[] = {{0, "", 0}, {1, " over black", 1}, {256, "", 0}, {257, " over black", 1},
                        {0xFF, " over black", 1}};
    for (const Row& row : rows) {
        World w;
        Play play;
        play.pause = std::make_shared<PauseRun>();
        play.pause->title_events = {{0, row.value}};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        pause_watch_after_tick(w, play);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  fmt::format("menus: frame 0: EnterSlideshowMode: mode 7 (FadeToBlack(8){})\n", row.said))
            << row.value;
        ASSERT_NE(play.pause->slideshow, nullptr) << row.value;
        EXPECT_EQ(play.pause->slideshow->black_start, row.black) << row.value;
        EXPECT_EQ(play.pause->mode, 7);
    }
}

// The 60 Hz test over the game: a line only for the frames whose step
// reports the fade or the video mode; Triangle before the test goes back to
// the mode it came from.
TEST(PauseWatch, TheSixtyHertzTestPrintsItsSwitches) {
    World w;
    Play play;
    PauseRun run;
    mode_freeze_init(w, play, run, game::freeze_kind::kSixtyHertz, 0);
    run.freeze->return_mode = 0;
    testing::internal::CaptureStdout();
    for (int k = 0; k < 15; ++k) freeze_screen_frame(w, play, run, 0);
    freeze_screen_frame(w, play, run, 0x40);
    freeze_screen_frame(w, play, run, 0);
    freeze_screen_frame(w, play, run, 0x10);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "menus: frame 0: the 60 Hz test: FadeToBlack 4, 0x16040c = 0 (PAL only: no video mode switch on NTSC)\n"
              "menus: frame 0: the 60 Hz test: FadeToBlack 4, 0x16040c = 1 (PAL only: no video mode switch on NTSC)\n"
              "menus: frame 0: the dialog closed: mode 0\n");
    EXPECT_EQ(run.mode, 0);
    EXPECT_FALSE(run.freeze.has_value());
}

// The game's freeze request opens freeze kind 0 at the end of the watch's
// run (any value taken, only 1 opens); in the freeze mode it waits.
TEST(PauseWatch, TheGamesFreezeRequestOpensFreezeKindZero) {
    for (const uint8_t request : {uint8_t{1}, uint8_t{2}}) {
        World w;
        Play play;
        play.pause = std::make_shared<PauseRun>();
        play.freeze_request = request;
        pause_watch_after_tick(w, play);
        EXPECT_EQ(play.freeze_request, 0) << int(request);
        EXPECT_EQ(play.pause->mode, request == 1 ? 4 : 0) << int(request);
        if (request != 1) continue;
        EXPECT_EQ(play.pause->freeze->kind, 0);
        play.freeze_request = 1;
        menus_take_freeze_request(w, play, *play.pause);
        EXPECT_EQ(play.freeze_request, 1) << "kept while the freeze mode lasts";
    }
}

// Without a play state, or a level without a pause run (no menus), the
// menu frame does nothing: no menu step is counted and no mode appears.
TEST(PauseWatch, WithoutAPauseRunTheMenuFrameDoesNothing) {
    World w;
    pause_menu_frame_system(w);
    EXPECT_EQ(w.resource<MenuMode>(), nullptr);
    w.insert_resource(Play{});
    pause_menu_frame_system(w);
    EXPECT_EQ(w.resource<Play>()->menu_step, 0);
    EXPECT_EQ(w.resource<MenuMode>(), nullptr);
}

// The save prompt's check: 2 without a card, 1 only when every condition
// holds (tick 31 and 8 runs in the mode are enough), 0 otherwise.
TEST(PauseWatch, TheSavePromptCheck) {
    struct Case {
        const char* label;
        std::function<void(SavePromptCheck&)> set;
        uint8_t want;
    };
    const std::vector<Case> cases = {
        {"all hold", [](SavePromptCheck&) {}, 1},
        {"no card", [](SavePromptCheck& c) { c.card = false; }, 2},
        {"no card, nothing else either", [](SavePromptCheck& c) { c = {}; }, 2},
        {"saves off on the card", [](SavePromptCheck& c) { c.save_enabled = 0; }, 0},
        {"the prompt word 0", [](SavePromptCheck& c) { c.prompt_word = 0; }, 0},
        {"a completed challenge", [](SavePromptCheck& c) { c.challenge_count = 1; }, 0},
        {"the block flag", [](SavePromptCheck& c) { c.block_flag = 1; }, 0},
        {"tick 30", [](SavePromptCheck& c) { c.tick = 30; }, 0},
        {"7 runs in the mode", [](SavePromptCheck& c) { c.frames_in_mode = 7; }, 0},
        {"the request word 0", [](SavePromptCheck& c) { c.request_word = 0; }, 0},
        {"a negative request word", [](SavePromptCheck& c) { c.request_word = -1; }, 1},
        {"the hero's position invalid", [](SavePromptCheck& c) { c.position_invalid = 1; }, 0},
    };
    for (const Case& c : cases) {
        SavePromptCheck check{true, 1, 5, 0, 0, 31, 8, 1, 0};
        c.set(check);
        EXPECT_EQ(card_save_prompt_allowed(check), c.want) << c.label;
    }
}

TEST(PauseWatch, TheTraceFieldNamesTheMenusState) {
    EXPECT_EQ(pause_trace_text(nullptr), "-");
    PauseRun run;
    EXPECT_EQ(pause_trace_text(&run), "-") << "a level without a pause menu";
    run.menu = game::PauseMenu{};
    EXPECT_EQ(pause_trace_text(&run), "closed");
    run.menu->menu_open = 1;
    run.menu->menu_state = 2;
    run.menu->current_page = 0x1B2A08;
    EXPECT_EQ(pause_trace_text(&run), "open state 2 page 0x1b2a08");
}

// The play trace reads the level's pause menu through the menu plug-in's
// reader, and the level start its pause run through its maker, also when
// the plug-in leaves play mode out.
TEST(PauseWatch, TheMenuPluginGivesThePlayTraceTheMenusState) {
    for (const char* play_mode : {"1", "0"}) {
        SCOPED_TRACE(play_mode);
        ScopedEnv env{{"QZ_PLAY", std::string(play_mode)}};
        platform::App app;
        menu_render::MenuPlugin{}.build(app);
        const LevelPauseStart* start = app.world().resource<LevelPauseStart>();
        ASSERT_TRUE(start);
        EXPECT_EQ(start->make, &menu_render::level_pause_run) << "the level start takes the menus' pause run";
        Play play;
        EXPECT_EQ(play_trace_values(app.world(), play).menu, "-");
        auto run = std::make_shared<PauseRun>();
        run->menu = game::PauseMenu{};
        run->menu->menu_open = 1;
        run->menu->menu_state = 3;
        run->menu->current_page = 0x40;
        play.pause = run;
        EXPECT_EQ(play_trace_values(app.world(), play).menu, "open state 3 page 0x40");
        EXPECT_EQ(play_trace_values(platform::World{}, play).menu, "-") << "without the plug-in";
    }
}

}  // namespace
}  // namespace qz::engine::gameplay
