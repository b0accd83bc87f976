// Twenty flying biters over the floor, a third of them chasing the hero on
// foot, a third hovering and a third patrolling the path: one tick of the
// twenty, target under 100 us of the 16.7 ms tick.
#include <benchmark/benchmark.h>

#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/flying_biter.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/zidedi_creatures.hpp"

namespace qz::game {
namespace {

void BM_FlyingBiterPackTick(benchmark::State& state) {
    test::ZidediCreatureField r(4);
    r.hero_at(120, 120);
    std::vector<uint64_t> rows;
    for (uint64_t i = 0; i < 20; ++i) {
        const uint64_t row = 4 + i;
        r.biter(row, 100 + 2.0f * float(i % 10), 110 + 4.0f * float(i / 10), 8, i % 3 == 0);
        if (i % 3 == 2)
            pvar_write_u32(r.ctx.table, row, flying_biter_pvar::kPatrolPath,
                           static_cast<uint32_t>(test::kBiterPatrolPath));
        rows.push_back(row);
    }
    for (uint64_t t = 0; t < 240; ++t) {
        r.ctx.frame = t + 1;
        for (const uint64_t row : rows) {
            flying_biter_update(r.ctx, row);
            moby_anim_advance(r.ctx, row);
        }
    }
    const MobyArray start = r.ctx.table;
    const uint32_t seed = r.ctx.seed;
    for (auto _ : state) {
        for (const uint64_t row : rows) flying_biter_update(r.ctx, row);
        state.PauseTiming();
        r.ctx.table = start;
        r.ctx.seed = seed;
        r.game().damage_table = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FlyingBiterPackTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
