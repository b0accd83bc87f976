// The trigger logic of level 13, one tick of 20 units: four watchers over
// four mobys each and a help trigger, eight fading panels and seven relays
// on a linked moby whose state turns between their lists every 25 ticks, so
// the panels keep fading and the relays keep toggling (target: under 10 us
// per tick).
#include <memory>

#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/help.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/trigger.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/zidedi_creatures.hpp"

namespace qz::game {
namespace {

Ps2Float zidedi_trig_bench_w(float v) { return Ps2Float::from_host(v); }

void BM_ZidediTriggerUnits20(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(40, 0);
    level.with_providers = false;
    level.game.current_level = 13;
    auto shapes = std::make_shared<formats::LevelShapes>();
    shapes->cuboids = {test::cuboid_at(0.0f, 0.0f, 0.0f), test::cuboid_at(10.0f, 0.0f, 0.0f)};
    auto record = std::make_shared<SharedLevelRecord>();
    record->shapes = shapes;
    level.game.shared_level_record = record;
    MobyArray& t = level.table;
    // Rows 1..4 watchers over 21..36, 5..12 panels, 13..19 relays, 20 the
    // help trigger; row 37 the linked moby, 38 the relays' target.
    constexpr uint64_t kLinked = 37, kTarget = 38;
    for (uint64_t k = 0; k < 4; ++k) {
        const int32_t first = static_cast<int32_t>(21 + 4 * k);
        test::zidedi_watcher(t, 1 + k, 2, {first, first + 1, first + 2, first + 3});
    }
    for (uint64_t row = 21; row <= 38; ++row) {
        t.records[row].class_id = 100;
        t.records[row].state = 1;
    }
    for (uint64_t row = 5; row <= 12; ++row)
        test::zidedi_fade_panel(t, row, kLinked, test::zidedi_state_list({7}), test::zidedi_state_list({9}), row % 2 == 0);
    for (uint64_t row = 13; row <= 19; ++row)
        test::zidedi_relay(t, row, kLinked, kTarget, test::zidedi_state_list({7}), test::zidedi_state_list({9}),
                           {3, 4, 255, 255, 255, 255, 255, 255}, false);
    test::zidedi_help_trigger(t, 20, 0, -1, 1);
    uint64_t frame = 1;
    for (auto _ : state) {
        ServicesContext ctx = level.context(++frame);
        t.records[kLinked].state = (frame / 25) % 2 == 0 ? 7 : 9;
        ctx.hero.position = {zidedi_trig_bench_w((frame & 1) != 0 ? 0.0f : 10.0f), zidedi_trig_bench_w(0),
                             zidedi_trig_bench_w(0), zidedi_trig_bench_w(1)};
        level.game.help_state.reset_word = -1;
        for (uint64_t row = 1; row <= 4; ++row) zidedi_watch_update(ctx, row);
        for (uint64_t row = 5; row <= 12; ++row) zidedi_fade_panel_update(ctx, row);
        for (uint64_t row = 13; row <= 19; ++row) zidedi_relay_update(ctx, row);
        zidedi_help_update(ctx, 20);
        benchmark::DoNotOptimize(t.records.data());
    }
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_ZidediTriggerUnits20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
