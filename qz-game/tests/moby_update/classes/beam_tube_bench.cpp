// One tick of a beam tube bending toward a target, with its rings and items
// (target: under 15 us per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_update/classes/beam_tube.hpp"

namespace qz::game {
namespace {

void BM_BeamTubeStep(benchmark::State& state) {
    BeamTubeState tube;
    for (uint32_t i = 0; i < kBeamSpinePoints; ++i) tube.points[i] = {float(i), 0.0f, 1.0f};
    tube.seg_len = 1.0f;
    tube.tube_length = 12.0f;
    const BeamTubeTarget target{{8.0f, 6.0f, 2.0f}, 1.0f};
    uint32_t seed = 99;
    std::vector<BeamDrawItem> items;
    items.reserve(8);
    float yaw = 0.0f;
    for (auto _ : state) {
        items.clear();
        yaw = yaw > 3.0f ? -3.0f : yaw + 0.01f;
        beam_tube_step(tube, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, yaw, 0.05f, target, 12.0f, {0.0f, 0.0f, 1.0f},
                       seed, items);
        benchmark::DoNotOptimize(tube);
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BM_BeamTubeStep);

}  // namespace
}  // namespace qz::game
