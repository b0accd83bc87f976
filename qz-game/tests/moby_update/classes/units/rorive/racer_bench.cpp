// Eight level-5 hover racers with their riders racing round a loop over a
// floor, one tick of their updates (target: under 50 us per tick).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/racer.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

// Lays out a 24-point loop, a floor, class data and a hero already in the ride state, then clears
// eight records to state 0 and numbers them 0 to 7. The 30 warm-up frames come before the timing,
// so the racers' start and the spawning of their riders are not measured. An iteration then builds
// a context for the next frame and updates records 1 to 8 in order. State carries over from one
// iteration to the next, so the timed racers keep moving round the loop.
void BM_RoriveRacers8(benchmark::State& state) {
    namespace rrp = rorive_racer_pvar;
    constexpr uint64_t kRacers = 8;
    test::MobyRunLevel level = test::MobyRunLevel::plain(kRacers + 1, kRacers);
    const auto w = [](float v) { return Ps2Float::from_host(v); };
    PathPoints loop;
    for (int k = 0; k < 24; ++k) {
        const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / 24.0f;
        loop.push_back({w(140.0f + 30.0f * std::cos(a)), w(140.0f + 30.0f * std::sin(a)), w(10.0f), w(0.0f)});
    }
    level.game.path_table.push_back(loop);
    test::LevelBuilder b;
    b.floor(24, 46, 24, 46, 10.0);
    level.world->level = b.build();
    level.classes->data[kRoriveRacerClass] = test::creature_class_data(6, 30);
    level.classes->data[kRoriveRacerRiderClass] = test::creature_class_data(7, 30);
    level.hero.state_kind = kRoriveRacerRideKind;
    level.view_position = {w(140.0f), w(140.0f), w(14.0f), w(1.0f)};
    for (uint64_t k = 1; k <= kRacers; ++k) {
        MobyRecord& m = level.table.records[k];
        m.class_id = kRoriveRacerClass;
        m.state = 0;
        m.always_active = 1;
        // A zeroed block leaves the path words at 0, the one path in the table; the number alone
        // sets the racers apart.
        m.pvars.assign(rrp::kBlock, 0);
        pvar_write_u32(level.table, k, rrp::kNumber, static_cast<uint32_t>(k - 1));
    }
    uint64_t frame = 1;
    for (int warm = 0; warm < 30; ++warm) {
        ServicesContext ctx = level.context(++frame);
        for (uint64_t k = 1; k <= kRacers; ++k) rorive_racer_update(ctx, k);
    }
    for (auto _ : state) {
        ServicesContext ctx = level.context(++frame);
        for (uint64_t k = 1; k <= kRacers; ++k) rorive_racer_update(ctx, k);
        benchmark::DoNotOptimize(level.table.records.data());
    }
    // Counts one item per racer update, so the reported rate is per racer while the time is for
    // eight.
    state.SetItemsProcessed(state.iterations() * kRacers);
}
BENCHMARK(BM_RoriveRacers8)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
