// The Vivavezev rope's quads for a 25-unit rope with its wave.
#include <benchmark/benchmark.h>

#include "qz-engine/src/moby_attach/vivavezev_rope.hpp"

namespace qz::engine {
namespace {

void BM_VivavezevRope(benchmark::State& state) {
    VivavezevRopeInput rope{{10, 20, 5}, {25, 40, 5}, 0.3f, 1.7f, 0.4f, {0, 0, 10}};
    for (auto _ : state) {
        auto quads = vivavezev_rope_quads(rope);
        benchmark::DoNotOptimize(quads);
        rope.wave_angle += 0.01f;
    }
}
BENCHMARK(BM_VivavezevRope)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine
