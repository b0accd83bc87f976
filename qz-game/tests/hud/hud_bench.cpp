// One HUD step with all 13 slots busy, two tanks of 100 bubbles among them
// (target: under 20 us): the watch and request rules, every slot's timer,
// kind rule and drawing, the message line.
#include <benchmark/benchmark.h>

#include "qz-game/src/hud/hud_state.hpp"
#include "qz-game/src/hud/meters/meter_slots.hpp"
#include "qz-game/tests/support/hud_fixture.hpp"

namespace qz::game {
namespace {

void BM_HudUpdateThirteenSlots(benchmark::State& state) {
    HudState s = test::hud_fixture_state();
    hud_set_banner(s, 1, test::bytes_of("Busy\x01HUD"));
    hud_show_message(s, 101, 5000);
    const MeterRequest requests[] = {
        hud_requests::held_item(3, 40),
        hud_requests::health(),
        hud_requests::bolts(),
        {{meter_kind::kTank, 0, 0}, 0, 10000, 30015, 3},
        hud_requests::tank_background(),
        {{meter_kind::kSegmentedBar, 0, 1}, 0, 50, 30005, 5},
        {{meter_kind::kCounter, 0, 2}, 0, 99, 30005, 6},
        {{meter_kind::kCounter, 0, 3}, 0, 99, 30005, 7},
        {{meter_kind::kBoltAlert, 0, 0}, 0, 1, 30030, 8},
        {{meter_kind::kCounter, 0, 4}, 0, 999, 30005, 9},
        {{meter_kind::kCounter, 0, 5}, 0, 999, 30005, 10},
        {{meter_kind::kCounter, 0, 6}, 0, 999, 30005, 11},
        hud_requests::banner(),
    };
    for (const MeterRequest& r : requests) meter_request(s, r);
    HudFrameInput in = hud_substate_init();
    in.health_capacity = 8;
    in.alert_value = 1;
    in.held_flags = 1;
    in.held_item = 3;
    in.held_item_cap = 40;
    uint64_t items = 0, steps = 0;
    // Started and fully open first; then held (hold_all keeps a waiting
    // request from starting, as its show counter leaves -6 at once).
    for (int i = 0; i < 40; ++i) hud_update(s, in);
    s.hold_all = 1;
    for (auto _ : state) {
        ++steps;
        in.bolts = static_cast<int32_t>(steps * 7 % 100000);
        in.health = static_cast<int32_t>(1 + steps % 8);
        in.tank_value = static_cast<int32_t>(steps * 37 % 10000);
        in.tank2_value = static_cast<int32_t>(10000 - steps * 11 % 10000);
        in.alert_clock = static_cast<uint32_t>(steps);
        const HudCommand c{.number = 5, .value = static_cast<int32_t>(steps % 90), .id = static_cast<int32_t>(2 + steps % 5)};
        hud_run_commands(s, std::span(&c, 1));
        const auto list = hud_update(s, in);
        items += list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["items/step"] = benchmark::Counter(static_cast<double>(items), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HudUpdateThirteenSlots);

}  // namespace
}  // namespace qz::game
