// A riding tick's crash and landing checks: the probe ahead through the
// level and the moby grid (300 mobys), the stop, water and track tests over
// a race record of 60 track points, on the room's lower floor; the board
// rides on, so every tick runs them all.
#include <benchmark/benchmark.h>

#include "qz-game/src/hero/hoverboard/board_logic.hpp"
#include "qz-game/src/hero/hoverboard/board_race.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game {
namespace {

void BM_BoardCrashChecksRidingTick(benchmark::State& state) {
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
    hero.velocity = {f(0.5f), f(0.0f), f(0.0f), f(0.0f)};
    hero.frame_displacement = hero.velocity;
    hero.along_speed_xy = f(0.5f);
    hero.board_on_course = 1;
    hero.ground_height = f(10.25f);
    for (auto _ : state) {
        const bool changed = board_step(hero, rig.args());
        benchmark::DoNotOptimize(changed);
        benchmark::DoNotOptimize(hero.board_nearest_index);
    }
    if (hero.state != 107) state.SkipWithError("the board did not ride on");
}
BENCHMARK(BM_BoardCrashChecksRidingTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
