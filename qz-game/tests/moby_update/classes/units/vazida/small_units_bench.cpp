// The level-16 small units together, one tick: two bounce pads (one kept
// up), the two trigger boxes (the hero inside one), the grind goal armed
// with the hero in its goal, a glow marker glowing, the sky spinner, the
// spinner, a rail switch testing the grinding hero and a path runner on
// its way along the roll path (target: under 50 us
// a tick with the level's other small units). The table and game state are
// put back between ticks, untimed.
#include <benchmark/benchmark.h>

#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/movers.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/small_units.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/trooper.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/vazida_level.hpp"

namespace qz::game {
namespace {

namespace vsub_h = creature_host;

struct VazidaSmallBenchField : test::VazidaLevel {
    ParticleSystem pool;
    VazidaSmallBenchField() : VazidaLevel(10) {
        ctx.particles = &pool;
        ctx.seed = 0x5eed5u;
        hero_at(140, 140, 8);
        ctx.hero.state = 40;
        ctx.hero.grind_switch_side = 3;
        for (uint64_t row : {uint64_t{1}, uint64_t{2}}) {
            MobyRecord& p = moby(row);
            p.class_id = kVazidaTrooperPadClass;
            p.state = 0;
            p.pvars.assign(vazida_bounce_pad_pvar::kBlock, 0);
            place(row, 100, 100 + static_cast<float>(row), 8);
        }
        pvar_write_u32(ctx.table, 1, vazida_bounce_pad_pvar::kCountdown, 400);
        const uint16_t boxes[] = {kVazidaTriggerBox1441Class, kVazidaTriggerBox1439Class};
        for (uint64_t k = 0; k < 2; ++k) {
            const uint64_t row = 3 + k;
            MobyRecord& b = moby(row);
            b.class_id = boxes[k];
            b.state = 0;
            b.pvars.assign(vazida_trigger_box_pvar::kBlock, 0);
            place(row, 140 + 20.0f * static_cast<float>(k), 140, 8);
            b.matrix = {};
            for (size_t d : {size_t{0}, size_t{5}, size_t{10}}) b.matrix[d] = vsub_h::w(1.0f);
        }
        grind_goal(5, 1, 0);
        pvar_write_u32(ctx.table, 5, vazida_grind_goal_pvar::kRun, 1);
        glow_marker(6, 120, 120, 8.4f);
        sky_spinner(7, 120, 90, 30);
        spinner(8, 110, 110, 8);
        rail_switch(9, 141, 142, 8, 0);  // off his line: it tests every tick
        MobyRecord& runner = moby(10);
        runner.class_id = kVazidaPathRunnerClass;
        runner.state = 0;
        runner.pvars.assign(vazida_path_runner_pvar::kBlock, 0);
        pvar_write_u32(ctx.table, 10, vazida_path_runner_pvar::kStartCuboid, test::kUnitCuboidA);
        pvar_write_u32(ctx.table, 10, vazida_path_runner_pvar::kPath, test::kVazidaRollPath);
        pvar_write_f32(ctx.table, 10, vazida_path_runner_pvar::kSpeed, vsub_h::w(0.5f));
        for (uint64_t row = 1; row <= 10; ++row) update(row);  // out of their first states
        moby(10).state = 2;  // running
    }
    void update(uint64_t row) {
        switch (row) {
            case 1:
            case 2: vazida_bounce_pad_update(ctx, row); break;
            case 3: vazida_trigger_box_1441_update(ctx, row); break;
            case 4: vazida_trigger_box_1439_update(ctx, row); break;
            case 5: vazida_grind_goal(ctx, row); break;
            case 6: vazida_glow_marker(ctx, row); break;
            case 7: vazida_sky_spinner(ctx, row); break;
            case 8: vazida_spinner_update(ctx, row); break;
            case 9: vazida_rail_switch_update(ctx, row); break;
            default: vazida_path_runner_update(ctx, row); break;
        }
    }
    void tick() {
        for (uint64_t row = 1; row <= 10; ++row) update(row);
    }
};

void BM_VazidaSmallUnitsTick(benchmark::State& state) {
    VazidaSmallBenchField field;
    const std::vector<MobyRecord> table = field.ctx.table.records;
    const GameState game = field.game();
    const auto glows = field.run.particles.glows;
    for (auto _ : state) {
        field.tick();
        benchmark::DoNotOptimize(field.ctx.table.records.data());
        state.PauseTiming();
        field.ctx.table.records = table;
        field.game() = game;
        field.run.particles.glows = glows;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VazidaSmallUnitsTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
