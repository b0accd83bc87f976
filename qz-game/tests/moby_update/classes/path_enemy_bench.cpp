// Eight path enemies standing along their path throwing volleys at the
// hero, with their shots in flight: one tick of their updates and the
// shots' (target: under 60 us per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/path_enemy.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace peb = path_enemy_field;

// One timed iteration is one tick of the whole table, so the measured time covers the eight
// enemies together with the shots in flight. All setup and the warm-up stay outside the timed
// loop.
void BM_PathEnemyVolleys8(benchmark::State& state) {
    test::UnitArena rig(8);
    rig.animated(600, 15, 20);
    GameState& g = rig.game();
    // The pvar kPath below holds 2, so the table needs three entries. Entry 2 gets eight points
    // two units apart, from x 100 to x 114.
    g.path_table.resize(3);
    for (int i = 0; i < 8; ++i) g.path_table[2].push_back(creature_host::point(100.0f + 2.0f * float(i), 100, 8, 0));
    for (uint64_t r = 1; r <= 8; ++r) {
        MobyRecord& m = rig.moby(r);
        m.class_id = 600;
        m.state = 0;
        m.always_active = 1;
        m.pvars.assign(640, 0);
        MobyArray& t = rig.ctx.table;
        pvar_write_u32(t, r, peb::kPath, 2);
        pvar_write_u32(t, r, peb::kEntryPath, ~0u);
        pvar_write_u32(t, r, peb::kGrounded, 1);
        pvar_write_u8(t, r, peb::kStep, 1);
        creature_host::set_pvar_f32(t, r, peb::kRange, 12.0f);
        creature_host::set_pvar_f32(t, r, peb::kWakeRadius, 30.0f);
        for (uint64_t at : {peb::kWakeCuboid, peb::kCameraCuboid, peb::kEntryCuboid}) pvar_write_u32(t, r, at, ~0u);
    }
    rig.hero_at(108, 106, 8);
    auto tick = [&] {
        rig.ctx.frame++;
        // The size is read again at each step and rows are told apart by class, because thrown
        // shots take slots in the same table.
        for (uint64_t r = 1; r < rig.ctx.table.size(); ++r) {
            MobyRecord& m = rig.moby(r);
            if (m.state >= moby_state::kRemovedStatic) continue;
            if (m.class_id == 600) {
                path_enemy_update(rig.ctx, r);
                // The state is tested a second time because the update just run may have removed
                // the enemy, and a removed one must not be animated.
                if (m.state < moby_state::kRemovedStatic) moby_anim_advance(rig.ctx, r);
            } else if (m.class_id == kPathEnemyShotClass) {
                path_enemy_shot_update(rig.ctx, r);
            }
        }
    };
    for (int k = 0; k < 200; ++k) tick();  // awake, standing and throwing
    for (auto _ : state) {
        tick();
        benchmark::DoNotOptimize(rig.ctx.seed);
    }
    // Items are enemy updates: eight a tick, however many shots were updated as well.
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_PathEnemyVolleys8);

}  // namespace
}  // namespace qz::game
