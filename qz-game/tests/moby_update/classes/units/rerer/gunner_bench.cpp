// One tick of 20 rerer gunners (target under 100 us): a squad in a ring round
// the hero on the arena's floor, a quarter of them on a patrol path, a
// second of warm-up in so that they run, aim and fire with their guns out.
// The table, the game state and the seed are put back between ticks.
#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/gunner.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

// Measures the update routine alone for twenty gunners, starting each iteration from the same
// state. The squad's constructor lays out the arena and runs the warm-up. The benchmark then
// copies what an update may change, times one pass over the rows by hand and assigns the copies
// back. Animation is advanced only in the warm-up, so its cost is not in the figure.
constexpr uint64_t kRererGunnerBenchCount = 20;

struct RererGunnerBenchSquad : test::UnitArena {
    RererGunnerBenchSquad() : UnitArena(static_cast<int>(kRererGunnerBenchCount)) {
        namespace rgun_p = rerer_gunner_pvar;
        namespace rgun_h = creature_host;
        run.particles.log = nullptr;
        run.sound.log = nullptr;
        animated(kRererGunnerClass, 14, 24);
        // The patrol rows below name this path as 2, so it must stay the third entry of the path
        // table.
        game().path_table.push_back({rgun_h::point(100, 100, 8), rgun_h::point(120, 100, 8), rgun_h::point(120, 120, 8)});
        hero_at(110, 110);
        for (uint64_t k = 0; k < kRererGunnerBenchCount; ++k) {
            const uint64_t row = k + 1;
            MobyRecord& m = moby(row);
            m.class_id = kRererGunnerClass;
            m.state = 0;
            m.always_active = 1;
            m.pvars.assign(rgun_p::kSize, 0);
            // 0.31415927 is a twentieth of a full turn, so the rows close the circle. Even k stand
            // 6 from the hero and odd k 11, both inside the range of 16 set below: k = 5 is a
            // quarter turn round, at (110, 121).
            const float a = 0.31415927f * static_cast<float>(k), r = k % 2 == 0 ? 6.0f : 11.0f;
            place(row, 110 + r * host::cos_f32(a), 110 + r * host::sin_f32(a), 8);
            auto set_i = [&](uint64_t at, int32_t v) { pvar_write_u32(ctx.table, row, at, static_cast<uint32_t>(v)); };
            // The block was filled with zeros, and 0 is a usable offset or index in these fields,
            // so "none" has to be written as -1.
            for (uint64_t at : {rgun_p::kMirrorWord, rgun_p::kAngleWord, rgun_p::kAlertCuboid, rgun_p::kRegion, rgun_p::kActiveCuboid,
                                rgun_p::kRemoveCuboid})
                set_i(at, -1);
            for (uint64_t i = 0; i < 4; ++i) set_i(rgun_p::kThinGroups + 4 * i, -1);
            // k = 0, 4, 8, 12 and 16 patrol; the other fifteen have no path.
            set_i(rgun_p::kPath, k % 4 == 0 ? 2 : -1);
            rgun_h::set_pvar_f32(ctx.table, row, rgun_p::kRange, 16.0f);
        }
        for (uint64_t t = 0; t < 60; ++t) tick();
    }
    void tick() {
        // Each row is updated and then animated before the next row starts. A gunner left at state
        // 128 or above gets no animation step.
        for (uint64_t row = 1; row <= kRererGunnerBenchCount; ++row) {
            rerer_gunner_update(ctx, row);
            if (ctx.table[row].state < 128) moby_anim_advance(ctx, row);
        }
    }
};

void BM_RererGunnerUpdate20(benchmark::State& state) {
    RererGunnerBenchSquad squad;
    const MobyArray pristine = squad.ctx.table;
    const GameState pristine_game = squad.game();
    const uint32_t seed = squad.ctx.seed;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (uint64_t row = 1; row <= kRererGunnerBenchCount; ++row) rerer_gunner_update(squad.ctx, row);
        // The clock is read before the copies go back, so the restore is not counted. The value
        // set here is used because the benchmark is registered with UseManualTime.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(squad.ctx.table.records.data());
        squad.ctx.table = pristine;
        squad.game() = pristine_game;
        squad.ctx.seed = seed;
    }
}
BENCHMARK(BM_RererGunnerUpdate20)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
