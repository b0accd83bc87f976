// The ravazi train: a tick of an engine pulling six cars at cruise speed
// along its looped track with its runner (target: under 30 us).
#include <benchmark/benchmark.h>

#include <bit>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/train.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace tbf = ravazi_train_field;
namespace tbh = creature_host;

// Keeps the bits of a negative value, so that -1 can be stored as an absent link.
void tb_set_i(test::UnitArena& a, uint64_t r, uint64_t at, int32_t v) {
    pvar_write_u32(a.ctx.table, r, at, std::bit_cast<uint32_t>(v));
}

void BM_TrainOfSixCarsTick(benchmark::State& state) {
    // The engine takes row 1, the runner row 2 and the cars rows 3 to 8, which fit the ten rows of
    // the arena.
    constexpr uint64_t kEngine = 1, kRunner = 2, kFirstCar = 3, kCars = 6;
    test::UnitArena a(10);
    auto& paths = a.game().path_table;
    // A square with sides of 200.
    paths.push_back({tbh::point(100, 100, 8), tbh::point(300, 100, 8), tbh::point(300, 300, 8),
                     tbh::point(100, 300, 8)});
    // The index of the path just added, whatever the arena held before.
    const int32_t track = static_cast<int32_t>(paths.size() - 1);
    MobyRecord& e = a.moby(kEngine);
    e.class_id = kRavaziTrainClass;
    e.state = 1;
    e.pvars.assign(tbf::kEngineBlock, 0);
    a.place(kEngine, 100, 100, 8);
    tb_set_i(a, kEngine, tbf::kFirstCar, int32_t(kFirstCar));
    tb_set_i(a, kEngine, tbf::kTrack, track);
    tb_set_i(a, kEngine, tbf::kStation, track);
    for (uint64_t at : {tbf::kApproach, tbf::kRestartCuboid, tbf::kDepartCuboid, tbf::kArrivalLook, tbf::kDepartLook})
        tb_set_i(a, kEngine, at, -1);
    // Eight links, four bytes apart, all absent, so no troopers add to the measured time.
    for (uint64_t k = 0; k < 8; ++k) tb_set_i(a, kEngine, tbf::kTroopers + 4 * k, -1);
    tb_set_i(a, kEngine, tbf::kRunner, int32_t(kRunner));
    tbh::set_pvar_f32(a.ctx.table, kEngine, tbf::kCruise, 30.0f);
    MobyRecord& r = a.moby(kRunner);
    r.class_id = kRavaziTrainClass;
    r.pvars.assign(tbf::kRunnerBlock, 0);
    for (uint64_t c = 0; c < kCars; ++c) {
        const uint64_t row = kFirstCar + c;
        MobyRecord& m = a.moby(row);
        // The two car classes alternate, starting with the engine's own class.
        m.class_id = c % 2 == 0 ? kRavaziTrainClass : kRavaziTrainCarClass;
        m.state = 1;
        m.pvars.assign(tbf::kCarBlock, 0);
        // The cars stand 12 apart behind the engine, at x = 96, 84 and so on down to 36.
        a.place(row, 96.0f - 12.0f * static_cast<float>(c), 100, 8);
        // Each car links to the next row; the -1 of the last one, row 8, ends the list.
        tb_set_i(a, row, tbf::kNextCar, c + 1 < kCars ? int32_t(row + 1) : -1);
        tbh::set_pvar_f32(a.ctx.table, row, tbf::kCoupling, 2.0f);
    }
    uint32_t running = 0;
    // Set up, to the station; then running at cruise speed.
    for (int k = 0; k < 3; ++k) ravazi_train_update_with(a.ctx, kEngine, running);
    // The state and the speed are forced, so the timed loop starts at cruise speed and doesn't
    // measure the stop at the station or the speeding up.
    a.moby(kEngine).scene_state = ravazi_train_state::kRunning;
    tbh::set_pvar_f32(a.ctx.table, kEngine, tbf::kSpeed, tbh::pvar_f32(a.ctx.table, kEngine, tbf::kCruise));
    a.hero_at(60, 60);
    uint64_t frame = 0;
    for (auto _ : state) {
        a.ctx.frame = frame++;
        ravazi_train_update_with(a.ctx, kEngine, running);
        // Makes the compiler treat the position as used, so the work of the tick can't be dropped.
        benchmark::DoNotOptimize(a.moby(kEngine).position);
    }
    // The counters show where the engine ended and the running value, so a train that stood still
    // can be noticed.
    state.counters["x"] = tbh::f(a.moby(kEngine).position.x);
    state.counters["running"] = running;
}
BENCHMARK(BM_TrainOfSixCarsTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
