// One level-15 hover gunship with its rider ringing the hero and firing at
// him, its shots removed every 90 ticks: one tick of its update (target:
// under 15 us per tick).
#include <benchmark/benchmark.h>

#include <cmath>

#include "qz-game/src/moby_update/classes/units/rarovi/hover.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"

namespace qz::game {
namespace {

void BM_RaroviHoverWithRider(benchmark::State& state) {
    test::RaroviArena field(2);
    field.ctx.hero.active_body = 2;
    field.hover(1, 120, 135, 8, 0);
    field.set_i32(1, rarovi_hover_pvar::kPost, test::kRaroviHoverPost);
    uint64_t tick = 0;
    const auto run = [&] {
        field.ctx.frame = ++tick;
        const float a = 0.01f * static_cast<float>(tick % 628);
        field.hero_at(120 + 12 * std::cos(a), 120 + 12 * std::sin(a));
        if (tick % 90 == 0) {
            for (uint64_t s = 0; s < field.ctx.table.size(); ++s)
                if (field.moby(s).class_id == kRaroviHoverShotClass && !field.gone(s)) field.moby(s).state = 254;
        }
        rarovi_hover_update(field.ctx, 1);
    };
    for (int t = 0; t < 240; ++t) run();  // awake, at its post, firing
    for (auto _ : state) {
        run();
        benchmark::DoNotOptimize(field.ctx.table.records.data());
    }
}
BENCHMARK(BM_RaroviHoverWithRider)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
