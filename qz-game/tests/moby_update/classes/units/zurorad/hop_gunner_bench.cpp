// Ten hop gunners in the middle of their bursts with their shots in flight,
// one tick of all of them (target: under 60 us).
#include <benchmark/benchmark.h>

#include <memory>

#include "qz-game/src/moby_update/classes/units/zurorad/hop_gunner.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/hop_gunner_shot.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/tests/support/hop_field.hpp"

namespace qz::game {
namespace {

constexpr uint64_t kHopBenchGunners = 10;

void hop_bench_tick(test::HopField& f) {
    for (uint64_t row = 1; row <= kHopBenchGunners; ++row) {
        hop_gunner_update(f.ctx, row);
        if (f.moby(row).state < moby_state::kRemovedStatic) moby_anim_advance(f.ctx, row);
    }
    for (uint64_t s : f.live_of(kHopShotClass)) hop_gunner_shot_update(f.ctx, s);
    ++f.ctx.frame;
}

// The bursts' effect mobys run their own short lives in the game: here they
// are cleared between the timed ticks, so that the table stays as full as a
// level's.
void hop_bench_clear_effects(test::HopField& f) {
    MobyArray& t = f.ctx.table;
    for (uint64_t s = kHopBenchGunners + 1; s < t.size(); ++s) {
        const uint16_t c = t[s].class_id;
        if (t[s].state < moby_state::kRemovedStatic && c != kHopShotClass && c != kHopGunClass) despawn_moby(f.ctx, s);
    }
}

// The field's gunner copied into rows 2 to 10, 60 ticks into the fight.
std::unique_ptr<test::HopField> hop_bench_field() {
    auto f = std::make_unique<test::HopField>(1024, static_cast<int>(kHopBenchGunners + 1));
    for (uint64_t row = 2; row <= kHopBenchGunners; ++row) f->moby(row) = f->gunner();
    for (int k = 0; k < 60; ++k) {
        hop_bench_tick(*f);
        hop_bench_clear_effects(*f);
    }
    return f;
}

void BM_HopGunnersWithShots(benchmark::State& state) {
    auto f = hop_bench_field();
    int ticks = 0;
    for (auto _ : state) {
        hop_bench_tick(*f);
        state.PauseTiming();
        hop_bench_clear_effects(*f);
        if (++ticks == 400) {
            f = hop_bench_field();
            ticks = 0;
        }
        state.ResumeTiming();
    }
    state.counters["shots"] = static_cast<double>(f->live_of(kHopShotClass).size());
}
BENCHMARK(BM_HopGunnersWithShots);

}  // namespace
}  // namespace qz::game
