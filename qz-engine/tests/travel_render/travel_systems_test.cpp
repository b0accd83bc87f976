#include "qz_build_paths.hpp"
#include "qz-engine/src/travel_render/travel_systems.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/src/gameplay/level_state_seed.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/menu_render/menu_setup.hpp"
#include "qz-engine/src/menu_render/travel_requests.hpp"
#include "qz-engine/src/moby_spawn/moby_spawn.hpp"
#include "qz-engine/src/movie_render/movie_requests.hpp"
#include "qz-engine/src/level/start_level.hpp"
#include "qz-engine/src/travel_render/travel_tables.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/start_state_files.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-engine/tests/support/travel_new_game.hpp"
#include "qz-engine/tests/support/travel_scene_fakes.hpp"
#include "qz-game/src/travel/fades.hpp"

namespace qz::engine::travel_render {
namespace {

using namespace qz::engine::test_support;
using formats::TransitionKind;
using formats::TransitionStep;
namespace fs = std::filesystem;

// A world with what the two travel systems read; the process-wide queues start empty.
struct TravelRig {
    platform::World w;

    explicit TravelRig(bool with_start = true, bool trace = false) {
        w.insert_resource(gameplay::Play{});
        w.insert_resource(gameplay::MenuMode{});
        w.insert_resource(travel_state_new(false, trace));
        w.insert_resource(LevelChange{});
        w.insert_resource(gameplay::PlayView{});
        if (with_start) w.insert_resource(StartState{});
        menu_render::take_travel_requests();
        while (movie_render::movie_request_pop()) {
        }
        take_travel_demo_ended();
        menu_render::menu_front_end_cell() = false;
    }
    ~TravelRig() {
        menu_render::take_travel_requests();
        while (movie_render::movie_request_pop()) {
        }
        menu_render::menu_front_end_cell() = false;
        travel_load_started.store(0);
        travel_ship_number.store(-1);
    }
    TravelState& travel() { return w.res_mut<TravelState>(); }
    gameplay::MenuMode& menu() { return w.res_mut<gameplay::MenuMode>(); }
    gameplay::Play& play() { return w.res_mut<gameplay::Play>(); }
    game::GameState& game() { return play().game.game; }
    LevelChange& change() { return w.res_mut<LevelChange>(); }
    StartState& start() { return w.res_mut<StartState>(); }
    void set_transition(std::vector<TransitionStep> steps, int32_t destination) {
        TravelTransition t;
        t.steps = std::move(steps);
        t.destination = destination;
        travel().transition = std::move(t);
    }
    // Waits until a started load has left its outcome, so that the next poll
    // answers as a finished thread would.
    void wait_for_load() { travel_wait_for_load(change()); }
};

// One tick of the travel system, given a time limit: a transition that
// never stops for the tick (a step waiting without returning) cannot be
// abandoned, so past the limit the test program ends with the reason.
void travel_systems_tick_in_time(platform::World& w, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::promise<void> returned;
    std::future<void> done = returned.get_future();
    std::thread ticking([&] {
        try {
            travel_tick_system(w);
            returned.set_value();
        } catch (...) {
            returned.set_exception(std::current_exception());
        }
    });
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "the travel tick has not returned after %lld s: its transition never stops for the tick\n",
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(3);
    }
    ticking.join();
    done.get();
}

TransitionStep kind(TransitionKind k, uint32_t value = 0) { return TransitionStep{.kind = k, .value = value}; }

struct CapturedOutput {
    std::string out, err;
};
template <class F>
CapturedOutput captured(F&& f) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    f();
    CapturedOutput c;
    c.err = ::testing::internal::GetCapturedStderr();
    c.out = ::testing::internal::GetCapturedStdout();
    return c;
}

