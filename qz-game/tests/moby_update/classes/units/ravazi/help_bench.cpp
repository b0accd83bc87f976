// One tick of each help unit with the hero in none of its cuboids but the
// frame's active list to scan (target: under 10 us each).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/help.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/help.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

template <bool kRavazi>
void BM_HelpUnit(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(40, 0);
    level.with_providers = false;
    level.game.level_bytes.assign(128, 0);
    level.game.owned_items.assign(37, 0);
    MobyRecord& m = level.table.records[1];
    m.class_id = kRavazi ? kRavaziHelpClass : kDedazaHelpClass;
    m.state = 1;
    m.pvars.assign(128, 0xFF);  // every cuboid and watched word -1
    for (uint64_t k = 2; k <= 40; ++k) {
        MobyRecord& o = level.table.records[k];
        o.class_id = 280;
        o.state = 1;
        o.activation_distance = 255;
        o.position = {Ps2Float::from_host(float(k)), Ps2Float::from_host(1.0f), Ps2Float::from_host(0.0f), {}};
    }
    uint64_t frame = 1;
    for (auto _ : state) {
        ServicesContext ctx = level.context(++frame);
        if constexpr (kRavazi) ravazi_help_update(ctx, 1);
        else dedaza_help_update(ctx, 1);
        benchmark::DoNotOptimize(level.table.records.data());
    }
}
BENCHMARK(BM_HelpUnit<true>)->Name("BM_RavaziHelp")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HelpUnit<false>)->Name("BM_DedazaHelp")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
