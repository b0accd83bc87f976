// The level-11 unfolding scene's pose of its eighteen parts, and a tick of
// the unfolding with its stages, fade and camera glide (target: under 20 us).
#include <benchmark/benchmark.h>

#include <bit>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/unfolding_scene.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

Ps2Float unfolding_bench_w(float v) { return Ps2Float::from_host(v); }

// The unit started (its parts spawned) with its stages half way.
test::MobyRunLevel unfolding_bench_level() {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 30);
    level.game.current_level = 11;
    MobyRecord& u = level.table.records[1];
    u.class_id = kDadurudeUnfoldingClass;
    u.state = 0;
    u.position = {unfolding_bench_w(100), unfolding_bench_w(100), unfolding_bench_w(5), unfolding_bench_w(0)};
    u.rotation.z = unfolding_bench_w(0.5f);
    u.matrix[0] = unfolding_bench_w(1.0f);
    u.matrix[5] = unfolding_bench_w(1.0f);
    u.matrix[10] = unfolding_bench_w(1.0f);
    u.pvars.assign(dadurude_unfolding_pvar::kBlock, 0);
    pvar_write_u32(level.table, 1, dadurude_unfolding_pvar::kLink, 0xffffffffu);
    ServicesContext ctx = level.context(1);
    dadurude_unfolding_scene_update(ctx, 1);
    for (uint32_t i = 0; i < kUnfoldingStages; ++i)
        level.game.console_globals[kUnfoldingStageAddress + 4 * i] = std::bit_cast<uint32_t>(0.5f);
    return level;
}

void BM_DadurudeUnfoldingPose(benchmark::State& state) {
    test::MobyRunLevel level = unfolding_bench_level();
    uint64_t frame = 2;
    for (auto _ : state) {
        ServicesContext ctx = level.context(++frame);
        voruziz_rail_bot_pose_parts(ctx, 1);
        benchmark::DoNotOptimize(level.table.records.data());
    }
}
BENCHMARK(BM_DadurudeUnfoldingPose)->Unit(benchmark::kMicrosecond);

void BM_DadurudeUnfoldingTick(benchmark::State& state) {
    test::MobyRunLevel level = unfolding_bench_level();
    level.table.records[1].state = 3;
    const std::map<uint32_t, uint32_t> start = level.game.console_globals;
    uint64_t frame = 2;
    for (auto _ : state) {
        if (frame % 200 == 0) {
            level.game.console_globals = start;
            level.table.records[1].state = 3;
        }
        level.game.scene_requests.clear();
        level.game.moby_events.clear();
        ServicesContext ctx = level.context(++frame);
        dadurude_unfolding_scene_update(ctx, 1);
        benchmark::DoNotOptimize(level.table.records.data());
    }
}
BENCHMARK(BM_DadurudeUnfoldingTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
