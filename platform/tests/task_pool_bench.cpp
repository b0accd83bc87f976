// parallel_for on the load pool of a thread total of range(0), over work that
// needs no memory and no lock: 2,000 items of about 15 microseconds each, the
// size of a level's fragment bake. Its one-thread time over its time on N
// threads is the speed-up the machine gives N threads at that moment, the
// yardstick for the level load's own speed-up run beside it (on a shared
// machine both fall with its load).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/src/task_pool.hpp"

namespace qz::platform {
namespace {

uint64_t spin(uint64_t x) {
    for (int i = 0; i < 10000; ++i) x = x * 6364136223846793005u + 1442695040888963407u;
    return x;
}

void BM_ParallelForSpin(benchmark::State& state) {
    const std::unique_ptr<TaskPool> pool = make_load_pool(uint32_t(state.range(0)));
    std::vector<uint64_t> out(2000);
    for (auto _ : state) {
        parallel_for(pool.get(), out.size(), [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) out[i] = spin(i);
        });
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ParallelForSpin)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qz::platform
