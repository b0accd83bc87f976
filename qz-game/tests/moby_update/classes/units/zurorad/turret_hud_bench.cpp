// The turret's display at its fullest: eight drones and four gunships on the
// radar, the health ring and the reticles, 54 items appended to the HUD list
// each tick (target: well inside a wave tick's 250 us; 1.8 us here).
#include <benchmark/benchmark.h>

#include <bit>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/turret_hud.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

void BM_TurretHudFull(benchmark::State& state) {
    namespace thb = turret_hud_pvar;
    constexpr uint64_t kBenchTurret = 1;
    test::MobyRunLevel level = test::MobyRunLevel::plain(14, 0);
    const auto w = [](float v) { return Ps2Float::from_host(v); };
    for (uint64_t k = 1; k <= 13; ++k) {
        MobyRecord& m = level.table.records[k];
        m.state = k % 3 == 0 ? 2 : 1;
        const float a = static_cast<float>(k);
        m.position = {w(100.0f + 7.0f * a), w(100.0f - 5.0f * a), w(20.0f + a), w(1.0f)};
    }
    level.table.records[kBenchTurret].pvars.assign(thb::kBlock, 0);
    level.table.records[kBenchTurret].rotation.z = w(0.7f);
    const auto put = [&](uint64_t at, int32_t v) {
        pvar_write_u32(level.table, kBenchTurret, at, std::bit_cast<uint32_t>(v));
    };
    for (uint64_t k = 0; k < 8; ++k) put(thb::kAttackers + 4 * k, static_cast<int32_t>(k) + 3);
    for (uint64_t k = 0; k < 4; ++k) put(thb::kGunships + 4 * k, static_cast<int32_t>(k) + 10);
    put(thb::kHealth, 130);
    put(thb::kLockCounter, 20);
    uint64_t frame = 1;
    for (auto _ : state) {
        ServicesContext ctx = level.context(++frame);
        ctx.game.hud_quads.clear();
        turret_hud_hook(ctx, kBenchTurret);
        if (ctx.game.hud_quads.size() != 54) state.SkipWithError("not the full display");
        benchmark::DoNotOptimize(ctx.game.hud_quads.data());
    }
    state.SetItemsProcessed(state.iterations() * 54);
}
BENCHMARK(BM_TurretHudFull)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
