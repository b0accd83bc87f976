// The level-8 tank's barrier break: 40 rubble pieces made and the 11 barrier
// pieces thrown in one tick (target: under 100 us); and a patrol tick with
// its parts, turret and engine sound; a shell's burst.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/tank.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/tank_shell.hpp"
#include "qz-game/tests/support/tank_field.hpp"

namespace qz::game {
namespace {

// The barrier of eleven pieces (classes 588 to 598) in rows 3 to 13.
std::unique_ptr<test::TankField> tank_barrier_field() {
    auto f = std::make_unique<test::TankField>(120, 14);
    auto& groups = f->game().groups.groups;
    groups.resize(test::kTankBarrierGroup + 1);
    std::vector<uint16_t> list;
    for (uint16_t k = 0; k < 11; ++k) {
        const uint64_t row = 3 + k;
        MobyRecord& m = f->moby(row);
        m.class_id = static_cast<uint16_t>(588 + k);
        m.state = 1;
        m.group = test::kTankBarrierGroup;
        f->place(row, 110.0f + k, 140, 8);
        list.push_back(static_cast<uint16_t>(row));
    }
    list.push_back(0xFFFF);
    groups[test::kTankBarrierGroup] = list;
    pvar_write_u32(f->ctx.table, test::kTankRow, tank_pv::kBarrier, 3);
    pvar_write_u32(f->ctx.table, test::kTankRow, tank_pv::kRubbleCuboid, 0);
    f->tick();  // the start: waiting for the barrier break
    f->hero_at(110, 110);
    return f;
}

void BM_TankBarrierBreak(benchmark::State& state) {
    size_t thrown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto f = tank_barrier_field();
        state.ResumeTiming();
        f->tick();
        state.PauseTiming();
        thrown += f->live_of(784).size() + f->live_of(785).size();
        f.reset();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(thrown);
}
BENCHMARK(BM_TankBarrierBreak)->Unit(benchmark::kMicrosecond);

void BM_TankPatrolTick(benchmark::State& state) {
    test::TankField f;
    f.tick();
    f.hero_at(108, 104);
    for (auto _ : state) f.tick();
    benchmark::DoNotOptimize(f.moby(test::kTankRow).position);
}
BENCHMARK(BM_TankPatrolTick)->Unit(benchmark::kMicrosecond);

// One shell's burst: the blast query, the event and 37 particles of 50
// iterations' draws (target: under 20 us).
void BM_TankShellBurst(benchmark::State& state) {
    size_t made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<test::TankField>(96, 10);
        f->tick();
        MobyRecord& tank = f->moby(test::kTankRow);
        tank.anim.current_frame = 4;
        tank.anim.phase = Ps2Float{};
        tank.anim.speed = tank.anim.step = Ps2Float::from_host(1.0f);
        zurorad_tank_fire(f->ctx, test::kTankRow);
        const std::vector<uint64_t> shells = f->live_of(kTankShellClass);
        if (shells.empty()) {
            state.SkipWithError("no shell");
            break;
        }
        f->moby(shells[0]).state = tank_shell_state::kExploding;
        state.ResumeTiming();
        zurorad_tank_shell_update(f->ctx, shells[0]);
        state.PauseTiming();
        made += f->game().particle_types.counts[16];
        f.reset();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(made);
}
BENCHMARK(BM_TankShellBurst)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
