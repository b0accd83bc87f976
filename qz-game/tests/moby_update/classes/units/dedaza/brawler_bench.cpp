// Six level-4 brawlers closing in on the hero in their territory: one tick
// of their updates, chasing, strafing and striking (target: under 60 us per
// tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_update/classes/units/dedaza/brawler.hpp"
#include "qz-game/tests/support/brawler_field.hpp"

namespace qz::game {
namespace {

void BM_Brawlers6(benchmark::State& state) {
    constexpr uint64_t kBrawlers = 6;
    test::BrawlerRig field(static_cast<int>(kBrawlers));  // rows 1..6
    const float spots[kBrawlers][2] = {{104, 104}, {116, 104}, {104, 116}, {116, 116}, {100, 110}, {120, 110}};
    for (uint64_t k = 0; k < kBrawlers; ++k) field.brawler(k + 1, spots[k][0], spots[k][1]);
    field.hero_at(110, 110);
    // Past the first ticks, every brawler noticing and chasing.
    for (int t = 0; t < 120; ++t)
        for (uint64_t k = 1; k <= kBrawlers; ++k) field.step(k);
    uint64_t tick = 0;
    for (auto _ : state) {
        const float a = 0.01f * static_cast<float>(tick++ % 600);
        field.hero_at(110 + 3 * a, 110 - 2 * a);
        for (uint64_t k = 1; k <= kBrawlers; ++k) {
            if (field.gone(k)) continue;
            field.step(k);
        }
        benchmark::DoNotOptimize(field.ctx.table.records.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBrawlers));
    double engaged = 0;
    for (uint64_t k = 1; k <= kBrawlers; ++k)
        if (!field.gone(k) && (field.state(k) == brawler_state::kChase || field.state(k) == brawler_state::kStrike))
            engaged += 1;
    state.counters["engaged"] = engaged;
}
BENCHMARK(BM_Brawlers6)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
