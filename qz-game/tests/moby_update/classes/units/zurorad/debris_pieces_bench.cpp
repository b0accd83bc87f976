// Thirty thrown pieces' tick: each spinning about its pivot, falling and
// bouncing off the floor, some fading (target: under 30 us).
#include <benchmark/benchmark.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/debris_pieces.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

// Times one tick of all the pieces from the same starting table on each iteration, so the figure
// does not depend on how many iterations are run.
void BM_DebrisPieces30(benchmark::State& state) {
    namespace dpp = debris_piece_pvar;
    using formats::test::f;
    constexpr uint64_t kPieces = 30;
    test::MobyRunLevel level = test::MobyRunLevel::plain(kPieces, 4);
    level.world->level = test::LevelBuilder().floor(0, 11, 0, 11, 8.0f).build();
    for (uint64_t k = 0; k < kPieces; ++k) {
        const uint64_t slot = 1 + k;
        MobyRecord& m = level.table.records[slot];
        const float a = 0.2f * float(k);
        m.class_id = 547;
        m.state = 1;
        // A grid of 6 by 5 pieces one unit apart, with heights from 9.0 to 11.9 over a floor at 8.
        m.position = {f(40.0f + float(k % 6)), f(40.0f + float(k / 6)), f(9.0f + 0.1f * float(k)), f(1.0f)};
        m.rotation = {};
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = f(1.0f);
        m.alpha = 128;
        m.pvars.assign(dpp::kBlock, 0);
        // Every third piece, ten of the thirty, has 10 ticks of life instead of 400.
        pvar_write_u32(level.table, slot, dpp::kLife, k % 3 == 0 ? 10u : 400u);
        pvar_write_u32(level.table, slot, dpp::kRadius, 512u);
        for (uint64_t i = 0; i < 3; ++i) {
            pvar_write_f32(level.table, slot, dpp::kOffset + 4 * i, f(0.3f * float(i + 1)));
            pvar_write_f32(level.table, slot, dpp::kSpin + 4 * i, f(0.05f * float(i + 1) + 0.01f * a));
            // All fall at 0.2, while the speed across grows from 0 for the first piece to 0.29 for
            // the last.
            pvar_write_f32(level.table, slot, dpp::kVelocity + 4 * i, f(i == 2 ? -0.2f : 0.05f * a));
        }
    }
    const MobyArray start = level.table;
    uint64_t frame = 1;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this reset the pieces would come to rest, fade and be removed, and later
        // iterations would time almost no work. The copy is kept out of the measured time.
        level.table = start;
        state.ResumeTiming();
        ServicesContext ctx = level.context(frame++);
        for (uint64_t k = 0; k < kPieces; ++k) zurorad_debris_piece_update(ctx, 1 + k);
        // Makes the results count as used, so the compiler cannot drop the updates.
        benchmark::DoNotOptimize(level.table.records.data());
    }
}
BENCHMARK(BM_DebrisPieces30)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
