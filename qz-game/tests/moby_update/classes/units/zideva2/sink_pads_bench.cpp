// Twelve sinking pads bubbling every tick (target: under 20 us), on the
// moby-run level without a particle system (each bubble's request then costs
// its draw alone).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/sink_pads.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

// The pads are put straight into the leaning state, with no set-up tick. The zeroed block leaves
// the proximity word at 0, so a pad is not set sinking by a hero nearby.
void BM_VuduzaSinkPadsTwelveBubbling(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(12, 4);
    // Rows start at 1 because row 0 holds the hero.
    for (uint64_t row = 1; row <= 12; ++row) {
        MobyRecord& m = level.table.records[row];
        m.class_id = kVuduzaSinkPadClass;
        m.state = vuduza_sink_pads_state::kLeaning;
        m.always_active = 1;
        m.pvars.assign(vuduza_sink_pads_pvar::kBlock, 0);
        m.position = {Ps2Float::from_host(100.0f + 6.0f * static_cast<float>(row)), Ps2Float::from_host(100.0f),
                      Ps2Float::from_host(30.0f), Ps2Float::from_host(1.0f)};
        for (size_t i = 0; i < 4; ++i) m.matrix[5 * i] = Ps2Float::from_host(1.0f);
        // Set-up would normally fill the base height; skipping it means writing it here, or the
        // pads would bob about 0.
        pvar_write_f32(level.table, row, vuduza_sink_pads_pvar::kBase, Ps2Float::from_host(30.0f));
    }
    level.with_providers = false;
    ServicesContext ctx = level.context(1);
    for (auto _ : state) {
        ++ctx.frame;
        for (uint64_t row = 1; row <= 12; ++row) {
            // A leaning pad waits 90 to 120 ticks between bursts, so the timer is zeroed before
            // each update to measure the bubbling path.
            pvar_write_u32(level.table, row, vuduza_sink_pads_pvar::kBubbleTimer, 0);
            vuduza_sink_pads_update(ctx, row);
        }
    }
}
BENCHMARK(BM_VuduzaSinkPadsTwelveBubbling)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
