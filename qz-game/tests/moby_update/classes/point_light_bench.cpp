// The point light update over the eight lights that hold the eight slots,
// pulsing with holds, restarts and jitter (target: under 5 us per tick).
#include <benchmark/benchmark.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/classes/point_light.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/bolt_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace point_light_pv = point_light_pvar;

// Each light is filled by hand so that an update runs holds, turns and jitter together. Channel 1
// also has a period of 90, so restarts fall inside the timed run.
void BM_PointLightUpdate8(benchmark::State& state) {
    test::BoltLevel b(8, 0);
    for (uint64_t s = 1; s <= 8; ++s) {
        b.place(s, 639, 4.0f + float(s) * 4.0f, 10.0f, 2.0f);
        MobyArray& t = b.level.table;
        for (uint64_t k = 0; k < 15; ++k) pvar_write_u8(t, s, point_light_pv::kChannels + k, uint8_t(10 + 5 * k));
        pvar_write_f32(t, s, point_light_pv::kJitter, f(0.25f));
        pvar_write_f32(t, s, point_light_pv::kStartRadius, f(2.0f));
        pvar_write_f32(t, s, point_light_pv::kRadiusHigh, f(4.0f));
        pvar_write_f32(t, s, point_light_pv::kRadiusLow, f(1.0f));
        pvar_write_f32(t, s, point_light_pv::kRadiusGrow, f(0.05f));
        pvar_write_f32(t, s, point_light_pv::kRadiusShrink, f(0.05f));
        // All bits set is -1 as a signed word, the lifetime the tests use for lights that must not
        // run out.
        pvar_write_u32(t, s, point_light_pv::kLifetime, 0xFFFFFFFFu);
        // Odd lights also carry 0x200000, which draws jitter once per axis. Even lights draw once
        // and scale all three axes by it.
        pvar_write_u32(t, s, point_light_pv::kFlags, 0x1 | 0x4 | 0x10 | 0x40 | 0x400 | 0x4000 | 0x100000 | (s % 2 ? 0x200000 : 0));
        pvar_write_u8(t, s, point_light_pv::kRadiusTopHold, 20);
        pvar_write_u8(t, s, point_light_pv::kTopHold, 10);
        pvar_write_u16(t, s, point_light_pv::kPeriod + 2, 90);
    }
    // The lights keep their state between iterations, so the pulse moves on instead of repeating a
    // first tick.
    uint64_t frame = 1;
    for (auto _ : state) {
        ServicesContext ctx = b.context(frame++);
        for (uint64_t s = 1; s <= 8; ++s) point_light_update(ctx, s);
        benchmark::DoNotOptimize(b.level.game.light_slots);
    }
    // One item is one light, so an iteration counts as eight while its time covers the whole tick.
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_PointLightUpdate8)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
