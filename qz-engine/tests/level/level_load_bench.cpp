// The synchronous load of a synthetic level, with its lumps read from the
// engine cache on disk (warm), with the cache rebuilt on every load (cold),
// and, for the level-sized one, with its files read from the disk (cold files).
#include "qz_build_paths.hpp"
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine-cache/src/store.hpp"
#include "engine-cache/tests/support/data_folder.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "platform/src/task_pool.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
using namespace qz::engine::test_support;

// The cache reports every lump it builds; keep the benchmark's table readable.
// Written once a process: Google Benchmark calls a case several times, and
// a folder written anew each time would also lose its cache.
fs::path bench_folder(const std::string& name, const SyntheticLevelSpec& spec) {
    static std::set<std::string> written;
    const fs::path root = fs::path(QZ_TEST_TMP) / "bench" / name;
    if (written.insert(name).second) write_first_game_folder(root, {{1, spec}});
    return root;
}

fs::path bench_folder(const std::string& name, size_t tfrags) {
    SyntheticLevelSpec spec;
    spec.tfrags = tfrags;
    spec.textures = 64;
    return bench_folder(name, spec);
}

// The processor time of every thread of the process so far. A load's share
// beside its wall time tells apart work that the threads add (the same wall
// time, more processor time) and threads that wait for a processor (a
// machine busy with other work: the same processor time, more wall time).
double process_cpu_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Cold: the cache folder is rebuilt on every load. Cold files: the cache is
// in place but no file is in the page cache.
enum class Start { Warm, Cold, ColdFiles };

void load_folder(benchmark::State& state, const fs::path& root, Start start, platform::TaskPool* pool = nullptr) {
    const test_support::QuietOutput quiet;
    cache::CacheStore& store = cache::data_cache_store();
    // This load fills the cache on disk, so that the first timed load of a
    // warm start is warm: a copy the store still holds in memory would skip it.
    cache::forget_level_lumps(store, root, 1);
    if (auto first = load_level_now(root, 1); !first.ok()) {
        state.SkipWithError(first.error().alternate().c_str());
        return;
    }
    for (auto _ : state) {
        // Only the files on disk count: the in-memory copies are dropped, and
        // for a cold start the lumps too.
        state.PauseTiming();
        cache::forget_level_lumps(store, root, 1);
        if (start == Start::Cold) fs::remove_all(root / "cache");
        if (start == Start::ColdFiles) cache::evict_from_page_cache(root);
        state.ResumeTiming();
        const double cpu_start = process_cpu_ms();
        auto level = load_level_now(root, 1, pool);
        state.counters["cpu_ms"] += process_cpu_ms() - cpu_start;
        if (level.ok()) {
            // The load's own step times, averaged over the iterations.
            const LevelData& d = *level;
            state.counters["read_ms"] += d.read_time.millis();
            state.counters["wad_ms"] += d.wad_time.millis();
            state.counters["core_ms"] += d.core_time.millis();
            state.counters["tfrags_ms"] += d.tfrags_time.millis();
            state.counters["textures_ms"] += d.textures_time.millis();
        }
        benchmark::DoNotOptimize(level);
        // The level is freed outside the load's time, which is what is
        // measured: on a pool its parts were made on other threads, and
        // freeing them here costs more than they cost to make there.
        state.PauseTiming();
        const auto free_start = std::chrono::steady_clock::now();
        { const auto freed = std::move(level); }
        state.counters["free_ms"] +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - free_start).count();
        state.ResumeTiming();
    }
    for (const char* step : {"read_ms", "wad_ms", "core_ms", "tfrags_ms", "textures_ms", "cpu_ms", "free_ms"})
        state.counters[step] = benchmark::Counter(state.counters[step], benchmark::Counter::kAvgIterations);
}

void load(benchmark::State& state, bool cold) {
    const fs::path root =
        bench_folder(fmt::format("{}-{}", cold ? "cold" : "warm", state.range(0)), size_t(state.range(0)));
    load_folder(state, root, cold ? Start::Cold : Start::Warm);
    state.counters["tfrags"] = double(state.range(0));
}

void BM_LoadLevelWarmCache(benchmark::State& state) { load(state, false); }
void BM_LoadLevelColdCache(benchmark::State& state) { load(state, true); }
BENCHMARK(BM_LoadLevelWarmCache)->Arg(3)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLevelColdCache)->Arg(3)->Arg(300)->Unit(benchmark::kMillisecond);

