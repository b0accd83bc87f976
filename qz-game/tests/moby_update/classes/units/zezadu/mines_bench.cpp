// A mine conveyor carrying sixteen riding mines around its loop, one tick of
// the conveyor and its mines (target: under 30 us per tick).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/mines.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

// Set-up and the two warm-up ticks run once, outside the timed loop. Each iteration then continues
// from the state the last one left, so the loop measures riding, not initialisation.
void BM_MineConveyor16(benchmark::State& state) {
    namespace mcv = mine_conveyor_pv;
    constexpr uint64_t kMines = 16;
    // Slot 1 holds the conveyor and slots 2 to 17 the mines, hence two records more than there are
    // mines.
    test::MobyRunLevel level = test::MobyRunLevel::plain(kMines + 2, 0);
    const auto w = [](float v) { return Ps2Float::from_host(v); };
    // A loop of 64 vertices around a circle of radius 40.
    PathPoints loop;
    // Vertex 0 is (140, 100, 9), the conveyor's own start position below; vertex 16 is a quarter
    // turn on, at about (100, 140, 9).
    for (int i = 0; i < 64; ++i) {
        const float a = 6.2831855f * static_cast<float>(i) / 64.0f;
        loop.push_back({w(100.0f + 40.0f * std::cos(a)), w(100.0f + 40.0f * std::sin(a)), w(9), w(0)});
    }
    level.game.path_table.push_back(loop);
    level.game.groups.groups.resize(2);
    std::vector<uint16_t> members;
    for (uint64_t k = 2; k < kMines + 2; ++k) members.push_back(static_cast<uint16_t>(k));
    level.game.groups.groups[1] = members;
    MobyRecord& c = level.table.records[1];
    c.class_id = kMineConveyorClass;
    c.state = 0;
    c.position = {w(140), w(100), w(9), w(1)};
    c.pvars.assign(mcv::kBlock, 0);
    pvar_write_f32(level.table, 1, mcv::kHealth, w(1));
    pvar_write_u32(level.table, 1, mcv::kPath, 0);
    pvar_write_u32(level.table, 1, mcv::kGroup, 1);
    pvar_write_u32(level.table, 1, mcv::kCount, kMines);
    pvar_write_f32(level.table, 1, mcv::kSpeed, w(6));
    // Sixteen gaps of 14 take 224 units, which fits the loop's length of about 251.
    pvar_write_f32(level.table, 1, mcv::kSpacing, w(14));
    pvar_write_u32(level.table, 1, mcv::kRespawnDelay, 120);
    pvar_write_f32(level.table, 1, mcv::kHalfAngle, w(30));
    pvar_write_f32(level.table, 1, mcv::kRange, w(10));
    for (const uint16_t k : members) {
        MobyRecord& m = level.table.records[k];
        m.class_id = kConveyorMineClass;
        m.state = 0;
    }
    uint64_t frame = 1;
    const auto tick = [&] {
        ServicesContext ctx = level.context(++frame);
        // The context is rebuilt every tick, so the hero must be placed again each time: some 525
        // units from the loop, far beyond the range of 10.
        ctx.hero.position = {w(500), w(500), w(0), w(1)};
        zezadu_mines_update(ctx, 1);
        for (const uint16_t k : members) conveyor_mine_update(ctx, k);
    };
    tick();
    tick();
    // Only the last mine, slot 17, is sampled along with the conveyor; without this check the
    // benchmark could time idle objects.
    if (level.table.records[1].state != 1 || level.table.records[kMines + 1].state != 1) {
        state.SkipWithError("the conveyor and its mines are not riding");
        return;
    }
    for (auto _ : state) {
        tick();
        benchmark::DoNotOptimize(level.table.records.data());
    }
    // Items are mine updates, sixteen per iteration, while the reported time covers the whole
    // tick, conveyor included.
    state.SetItemsProcessed(state.iterations() * kMines);
}
BENCHMARK(BM_MineConveyor16)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
