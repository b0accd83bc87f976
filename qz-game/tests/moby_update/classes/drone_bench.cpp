// drone_update on the tick that starts the squad's cycle: the claims rebuilt
// and the target search over 300 mobys (target under 30 us). The level's
// mobys stand spread over the arena, one in ten of a target category, a
// handful of those within reach of the hero; and, the worst case, all 300
// are candidates within reach, farthest first, so that each is nearer than
// the best so far and costs its line of sight through the other 299. The
// drone then takes the nearest and circles. The drone's block, its position
// and the squad are put back between ticks.
#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/spatial_grid.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/drone.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game {
namespace {

using namespace creature_host;
constexpr uint16_t kDroneBenchTargetClass = 91;

struct DroneSearchBench : test::ArenaRig {
    std::unique_ptr<ParticleSystem> particles = std::make_unique<ParticleSystem>();
    const uint64_t targets, drone_row;
    DroneSearchBench(bool crowded, uint64_t count)
        : ArenaRig(static_cast<int>(count + 1), test::SyntheticLevelBuilder().dynamic_slots(8)),
          targets(count),
          drone_row(count + 1) {
        ctx.particles = particles.get();
        run.particles.log = nullptr;
        run.sound.log = nullptr;
        creature.log = nullptr;
        neighbours.log = nullptr;
        ctx.hero.position = point(120, 120, 9, 1);
        if (ctx.hero_found) moby(ctx.hero_slot).position = ctx.hero.position;
        MobySpawnTemplate target;
        target.kind_word = 7;
        target.scale = w(1.0f);
        level.level.classes->templates[kDroneBenchTargetClass] = target;
        MobySpawnTemplate drone;
        drone.scale = w(0.5f);
        level.level.classes->templates[kDroneClass] = drone;
        for (uint64_t k = 0; k < targets; ++k) {
            const uint64_t row = k + 1;
            MobyRecord& m = moby(row);
            m.state = 1;
            m.always_active = 1;
            if (crowded) {
                // Farthest first: 5.2 units out, closing in by a little each.
                m.class_id = kDroneBenchTargetClass;
                const float r = 5.2f - 0.015f * static_cast<float>(k);
                const float a = 0.37f * static_cast<float>(k);
                place(row, 120.0f + r * std::cos(a), 120.0f + r * std::sin(a), 9.0f);
            } else {
                // A 20 x 15 grid four units apart over the floor.
                m.class_id = k % 10 == 0 ? kDroneBenchTargetClass : uint16_t{600};
                place(row, 82.0f + 4.0f * static_cast<float>(k % 20), 92.0f + 4.0f * static_cast<float>(k / 20), 9.0f);
            }
            solid(row, 0.3f);
            follow(row);
        }
        MobyRecord& m = moby(drone_row);
        m.class_id = kDroneClass;
        m.state = 2;
        m.pvars.assign(drone_pvar::kBlock, 0);
        place(drone_row, 121, 120, 10);
        game().drone_slots.rows[0] = drone_row;
        game().drone_slots.period = 1;
        game().drone_slots.frame_counter = 1;
        spatial_grid_make_mut(game().spatial_grid);
    }
};

void drone_bench_run(benchmark::State& state, bool crowded, uint64_t targets) {
    DroneSearchBench b(crowded, targets);
    const uint64_t row = b.drone_row;
    const MobyRecord pristine = b.moby(row);
    const DroneSlots squad = b.game().drone_slots;
    int64_t sent = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        drone_update(b.ctx, row);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        sent += b.moby(row).state == 3;
        b.moby(row) = pristine;
        b.game().drone_slots = squad;
        b.game().moby_events.clear();
        b.particles->first_free = 0;
    }
    state.counters["sent"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kAvgIterations);
}
void BM_DroneCycleSearch300(benchmark::State& state) { drone_bench_run(state, false, 300); }
// Every target in reach, the farthest first: the growth with the count.
void BM_DroneCycleSearchAllInReach(benchmark::State& state) {
    drone_bench_run(state, true, static_cast<uint64_t>(state.range(0)));
}
BENCHMARK(BM_DroneCycleSearch300)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DroneCycleSearchAllInReach)->Arg(75)->Arg(150)->Arg(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
