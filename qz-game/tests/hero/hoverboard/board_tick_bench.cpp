// A whole riding tick of the board as the hero step runs it: the board's own
// step (boosting, steering, tilting toward the ground) and then the crash and
// landing checks (the probe ahead through the level and 300 mobys, the stop,
// water and track tests over 60 track points). The tick hands the requests
// on and clears them, so each round does the same. Target: under 10 us per
// tick (0.06 % of a 16.7 ms frame).
#include <benchmark/benchmark.h>

#include "qz-game/src/hero/hoverboard/board_logic.hpp"
#include "qz-game/src/hero/hoverboard/board_race.hpp"
#include "qz-game/src/hero/hoverboard/board_ride.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game {
namespace {

void BM_BoardRidingTickStepAndCrashChecks(benchmark::State& state) {
    const auto f = [](float v) { return Ps2Float::from_host(v); };
    test::HeroRig rig(Ps2Vec{f(111.0f), f(102.0f), f(10.25f), f(1.0f)});
    rig.add_grid_mobys(300);
    RaceInfo race;
    for (int i = 0; i < 60; ++i)
        race.track_points.push_back({f(60.0f + static_cast<float>(i)), f(102.0f), f(10.25f), {}});
    race.race_owner = 1;
    rig.tick.race = race;
    HeroRecord& hero = rig.hero;
    hero.level = 3;
    hero.state = 107;
    hero.state_kind = 22;
    hero.board_gravity = f(0.0061111115f);
    hero.board_tilt = f(1.2217305f);
    hero.board_ride.boost_meter = 1000000;
    hero.ground_normal = {f(0.0f), f(0.0f), f(1.0f), {}};
    hero.velocity = {f(0.5f), f(0.0f), f(0.0f), f(0.0f)};
    hero.effective_velocity = hero.velocity;
    hero.frame_displacement = hero.velocity;
    hero.along_speed_xy = f(0.5f);
    hero.stick = {f(0.6f), f(-0.4f)};
    hero.stick_magnitude = f(0.72f);
    hero.board_on_course = 1;
    hero.ground_height = f(10.25f);
    hero.ground_distance = f(0.1f);
    rig.pad.buttons = kBoardBoostButton;
    uint64_t rode = 0;
    for (auto _ : state) {
        board_state_step(hero, rig.args());
        const bool changed = board_step(hero, rig.args());
        benchmark::DoNotOptimize(changed);
        benchmark::DoNotOptimize(hero.board_nearest_index);
        rode += hero.state == 107 ? 1 : 0;
        hero.equipment.engine_requests.clear();
        hero.board_commands.clear();
    }
    if (rode != static_cast<uint64_t>(state.iterations())) state.SkipWithError("the board did not ride on");
}
BENCHMARK(BM_BoardRidingTickStepAndCrashChecks)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
