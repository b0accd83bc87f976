// Thirty level-3 path platforms riding one long path, one tick of their
// updates (target: under 20 us per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/path_spawner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

void BM_PathRiders30(benchmark::State& state) {
    namespace rp = path_rider_pvar;
    constexpr uint64_t kRiders = 30;
    test::MobyRunLevel level = test::MobyRunLevel::plain(kRiders + 1, 0);
    const auto w = [](float v) { return Ps2Float::from_host(v); };
    // Long enough that no platform reaches its end however long the run.
    PathPoints path;
    for (int i = 0; i < 40000; ++i) path.push_back({w(3.0f * static_cast<float>(i)), w(0), w(2), w(3)});
    level.game.path_table.push_back(path);
    level.game.console_globals[kPathRiderSpeedWord] = kPathRiderSpeedBits;
    for (uint64_t k = 1; k <= kRiders; ++k) {
        MobyRecord& m = level.table.records[k];
        m.class_id = kPathRiderClass;
        m.state = 0;
        m.pvars.assign(128, 0);
        pvar_write_u32(level.table, k, rp::kPath, 0);
        pvar_write_f32(level.table, k, rp::kDistance, w(2.9f * static_cast<float>(k)));
    }
    uint64_t frame = 1;
    for (auto _ : state) {
        ServicesContext ctx = level.context(++frame);
        for (uint64_t k = 1; k <= kRiders; ++k) path_rider_update(ctx, k);
        benchmark::DoNotOptimize(level.table.records.data());
    }
    state.SetItemsProcessed(state.iterations() * kRiders);
}
BENCHMARK(BM_PathRiders30)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
