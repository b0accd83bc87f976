// A death reload on a level of 1,000 placed mobys: the moby table built
// again with the visit applied, the hero respawned on it and the tick
// counter started again. Target: within 10 ms a reload.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "qz-engine/src/gameplay/level_start.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/respawn.hpp"
#include "qz-engine/src/level_load.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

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
    const fs::path root = fs::path(QZ_TEST_TMP) / "bench" / "death-reload";
    test_support::write_first_game_folder(root, {{1, spec}});
    auto loaded = load_level_now(root, 1);
    if (!loaded.ok()) {
        state.SkipWithError(loaded.error().alternate().c_str());
        return;
    }
    auto table = moby_table_from_level(*loaded, nullptr, nullptr, 1);
    if (!table.ok()) {
        state.SkipWithError(table.error().alternate().c_str());
        return;
    }
    World w;
    w.insert_resource(std::move(loaded).value());
    Play play;
    play.level = 1;
    play.collision = std::make_shared<const game::CollisionWorld>();
    play.class_templates = table->templates;
    play.instance_map = table->instance_map;
    play.hero_moby = table->instance_map.at(0).value();
    play.game.tick.mobys = std::move(table->table);
    play.saved_hero_moby = play.game.tick.mobys[play.hero_moby];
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
