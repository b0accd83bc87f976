// The spawn step over 2,000 placed mobys of the rule classes (each with its
// private variables, some on paths over the floor), and one ground probe
// over 20,000 triangles.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "qz-engine/src/moby_spawn/moby_spawn.hpp"
#include "qz-engine/tests/support/level_fuzzing.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/spawn_level.hpp"
#include "qz-formats/src/moby/moby_instances.hpp"

namespace qz::engine {
namespace {

// Only the step is timed. Building the file, reading the instances and copying the level for each
// round stay outside the clock.
void BM_SpawnLevelMobys(benchmark::State& state) {
    test_support::SyntheticLevelSpec spec = test_support::spawn_rule_level();
    const std::vector<test_support::SyntheticMoby> rule_mobys = spec.placed_mobys;
    spec.placed_mobys.clear();
    for (size_t k = 0; k < 2000; ++k) spec.placed_mobys.push_back(rule_mobys[k % rule_mobys.size()]);
    // Without a ship spot no ship is added, so the result holds 2000 states for 2000 placed mobys.
    // A ship would make it 2001 and trip the count check below.
    spec.ship = {};
    const std::vector<uint8_t> gameplay = test_support::synthetic_level_bytes(spec).gameplay;
    LevelData base;
    base.mobys.instances = formats::read_moby_instance_records(gameplay).value();
    base.moby_instances = base.mobys.instances;
    // The light records run in step with the instances, one for each at the same index.
    base.mobys.light_records.resize(base.mobys.instances.size());
    // Two triangles tile the square from 0 to 10 at height 2. Both are wound with the normal
    // pointing down (normal z is -100), the side the probe hits.
    const std::vector<ProbeTriangle> floor = {{0, 0, 2, 0, 10, 2, 10, 0, 2}, {0, 10, 2, 10, 10, 2, 10, 0, 2}};
    // The step prints its report; keep the table readable.
    const test_support::QuietOutput quiet;
    for (auto _ : state) {
        state.PauseTiming();
        // The step moves instances inside the level it is given, so each round needs a fresh copy;
        // a second run on the same copy would start from moved mobys.
        LevelData level = base;
        state.ResumeTiming();
        auto result = spawn_level_mobys_from(
            gameplay, "/nonexistent-data-folder", 1, level, LevelEntry{}, [](int32_t) -> uint32_t { return 255; },
            [&]() -> Res<std::vector<ProbeTriangle>> { return floor; });
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        if (!result.ok() || result->states.size() != 2000) state.SkipWithError("the step failed");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SpawnLevelMobys)->Unit(benchmark::kMillisecond);

void BM_SpawnGroundProbe(benchmark::State& state) {
    // The fixed seed gives the same triangles on every run with the same library, which keeps
    // timings comparable.
    std::mt19937 g(9);
    std::uniform_real_distribution<float> place(0.0f, 1000.0f), near(-4.0f, 4.0f), height(0.0f, 60.0f);
    std::vector<ProbeTriangle> triangles(20000);
    for (ProbeTriangle& t : triangles) {
        const float x = place(g), y = place(g), z = height(g);
        t = {x, y, z, x + near(g), y + near(g), z + near(g), x + near(g), y + near(g), z + near(g)};
    }
    MobySpawnEnv env;
    env.triangles = triangles;
    float x = 1.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(spawn_ground_probe(env, x, 500.0f, 80.0f));
        // x walks 1, 8, 15 up to 1002 and then starts again at 1, so it stays below 1024, where a
        // probe would return without casting.
        x = x > 1000.0f ? 1.0f : x + 7.0f;
        // Each probe appends a record to the log. Clearing it stops the log from growing with the
        // number of rounds.
        env.probe_log.clear();
    }
}
BENCHMARK(BM_SpawnGroundProbe)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine
