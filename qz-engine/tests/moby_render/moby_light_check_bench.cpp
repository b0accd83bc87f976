// The light check's comparison, four vertices at a time against one at a
// time on the same colour sets (target: the four-lane path at least twice as
// fast).
#include <benchmark/benchmark.h>

#include "qz-engine/src/moby_render/moby_light_check.hpp"
#include "qz-engine/tests/support/lit_moby_class.hpp"

namespace qz::engine {
namespace {

const test_support::LitMobyClass& bench_class() {
    static const test_support::LitMobyClass c = test_support::lit_moby_class(40, 64, 11);
    return c;
}

void BM_MobyLightCheckFourLanes(benchmark::State& state) {
    const auto& c = bench_class();
    for (auto _ : state)
        benchmark::DoNotOptimize(compare_moby_light_replica(c.normals, c.packets, c.setup, c.exact));
    state.SetItemsProcessed(int64_t(state.iterations()) * 40 * 64);
}
BENCHMARK(BM_MobyLightCheckFourLanes)->Unit(benchmark::kMicrosecond);

void BM_MobyLightCheckOneVertex(benchmark::State& state) {
    const auto& c = bench_class();
    for (auto _ : state)
        benchmark::DoNotOptimize(compare_moby_light_replica_one_by_one(c.normals, c.packets, c.setup, c.exact));
    state.SetItemsProcessed(int64_t(state.iterations()) * 40 * 64);
}
BENCHMARK(BM_MobyLightCheckOneVertex)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine
