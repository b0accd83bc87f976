// The pod launcher with its twenty pods in flight over a floor, one tick of
// the launcher and the pods (target: under 30 us per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/timed_switch.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

// The launcher sits in slot 1 and the pods in slots 2 to 21.
void BM_PodLauncher20(benchmark::State& state) {
    namespace tsl = timed_switch_launcher_pvar;
    namespace tsd = timed_switch_pod_pvar;
    constexpr uint64_t kPods = 20;
    constexpr uint64_t kLauncher = 1;
    test::MobyRunLevel level = test::MobyRunLevel::plain(kPods + 2, 4);
    const auto w = [](float v) { return Ps2Float::from_host(v); };
    test::LevelBuilder floor;
    floor.floor(22, 31, 22, 31, 18.0, 31);
    level.world->level = floor.build();
    level.classes->templates[kTimedSwitchPodClass] = MobySpawnTemplate{.has_update = 1, .scale = w(2.0f)};
    MobyRecord& l = level.table.records[kLauncher];
    l.class_id = kTimedSwitchLauncherClass;
    l.state = 1;
    l.position = {w(100.0f), w(100.0f), w(20.0f), w(0.0f)};
    // The block is sized before the writes below, which store into it.
    l.pvars.assign(tsl::kBlock, 0);
    pvar_write_f32(level.table, kLauncher, tsl::kHealth, w(10.0f));
    pvar_write_f32(level.table, kLauncher, tsl::kRange, w(30.0f));
    pvar_write_u8(level.table, kLauncher, tsl::kMaximum, 30);
    pvar_write_u32(level.table, kLauncher, tsl::kTargetIndex, 1);
    for (uint64_t k = 0; k < 4; ++k) pvar_write_u32(level.table, kLauncher, tsl::kCuboids + 4 * k, ~0u);
    // Sets up one pod and its entry in the launcher. Both links hold a slot plus 1: pod 0 in slot
    // 2 stores 2 for the launcher, and the launcher stores 3 for it. Position, velocity and
    // variables are all rewritten, so the same call also resets a pod in flight.
    const auto place = [&](uint64_t k) {
        const uint64_t s = k + 2;
        MobyRecord& p = level.table.records[s];
        p.class_id = kTimedSwitchPodClass;
        p.state = 0;
        // The pods start in a row from x = 92 to 107.2 around the launcher at 100, so no two share
        // a position.
        p.position = {w(92.0f + 0.8f * float(k)), w(100.0f + 0.3f * float(k % 5)), w(30.0f), w(0.0f)};
        p.scale = w(1.0f);
        p.pvars.assign(128, 0);
        pvar_write_vec4(level.table, s, tsd::kVelocity, {w(0.02f), w(0.01f), w(0.03f), w(0.0f)});
        pvar_write_u32(level.table, s, tsd::kLauncher, kLauncher + 1);
        // Five times the 100 ticks between two placements.
        pvar_write_u16(level.table, s, tsd::kLife, 500);
        pvar_write_u8(level.table, s, tsd::kSlot, static_cast<uint8_t>(k));
        pvar_write_u32(level.table, kLauncher, tsl::kSlots + 4 * k, static_cast<uint32_t>(s + 1));
    };
    for (uint64_t k = 0; k < kPods; ++k) place(k);
    uint64_t frame = 1;
    for (auto _ : state) {
        // Back into the air every 100 ticks, before any lands.
        if (frame % 100 == 0)
            for (uint64_t k = 0; k < kPods; ++k) place(k);
        // Launcher and pods share one context and so one frame, which advances once per iteration.
        // The placing above is timed too, but its cost is spread over 100 ticks.
        ServicesContext ctx = level.context(++frame);
        timed_switch_launcher_update(ctx, kLauncher);
        for (uint64_t k = 0; k < kPods; ++k) timed_switch_pod_update(ctx, k + 2);
        benchmark::DoNotOptimize(level.table.records.data());
    }
    // Counts pods, so the item rate is per pod while the reported time is for the whole tick.
    state.SetItemsProcessed(state.iterations() * kPods);
}
BENCHMARK(BM_PodLauncher20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
