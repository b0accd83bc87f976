// The vuduza beams with three beams firing: the manager's pass (ribbons,
// tips, sparkles) and the frame hook's draw list (target: under 60 us a
// tick for the two together); the end step of four beamers (target: under
// 40 us).
#include <benchmark/benchmark.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza_beamer.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza_beams.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

// Row 1 is the manager and rows 2 to 4 each hold a beam slot. A pass gives the slots their new
// poses, runs the manager and then the frame hook, so the time covers both and the refreshing of
// the slots.
void BM_VuduzaBeamsThreeBeamsManagerAndFrameHook(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 0);
    level.table.records[1].class_id = kBeamManagerClass;
    level.table.records[1].state = 0;
    level.table.records[1].pvars.assign(8, 0);
    uint64_t frame = 1;
    const auto context = [&] {
        ServicesContext ctx = level.context(frame);
        ctx.routines = nullptr;
        return ctx;
    };
    {
        // The manager's first update and the three claims run before the timed loop, in that
        // order, so set-up is not part of the figure.
        ServicesContext ctx = context();
        vuduza_beams_update(ctx, 1);
        for (uint64_t r = 2; r < 5; ++r) beam_slot_claim(ctx, r);
    }
    size_t quads = 0;
    for (auto _ : state) {
        ServicesContext ctx = context();
        for (uint64_t r = 2; r < 5; ++r) {
            const float x = 4.0f * static_cast<float>(r);
            const std::array<BeamVec, 4> pose{BeamVec{1, 0, 0, 0}, BeamVec{0, 1, 0, 0}, BeamVec{0, 0, 1, 0},
                                              BeamVec{x, 20, 3, 1}};
            // The beam of row 2 has x = 8: its pose stands at (8, 20, 3) and its end at (12, 21,
            // 3), so the three beams are parallel and 4 apart.
            beam_slot_refresh(ctx, r, pose, {x + 4.0f, 21, 3, 1});
        }
        vuduza_beams_update(ctx, 1);
        vuduza_beams_frame_hook(ctx, 1);
        // Emptied each pass, or the calls of earlier passes would pile up in the queue.
        level.game.deferred.calls.clear();
        // Keep the pool from filling: the sparkles of a tick are what is timed.
        if (level.particles->live_count > 1800) {
            *level.particles = ParticleSystem{};
            // The fresh system replaces the old pool as well, so the pool must be given its full
            // size again before the next pass.
            level.particles->particles.assign(kParticlePoolSize, {});
        }
        // Counted in quads, so the items per second are quads drawn and not passes.
        for (const FxPrimBatch& b : level.game.beam_records.batches) quads += b.prims.size();
        benchmark::DoNotOptimize(level.game.beam_records.batches.data());
        ++frame;
    }
    state.SetItemsProcessed(static_cast<int64_t>(quads));
}
BENCHMARK(BM_VuduzaBeamsThreeBeamsManagerAndFrameHook)->Unit(benchmark::kMicrosecond);

void BM_VuduzaBeamerFourTails(benchmark::State& state) {
    using formats::test::f;
    test::MobyRunLevel level = test::MobyRunLevel::plain(5, 0);
    // Rows 1 to 4 become beamers 4 apart along x, each with a zeroed block of full size.
    for (uint64_t r = 1; r < 5; ++r) {
        MobyRecord& m = level.table.records[r];
        m.class_id = kBeamerClass;
        m.position = {f(4.0f * static_cast<float>(r)), f(20), f(3), f(1)};
        m.pvars.assign(beamer_pvar::kBlock, 0);
    }
    uint64_t frame = 1;
    for (auto _ : state) {
        ServicesContext ctx = level.context(frame++);
        ctx.routines = nullptr;
        // The tails are called directly: the beamers' full update is not part of this time.
        for (uint64_t r = 1; r < 5; ++r) vuduza_beamer_tail(ctx, r);
        level.game.deferred.calls.clear();
        if (level.particles->live_count > 1800) {
            *level.particles = ParticleSystem{};
            level.particles->particles.assign(kParticlePoolSize, {});
        }
        benchmark::DoNotOptimize(level.table.records[1].pvars.data());
    }
}
BENCHMARK(BM_VuduzaBeamerFourTails)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
