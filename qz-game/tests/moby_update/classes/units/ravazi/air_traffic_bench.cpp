// Twenty level-3 craft flying the loop in view (banking, set-A particles
// into a full particle list), one tick of their updates (target: under
// 60 us per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/air_traffic.hpp"
#include "qz-game/tests/support/flyer_paths.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

void BM_AirTraffic20(benchmark::State& state) {
    namespace ap = ravazi_air_traffic_pvar;
    constexpr uint64_t kCraft = 20;
    // The craft take slots 1 to 20, so the table needs one record more than there are craft.
    test::MobyRunLevel level = test::MobyRunLevel::plain(kCraft + 1, 8);
    const auto w = [](float v) { return Ps2Float::from_host(v); };
    level.game.path_table.push_back(test::flyer_closed_loop());
    const uint16_t classes[] = {115, 116, 117, 118, 120, 132};
    for (uint64_t k = 1; k <= kCraft; ++k) {
        MobyRecord& m = level.table.records[k];
        m.class_id = classes[k % 6];
        m.state = 0;
        m.always_active = 1;
        // The modulo 5 keeps to the loop's five distinct points, leaving out the repeated last
        // one.
        m.position = level.game.path_table[0][k % 5];
        m.pvars.assign(ap::kBlock, 0);
        // Every fifth craft gets index 0, for which start-up looks for the nearest point; that is
        // the one it was just placed on.
        pvar_write_u32(level.table, k, ap::kPoint, static_cast<uint32_t>(k % 5));
        pvar_write_f32(level.table, k, ap::kSpeed, w(0.3f + 0.01f * static_cast<float>(k)));
        pvar_write_f32(level.table, k, ap::kYawDivisor, w(8.0f));
        pvar_write_f32(level.table, k, ap::kRollTurnRate, w(120.0f));
        pvar_write_f32(level.table, k, ap::kPitchTurnRate, w(90.0f));
        pvar_write_f32(level.table, k, ap::kBankFirst, w(6.0f));
        pvar_write_f32(level.table, k, ap::kBankSecond, w(0.5f));
        pvar_write_f32(level.table, k, ap::kWobbleAmplitude, w(0.05f));
        pvar_write_f32(level.table, k, ap::kWobbleRate, w(4.0f));
        pvar_write_u32(level.table, k, ap::kVoice, 0xFFFFFFFFu);
    }
    uint64_t frame = 1;
    // This untimed pass takes each craft out of state 0, so the timed loop measures flight and not
    // start-up.
    for (uint64_t k = 1; k <= kCraft; ++k) {
        ServicesContext ctx = level.context(frame);
        ravazi_air_traffic_update(ctx, k);
    }
    for (auto _ : state) {
        // The context is built anew for each iteration, so its small cost is part of the measured
        // time, and the frame number keeps rising.
        ServicesContext ctx = level.context(++frame);
        ctx.view_position = {w(100), w(100), w(40), w(1)};
        for (uint64_t k = 1; k <= kCraft; ++k) ravazi_air_traffic_update(ctx, k);
        benchmark::DoNotOptimize(level.table.records.data());
    }
    // One iteration is a tick of all twenty craft; counting items per craft makes the reported
    // rate updates per second.
    state.SetItemsProcessed(state.iterations() * kCraft);
}
BENCHMARK(BM_AirTraffic20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
