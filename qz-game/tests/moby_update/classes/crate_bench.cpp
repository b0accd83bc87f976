// One stack pass over a stack of ten resting crates, the bottom one
// disturbed (target: under 20 us).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/crate_.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/bolt_level.hpp"

namespace qz::game {
namespace {

// Slot s stands at height s - 1, which leaves the crates exactly 1.0 apart, and the links hold
// slot + 1 with 0 for none: slot 1 has kAbove 3 and kBelow 0, slot 10 has kAbove 0 and kBelow 10.
void BM_CrateStackPass10(benchmark::State& state) {
    using namespace crate_pvar;
    test::BoltLevel b(10, 20, 40.0f, 40.0f);
    for (uint64_t s = 1; s <= 10; ++s) {
        b.place(s, 500, 20.0f, 20.0f, float(s - 1));
        MobyRecord& m = b.level.table.records[s];
        m.state = 1;
        m.pvars.assign(crate_pvar::kBlock, 0);
        pvar_write_u32(b.level.table, s, kFlags, crate_flag::kSetUp);
        pvar_write_f32(b.level.table, s, kProbeHeight, formats::ps2::kOne);
        pvar_write_u32(b.level.table, s, kAbove, s < 10 ? uint32_t(s + 2) : 0u);
        pvar_write_u32(b.level.table, s, kBelow, s > 1 ? uint32_t(s) : 0u);
    }
    uint64_t frame = 1;
    for (auto _ : state) {
        // The disturbed flag is written anew before each update, so that an iteration does not
        // depend on what the last one left in the word.
        pvar_write_u32(b.level.table, 1, kFlags, crate_flag::kSetUp | crate_flag::kDisturbed);
        ServicesContext ctx = b.context(frame++);
        crate_update(ctx, 1);
    }
    // An item is one crate, ten to an iteration.
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_CrateStackPass10)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
