// A level-16 mine drone in its outward flight carrying its mine, one tick of
// the drone and the mine with the exhaust into a particle pool. The table,
// game state and pool are put back between ticks, untimed.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/mine.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/mine_drone.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/vazida_level.hpp"

namespace qz::game {
namespace {

struct MineDroneBenchField : test::VazidaLevel {
    std::unique_ptr<ParticleSystem> pool = std::make_unique<ParticleSystem>();
    uint64_t mine = 0;
    MineDroneBenchField() {
        ctx.seed = 0x5eed7u;
        ctx.particles = pool.get();
        ctx.hero.state_kind = hero_kind::kGrind;
        drone(1, kVazidaMineDrone1401Class, 0);
        hero_at(100, 150, 8);
        frame(1);
        hero_at(140, 140, 8);
        frame(1);
        hero_at(100, 150, 8);
        for (int k = 0; k < 10; ++k) frame(1);
        const std::optional<uint64_t> m = vazida_mine_drone_mine_link(ctx, 1);
        mine = m ? *m : 0;
    }
};

void BM_VazidaMineDroneWithMineTick(benchmark::State& state) {
    MineDroneBenchField field;
    const std::vector<MobyRecord> table = field.ctx.table.records;
    const GameState game = field.game();
    const ParticleSystem pool = *field.pool;
    const uint32_t seed = field.ctx.seed;
    for (auto _ : state) {
        field.frame(1);
        vazida_mine_update(field.ctx, field.mine);
        benchmark::DoNotOptimize(field.ctx.table.records[1].position);
        state.PauseTiming();
        field.ctx.table.records = table;
        field.game() = game;
        *field.pool = pool;
        field.ctx.seed = seed;
        field.run.particles.type23.clear();
        state.ResumeTiming();
    }
    if (field.mine == 0) state.SkipWithError("no mine carried");
}
BENCHMARK(BM_VazidaMineDroneWithMineTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
