// One tick of 20 chickens (target under 40 us): placed chickens in a ring
// round the hero on the arena's floor, half of them near enough to turn and
// run, the rest pecking; each tick walks them with the ground step, the
// gravity and the tilt queries. The table, the game state and the seed are
// put back between ticks.
#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/chicken.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game {
namespace {

using namespace creature_host;
constexpr uint64_t kChickenBenchCount = 20;

struct ChickenFlock : test::ArenaRig {
    ChickenFlock() : ArenaRig(int(kChickenBenchCount), test::SyntheticLevelBuilder().dynamic_slots(16)) {
        // The fakes' call log formats text; the game does nothing of the kind.
        run.particles.log = nullptr;
        run.sound.log = nullptr;
        creature.log = nullptr;
        neighbours.log = nullptr;
        MobySpawnTemplate tpl;
        tpl.scale = w(0.5f);
        level.level.classes->templates[kChickenClass] = tpl;
        animated(kChickenClass);
        ctx.hero.position = point(110, 110, 9, 1);
        for (uint64_t k = 0; k < kChickenBenchCount; ++k) {
            const uint64_t row = k + 1;
            MobyRecord& m = moby(row);
            m.class_id = kChickenClass;
            m.state = 0;
            m.scale = w(0.5f);
            m.pvars.assign(chicken_pvar::kSize, 0);
            const float a = 0.31415927f * float(k), r = k % 2 == 0 ? 2.5f : 8.0f;
            m.position = point(110 + r * host::cos_f32(a), 110 + r * host::sin_f32(a), 8, 1);
            m.rotation.z = w(a);
        }
        // Ten ticks in: the near ones are turning or running.
        for (int t = 0; t < 10; ++t)
            for (uint64_t row = 1; row <= kChickenBenchCount; ++row) chicken_update(ctx, row);
    }
};

void BM_ChickenUpdate20(benchmark::State& state) {
    ChickenFlock flock;
    const MobyArray pristine = flock.ctx.table;
    const GameState pristine_game = flock.game();
    const uint32_t seed = flock.ctx.seed;
    int64_t moving = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (uint64_t row = 1; row <= kChickenBenchCount; ++row) chicken_update(flock.ctx, row);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        for (uint64_t row = 1; row <= kChickenBenchCount; ++row) moving += flock.moby(row).state >= 2;
        flock.ctx.table = pristine;
        flock.game() = pristine_game;
        flock.ctx.seed = seed;
    }
    state.counters["fleeing"] = benchmark::Counter(static_cast<double>(moving), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ChickenUpdate20)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The query that dominates the tick: each chicken's ground probe, straight
// down from half a unit above it to height 0.01, against the arena's floor
// and the other chickens.
void BM_ChickenGroundQuery20(benchmark::State& state) {
    ChickenFlock flock;
    int64_t hits = 0;
    for (auto _ : state) {
        for (uint64_t row = 1; row <= kChickenBenchCount; ++row) {
            const Ps2Vec& p = flock.moby(row).position;
            const Ps2Vec from{p.x, p.y, w(p.z.to_host() + 0.5f), p.w};
            const Ps2Vec to{p.x, p.y, w(0.01f), p.w};
            const CollisionResult r = collision_segment_query(flock.ctx, from, to, 2, 1, row);
            hits += r.kind != kHitNone;
            benchmark::DoNotOptimize(r);
        }
    }
    state.counters["hits"] = benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ChickenGroundQuery20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
