// Loading the second game's front end from the fixture folder (budget: 50 ms).
#include "qz_build_paths.hpp"
#include <benchmark/benchmark.h>

#include "qz-engine/src/kep2/front_end_load.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine::kep2 {
namespace {

void BM_LoadKep2FrontEnd(benchmark::State& state) {
    const auto dir = std::filesystem::path(QZ_TEST_TMP) / "bench" / "kep2_front_end_load";
    std::filesystem::remove_all(dir);
    test_support::write_kep2_front_end_files(dir);
    const test_support::ScopedEnv env{{"QZ_PLAY_SCRIPT", std::nullopt}};
    const test_support::QuietOutput quiet;
    for (auto _ : state) {
        auto loaded = load_kep2_front_end(dir);
        if (!loaded.ok()) state.SkipWithError("the fixture did not load");
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadKep2FrontEnd)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::engine::kep2
