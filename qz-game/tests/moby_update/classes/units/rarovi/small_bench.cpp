// The level-15 small units together, one tick: a bomb dropper about to
// drop, a bomb riding its moving carrier, the scene emitter on a playing
// scene and two spark arms, one turning and one throwing sparks (target:
// under 50 us a tick with the level's other small units). The table, game
// state and particles are put back between ticks, untimed.
#include <benchmark/benchmark.h>

#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/small.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/spark_arm.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"

namespace qz::game {
namespace {

namespace rsb_h = creature_host;

struct RaroviSmallBenchField : test::RaroviArena {
    ParticleSystem pool;
    RaroviSmallBenchField() : RaroviArena(7) {
        ctx.particles = &pool;
        ctx.seed = 0x5eed3u;
        game().current_level = 15;
        animated(kRaroviSparkArmClass, 8, 6);
        hero_at(118, 118, 8);
        carrier(1, 901, 110, 110, 10, {0.01f, 0.0f, 0.0f});
        MobyRecord& d = moby(2);
        d.class_id = kRaroviBombDropperClass;
        d.state = 1;
        d.pvars.assign(8, 0);
        place(2, 110, 110, 14);
        MobyRecord& b = moby(3);
        b.class_id = kRaroviBombClass;
        b.state = rarovi_bomb_state::kCarried;
        b.pvars.assign(rarovi_bomb_pvar::kBlock, 0);
        place(3, 110.5f, 110, 10);
        pvar_write_u32(ctx.table, 3, rarovi_bomb_pvar::kCarrier, 2);
        MobyRecord& s = moby(4);
        s.class_id = kRaroviSceneFxClass;
        s.state = 1;
        game().flow_mode = 2;
        std::vector<SceneActor> actors;
        for (int k = 0; k < 3; ++k) actors.push_back(test::scene_test_actor(100, std::nullopt, {4.0f * k, 3, 2}, 2, 1));
        game().pending_scene = PendingScene{};
        game().pending_scene->scene = 2;
        game().pending_scene->actors = actors;
        for (uint64_t row : {uint64_t{5}, uint64_t{6}}) {
            MobyRecord& a = moby(row);
            a.class_id = kRaroviSparkArmClass;
            a.always_active = 1;
            a.pvars.assign(rarovi_spark_arm_pvar::kBlock, 0);
            place(row, 120 + static_cast<float>(row), 120, 8);
        }
        moby(5).state = rarovi_spark_arm_state::kTurning;
        rsb_h::set_pvar_f32(ctx.table, 5, rarovi_spark_arm_pvar::kTargetYaw, 0.2f);
        moby(6).state = rarovi_spark_arm_state::kWorking;
        pvar_write_u16(ctx.table, 6, rarovi_spark_arm_pvar::kTimer, 40);
    }
    void tick() {
        carrier_step(1);
        rarovi_bomb_dropper_update(ctx, 2);
        rarovi_bomb_update(ctx, 3);
        rarovi_scene_fx_update(ctx, 4);
        rarovi_spark_arm_update(ctx, 5);
        rarovi_spark_arm_update(ctx, 6);
    }
};

void BM_RaroviSmallUnitsTick(benchmark::State& state) {
    RaroviSmallBenchField field;
    const std::vector<MobyRecord> table = field.ctx.table.records;
    const GameState game = field.game();
    const ParticleSystem fresh = field.pool;
    for (auto _ : state) {
        field.tick();
        benchmark::DoNotOptimize(field.ctx.table.records.data());
        state.PauseTiming();
        field.ctx.table.records = table;
        field.game() = game;
        field.pool = fresh;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaroviSmallUnitsTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