// A level of a real level's sizes (2,000 fragments of 96 vertices, 300
// textures, a full collision grid, 600 mobys), on the load pool of a thread
// total of range(0), as QZ_THREADS sets it (1: the serial path).
// The target: the warm load under 100 ms on 8 threads.
void level_sized(benchmark::State& state, Start start) {
    const char* names[] = {"level-sized-warm", "level-sized-cold", "level-sized-cold-files"};
    const fs::path root = bench_folder(names[int(start)], level_sized_spec());
    const std::unique_ptr<platform::TaskPool> pool = platform::make_load_pool(uint32_t(state.range(0)));
    load_folder(state, root, start, pool.get());
}
void BM_LoadLevelSizedWarm(benchmark::State& state) { level_sized(state, Start::Warm); }
void BM_LoadLevelSizedCold(benchmark::State& state) { level_sized(state, Start::Cold); }
void BM_LoadLevelSizedColdFiles(benchmark::State& state) { level_sized(state, Start::ColdFiles); }
BENCHMARK(BM_LoadLevelSizedWarm)->ArgName("threads")->Arg(1)->Arg(2)->Arg(8)->Arg(15)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LoadLevelSizedCold)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadLevelSizedColdFiles)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The level-sized warm load's speed-up on 8 threads against 1, beside the
// pool's own yardstick in the same iterations: parallel_for over 2,000 items
// of work that needs no memory and no lock (about 15 microseconds each), on
// the same two pools. On a shared machine both speed-ups fall with its load;
// their ratio (speedup_share) is what the load's split is judged by. Each
// iteration times the four in turn, so that a change in the machine's load
// falls on all four.
uint64_t spin(uint64_t x) {
    for (int i = 0; i < 10000; ++i) x = x * 6364136223846793005u + 1442695040888963407u;
    return x;
}

void BM_LoadLevelSizedAgainstPool(benchmark::State& state) {
    const test_support::QuietOutput quiet;
    const fs::path root = bench_folder("level-sized-warm", level_sized_spec());
    cache::CacheStore& store = cache::data_cache_store();
    cache::forget_level_lumps(store, root, 1);
    if (auto first = load_level_now(root, 1); !first.ok()) {
        state.SkipWithError(first.error().alternate().c_str());
        return;
    }
    const std::unique_ptr<platform::TaskPool> one = platform::make_load_pool(1u);
    const std::unique_ptr<platform::TaskPool> eight = platform::make_load_pool(8u);
    std::vector<uint64_t> out(2000);
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::time_point since) {
        return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
    };
    double load_one = 0, load_eight = 0, spin_one = 0, spin_eight = 0;
    for (auto _ : state) {
        for (platform::TaskPool* pool : {one.get(), eight.get()}) {
            auto t = Clock::now();
            platform::parallel_for(pool, out.size(), [&](size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i) out[i] = spin(i);
            });
            benchmark::DoNotOptimize(out.data());
            (pool == one.get() ? spin_one : spin_eight) += ms(t);

            state.PauseTiming();
            cache::forget_level_lumps(store, root, 1);
            state.ResumeTiming();
            t = Clock::now();
            auto level = load_level_now(root, 1, pool);
            (pool == one.get() ? load_one : load_eight) += ms(t);
            if (!level.ok()) {
                state.SkipWithError(level.error().alternate().c_str());
                return;
            }
            benchmark::DoNotOptimize(level);
            state.PauseTiming();
            { const auto freed = std::move(level); }
            state.ResumeTiming();
        }
    }
    const double n = double(state.iterations());
    state.counters["load_1_ms"] = load_one / n;
    state.counters["load_8_ms"] = load_eight / n;
    state.counters["pool_1_ms"] = spin_one / n;
    state.counters["pool_8_ms"] = spin_eight / n;
    const double load_speedup = load_eight > 0 ? load_one / load_eight : 0;
    const double pool_speedup = spin_eight > 0 ? spin_one / spin_eight : 0;
    state.counters["load_speedup"] = load_speedup;
    state.counters["pool_speedup"] = pool_speedup;
    // The goal: at least 0.8.
    state.counters["speedup_share"] = pool_speedup > 0 ? load_speedup / pool_speedup : 0;
}
BENCHMARK(BM_LoadLevelSizedAgainstPool)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qz::engine
