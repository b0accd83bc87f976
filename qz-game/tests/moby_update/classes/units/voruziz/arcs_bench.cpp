// Level 14's arcs with three owners supplying: the manager's step (strands,
// end points, sparks, lights) and the frame hook's draw list (target: under
// 40 us a tick for the two together).
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/arcs.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

void BM_VoruzizArcsThreeArcsManagerAndFrameHook(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(5, 0);
    level.table.records[1].class_id = kArcManagerClass;
    level.table.records[1].state = 0;
    level.table.records[1].pvars.assign(8, 0);
    uint64_t frame = 1;
    const auto context = [&] {
        ServicesContext ctx = level.context(frame);
        ctx.routines = nullptr;
        return ctx;
    };
    {
        ServicesContext ctx = context();
        voruziz_arcs_update(ctx, 1);
        for (uint64_t r = 2; r < 5; ++r) voruziz_arcs_claim(level.game, r, 3, 1);
    }
    size_t quads = 0;
    for (auto _ : state) {
        ServicesContext ctx = context();
        for (uint64_t r = 2; r < 5; ++r) {
            const float x = 4.0f * static_cast<float>(r);
            voruziz_arcs_supply(level.game, r,
                                {ArcVec{1, 0, 0, 0}, ArcVec{0, 1, 0, 0}, ArcVec{0, 0, 1, 0}, ArcVec{x, 20, 3, 1}},
                                {x + 4.0f, 21, 3, 1});
        }
        voruziz_arcs_update(ctx, 1);
        voruziz_arcs_frame_hook(ctx, 1);
        level.game.deferred.calls.clear();
        // Keep the pool from filling: the sparks of a tick are what is timed.
        if (level.particles->live_count > 1800) {
            *level.particles = ParticleSystem{};
            level.particles->particles.assign(kParticlePoolSize, {});
        }
        for (const FxPrimBatch& b : level.game.arc_records.batches) quads += b.prims.size();
        benchmark::DoNotOptimize(level.game.arc_records.batches.data());
        ++frame;
    }
    state.SetItemsProcessed(static_cast<int64_t>(quads));
}
BENCHMARK(BM_VoruzizArcsThreeArcsManagerAndFrameHook)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
