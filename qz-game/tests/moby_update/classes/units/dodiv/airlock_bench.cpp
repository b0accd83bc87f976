// The shimmer film's six layers of a turned panel, one frame (target: under
// 10 us).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_update/classes/units/dodiv/airlock.hpp"

namespace qz::game {
namespace {

void BM_DodivAirlockSixLayers(benchmark::State& state) {
    DodivAirlockFrame frame;
    frame.rows = {{{0.8f, 0.6f, 0.0f}, {-0.6f, 0.8f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    frame.position = {30.0f, 40.0f, 2.0f};
    uint64_t f = 0;
    for (auto _ : state) {
        const auto layers = dodiv_airlock_shimmer(f++, frame, 1.5f, 0.5f, 0, 6);
        benchmark::DoNotOptimize(layers);
    }
}
BENCHMARK(BM_DodivAirlockSixLayers)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
