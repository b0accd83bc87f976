// The last tier of "U310 1285" broken by one hit: 40 pieces, each with its
// chunk, the explosion sprites and the blast, in one update (target: under
// 60 us per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/tiered_breakables.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

void BM_TieredBreak40(benchmark::State& state) {
    const auto w = [](float v) { return Ps2Float::from_host(v); };
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 200);
    // Without the rig's recording providers, whose call logs would be timed
    // with the break.
    level.with_providers = false;
    level.game.current_level = 9;
    for (uint16_t c : {uint16_t{320}, uint16_t{321}}) level.classes->templates[c] = {.scale = w(0.5f)};
    LevelGroupRecords groups;
    groups.level = 9;
    MobyRecord& m = level.table.records[1];
    m.class_id = tiered_class::kLast;
    m.state = 1;
    m.respawn_group = 255;
    m.position = {w(100.0f), w(200.0f), w(30.0f), w(0.0f)};
    m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = w(1.0f);
    m.pvars.assign(4, 0);
    const MobyArray start = level.table;
    const GameState fresh = level.game;
    HitTemplate hit;
    hit.source_kind = 1;
    hit.hit_kind = 0x04;
    hit.strength = w(1.0f);
    hit.direction = {w(0.5f), w(0.0f), w(1.0f), w(0.0f)};
    uint64_t frame = 1;
    for (auto _ : state) {
        state.PauseTiming();
        level.table = start;
        level.game = fresh;
        damage_submit(level.table, level.game.damage_table, 1, hit);
        ServicesContext ctx = level.context(++frame);
        ctx.level_groups = &groups;
        state.ResumeTiming();
        tiered_breakable_update(ctx, 1);
        benchmark::DoNotOptimize(level.table.records.data());
    }
}
BENCHMARK(BM_TieredBreak40)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
