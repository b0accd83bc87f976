// Ten path platforms moving along their paths, one tick of their updates
// (target: under 10 us per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_update/classes/path_platform.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

void BM_PathPlatformUpdate10(benchmark::State& state) {
    namespace pp = path_platform_pvar;
    // Slot k + 1 holds the platform for path k, so the eleven records leave slot 0 out of the run.
    test::MobyRunLevel level = test::MobyRunLevel::plain(11, 0);
    const auto w = [](float v) { return Ps2Float::from_host(v); };
    for (uint64_t k = 0; k < 10; ++k) {
        const float x = 10.0f * static_cast<float>(k);
        level.game.path_table.push_back({{w(x), w(0), w(0), w(0)}, {w(x), w(8), w(0), w(0)}, {w(x), w(8), w(6), w(0)}});
        MobyRecord& m = level.table.records[k + 1];
        m.class_id = kPathPlatformClass;
        m.state = 0;
        m.pvars.assign(pp::kSize, 0);
        m.pvars[pp::kStartEnd] = 1;
        pvar_write_f32(level.table, k + 1, pp::kTravel, w(1000.0f));  // still moving after every iteration
        pvar_write_u32(level.table, k + 1, pp::kPath, static_cast<uint32_t>(k));
        // Read as signed, this is -1: no cuboid to wait for, so the platform is awake and active
        // from its first tick.
        pvar_write_u32(level.table, k + 1, pp::kActivation, 0xFFFFFFFFu);
        pvar_write_u32(level.table, k + 1, pp::kWake, 0xFFFFFFFFu);
    }
    // Nearer every path's last point than its first: in y and z, 52² + 6² = 2740 against 60² =
    // 3600, with the same x offset to both. That calls each platform.
    level.hero.position = {w(50), w(60), w(0), w(1)};
    uint64_t frame = 1;
    // Untimed first tick: it places each platform at its first point and sets it off, so the loop
    // below times moving ones.
    for (uint64_t k = 1; k <= 10; ++k) {
        ServicesContext ctx = level.context(frame);
        path_platform_update(ctx, k, 0);
    }
    for (auto _ : state) {
        ServicesContext ctx = level.context(++frame);
        for (uint64_t k = 1; k <= 10; ++k) path_platform_update(ctx, k, 0);
        benchmark::DoNotOptimize(level.table.records.data());
    }
    // Counts single platform updates, while the reported time per iteration covers all ten.
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_PathPlatformUpdate10);

}  // namespace
}  // namespace qz::game
