// The synchronous load of a synthetic level, with its lumps read from the
// engine cache on disk (warm) and with the cache rebuilt on every load (cold).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "engine-cache/src/store.hpp"
#include "qz-engine/src/level_load.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
using namespace qz::engine::test_support;

// The cache reports every lump it builds; keep the benchmark's table readable.
class QuietStdout {
public:
    QuietStdout() : saved_(::dup(1)) {
        std::fflush(stdout);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
    }

private:
    int saved_;
};

fs::path bench_folder(const std::string& name, size_t tfrags) {
    SyntheticLevelSpec spec;
    spec.tfrags = tfrags;
    spec.textures = 64;
    const fs::path root = fs::path(QZ_TEST_TMP) / "bench" / name;
    write_first_game_folder(root, {{1, spec}});
    return root;
}

void load(benchmark::State& state, bool cold) {
    const fs::path root =
        bench_folder(fmt::format("{}-{}", cold ? "cold" : "warm", state.range(0)), size_t(state.range(0)));
    QuietStdout quiet;
    cache::CacheStore& store = cache::data_cache_store();
    if (auto first = load_level_now(root, 1); !first.ok()) {
        state.SkipWithError(first.error().alternate().c_str());
        return;
    }
    for (auto _ : state) {
        // Only the files on disk count: the in-memory copies are dropped, and
        // for a cold start the lumps too.
        state.PauseTiming();
        cache::forget_level_lumps(store, root, 1);
        if (cold) fs::remove_all(root / "cache");
        state.ResumeTiming();
        auto level = load_level_now(root, 1);
        benchmark::DoNotOptimize(level);
    }
    state.counters["tfrags"] = double(state.range(0));
}

void BM_LoadLevelWarmCache(benchmark::State& state) { load(state, false); }
void BM_LoadLevelColdCache(benchmark::State& state) { load(state, true); }
BENCHMARK(BM_LoadLevelWarmCache)->Arg(3)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLevelColdCache)->Arg(3)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::engine