// What the request system serves and what it drops.
TEST(TravelRequests, DropsAsTheQueueRulesSay) {
    struct Case {
        const char* what;
        bool start;
        bool trace;
        bool pending;
        std::vector<menu_render::TravelRequest> pushed;
        bool transition_after;
        int32_t destination;  // of the transition after
        std::string out;      // the lines beyond the pushers'
        std::string err;
        bool demo_ended;
    };
    using R = menu_render::TravelRequest;
    const std::vector<Case> cases = {
        {"two leave requests: the first builds, the second goes silently", true, false, false,
         {R{.kind = 0, .value = 3}, R{.kind = 0, .value = 5}}, true, 3, "", "", false},
        {"a leave request while a transition runs, no trace", true, false, true, {R{.kind = 0, .value = 3}}, true,
         -1, "", "", false},
        {"a leave request while a transition runs, traced", true, true, true,
         {R{.kind = 0, .value = 3}, R{.kind = 0, .value = 4}}, true, -1,
         "travel: a leave request during the transition dropped (0x15f570 already set)\n", "", false},
        {"a single leave request while a transition runs, traced", true, true, true, {R{.kind = 0, .value = 3}}, true,
         -1, "travel: a leave request during the transition dropped (0x15f570 already set)\n", "", false},
        {"nothing queued while a transition runs, traced: no line", true, true, true, {}, true, -1, "", "", false},
        {"no start state: the leave request is dropped", false, false, false, {R{.kind = 0, .value = 3}}, false, 0,
         "", "", false},
        {"a demo with no scene number: the vendor exits", true, false, false,
         {R{.kind = 2, .gold = 0, .value = -1, .moby = 7}}, false, 0, "",
         "travel: weapon demo -1: no scene: the vendor exits\n", true},
        {"a demo whose scene cannot be loaded", true, false, false, {R{.kind = 2, .gold = 1, .value = 12, .moby = 7}},
         false, 0, "", "travel: weapon demo 12: no scene: the vendor exits\n", true},
        {"an unknown kind ends the batch", true, false, false, {R{.kind = 9, .value = 3}, R{.kind = 0, .value = 4}},
         false, 0, "", "", false},
        {"the trace names the built steps", true, true, false, {R{.kind = 0, .value = -1}}, true, -1,
         "travel: DoSpaceTransition(-1) from 0: [Begin, Fade { n: 6 }, SetLevel, FrontEnd], ship 0\n", "", false},
    };
    for (const Case& c : cases) {
        TravelRig rig(c.start, c.trace);
        if (c.pending) rig.set_transition({kind(TransitionKind::Begin)}, -1);
        {
            const std::lock_guard lock(menu_render::travel_request_queue().mutex);
            for (const R& r : c.pushed) menu_render::travel_request_queue().entries.push_back(r);
        }
        const CapturedOutput o = captured([&] { travel_request_system(rig.w); });
        EXPECT_EQ(o.out, c.out) << c.what;
        EXPECT_EQ(o.err, c.err) << c.what;
        EXPECT_TRUE(menu_render::peek_travel_requests().empty()) << c.what;
        ASSERT_EQ(rig.travel().transition.has_value(), c.transition_after) << c.what;
        if (c.transition_after) {
            EXPECT_EQ(rig.travel().transition->destination, c.destination) << c.what;
        }
        EXPECT_EQ(take_travel_demo_ended(), c.demo_ended) << c.what;
        EXPECT_FALSE(rig.travel().scene.has_value()) << c.what;
    }
}

TEST(TravelRequests, TheDemoPushersPrintTheirLinesAndQueueKindTwo) {
    menu_render::TravelRequestQueue queue;
    const CapturedOutput o = captured([&] {
        menu_render::queue_weapon_demo_scene(4, 17, queue);
        menu_render::queue_gold_upgrade_demo(2, 9, queue);
    });
    EXPECT_EQ(o.out,
              "travel: VendorStartWeaponDemo: the demo scene unknown_1530[4] in moby 17's frame\n"
              "travel: the gold upgrade's demo scene unknown_1530[2] in moby 9's frame\n");
    using R = menu_render::TravelRequest;
    EXPECT_EQ(menu_render::take_travel_requests(queue),
              (std::vector<R>{R{.kind = 2, .gold = 0, .value = 4, .moby = 17}, R{.kind = 2, .gold = 1, .value = 2, .moby = 9}}));
}

// Ship travel flies away without a scene (no revisit), sets the travel mode
// and, traced, says so.
TEST(TravelRequests, ShipTravelEntersTheTravelMode) {
    TravelRig rig(false, true);
    menu_render::travel_request_queue().entries.push_back({.kind = 1, .value = 6});
    const CapturedOutput o = captured([&] { travel_request_system(rig.w); });
    EXPECT_EQ(o.out, "travel: ShipTravelTo(6): the fly-away (sub 3)\n");
    EXPECT_EQ(rig.menu().mode, 6);
}

