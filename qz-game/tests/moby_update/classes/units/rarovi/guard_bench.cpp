// Sixteen level-15 guards in two squads in their area, the hero walking
// through the room: one tick of their updates, with their shots (target:
// under 100 us per tick).
#include <benchmark/benchmark.h>

#include <cmath>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/guard.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"

namespace qz::game {
namespace {

void BM_RaroviGuards16(benchmark::State& state) {
    constexpr uint64_t kGuards = 16;
    test::RaroviArena field(static_cast<int>(kGuards));  // rows 1..16
    for (uint64_t k = 0; k < kGuards; ++k) {
        const float x = 104.0f + 4.0f * static_cast<float>(k % 8), y = k < 8 ? 106.0f : 132.0f;
        field.guard(k + 1, x, y, 0, test::kRaroviArea, k < 8 ? 1.5f : -1.5f);
    }
    field.group(0, {1, 2, 3, 4, 5, 6, 7, 8});
    field.group(1, {9, 10, 11, 12, 13, 14, 15, 16});
    uint64_t tick = 0;
    const auto run = [&] {
        field.ctx.frame = ++tick;
        const float a = 0.01f * static_cast<float>(tick % 628);
        field.hero_at(120 + 12 * std::cos(a), 120 + 12 * std::sin(a));
        field.game().deferred.calls.clear();
        for (uint64_t s = 0; s < field.ctx.table.size(); ++s) {
            if (field.gone(s)) continue;
            const uint16_t c = field.moby(s).class_id;
            if (c == kRaroviGuardShotClass) rarovi_guard_shot_update(field.ctx, s);
            if (c != kRaroviGuardClass) continue;
            rarovi_guard_update(field.ctx, s);
            if (!field.gone(s)) moby_anim_advance(field.ctx, s);
        }
    };
    for (int t = 0; t < 120; ++t) run();  // past the setup, into the firing
    for (auto _ : state) {
        run();
        benchmark::DoNotOptimize(field.ctx.table.records.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kGuards));
}
BENCHMARK(BM_RaroviGuards16)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
