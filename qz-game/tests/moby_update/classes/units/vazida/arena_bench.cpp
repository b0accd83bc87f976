// One tick of the level-16 ambush arena in its fight (the camera request,
// the guards counted) with its four sliding blocks moving (target: under
// 50 us a tick with the level's other small units). The table and game
// state are put back between ticks, untimed.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/arena.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

struct VatBenchField : test::UnitArena {
    VatBenchField() : UnitArena(8) {
        game().current_level = 16;
        // The shapes and the level record are reached through shared pointers, so each is copied,
        // changed and then swapped in, leaving other holders of the old ones untouched.
        auto shapes = std::make_shared<formats::LevelShapes>(*game().shared_level_record->shapes);
        formats::ShapeRecord c = test::cuboid_at(110, 110, 8);
        test::put_shape_float(c, 64, 0.125f);
        test::put_shape_float(c, 84, 0.125f);
        test::put_shape_float(c, 104, 0.125f);
        shapes->cuboids.push_back(c);
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        record->shapes = shapes;
        game().shared_level_record = record;
        game().path_table.push_back({creature_host::point(100, 100, 20, 1), creature_host::point(120, 100, 24, 1)});
        MobyRecord& a = moby(1);
        a.class_id = kVazidaArenaClass;
        // Set directly, so the benchmark starts in the fight without playing through the earlier
        // states.
        a.state = 3;
        a.pvars.assign(vazida_arena_pvar::kBlock, 0);
        const int32_t words[] = {5, 3, 4, 2, -1, 7, 3};
        for (size_t k = 0; k < 7; ++k) pvar_write_u32(ctx.table, 1, 4 * k, static_cast<uint32_t>(words[k]));
        for (uint64_t row = 2; row <= 5; ++row) {
            MobyRecord& b = moby(row);
            b.class_id = kVazidaSlideBlockClass;
            b.state = 0;
            b.pvars.assign(vazida_slide_block_pvar::kBlock, 0);
            // Rows 2 to 5 land at x = 108, 112, 116 and 120.
            place(row, 100 + 4.0f * static_cast<float>(row), 110, 8);
            b.matrix[2] = creature_host::w(1.0f);
            // Runs each block's first update here, from state 0, so that this work stays out of
            // the timed loop.
            vazida_slide_block_update(ctx, row);
        }
        for (uint64_t row = 6; row <= 7; ++row) {
            moby(row).class_id = kVazidaArenaGuardClass;
            moby(row).state = 2;
        }
        // The groups are filled before the blocks are set moving at the end of the constructor,
        // which addresses them by group 3.
        group(3, {2, 3, 4, 5});
        group(4, {6, 7});
        hero_at(112, 113, 8);
        (void)vazida_arena_set_blocks(ctx, 3, 1.5f, false);
    }
};

void BM_VazidaArenaFightTick(benchmark::State& state) {
    VatBenchField field;
    // Taken after the constructor has set the blocks moving, so each iteration times the same
    // moment of the fight.
    const std::vector<MobyRecord> table = field.ctx.table.records;
    const GameState game = field.game();
    for (auto _ : state) {
        // The frame number is not put back and keeps rising, unlike the records and the game
        // state.
        ++field.ctx.frame;
        vazida_arena_update(field.ctx, 1);
        for (uint64_t row = 2; row <= 5; ++row) vazida_slide_block_update(field.ctx, row);
        // Makes the compiler treat the records as used, so it cannot drop the updates as dead
        // work.
        benchmark::DoNotOptimize(field.ctx.table.records.data());
        state.PauseTiming();
        field.ctx.table.records = table;
        field.game() = game;
        state.ResumeTiming();
    }
    // One arena and four blocks make five items, so the item rate counts unit updates while the
    // reported time is for the whole tick.
    state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_VazidaArenaFightTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
