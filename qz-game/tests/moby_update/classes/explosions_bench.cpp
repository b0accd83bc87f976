// explode_at with the cut-scene record (200 fire pairs, 200 embers, 60
// debris; target under 0.15 ms) and with the common record (target under
// 10 us). The table and the particle pool are put back between calls.
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_runtime/spatial_grid.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

void explosion_bench_run(benchmark::State& state, const ExplosionRecord& record) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 200);
    level.table.records[1].class_id = 300;
    const Ps2Vec point{Ps2Float::from_host(100), Ps2Float::from_host(100), Ps2Float::from_host(10), ps2::kOne};
    level.table.records[1].position = point;
    level.hero.position = {Ps2Float::from_host(130), Ps2Float::from_host(100), Ps2Float::from_host(10), ps2::kOne};
    // The fakes' call log formats text; the game does nothing of the kind.
    level.rig->particles.log = nullptr;
    level.rig->sound.log = nullptr;
    level.rig->neighbours.log = nullptr;
    const MobyArray pristine = level.table;
    const GameState pristine_game = level.game;
    for (auto _ : state) {
        ServicesContext ctx = level.context(1);
        explode_at(ctx, record, uint64_t{1}, point, 0);
        state.PauseTiming();
        level.table = pristine;
        level.game = pristine_game;
        // The game owns its grid alone; a grid shared with the pristine copy
        // would be copied on the first write inside the timed call.
        if (pristine_game.spatial_grid)
            level.game.spatial_grid = std::make_shared<SpatialGrid>(*pristine_game.spatial_grid);
        level.particles->first_free = 0;
        level.rig->particles.type08.clear();
        level.rig->particles.type11.clear();
        level.rig->particles.type15.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ExplodeAtCutScene(benchmark::State& state) { explosion_bench_run(state, explosion_records::kCutScene); }
void BM_ExplodeAtCommon(benchmark::State& state) { explosion_bench_run(state, explosion_records::kCommon); }
BENCHMARK(BM_ExplodeAtCutScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExplodeAtCommon)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
