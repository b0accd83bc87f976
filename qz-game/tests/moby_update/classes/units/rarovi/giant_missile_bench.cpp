// One giant missile's flight and sweep through the level-15 room: a tick of
// its update, homing with a lead on a target that circles (target: under
// 15 us per tick).
#include <benchmark/benchmark.h>

#include <cmath>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/giant_missile.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"

namespace qz::game {
namespace {

void BM_GiantMissileFlight(benchmark::State& state) {
    namespace gbp = giant_missile_pvar;
    namespace gbh = creature_host;
    test::RaroviArena field(4);
    field.hero_at(100, 100, 8);
    field.solid(2, 1.0f);
    uint64_t tick = 0;
    const auto fresh = [&] {
        MobyRecord& m = field.moby(1);
        m.class_id = kGiantMissileClass;
        m.state = 0;
        m.position = gbh::point(110, 110, 12, 1);
        m.rotation.z = gbh::w(0.0f);
        m.rotation.y = gbh::w(0.0f);
        m.pvars.assign(gbp::kBlock, 0);
        pvar_write_u32(field.ctx.table, 1, gbp::kLife, 100);
        pvar_write_u32(field.ctx.table, 1, gbp::kTarget, 3);
        pvar_write_u32(field.ctx.table, 1, gbp::kLead, 1);
        pvar_write_f32(field.ctx.table, 1, gbp::kCruise, gbh::w(0.01f));
    };
    fresh();
    for (auto _ : state) {
        field.ctx.frame = ++tick;
        const float a = 0.02f * static_cast<float>(tick % 314);
        field.place(2, 130 + 10 * std::cos(a), 130 + 10 * std::sin(a), 12);
        if (field.gone(1) || tick % 90 == 0) fresh();
        giant_missile_update(field.ctx, 1);
        benchmark::DoNotOptimize(field.ctx.table.records.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GiantMissileFlight)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
