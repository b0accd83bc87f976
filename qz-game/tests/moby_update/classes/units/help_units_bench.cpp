// The rozozuz hints' and the vazera help manager's rules, one tick each with
// the hero inside every box they read and the help taken (so that every
// rule is tested and none is cut short by a text shown); targets: under
// 10 us a tick each.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/rozozuz_hints.hpp"
#include "qz-game/src/moby_update/classes/units/vazera_help.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

// The rig's help record: a table of 150 entries, the 221 slots clear, the help busy.
void busy_help(GameState& g) {
    g.help_state.help_table = std::make_shared<const std::vector<uint16_t>>(300, 0);
    g.help_state.area = {};
    g.help_state.reset_word = 5;
}

void BM_RozozuzHintsTick(benchmark::State& state) {
    test::UnitArena a(4);
    MobyRecord& m = a.moby(1);
    m.class_id = kRozozuzHintsClass;
    m.state = 1;
    m.pvars.assign(64, 0);  // every box cuboid 0
    for (uint64_t row : {2u, 3u}) {
        a.moby(row).state = 2;
        a.moby(row).activation_distance = 255;
        a.place(row, 141, 140, 8);
    }
    a.moby(2).class_id = kRozozuzBoltClass;
    a.moby(3).class_id = kRozozuzHealthClass;
    a.hero_at(140, 140);
    a.ctx.hero.state_kind = 1;
    a.ctx.hero.prev_state = 59;
    a.ctx.frame = 10;
    a.game().planet_flags = {0, 0, 1, 1};
    busy_help(a.game());
    for (auto _ : state) {
        rozozuz_hints_update(a.ctx, 1);
        benchmark::DoNotOptimize(a.moby(1).pvars.data());
    }
}
BENCHMARK(BM_RozozuzHintsTick)->Unit(benchmark::kMicrosecond);

void BM_VazeraHelpTick(benchmark::State& state) {
    test::UnitArena a(4);
    MobyRecord& m = a.moby(1);
    m.class_id = kVazeraHelpClass;
    m.pvars.assign(96, 0);  // every box cuboid 0, group 0
    a.moby(2).class_id = kVazeraHelpRideClass;
    a.hero_at(140, 140);
    a.ctx.hero.state = 114;
    a.ctx.hero.ground_hit_kind = 1;
    a.ctx.hero.ground_hit_moby = 2;
    a.game().level_bytes.assign(128, 0);
    busy_help(a.game());
    for (auto _ : state) {
        vazera_help_update(a.ctx, 1);
        a.game().item_events.clear();
        a.game().level_bytes[20] = 0;
        a.game().change_log.clear();
        benchmark::DoNotOptimize(a.moby(1).pvars.data());
    }
}
BENCHMARK(BM_VazeraHelpTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
