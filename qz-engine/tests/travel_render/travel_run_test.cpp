// The front end's New Game end headless: the leave request for level 1 from
// level 0, the first visit's fade, story cards and three movies, the
// background load, the cards shown while it loads, the hand-over, the level
// switch and the entry. One digest per step of the travel state, the menu
// mode, the level change and the queues; two runs agree and are pinned.
#include "qz_build_paths.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/src/app.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/menu_render/menu_setup.hpp"
#include "qz-engine/src/menu_render/travel_requests.hpp"
#include "qz-engine/src/moby_spawn/moby_spawn.hpp"
#include "qz-engine/src/movie_render/movie_requests.hpp"
#include "qz-engine/src/level/start_level.hpp"
#include "qz-engine/src/travel_render/travel_systems.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-engine/tests/support/travel_new_game.hpp"
#include "qz-game/src/core/digest.hpp"

namespace qz::engine::travel_render {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

struct TravelRunResult {
    std::vector<uint64_t> digests;
    std::vector<int32_t> movies;  // the movie files asked for, in order
    std::string out;
    int entered_at = -1;  // the first step without the transition
    uint8_t mode_after = 0;
    uint64_t generation_after = 0;
};

uint64_t travel_run_digest(platform::World& w, uint64_t movies_taken) {
    game::Digest d;
    const TravelState& t = w.res<TravelState>();
    d.add(uint8_t(t.transition.has_value()));
    if (t.transition) {
        const TravelTransition& x = *t.transition;
        d.add(x.index, uint64_t(x.state.index()), uint8_t(x.presented), uint32_t(x.destination), uint64_t(x.steps.size()));
        if (const auto* f = std::get_if<gameplay::travel_step::Fade>(&x.state)) d.add(f->n, f->k);
        if (const auto* c = std::get_if<gameplay::travel_step::Card>(&x.state))
            d.add(uint32_t(c->pictures.frame), uint32_t(c->pictures.done), c->pictures.closing_step);
    }
    d.add(t.story_strips ? uint64_t(t.story_strips->size()) : ~uint64_t{0}, std::bit_cast<uint32_t>(t.fade),
          t.flight_overlay, uint8_t(t.hud_claimed), uint8_t(t.hiding), uint8_t(t.unload_marker), t.landing);
    const auto& menu = w.res<gameplay::MenuMode>();
    d.add(menu.mode, menu.tick_request);
    const LevelChange& change = w.res<LevelChange>();
    d.add(uint64_t(change.outcome.index()), change.level, uint8_t(change.ready));
    d.add(uint64_t(menu_render::peek_travel_requests().size()), movies_taken,
          w.res<LevelGeneration>().value);
    return d.finish();
}

TravelRunResult travel_new_game_run(const fs::path& root) {
    set_current_level(kNoLevel);
    ScopedEnv env({{"QZ_DATA_DIR", root.string()}, {"QZ_LEVEL", "0"}});
    platform::App app;
    travel_new_game_app(app);
    app.add_system(level_schedule::LevelUnload, platform::make_system("travel_unload", travel_unload_system));
    // The level start's share: the game state names the level switched to.
    app.add_system(level_schedule::LevelStartup, platform::make_system("travel_run_level", [](platform::World& w) {
                       w.res_mut<gameplay::Play>().game.game.current_level = start_level_from_env();
                   }));
    TravelRunResult r;
    // The fixed step's order: the request system, the (absent) game tick, the
    // tick system; a movie player that ends each movie as it is asked for.
    app.add_system(platform::schedule::Update, platform::make_system("travel_step", [&r](platform::World& w) {
                       travel_request_system(w);
                       travel_tick_system(w);
                       while (auto m = movie_render::movie_request_pop()) r.movies.push_back(m->file);
                   }));

    ::testing::internal::CaptureStdout();
    menu_render::queue_leave_level(1);  // as the front end's end does
    app.world().res_mut<gameplay::MenuMode>().mode = 6;
    for (int step = 0; step < 760; ++step) {
        app.update();
        travel_wait_for_load(app.world().res_mut<LevelChange>());
        r.digests.push_back(travel_run_digest(app.world(), r.movies.size()));
        if (r.entered_at < 0 && !app.world().res<TravelState>().transition) r.entered_at = step;
    }
    r.mode_after = app.world().res<gameplay::MenuMode>().mode;
    r.generation_after = app.world().res<LevelGeneration>().value;
    r.out = ::testing::internal::GetCapturedStdout();
    travel_load_started.store(0);
    travel_ship_number.store(-1);
    set_current_level(kNoLevel);
    return r;
}

TEST(TravelRun, NewGameToLevelOneWithItsStoryCardsMoviesAndLoad) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "travel_new_game";
    write_first_game_folder(root, {{0, {}}, {1, {}}});
    const TravelRunResult a = travel_new_game_run(root);
    const TravelRunResult b = travel_new_game_run(root);
    EXPECT_EQ(a.digests, b.digests);
    EXPECT_EQ(a.movies, (std::vector<int32_t>{43, 44, 45}));
    for (const char* line : {"travel: leave the level for 1 (0x15f570 = 1: DoSpaceTransition)\n",
                             "level switch: loading level 01 in the background\n",
                             "travel: level 01 entry: mode 0 at once\n"})
        EXPECT_NE(a.out.find(line), std::string::npos) << line << a.out;
    EXPECT_NE(a.out.find("level switch: level 00 \u2192 01 in "), std::string::npos) << a.out;
    // Served, switched and entered well before the run's end: the last steps agree.
    EXPECT_EQ(a.digests.back(), a.digests[a.digests.size() - 2]);
    game::Digest all;
    for (uint64_t d : a.digests) all.add(d);
    EXPECT_EQ(all.finish(), 3188265821113074199u) << "the pinned digest of the run";
    EXPECT_EQ(a.entered_at, 676) << "the pinned step of the entry";
    EXPECT_EQ(a.mode_after, 0);
    EXPECT_EQ(a.generation_after, 1u);
}

}  // namespace
}  // namespace qz::engine::travel_render
