// The curtain's strand simulation (40 strands) and the sheet's draw hook over
// 32 displayed strands (2,432 quads), one tick (target: under 0.2 ms).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/curtain.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

// Each iteration is one strands tick followed by one draw. The sheet's own update runs once before
// the loop, so its fade and strand order stay fixed while the timing runs.
void BM_DodivCurtainStrandsAndDraw32(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 2);
    level.game.current_level = 10;
    MobyRecord& sheet = level.table.records[1];
    sheet.class_id = kDodivCurtainSheetClass;
    sheet.state = 0;
    sheet.pvars.assign(dodiv_curtain_sheet_pvar::kBlock, 0);
    pvar_write_f32(level.table, 1, dodiv_curtain_sheet_pvar::kStrandWidth, Ps2Float::from_host(4.0f));
    pvar_write_u32(level.table, 1, dodiv_curtain_sheet_pvar::kCount, 32);
    pvar_write_f32(level.table, 1, dodiv_curtain_sheet_pvar::kSpacing, Ps2Float::from_host(0.5f));
    // The link is a slot number: the sheet in slot 1 names the strands in slot 2, and the draw
    // follows it to find the points.
    pvar_write_u32(level.table, 1, dodiv_curtain_sheet_pvar::kStrands, 2);
    MobyRecord& strands = level.table.records[2];
    strands.class_id = kDodivCurtainStrandsClass;
    strands.state = 0;
    uint64_t frame = 1;
    {
        ServicesContext ctx = level.context(frame++);
        dodiv_curtain_sheet_update(ctx, 1);
        // The first call takes state 0 and sets the timers; the other 59 advance the strands, so
        // set-up is not timed.
        for (int k = 0; k < 60; ++k) dodiv_curtain_strands_update(ctx, 2);
    }
    for (auto _ : state) {
        ServicesContext ctx = level.context(frame++);
        dodiv_curtain_strands_update(ctx, 2);
        const auto batch = dodiv_curtain_sheet_draw(level.table, level.game, 1);
        benchmark::DoNotOptimize(batch);
    }
    // 4 groups x 19 segments x 32 strands = 2432 quads, so the item rate reads as quads per
    // second.
    state.SetItemsProcessed(state.iterations() * 2432);
}
BENCHMARK(BM_DodivCurtainStrandsAndDraw32)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
