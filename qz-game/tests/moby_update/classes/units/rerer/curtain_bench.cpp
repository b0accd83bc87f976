// Four rerer curtains standing in the camera's view, each humming, then its
// frame hook redrawing the bands and its 30 quads drawn (target: under 60 us
// a tick).
#include <benchmark/benchmark.h>

#include <bit>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/curtain.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

Ps2Float curtain_bench_w(float v) { return Ps2Float::from_host(v); }

void BM_RererCurtainsWithHooks4(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 8);
    level.game.current_level = 12;
    // Built once outside the timed loop. It has to outlive the loop, because the contexts hold its
    // address.
    const ViewRecord view = view_frustum_record({0.0f, 0.0f, 2.0f}, {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f},
                                                {0.0f, 0.0f, 1.0f}, 0.8f, 0.6f);
    for (uint64_t row = 1; row <= 4; ++row) {
        MobyRecord& m = level.table.records[row];
        m.class_id = kRererCurtainClass;
        m.state = 0;
        m.respawn_group = 255;
        // Places the four at x = -4.5, -1.5, 1.5 and 4.5, evenly about the middle of the view.
        const float x = 3.0f * float(row) - 7.5f;
        m.position = {curtain_bench_w(x), curtain_bench_w(20.0f), curtain_bench_w(0.0f), curtain_bench_w(1.0f)};
        // The sphere is in 1024ths of a unit, unlike the position: y = 20 becomes 20480 and the
        // radius of 3 becomes 3072.
        m.bounds = {curtain_bench_w(x * 1024.0f), curtain_bench_w(20.0f * 1024.0f), curtain_bench_w(2.0f * 1024.0f),
                    curtain_bench_w(3.0f * 1024.0f)};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = curtain_bench_w(1.0f);
        // The block must have its size before the two words are written into it. They need -1
        // because the zeros would name row 0.
        m.pvars.assign(rerer_curtain_pvar::kBlock, 0);
        // Unlinked (row -1), no hum yet.
        pvar_write_u32(level.table, row, rerer_curtain_pvar::kLink, std::bit_cast<uint32_t>(int32_t{-1}));
        pvar_write_u32(level.table, row, rerer_curtain_pvar::kVoice, std::bit_cast<uint32_t>(int32_t{-1}));
    }
    uint64_t frame = 1;
    for (auto _ : state) {
        // Emptied each time round, so the list does not grow with the number of iterations and
        // change the cost being measured.
        level.game.deferred.calls.clear();
        ServicesContext ctx = level.context(++frame);
        ctx.view = &view;
        for (uint64_t row = 1; row <= 4; ++row) {
            // Each curtain is updated, then its hook redraws the bands, and the draw comes last so
            // that it works on this frame's bands.
            rerer_curtain_update(ctx, row);
            rerer_curtain_frame_hook(ctx, row);
            benchmark::DoNotOptimize(rerer_curtain_draw(level.table, row));
        }
    }
    // As the list is emptied at the start of each iteration, this reports the calls queued by the
    // last one, not a total.
    state.counters["queued"] = static_cast<double>(level.game.deferred.calls.size());
}
BENCHMARK(BM_RererCurtainsWithHooks4)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
