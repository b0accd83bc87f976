// A whole game tick over 500 mobys with its real stages and state services
// and the per-frame moby run (class updates by their stand-ins; target:
// under 1 ms per tick), and of it the tick context with its lists and the
// camera stage (target: under 0.1 ms).
#include <benchmark/benchmark.h>

#include "qz-game/src/tick/camera_stage.hpp"
#include "qz-game/src/tick/tick_context.hpp"
#include "qz-game/tests/support/tick_level.hpp"

namespace qz::game {
namespace {

std::unique_ptr<test::TickLevel> tick_level_of_500() {
    auto l = test::TickLevel::make(500);
    l->before_tick = [](test::TickLevel& level, uint64_t) { level.readings.clear(); };
    return l;
}

void BM_GameTick500(benchmark::State& state) {
    auto l = tick_level_of_500();
    for (auto _ : state) benchmark::DoNotOptimize(l->tick());
}
BENCHMARK(BM_GameTick500)->Unit(benchmark::kMicrosecond);

void BM_TickContextAndCameraStage500(benchmark::State& state) {
    auto l = tick_level_of_500();
    Play& play = l->play();
    for (int i = 0; i < 3; ++i) l->tick();
    for (auto _ : state) {
        TickContext c = tick_context_new(play.tick.mobys, 0);
        for (uint64_t row : tick_targets(play, &l->services))
            if (auto r = target_record(play.tick.mobys, row)) c.targets.push_back(*r);
        const auto level_record = l->services.shared_level_record();
        if (auto near = l->services.active_mobys_near(play.tick.mobys, {}))
            for (uint64_t row : *near)
                if (auto r = special_class_record(play.tick.mobys, row, level_record.get())) c.special.push_back(*r);
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(camera_stage(l->cameras, play, &l->services, 0, l->world));
    }
}
BENCHMARK(BM_TickContextAndCameraStage500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
