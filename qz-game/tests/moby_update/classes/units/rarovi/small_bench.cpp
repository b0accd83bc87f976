// The level-15 small units together, one tick: a bomb dropper about to
// drop, a bomb riding its moving carrier, the scene emitter on a playing
// scene and two spark arms, one turning and one throwing sparks; a gear on
// the turning arm, a spark spout, a wind vent, a sliding door on its way
// open and the giant pad with the hero boarding (target: under 50 us a
// tick). The table, game
// state and particles are put back between ticks, untimed.
#include <benchmark/benchmark.h>

#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/gear.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/giant_pad.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/sliding_door.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/small.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/sparks.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/wind_vent.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/spark_arm.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"

namespace qz::game {
namespace {

namespace rsb_h = creature_host;

// Each unit sits in its own table row, from the carrier in row 1 to the giant pad in row 11, and
// is put straight into the state whose work is to be timed. The constructor does all the
// preparation, so a tick has only updates to run.
struct RaroviSmallBenchField : test::RaroviArena {
    ParticleSystem pool;
    RaroviSmallBenchField() : RaroviArena(12) {
        // The context points at this object's own pool, so the pool has to keep its address while
        // the field is in use. The benchmark puts particles back by assigning into it, which
        // leaves the pointer valid.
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
        // The bomb in row 3 names row 2 as its carrier by row number. Its pvar block is sized
        // before this write, and moving the dropper to another row means changing the 2 here as
        // well.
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
        // Both arms get the same record and differ only in the state and pvar set after the loop.
        // They stand at x 125 and 126, since the row number is added to 120.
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
        gear(7, 5);
        spout(8, 100, 100, 8, 4.0f);
        wind_vent(9, 90, 100, 8, 0.3f);
        moby(9).state = rarovi_wind_vent_state::kBlowing;
        sliding_door_room();
        sliding_door(10, kRaroviSlidingDoorClass, 60, 62, 0.2f, -1, test::kRaroviDoorOpening,
                     test::kRaroviDoorKeeping);
        moby(10).state = rarovi_sliding_door_state::kOpening;
        giant_pad(11, 12);
        moby(11).state = rarovi_giant_pad_state::kReady;
        // The 11 is the giant pad's row, so it has to follow the pad if the rows are renumbered.
        ctx.hero.interaction_target = {1, 11};
        ctx.hero.input.pad.pressed = 0x10;
    }
    // The carrier steps first, the dropper in row 2 runs before the bomb that names it, and the
    // arm in row 5 runs before the gear built on it in row 7. Each follower thus runs after what
    // it follows.
    void tick() {
        carrier_step(1);
        rarovi_bomb_dropper_update(ctx, 2);
        rarovi_bomb_update(ctx, 3);
        rarovi_scene_fx_update(ctx, 4);
        rarovi_spark_arm_update(ctx, 5);
        rarovi_spark_arm_update(ctx, 6);
        rarovi_gear_update(ctx, 7);
        rarovi_sparks_update(ctx, 8);
        rarovi_wind_vent_update(ctx, 9);
        rarovi_sliding_door_update(ctx, 10);
        rarovi_giant_pad_update(ctx, 11);
    }
};

void BM_RaroviSmallUnitsTick(benchmark::State& state) {
    RaroviSmallBenchField field;
    // These are copies by value, taken before the first tick. They hold the prepared states, such
    // as a timer of 40 in row 6, so no iteration starts from a table that an earlier one has moved
    // on.
    const std::vector<MobyRecord> table = field.ctx.table.records;
    const GameState game = field.game();
    const ParticleSystem fresh = field.pool;
    for (auto _ : state) {
        field.tick();
        // The records are handed to the benchmark library so that the compiler can't drop the
        // updates as work without a visible result.
        benchmark::DoNotOptimize(field.ctx.table.records.data());
        state.PauseTiming();
        field.ctx.table.records = table;
        field.game() = game;
        field.pool = fresh;
        state.ResumeTiming();
    }
    // One iteration is one tick of all the units together, so the items per second reported are
    // whole ticks and not single unit updates.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaroviSmallUnitsTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
