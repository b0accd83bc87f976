// One tick of the rorive and the ririz help unit with the hero in none of
// their cuboids and every watched moby in place (target: under 10 us each).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/help.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/help.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

template <bool kRorive>
void BM_LevelHelpUnit(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(40, 0);
    level.with_providers = false;
    level.game.level_bytes.assign(128, 0);
    MobyRecord& m = level.table.records[1];
    m.class_id = kRorive ? kRoriveHelpClass : kRirizHelpClass;
    m.state = 1;
    m.pvars.assign(112, 0xFF);  // every cuboid, group and watched word -1
    for (uint64_t k = 2; k <= 40; ++k) {
        MobyRecord& o = level.table.records[k];
        o.class_id = 280;
        o.state = 1;
    }
    uint64_t frame = 100;
    for (auto _ : state) {
        ServicesContext ctx = level.context(++frame);
        if constexpr (kRorive) rorive_help_update(ctx, 1);
        else ririz_help_update(ctx, 1);
        benchmark::DoNotOptimize(level.table.records.data());
    }
}
BENCHMARK(BM_LevelHelpUnit<true>)->Name("BM_RoriveHelp")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelHelpUnit<false>)->Name("BM_RirizHelp")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
