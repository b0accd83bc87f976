// One tick of 12 rerer drones (target under 100 us): a wave with riders,
// half of them escorts, launched over the hero and warmed up for three
// seconds so that they approach, attack, fire and fly their patrol legs.
// The table, the game state and the seed are put back between ticks.
#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/drone.hpp"
#include "qz-game/src/moby_update/classes/units/shared/drone_rider.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/level_group_fakes.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

constexpr uint64_t kRererDroneBenchCount = 12;

struct RererDroneBenchWave : test::UnitArena {
    test::RecordingLevelGroups groups;
    // The path numbers set below are 2 + 2k and 3 + 2k, so they are right just as long as the
    // arena's own table holds two paths before these are added.
    RererDroneBenchWave() : UnitArena(static_cast<int>(kRererDroneBenchCount)) {
        namespace rdb_p = rerer_drone_pvar;
        namespace rdb_h = creature_host;
        ctx.level_groups = &groups;
        run.particles.log = nullptr;
        run.sound.log = nullptr;
        animated(kRererDroneClass, 4, 8);
        animated(kDroneRiderClass, 4, 8);
        game().current_level = 12;
        game().console_globals[rerer_drone_word::kBattleStart] = 1;
        game().console_globals[rerer_drone_word::kLaunched] = 4;
        hero_at(120, 120);
        for (uint64_t k = 0; k < kRererDroneBenchCount; ++k) {
            // The step is a twelfth of a turn, so the drones start evenly spaced on a ring of 30
            // units round the hero: k = 3 starts at about (120, 150).
            const float a = 0.5235988f * static_cast<float>(k);
            const float x = 120 + 30 * host::cos_f32(a), y = 120 + 30 * host::sin_f32(a);
            const float px = 120 + 8 * host::cos_f32(a), py = 120 + 8 * host::sin_f32(a);
            game().path_table.push_back({rdb_h::point(x, y, 16), rdb_h::point(px, py, 14)});
            // The leg runs from the approach's end through the ring to the other side: for k = 0
            // from x 128 to 2 * 128 - 150 = 106, passing over the hero at 120.
            game().path_table.push_back({rdb_h::point(px, py, 14), rdb_h::point(2 * px - x, 2 * py - y, 14)});
            const uint64_t row = k + 1;
            MobyRecord& m = moby(row);
            m.class_id = kRererDroneClass;
            m.state = 0;
            m.always_active = 1;
            m.pvars.assign(rdb_p::kSize, 0);
            place(row, x, y, 16);
            auto set_i = [&](uint64_t at, int32_t v) { pvar_write_u32(ctx.table, row, at, static_cast<uint32_t>(v)); };
            set_i(rdb_p::kLaunchCuboid, -1);
            set_i(rdb_p::kVoice, -1);
            set_i(rdb_p::kApproachPath, static_cast<int32_t>(2 + 2 * k));
            set_i(rdb_p::kPatrolPath, static_cast<int32_t>(3 + 2 * k));
            set_i(rdb_p::kEscort, k % 2 == 0 ? 1 : 0);
            // A delay already set is kept by the set-up, and 1 runs out on the first waiting tick,
            // so the escorts launch at once.
            set_i(rdb_p::kLaunchDelay, 1);
        }
        for (uint64_t t = 0; t < 180; ++t) {
            tick();
            // Non-escorts leave with the battle unless launched by hand.
            for (uint64_t row = 1; row <= kRererDroneBenchCount; ++row)
                if (ctx.table[row].state == rerer_drone_state::kWaiting) ctx.table[row].state = rerer_drone_state::kApproach;
        }
    }
    // Rows 1 to 12 alone are run, so the riders and shots that the drones spawn take up table rows
    // but none of the measured time. States from 128 up are removed mobys and are skipped.
    void tick() {
        for (uint64_t row = 1; row <= kRererDroneBenchCount; ++row)
            if (ctx.table[row].state < 128) rerer_drone_update(ctx, row);
    }
};

void BM_RererDroneUpdate12(benchmark::State& state) {
    RererDroneBenchWave wave;
    // The copies are taken after the warm-up, so each iteration measures the same tick.
    const MobyArray pristine = wave.ctx.table;
    const GameState pristine_game = wave.game();
    const uint32_t seed = wave.ctx.seed;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        wave.tick();
        // The time is set by hand before the copies go back, which keeps the cost of restoring the
        // table and the game state out of the result.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(wave.ctx.table.records.data());
        wave.ctx.table = pristine;
        wave.game() = pristine_game;
        // Without the old seed the random draws, and with them the work done, would drift from one
        // iteration to the next.
        wave.ctx.seed = seed;
    }
}
BENCHMARK(BM_RererDroneUpdate12)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
