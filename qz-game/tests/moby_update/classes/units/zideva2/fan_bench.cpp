// The level-18 fan's drawing: thirty blades and four hub squares (target:
// under 5 us), and the force field's eight bands beside it.
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/fan.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/force_field.hpp"

namespace qz::game {
namespace {

// Two records are made because slot 1 is the unit drawn, and slot 0 stays at its defaults. The
// pvar block is all zeros at the size the caller gives, so each benchmark writes just the fields
// it wants to be non-zero.
MobyArray fan_bench_table(uint64_t block) {
    MobyArray t;
    t.records.resize(2);
    MobyRecord& m = t.records[1];
    m.state = 1;
    m.position = {Ps2Float::from_host(100.0f), Ps2Float::from_host(100.0f), Ps2Float::from_host(8.0f),
                  Ps2Float::from_host(1.0f)};
    m.rotation = {Ps2Float::from_host(0.0f), Ps2Float::from_host(0.1f), Ps2Float::from_host(0.7f), {}};
    // Among 0 to 15 the multiples of 5 are 0, 5, 10 and 15, the diagonal of a 4 x 4 matrix, so
    // this builds the identity.
    for (size_t i = 0; i < 16; ++i) m.matrix[i] = Ps2Float::from_host(i % 5 == 0 ? 1.0f : 0.0f);
    m.pvars.assign(block, 0);
    return t;
}

void BM_VuduzaFanHook(benchmark::State& state) {
    MobyArray t = fan_bench_table(vuduza_fan_pvar::kBlock);
    pvar_write_f32(t, 1, vuduza_fan_pvar::kBlade, Ps2Float::from_host(0.4f));
    pvar_write_f32(t, 1, vuduza_fan_pvar::kColour, Ps2Float::from_host(0.3f));
    pvar_write_f32(t, 1, vuduza_fan_pvar::kSize, Ps2Float::from_host(1.0f));
    for (uint64_t j = 0; j < 4; ++j)
        pvar_write_f32(t, 1, vuduza_fan_pvar::kHub + 4 * j, Ps2Float::from_host(0.3f * static_cast<float>(j)));
    // The table is filled before the loop, so only the hook and the freeing of its result are
    // timed. DoNotOptimize keeps the compiler from dropping a call whose result is otherwise
    // unused.
    for (auto _ : state) benchmark::DoNotOptimize(vuduza_fan_fx_hook(t, 1));
}
BENCHMARK(BM_VuduzaFanHook)->Unit(benchmark::kMicrosecond);

void BM_VuduzaForceFieldHook(benchmark::State& state) {
    MobyArray t = fan_bench_table(vuduza_force_field_pvar::kBlock);
    pvar_write_f32(t, 1, vuduza_force_field_pvar::kPhase, Ps2Float::from_host(0.4f));
    pvar_write_f32(t, 1, vuduza_force_field_pvar::kIntensity, Ps2Float::from_host(0.8f));
    for (auto _ : state) benchmark::DoNotOptimize(vuduza_force_field_fx_hook(t, 1));
}
BENCHMARK(BM_VuduzaForceFieldHook)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
