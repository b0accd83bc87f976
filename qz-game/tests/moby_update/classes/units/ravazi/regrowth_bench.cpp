// A wave of 18 regrowth shots in flight, one tick of their updates (target:
// under 50 us per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/regrowth.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

// Times one pass of regrowth_shot_update over shots built by hand in slots 1 to 18, without a
// launcher or a firing call. Before each update the velocity and height are written back, so
// gravity never builds up and the shots stay near height 200. Building the level is outside the
// timed loop.
void BM_RegrowthShots18(benchmark::State& state) {
    namespace rs = regrowth_shot_pvar;
    constexpr uint64_t kShots = 18;
    test::MobyRunLevel level = test::MobyRunLevel::plain(kShots + 1, 0);
    const auto w = [](float v) { return Ps2Float::from_host(v); };
    level.classes->templates[kRegrowthShotClass] = MobySpawnTemplate{.has_update = 1, .scale = w(1.0f)};
    for (uint64_t k = 1; k <= kShots; ++k) {
        MobyRecord& m = level.table.records[k];
        m.class_id = kRegrowthShotClass;
        m.state = 0;
        m.activation_distance = 255;
        m.pvars.assign(rs::kBlock, 0);
        m.position = {w(100.0f + 2.0f * static_cast<float>(k)), w(100.0f), w(200.0f), w(1.0f)};
        pvar_write_u16(level.table, k, rs::kLifetime, 30000);
    }
    uint64_t frame = 1;
    for (auto _ : state) {
        ServicesContext ctx = level.context(++frame);
        for (uint64_t k = 1; k <= kShots; ++k) {
            // Held aloft: the fall restarts every tick.
            pvar_write_vec4(level.table, k, rs::kVelocity, {w(0.01f), w(0.0f), w(0.0f), w(0.0f)});
            level.table.records[k].position.z = w(200.0f);
            regrowth_shot_update(ctx, k);
        }
        // Makes the compiler treat the records as used, so the updates can't be dropped as dead
        // work.
        benchmark::DoNotOptimize(level.table.records.data());
    }
    // Time is reported per tick of the whole wave, items per single shot: 1000 iterations count as
    // 18000 items.
    state.SetItemsProcessed(state.iterations() * kShots);
}
BENCHMARK(BM_RegrowthShots18)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
