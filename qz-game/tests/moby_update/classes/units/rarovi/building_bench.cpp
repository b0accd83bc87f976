// A wide building's collapse: the tick in which a flagged hit bursts it into
// its 25 pieces and its wreck, the explosion and the 20 smoke puffs
// (target: under 60 us). The table is put back between ticks, untimed.
#include <benchmark/benchmark.h>

#include <vector>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/building.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"

namespace qz::game {
namespace {

void BM_RaroviBuildingCollapse(benchmark::State& state) {
    namespace bbh = creature_host;
    test::RaroviArena field(4);
    ParticleSystem pool;
    field.ctx.particles = &pool;
    field.ctx.hero.active_body = 2;
    field.game().current_level = 15;
    MobyRecord& m = field.moby(1);
    m.class_id = kRaroviBuildingWide;
    m.state = 1;
    m.scale = bbh::w(2.0f);
    m.spawn_id = 40;
    field.place(1, 120, 120, 8);
    DamageRecord& r = field.game().damage_table.records[0];
    r.source_kind = 1;
    r.target = 1;
    r.hit_kind = 0x8B0000;
    r.hit_point = bbh::point(121, 119, 12, 1);
    r.direction = bbh::point(0.3f, 1, 0, 0);
    const std::vector<MobyRecord> table = field.ctx.table.records;
    const GameState game = field.game();
    const ParticleSystem fresh = pool;
    for (auto _ : state) {
        rarovi_building_update(field.ctx, 1);
        benchmark::DoNotOptimize(field.ctx.table.records.data());
        state.PauseTiming();
        field.ctx.table.records = table;
        field.game() = game;
        pool = fresh;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaroviBuildingCollapse)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
