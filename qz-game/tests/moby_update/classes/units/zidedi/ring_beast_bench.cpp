// Two ring beasts with burning rings (their points moving, their stretches
// burning and throwing flames, both hooks queued) and the rings' frame
// hooks: one tick of the two, target under 60 us of the 16.7 ms tick.
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/ring_beast.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/zidedi_creatures.hpp"

namespace qz::game {
namespace {

void BM_RingBeastPairWithRings(benchmark::State& state) {
    test::ZidediCreatureField r(4);
    r.hero_at(112, 112);
    r.ring_beast(4, 104, 106);
    r.ring_beast(5, 120, 106);
    for (uint64_t t = 0; t < 2; ++t)
        for (uint64_t row : {4, 5}) zidedi_ring_beast_update(r.ctx, row);
    for (uint64_t row : {4, 5}) ring_beast_start_ring(r.ctx, row);
    const MobyArray start = r.ctx.table;
    const uint32_t seed = r.ctx.seed;
    for (auto _ : state) {
        for (uint64_t row : {4, 5}) {
            zidedi_ring_beast_update(r.ctx, row);
            ring_beast_ring_frame_hook(r.ctx, row);
        }
        state.PauseTiming();
        r.ctx.table = start;
        r.ctx.seed = seed;
        r.game().deferred.calls.clear();
        r.game().damage_table = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RingBeastPairWithRings)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
