// Twenty flyers following the loop path in view, with the speed correction,
// banking and one attached effect moby each: one tick of their updates
// (target: under 40 us per tick).
#include <benchmark/benchmark.h>

#include <bit>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/moby_update/classes/flyer.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/flyer_paths.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

// Fills slots 1 to 20 with flyers on one shared closed path and slots 21 to 40 with their effect
// mobys, then times a pass over the flyers. One untimed pass takes them out of their initial state
// first. In the loop each flyer's bounds are rebuilt from its current position before its update,
// and the flyers keep moving from one iteration to the next.
void BM_FlyerGroupUpdate20(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(40, 2);
    level.game.path_table = {test::flyer_closed_loop()};
    const ViewRecord view = view_frustum_record({0, 100, 25}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f, 1.0f);
    auto wf = [&](uint64_t s, uint64_t o, float v) { pvar_write_f32(level.table, s, o, Ps2Float::from_host(v)); };
    for (uint64_t k = 0; k < 20; ++k) {
        // Flyer and effect are paired by k: slot 1 with 21, up to slot 20 with 40.
        const uint64_t s = 1 + k, effect = 21 + k;
        MobyRecord& m = level.table.records[s];
        m = MobyRecord{};
        m.state = 0;
        m.class_id = 845;
        m.spawn_mark = 400;
        m.pvars.assign(flyer_pvar::kBlock, 0);
        m.position = {Ps2Float::from_host(100), Ps2Float::from_host(100), Ps2Float::from_host(20), {}};
        pvar_write_u32(level.table, s, flyer_pvar::kPath, 0);
        // Spreads the starts over segments 0 to 3, five flyers on each.
        pvar_write_u32(level.table, s, flyer_pvar::kSegment, static_cast<uint32_t>(k % 4));
        // Speeds run from 0.3 to 0.68, so the flyers do not move in step.
        wf(s, flyer_pvar::kSpeed, 0.3f + 0.02f * static_cast<float>(k));
        wf(s, flyer_pvar::kYawDivisor, 6.0f);
        wf(s, flyer_pvar::kPitchRate, 90.0f);
        wf(s, flyer_pvar::kBankRate, 90.0f);
        wf(s, flyer_pvar::kBankGain, 3.0f);
        wf(s, flyer_pvar::kBankBlend, 0.5f);
        wf(s, flyer_pvar::kLateral, 1.0f);
        wf(s, flyer_pvar::kWobbleAmplitude, 0.05f);
        wf(s, flyer_pvar::kWobbleStep, 2.0f);
        // Bit 1 goes with the second four-byte entry of the effect rows, written next.
        pvar_write_u8(level.table, s, flyer_pvar::kEmitters, 0x02);
        pvar_write_u32(level.table, s, flyer_pvar::kEffectRows + 4, static_cast<uint32_t>(effect));
        level.table.records[effect] = MobyRecord{};
        level.table.records[effect].state = 1;
        level.table.records[effect].pvars.assign(144, 0);
    }
    ServicesContext ctx = level.context(1);
    ctx.view = &view;
    for (uint64_t s = 1; s <= 20; ++s) flyer_group_update(ctx, s);
    for (auto _ : state) {
        for (uint64_t s = 1; s <= 20; ++s) {
            MobyRecord& m = level.table.records[s];
            // Bounds are in units of 1/1024: a position of 100 becomes 102,400, and the fourth
            // value, 2048, is 2 units. Without this they would stay behind as the flyer moves.
            m.bounds = {ps2_mul(m.position.x, Ps2Float::from_host(1024)), ps2_mul(m.position.y, Ps2Float::from_host(1024)),
                        ps2_mul(m.position.z, Ps2Float::from_host(1024)), Ps2Float::from_host(2048)};
            flyer_group_update(ctx, s);
        }
        benchmark::DoNotOptimize(level.table.records.data());
    }
    // One item is one flyer's update, so the rate reads per flyer while the time reads per tick.
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_FlyerGroupUpdate20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
