// A death reload on a level of 1,000 placed mobys: the moby table built
// again with the visit applied, the hero respawned on it and the tick
// counter started again. Target: within 10 ms a reload.
#include "qz_build_paths.hpp"
#include <benchmark/benchmark.h>

#include <filesystem>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/respawn.hpp"
#include "qz-engine/tests/support/reload_level.hpp"

namespace qz::engine::gameplay {
namespace {

namespace fs = std::filesystem;
using namespace qz::platform;

void BM_DeathReload1000Mobys(benchmark::State& state) {
    test_support::SyntheticLevelSpec spec;
    spec.placed_mobys = test_support::placed_mobys_with_hero();
    for (int32_t i = int32_t(spec.placed_mobys.size()); i < 1000; ++i)
        spec.placed_mobys.push_back({500 + i % 3, i % 7 == 0 ? 0x4u : 0u, i, 0, 0, 0, -1});
    spec.pvar_blocks = test_support::placed_moby_blocks();
    test_support::ReloadLevel r =
        test_support::reload_level(fs::path(QZ_TEST_TMP) / "bench" / "death-reload", spec);
    World w;
    w.insert_resource(std::move(r.level));
    Play& play = r.play;
    play.visit.killed_ever.insert({1, 7});
    for (auto _ : state) {
        DeathReloadLines lines = death_reload(w, play);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["mobys"] = double(play.game.tick.mobys.first_dynamic);
}
BENCHMARK(BM_DeathReload1000Mobys)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::engine::gameplay
