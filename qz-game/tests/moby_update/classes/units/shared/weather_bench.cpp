// The falling weather at the wind limit on rain: 8 far and 11 near drops
// and 16 splashes a tick over a 512 x 512 height grid (target: under 15 us
// a tick).
#include <bit>
#include <memory>

#include <benchmark/benchmark.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/weather.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

void BM_WeatherFallAtTheWindLimit(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    level.game.current_level = 8;
    level.view_position = {f(200), f(210), f(20), f(1)};
    auto grid = std::make_shared<GroundHeightGrid>();
    grid->bytes.assign(512 * 512, 200);
    grid->width = 512;
    grid->lowest = f(0);
    grid->highest = f(40);
    level.particles->ground_marks.height_grid = grid;
    MobyRecord& m = level.table.records[1];
    m.class_id = kWeatherFallClass;
    m.state = 2;
    const float limit = 0.083333336f;
    namespace wfg = weather_fall_global;
    level.game.console_globals[wfg::kWindX] = std::bit_cast<uint32_t>(limit);
    level.game.console_globals[wfg::kWindY] = std::bit_cast<uint32_t>(limit);
    level.game.console_globals[wfg::kCount] = 8;
    test::RecordingParticles& fake = level.rig->particles;
    uint64_t frame = 1;
    for (auto _ : state) {
        // The timer never runs out, the pool and the fake's records empty.
        level.game.console_globals[wfg::kTimer] = std::bit_cast<uint32_t>(100.0f);
        level.particles->first_free = 0;
        fake.rain.clear();
        fake.landings.clear();
        ServicesContext ctx = level.context(frame++);
        ctx.view_vector = {f(0.6f), f(0.8f), f(0)};
        weather_fall_update(ctx, 1);
        benchmark::DoNotOptimize(fake.rain.data());
    }
}
BENCHMARK(BM_WeatherFallAtTheWindLimit)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
