// Ten rerer platforms, two of each mode (path flight round an octagon, ridden and
// upright swings, still, bobbing), one tick of their updates (target: under
// 20 us per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/platform.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

// Rows 1 to 10 hold the platforms and row 11 the reference for the bobbers' height. The setup
// stays outside the timed loop.
void BM_RererPlatforms10(benchmark::State& state) {
    namespace rpp = rerer_platform_pvar;
    constexpr uint64_t kPlatforms = 10;
    test::MobyRunLevel level = test::MobyRunLevel::plain(kPlatforms + 2, 0);
    const auto w = [](float v) { return Ps2Float::from_host(v); };
    PathPoints ring;
    const float corners[8][2] = {{20, 0}, {14, 14}, {0, 20}, {-14, 14}, {-20, 0}, {-14, -14}, {0, -20}, {14, -14}};
    // A w of -1 leaves the cruise speed as it is at each corner.
    for (const auto& c : corners) ring.push_back({w(c[0]), w(c[1]), w(10), w(-1)});
    level.game.path_table.push_back(ring);
    level.game.path_table.push_back({{w(0), w(0), w(5), w(0)}, {w(12), w(3), w(8), w(0)}});
    level.table.records[kPlatforms + 1].state = 1;
    for (uint64_t k = 1; k <= kPlatforms; ++k) {
        MobyRecord& m = level.table.records[k];
        m.class_id = kRererPlatformClass;
        m.state = 0;
        m.always_active = 1;
        m.pvars.assign(rpp::kBlock, 0);
        // Modes repeat every five rows, so rows 1 and 6 both fly the path.
        const uint32_t mode = static_cast<uint32_t>((k - 1) % 5);
        pvar_write_u32(level.table, k, rpp::kMode, mode);
        pvar_write_u32(level.table, k, rpp::kPath, mode == 0 ? 0 : 1);
        // All bits set reads as -1, meaning no guard, so no platform is held.
        pvar_write_u32(level.table, k, rpp::kGuard, ~0u);
        pvar_write_u32(level.table, k, rpp::kGuardGroup, ~0u);
        pvar_write_u32(level.table, k, rpp::kHeightRef, static_cast<uint32_t>(kPlatforms + 1));
        m.position = {w(static_cast<float>(k)), w(0), w(10), w(0)};
    }
    level.hero.ground_hit_kind = 1;
    // Row 2 has mode (2 - 1) % 5 = 1, so the hero rides one of the swings.
    level.hero.ground_hit_moby = 2;
    uint64_t frame = 1;
    // Platforms move on from one iteration to the next. Only the first iteration runs their state
    // 0 setup.
    for (auto _ : state) {
        ServicesContext ctx = level.context(++frame);
        for (uint64_t k = 1; k <= kPlatforms; ++k) rerer_platform_update(ctx, k);
        benchmark::DoNotOptimize(level.table.records.data());
    }
    // One item is one platform update, not one tick of ten.
    state.SetItemsProcessed(state.iterations() * kPlatforms);
}
BENCHMARK(BM_RererPlatforms10)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
