// Eight bobbing riding floats a tick, the hero standing on the first so that
// it leans and carries him (target: under 20 us a tick).
#include <benchmark/benchmark.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/riding_floats.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

void BM_RidingFloatsEightCarrying(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(9, 0);
    // Row 0 is left to the hero. The floats stand 6 apart at x 6 to 48, each at its rest height of
    // 10 with an identity rotation.
    for (uint64_t s = 1; s <= 8; ++s) {
        MobyRecord& m = level.table.records[s];
        m.class_id = kRidingFloatClass;
        m.state = riding_float_state::kBobbing;
        m.respawn_group = 255;
        m.position = {f(float(6 * s)), f(20), f(10), f(1)};
        m.matrix[0] = f(1);
        m.matrix[5] = f(1);
        m.matrix[10] = f(1);
        m.pvars.assign(riding_float_pvar::kBlock, 0);
        pvar_write_f32(level.table, s, riding_float_pvar::kRest, f(10));
    }
    // He stands half a unit off the centre of float 1 and 0.3 above it; the off-centre place is
    // what makes it lean. The ground hit must name row 1, or no float would carry him.
    level.hero.position = {f(6.5f), f(20), f(10.3f), f(1)};
    level.hero.ground_hit_kind = 1;
    level.hero.ground_hit_moby = 1;
    uint64_t frame = 1;
    for (auto _ : state) {
        // The context is rebuilt with the next frame number, while the level is kept, so each tick
        // goes on from the last.
        ServicesContext ctx = level.context(frame++);
        for (uint64_t s = 1; s <= 8; ++s) riding_floats_update(ctx, s);
        benchmark::DoNotOptimize(level.table.records[1].position);
    }
}
BENCHMARK(BM_RidingFloatsEightCarrying)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