// A running scene in its phase asks for the game tick; other phases or modes do not.
TEST(TravelRequests, ARunningSceneAsksForTheGameTick) {
    struct Case {
        uint32_t phase;
        uint8_t mode;
        uint8_t run;
        uint8_t tick_request;
        uint8_t travel_flag;
        uint32_t game_mode;
        uint32_t tick_allowed;  // the hidden level's hold on the tick: only the fly-away's request lifts it
    };
    const std::vector<Case> cases = {
        {0, 6, 3, 1, 1, 6, 0},   {3, 6, 3, 1, 1, 6, 1},   {8, 6, 3, 1, 1, 6, 0}, {259, 5, 3, 1, 1, 0, 0},
        {259, 6, 3, 0, 0, 0, 0}, {0, 5, 3, 0, 0, 0, 0},   {4, 6, 3, 0, 0, 0, 0}, {0, 6, 2, 0, 0, 0, 0},
        {3, 6, 1, 0, 0, 0, 0},   {3, 5, 3, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TravelRig rig;
        rig.travel().space.kind = c.phase;
        rig.travel().space.mode = c.run;
        rig.menu().mode = c.mode;
        rig.travel().space_loaded = 1;
        rig.w.resource_mut<gameplay::PlayView>()->scene_active = 1;
        travel_request_system(rig.w);
        const std::string what = fmt::format("phase {} mode {} run {}", c.phase, c.mode, c.run);
        EXPECT_EQ(rig.w.resource<gameplay::PlayView>()->game_tick_allowed, c.tick_allowed) << what;
        EXPECT_EQ(rig.menu().tick_request, c.tick_request) << what;
        EXPECT_EQ(rig.play().travel_flag, c.travel_flag) << what;
        EXPECT_EQ(rig.play().game_mode, c.game_mode) << what;
        EXPECT_EQ(rig.travel().space_loaded, 0) << what;
    }
    // While a transition runs the byte is cleared as well.
    TravelRig rig;
    rig.set_transition({kind(TransitionKind::Enter)}, 3);
    rig.travel().space_loaded = 1;
    travel_request_system(rig.w);
    EXPECT_EQ(rig.travel().space_loaded, 0);
}

// QZ_LANDING enters the boot's level once, and not while the front end holds the level.
TEST(TravelRequests, TheLandingSwitchRunsOnceOutsideTheFrontEnd) {
    TravelRig rig;
    rig.travel().landing = 1;
    rig.game().current_level = 1;
    menu_render::menu_front_end_cell() = true;
    EXPECT_EQ(captured([&] { travel_request_system(rig.w); }).out, "");
    EXPECT_EQ(rig.travel().landing, 1);
    menu_render::menu_front_end_cell() = false;
    rig.menu().mode = 6;
    EXPECT_EQ(captured([&] { travel_request_system(rig.w); }).out,
              "travel: QZ_LANDING=1: the boot's level entry with its landing\n"
              "travel: level 01 entry: mode 0 at once\n");
    EXPECT_EQ(rig.menu().mode, 0);
    EXPECT_EQ(captured([&] { travel_request_system(rig.w); }).out, "");
}

// The unload mark enters the new level and removes the transition; behind
// the front end the menu mode stays.
TEST(TravelRequests, TheUnloadMarkEntersTheSwitchedLevel) {
    for (const bool front_end : {false, true}) {
        TravelRig rig;
        rig.game().current_level = 4;
        rig.menu().mode = 6;
        rig.set_transition({kind(TransitionKind::Enter)}, 4);
        rig.travel().story_strips = std::vector<game::TravelPictureLayer>{};
        rig.travel().flight_overlay = 1;
        rig.travel().hud_claimed = true;
        menu_render::menu_front_end_cell() = front_end;
        travel_unload_system(rig.w);
        const CapturedOutput o = captured([&] { travel_request_system(rig.w); });
        EXPECT_EQ(o.out, front_end ? "travel: level 04 loaded behind the front end\n"
                                   : "travel: level 04 entry: mode 0 at once\n");
        EXPECT_FALSE(rig.travel().transition.has_value());
        EXPECT_FALSE(rig.travel().story_strips.has_value());
        EXPECT_EQ(rig.travel().flight_overlay, 0);
        EXPECT_FALSE(rig.travel().hud_claimed);
        EXPECT_FALSE(rig.travel().unload_marker);
        EXPECT_EQ(rig.menu().mode, front_end ? 6 : 0);
    }
}

// One row per tick of a transition: the step index, its run state, the game
// state's fade level and the menu mode.
struct TickRow {
    uint64_t index;
    std::string state;
    float fade;
    uint8_t mode;
    bool operator==(const TickRow&) const = default;
};
std::ostream& operator<<(std::ostream& os, const TickRow& r) {
    return os << "{" << r.index << ", " << r.state << ", " << r.fade << ", " << int(r.mode) << "}";
}
TickRow row_of(TravelRig& rig) {
    const auto& t = rig.travel().transition;
    return TickRow{t ? t->index : 99, t ? step_state_text(t->state) : "none", rig.game().fade_level.to_host(),
                   rig.menu().mode};
}

// Begin, Fade(6), SetLevel and FrontEnd: the begin and the fade's first tick
// share a tick; six fade ticks; SetLevel for the front end loads nothing,
// FrontEnd loads the start level and inserts Enter, which waits for the load.
TEST(TravelTick, TheFrontEndTransitionTickByTick) {
    set_current_level(kNoLevel);
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "travel_front_end";
    write_first_game_folder(root, {{1, {}}});
    ScopedEnv env({{"QZ_DATA_DIR", root.string()}, {"QZ_LEVEL", "1"}});
    TravelRig rig;
    rig.set_transition({kind(TransitionKind::Begin), kind(TransitionKind::Fade, 6), kind(TransitionKind::SetLevel),
                        kind(TransitionKind::FrontEnd)},
                       -1);
    rig.travel().transition->ship = 5;  // clamped for the process-wide variant
    std::vector<TickRow> rows;
    std::string out;
    for (int k = 0; k < 8; ++k) {
        out += captured([&] { travel_tick_system(rig.w); }).out;
        rows.push_back(row_of(rig));
        if (k == 0) {
            EXPECT_EQ(rig.play().game_mode, 6u);
            EXPECT_EQ(rig.play().travel_flag, 1);
            EXPECT_EQ(rig.play().ship_variant, 5);
            EXPECT_EQ(travel_ship_number.load(), 2);
            EXPECT_TRUE(rig.travel().hud_claimed);
            EXPECT_TRUE(rig.travel().hiding);
        }
        if (k == 6) rig.wait_for_load();
    }
    auto f = [](uint32_t k) { return game::fade_factor(6, k).cover; };
    const std::vector<TickRow> want = {
        {1, "Fade { n: 6, k: 1 }", f(0), 6}, {1, "Fade { n: 6, k: 2 }", f(1), 6}, {1, "Fade { n: 6, k: 3 }", f(2), 6},
        {1, "Fade { n: 6, k: 4 }", f(3), 6}, {1, "Fade { n: 6, k: 5 }", f(4), 6}, {2, "New", 0.0f, 6},
        {4, "New", 0.0f, 6},                 {4, "Swapped", 0.0f, 6},
    };
    EXPECT_EQ(rows, want);
    EXPECT_EQ(out,
              "travel: DoSpaceTransition(-1): the front end over level 01 (crate::saves)\n"
              "level switch: loading level 01 in the background\n");
    EXPECT_TRUE(menu_render::front_end_flag());
    EXPECT_TRUE(rig.change().ready);
    EXPECT_EQ(rig.travel().transition->destination, -1);
    EXPECT_EQ(rig.travel().transition->steps.back().kind, TransitionKind::Enter);
    EXPECT_TRUE(rig.travel().transition->presented);
}

// The single steps' edges: a fade of 0 lasts a tick; a movie waits while any
// request is queued; the trace's done line of the last step names None; a
// step in another step's state is reported and skipped; the flight stand-in
// ends at once.
TEST(TravelTick, StepEdges) {
    {
        TravelRig rig;
        rig.set_transition({kind(TransitionKind::Fade, 0), kind(TransitionKind::Enter)}, 3);
        travel_tick_system(rig.w);
        EXPECT_EQ(row_of(rig), (TickRow{1, "New", 0.0f, 0}));
        EXPECT_TRUE(rig.travel().transition->presented);
        EXPECT_EQ(rig.travel().flight_overlay, 1);
    }
    {
        TravelRig rig;
        rig.set_transition({kind(TransitionKind::Movie, 2), kind(TransitionKind::Enter)}, 3);
        travel_tick_system(rig.w);
        const std::optional<movie_render::MovieRequest> pushed = movie_render::movie_request_pop();
        ASSERT_TRUE(pushed.has_value());
        EXPECT_EQ(*pushed, (movie_render::MovieRequest{.continuation = std::nullopt,
                                                       .skip_override = 0,
                                                       .file = 42,
                                                       .movie = 2,
                                                       .fade_length = 4,
                                                       .language = std::nullopt,
                                                       .no_fade = false,
                                                       .menu_return = true}));
        movie_render::movie_request_push(movie_render::MovieRequest{.file = 50, .movie = 10});  // another requester's
        rig.menu().mode = 1;
        travel_tick_system(rig.w);
        EXPECT_EQ(row_of(rig), (TickRow{0, "Movie", 0.0f, 1}));
        movie_render::movie_request_pop();
        travel_tick_system(rig.w);
        EXPECT_EQ(row_of(rig), (TickRow{1, "New", 0.0f, 6}));
    }
    {
        TravelRig rig;  // no load was started: Enter waits, and the tick returns
        rig.set_transition({kind(TransitionKind::Enter)}, 3);
        travel_systems_tick_in_time(rig.w);
        travel_systems_tick_in_time(rig.w);
        EXPECT_EQ(row_of(rig), (TickRow{0, "New", 0.0f, 0}));
        EXPECT_FALSE(rig.change().ready);
    }
    {
        TravelRig rig(true, true);
        rig.set_transition({kind(TransitionKind::Begin)}, 3);
        EXPECT_EQ(captured([&] { travel_tick_system(rig.w); }).out,
                  "travel: tick 0: transition step Begin done; next None\n");
        EXPECT_FALSE(rig.travel().transition.has_value());
    }
    {
        TravelRig rig;
        rig.set_transition({kind(TransitionKind::Fade, 3), kind(TransitionKind::Begin)}, 3);
        rig.travel().transition->state = gameplay::travel_step::Movie{};
        EXPECT_EQ(captured([&] { travel_tick_system(rig.w); }).err,
                  "travel: unexpected transition step Fade { n: 3 } in state Movie\n");
        EXPECT_FALSE(rig.travel().transition.has_value());  // Begin ran after it, the last step
    }
    // A swapped level's state with a step that is not the entry is reported
    // too, neither flown nor waited on.
    for (const TransitionKind k : {TransitionKind::Flight, TransitionKind::Card}) {
        TravelRig rig;
        auto recorder = std::make_shared<RecordingTravelScenes>();
        recorder->flight_ends_at = 3;
        rig.w.insert_resource(TravelScenesSlot{recorder});
        rig.set_transition({kind(k), kind(TransitionKind::Begin)}, 3);
        rig.travel().transition->state = gameplay::travel_step::Swapped{};
        const std::string err = captured([&] { travel_tick_system(rig.w); }).err;
        EXPECT_TRUE(err.starts_with("travel: unexpected transition step ")) << err;
        EXPECT_TRUE(err.ends_with(" in state Swapped\n")) << err;
        EXPECT_TRUE(recorder->flight_loaded.empty()) << err;
        EXPECT_FALSE(rig.travel().transition.has_value()) << err;
    }
    {
        TravelRig rig;
        rig.set_transition({kind(TransitionKind::Flight), kind(TransitionKind::Enter)}, 3);
        travel_tick_system(rig.w);
        EXPECT_EQ(row_of(rig), (TickRow{0, "Flight", 0.0f, 0}));
        EXPECT_TRUE(rig.travel().flight);
        travel_tick_system(rig.w);
        EXPECT_EQ(row_of(rig), (TickRow{1, "New", 0.0f, 0}));
        EXPECT_FALSE(rig.travel().flight);
        EXPECT_EQ(rig.w.res<gameplay::PlayView>().scene_camera_tag, 2);
    }
}

// SetLevel marks the level left in the start state, makes the destination
// current and starts its load; without a start state it loads with an
// all-zero record.
TEST(TravelTick, SetLevelRecordsTheDepartureAndLoads) {
    set_current_level(kNoLevel);
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "travel_set_level";
    write_first_game_folder(root, {{1, {}}, {2, {}}});
    ScopedEnv env({{"QZ_DATA_DIR", root.string()}});
    for (const bool with_start : {true, false}) {
        TravelRig rig(with_start);
        if (with_start) rig.start().progress.current_level = 1;
        rig.set_transition({kind(TransitionKind::SetLevel), kind(TransitionKind::Enter)}, 2);
        const CapturedOutput o = captured([&] { travel_tick_system(rig.w); });
        EXPECT_EQ(o.out, "level switch: loading level 02 in the background\n") << with_start;
        EXPECT_EQ(row_of(rig), (TickRow{1, "New", 0.0f, 0})) << with_start;
        EXPECT_EQ(rig.change().level, 2u);
        if (with_start) {
            EXPECT_EQ(rig.start().progress.current_level, 2);
            EXPECT_EQ(rig.start().progress.levels[1].state, 2);
        }
        rig.wait_for_load();
        travel_tick_system(rig.w);
        EXPECT_EQ(row_of(rig), (TickRow{1, "Swapped", 0.0f, 0}));
        EXPECT_TRUE(rig.change().ready);
        ASSERT_TRUE(std::holds_alternative<LoadedLevel>(rig.change().outcome));
    }
    // Level 0 is a destination like any; a negative one loads nothing.
    for (const int32_t destination : {0, -1}) {
        TravelRig rig;
        rig.set_transition({kind(TransitionKind::SetLevel), kind(TransitionKind::Enter)}, destination);
        const CapturedOutput o = captured([&] { travel_tick_system(rig.w); });
        EXPECT_EQ(o.out, destination == 0 ? "level switch: loading level 00 in the background\n" : "") << destination;
        EXPECT_EQ(rig.change().loading(), destination == 0) << destination;
        rig.wait_for_load();
    }
}

// The take-off: the request byte is taken even with no health (and nothing
// starts then); a missing scene says so.
// The tick needs both the play state and the travel state: either alone
// does nothing.
TEST(TravelTick, NothingWithoutThePlayOrTheTravelState) {
    {
        platform::World w;
        gameplay::Play play;
        play.game.game.ship_bytes[1] = 1;
        play.game.tick.hero.health = 3;
        w.insert_resource(std::move(play));
        travel_tick_system(w);
        EXPECT_EQ(w.res<gameplay::Play>().game.game.ship_bytes[1], 1) << "no travel state: the request stays";
        EXPECT_EQ(w.resource<gameplay::MenuMode>(), nullptr);
    }
    {
        platform::World w;
        w.insert_resource(travel_state_new(false, false));
        travel_tick_system(w);
        EXPECT_EQ(w.resource<gameplay::MenuMode>(), nullptr);
    }
}

TEST(TravelTick, TheTakeOffRequestIsAlwaysTaken) {
    for (const int32_t health : {0, 3}) {
        TravelRig rig;
        rig.play().game.game.ship_bytes[1] = 1;
        rig.play().ship_variant = 1;
        rig.play().game.tick.hero.health = health;
        const CapturedOutput o = captured([&] { travel_tick_system(rig.w); });
        EXPECT_EQ(rig.play().game.game.ship_bytes[1], 0) << health;
        EXPECT_EQ(o.err, health == 0 ? "" : "travel: the take-off scene 2 is missing: no take-off\n") << health;
        EXPECT_EQ(rig.menu().mode, 0);
    }
}

TEST(TravelTick, SceneNumbers) {
    struct Case {
        uint32_t level;
        int16_t ship;
        bool owned6;
        uint64_t take_off, landing;
        size_t owned_entries = 37;  // the owned-item list's length
    };
    const std::vector<Case> cases = {
        {10, 1, false, 0, 4}, {10, 1, true, 2, 6},     {14, 2, false, 8, 9},
        {14, 1, false, 2, 6}, {3, 0, false, 1, 5},     {10, 1, true, 2, 6, 7},  // entry 6 the list's last
        {10, 1, false, 0, 4, 6},  // no entry 6: not owned
    };
    for (const Case& c : cases) {
        gameplay::Play play;
        game::GameState& g = play.game.game;
        g.current_level = c.level;
        play.ship_variant = c.ship;
        g.owned_items.assign(c.owned_entries, 0);
        if (c.owned6) g.owned_items.at(6) = 1;
        const std::string name = fmt::format("{} {} {} of {}", c.level, c.ship, c.owned6, c.owned_entries);
        EXPECT_EQ(take_off_scene_number(play), c.take_off) << name;
        EXPECT_EQ(landing_scene_number(play), c.landing) << name;
    }
}

// The transition's plan from the start state: the visited marks of the level
// table and the ship variant.
TEST(TravelTick, TheTransitionFollowsTheProgress) {
    StartState start;
    start.progress.current_level = 0;
    game::GameState g;
    TravelTransition first = build_transition(start, 1, g);
    EXPECT_EQ(first.steps.size(), 10u);
    EXPECT_EQ(first.from_level, 0);
    EXPECT_TRUE(first.story_flight);
    start.progress.levels[1].state = 2;  // level 1 visited: the plain flight
    TravelTransition plain = build_transition(start, 1, g);
    EXPECT_EQ(transition_steps_text(plain.steps), "[Begin, SetLevel, Flight, Enter]");
    start.progress.current_level = 5;
    EXPECT_EQ(build_transition(start, 9, g).ship, 1);
    EXPECT_EQ(build_transition(start, 15, g).ship, 2);
    start.progress.planet_flags[8] = 1;
    EXPECT_EQ(build_transition(start, 2, g).ship, 1);
}

// The loader's record of a level is the start state's entry in the loader's
// layout: the id bits, the group slots (both bytes) and the key table; a level
// the table lacks, a negative one or no start state give the all-zero record.
TEST(TravelTick, TheLoadersLevelRecordIsTheStartStatesEntry) {
    StartState start;
    for (const uint32_t level : {0u, 19u}) {
        start.progress.levels[level].killed_bits[3] = uint8_t(0x40 + level);
        start.progress.levels[level].short_pairs[2] = {int16_t(0x1234 + level), 7};
        start.progress.levels[level].flags_3004[5] = uint8_t(9 + level);
    }
    for (const int32_t level : {0, 19}) {
        const formats::SpawnProgress want = gameplay::start_level_entry(&start, uint32_t(level));
        const formats::SpawnProgress got = level_entry_progress(travel_level_entry(&start, level));
        EXPECT_EQ(got.id_bits, want.id_bits) << level;
        EXPECT_EQ(got.group_slots, want.group_slots) << level;
        EXPECT_EQ(got.key_table, want.key_table) << level;
        EXPECT_EQ(got.group_slots[2], 0x1234 + level) << level;
        EXPECT_EQ(got.id_bits[3], 0x40 + level) << level;
    }
    const LevelEntry zero{};
    EXPECT_EQ(travel_level_entry(&start, 20).bytes, zero.bytes);
    EXPECT_EQ(travel_level_entry(&start, -1).bytes, zero.bytes);
    EXPECT_EQ(travel_level_entry(nullptr, 0).bytes, zero.bytes);
}

// Without the menus' record the systems insert one only once it holds a mode.
TEST(TravelRequests, TheMenuRecordIsMadeOnlyForAMode) {
    TravelRig rig;
    rig.w.remove_resource<gameplay::MenuMode>();
    rig.travel().landing = 1;  // enters with mode 0 at once
    captured([&] { travel_request_system(rig.w); });
    travel_tick_system(rig.w);
    EXPECT_EQ(rig.w.resource<gameplay::MenuMode>(), nullptr);
    menu_render::travel_request_queue().entries.push_back({.kind = 1, .value = 6});
    captured([&] { travel_request_system(rig.w); });
    ASSERT_NE(rig.w.resource<gameplay::MenuMode>(), nullptr);
    EXPECT_EQ(rig.menu().mode, 6);
    // The new record's script time goes on from the game's: the tick before
    // this one (0 on the first), not from 0.
    for (const uint64_t frame : {uint64_t{0}, uint64_t{1}, uint64_t{142}}) {
        TravelRig later;
        later.w.remove_resource<gameplay::MenuMode>();
        later.play().game.tick.frame = frame;
        menu_render::travel_request_queue().entries.push_back({.kind = 1, .value = 6});
        captured([&] { travel_request_system(later.w); });
        ASSERT_NE(later.w.resource<gameplay::MenuMode>(), nullptr);
        EXPECT_EQ(later.menu().frame, frame == 0 ? 0 : frame - 1) << frame;
    }
    // So does the take-off's.
    TravelRig take_off;
    take_off.w.remove_resource<gameplay::MenuMode>();
    take_off.play().game.tick.frame = 142;
    take_off.play().game.tick.hero.health = 3;
    take_off.play().game.game.ship_bytes[1] = 1;
    auto scenes = std::make_shared<RecordingTravelScenes>();
    scenes->take_off_starts = true;
    take_off.w.insert_resource(TravelScenesSlot{scenes});
    captured([&] { travel_tick_system(take_off.w); });
    ASSERT_NE(take_off.w.resource<gameplay::MenuMode>(), nullptr);
    EXPECT_EQ(take_off.menu().mode, 6);
    EXPECT_EQ(take_off.menu().frame, 141u);
}


// The flight hands the game side whether the destination has loaded, before
// each step, and ends when the game side says so.
TEST(TravelTick, TheFlightSeesTheLoadBeforeEachStep) {
    TravelRig rig;
    auto recorder = std::make_shared<RecordingTravelScenes>();
    recorder->flight_ends_at = 3;  // the game side ends the flight at its third step
    rig.w.insert_resource(TravelScenesSlot{recorder});
    rig.set_transition({kind(TransitionKind::Flight), kind(TransitionKind::Enter)}, 3);
    travel_tick_system(rig.w);  // the start
    travel_tick_system(rig.w);  // nothing loaded yet
    rig.change().outcome = Error("no level");  // the loader has its answer
    travel_tick_system(rig.w);
    travel_tick_system(rig.w);  // the game side ends the flight
    EXPECT_EQ(recorder->count("flight_start"), 1u);
    EXPECT_EQ(recorder->flight_loaded, (std::vector<uint8_t>{0, 1, 1}));
    EXPECT_EQ(row_of(rig), (TickRow{1, "Swapped", 0.0f, 0}));
    EXPECT_TRUE(rig.change().ready);
}

// Enter applies the destination's item rules to the start state and the
// hero's record when it has both and a level to go to; tables it cannot read
// are reported and the level is handed over all the same.
TEST(TravelTick, EnterAppliesTheDestinationsItemRules) {
    const fs::path root = fresh_dir("travel_enter_rules");
    write_start_state_files(root);  // the boot executable; overlays of levels 0 and 1
    ScopedEnv env({{"QZ_DATA_DIR", root.string()}});
    const auto tables = load_travel_overlay(root, 1);
    ASSERT_TRUE(tables.has_value());
    const struct {
        const char* what;
        bool start, status;
        int32_t destination;
        bool applied;
        std::string err;
    } cases[] = {
        {"both records", true, true, 1, true, ""},
        {"no hero record", true, false, 1, false, ""},
        {"no start state", false, true, 1, false, ""},
        {"no destination", true, true, -1, false, ""},
        {"no overlay", true, true, 2, false,
         "travel: level 02: no item tables: the level start's rules not applied\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TravelRig rig(c.start);
        if (c.status) rig.w.insert_resource(HeroStatus{.hit_points = 4});
        rig.set_transition({kind(TransitionKind::Enter)}, c.destination);
        rig.change().outcome = Error("loaded");  // the loader has answered
        StartState before = c.start ? rig.start() : StartState{};
        HeroStatus status{.hit_points = 4};
        if (c.applied) apply_level(before.progress, 1, *tables, status);
        const CapturedOutput o = captured([&] { travel_tick_system(rig.w); });
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(row_of(rig), (TickRow{0, "Swapped", 0.0f, 0}));
        EXPECT_TRUE(rig.change().ready);
        if (c.start) {
            EXPECT_TRUE(rig.start().progress == before.progress);
        }
        if (c.status) {
            EXPECT_EQ(rig.w.res_mut<HeroStatus>(), status);
        }
    }
    // The rules do change the record: level 1's item is given.
    StartState plain;
    StartState given = plain;
    HeroStatus status;
    apply_level(given.progress, 1, *tables, status);
    EXPECT_FALSE(given.progress == plain.progress);
}

struct OutletsRecorder final : TravelOutlets {
    int rebuilds = 0;
    std::vector<std::pair<uint8_t, int32_t>> events;
    void rebuild_audio_state(platform::World&) override { ++rebuilds; }
    void push_title_world_event(platform::World&, uint8_t kind, int32_t value) override {
        events.emplace_back(kind, value);
    }
};

// The running scene steps in the travel mode, and in the vendor's mode only
// for its demo; the fly-away's end leaves the view without a camera and the
// travel flag down.
TEST(TravelTick, WhichModesStepTheSceneAndTheFlyAwaysEnd) {
    const struct {
        uint8_t mode;
        uint32_t kind;
        size_t steps;
    } cases[] = {
        {6, game::space_kind::kTakeOff, 1},
        {5, game::space_kind::kWeaponDemo, 1},
        {5, game::space_kind::kTakeOff, 0},
        {0, game::space_kind::kWeaponDemo, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("mode {} kind {}", c.mode, c.kind));
        TravelRig rig;
        auto scene = std::make_shared<RecordingTravelScenes>();
        rig.w.insert_resource(TravelScenesSlot{scene});
        rig.menu().mode = c.mode;
        rig.travel().space.mode = game::space_mode::kRunning;
        rig.travel().space.kind = c.kind;
        travel_tick_system(rig.w);
        EXPECT_EQ(scene->count("space_step"), c.steps);
    }
    TravelRig rig;
    auto scene = std::make_shared<RecordingTravelScenes>();
    scene->space_outcome = game::space_outcome::kFlyAwayEnded;
    rig.w.insert_resource(TravelScenesSlot{scene});
    rig.menu().mode = 6;
    rig.travel().space.mode = game::space_mode::kRunning;
    rig.travel().space.kind = game::space_kind::kFlyAway;
    rig.play().travel_flag = 1;
    rig.w.res_mut<gameplay::PlayView>().scene_camera_tag = 0;
    captured([&] { travel_tick_system(rig.w); });
    EXPECT_EQ(rig.w.res<gameplay::PlayView>().scene_camera_tag, 2);
    EXPECT_EQ(rig.play().travel_flag, 0);
}

// Begin rebuilds the audio state once; of a scene's ends only the take-off's
// opens the ship's planet page in the title world.
TEST(TravelTick, BeginRebuildsTheAudioAndTheTakeOffsEndOpensThePlanetPage) {
    {
        TravelRig rig;
        auto outlets = std::make_shared<OutletsRecorder>();
        rig.w.insert_resource(TravelOutletsSlot{outlets});
        rig.set_transition({kind(TransitionKind::Begin), kind(TransitionKind::Enter)}, 3);
        travel_tick_system(rig.w);
        travel_tick_system(rig.w);
        EXPECT_EQ(outlets->rebuilds, 1);
        EXPECT_TRUE(outlets->events.empty());
    }
    const struct {
        int32_t outcome;
        std::vector<std::pair<uint8_t, int32_t>> events;
    } cases[] = {
        {game::space_outcome::kTakeOffEnded, {{1, 14}}},
        {game::space_outcome::kLandingEnded, {}},
        {game::space_outcome::kFlyAwayEnded, {}},
        {game::space_outcome::kWeaponDemoEnded, {}},
        {game::space_outcome::kNone, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        TravelRig rig;
        auto outlets = std::make_shared<OutletsRecorder>();
        auto scene = std::make_shared<RecordingTravelScenes>();
        scene->space_outcome = c.outcome;
        rig.w.insert_resource(TravelOutletsSlot{outlets});
        rig.w.insert_resource(TravelScenesSlot{scene});
        rig.menu().mode = 6;
        rig.travel().space.mode = game::space_mode::kRunning;
        rig.w.res_mut<gameplay::PlayView>().scene_active = 1;
        captured([&] { travel_tick_system(rig.w); });
        EXPECT_EQ(outlets->events, c.events);
        EXPECT_EQ(outlets->rebuilds, 0);
        // After the take-off the hidden level's game tick is let through,
        // so that the menus (which run after a tick) open the planet page.
        const gameplay::PlayView& view = rig.w.res<gameplay::PlayView>();
        EXPECT_EQ(view.game_tick_allowed, c.outcome == game::space_outcome::kTakeOffEnded ? 1 : 0);
        take_travel_demo_ended();
    }
}

// The entry ends the scene audio (scene event 0), except on level 1 while
// planet 3 is not open; behind the front end nothing is pushed.
TEST(TravelRequests, TheEntryEndsTheSceneAudioExceptOnTheFirstArrival) {
    const struct {
        uint32_t level;
        std::vector<uint8_t> planets;
        bool front_end;
        bool pushed;
    } cases[] = {
        {1, {}, false, false},
        {1, {1, 1, 1}, false, false},
        {1, {0, 0, 0, 0}, false, false},
        {1, {0, 0, 0, 1}, false, true},
        {2, {}, false, true},
        {0, {}, false, true},
        {2, {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("level {} planets {} front end {}", c.level, c.planets.size(), c.front_end));
        TravelRig rig;
        rig.game().current_level = c.level;
        rig.game().planet_flags = c.planets;
        menu_render::menu_front_end_cell() = c.front_end;
        game::drain_scene_events();
        captured([&] { enter_level_with_landing(rig.w, rig.travel(), rig.play(), rig.menu(), nullptr); });
        const std::vector<game::SceneEvent> events = game::drain_scene_events();
        ASSERT_EQ(events.size(), c.pushed ? 1u : 0u);
        if (c.pushed) {
            EXPECT_EQ(events[0].kind, 0);
        }
    }
}

}  // namespace
}  // namespace qz::engine::travel_render
