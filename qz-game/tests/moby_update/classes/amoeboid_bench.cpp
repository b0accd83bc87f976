// Twenty amoeboids chasing the hero in their region, one tick of all of
// them with their animation (target: under 60 us).
#include <benchmark/benchmark.h>

#include <memory>

#include "qz-game/src/moby_update/classes/amoeboid.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/amoeboid_pool.hpp"

namespace qz::game {
namespace {

constexpr uint64_t kAmoebBenchCount = 20;

struct AmoebBenchField : test::AmoeboidPool {
    AmoebBenchField() : AmoeboidPool(int(kAmoebBenchCount) + 2) {
        // Large ones, each appearing as the hero steps into the appearance
        // cuboid (the set-up's first ticks), then chasing him in the region.
        for (uint64_t r = 1; r <= kAmoebBenchCount; ++r)
            amoeboid(r, kAmoeboidLargeClass, 98.0f + float(r % 5) * 5.0f, 98.0f + float(r / 5) * 5.0f,
                     test::kAmoebAppearCuboid);
        ctx.seed = 0xA30EB1u;
        hero_at(90, 90);
    }
    void tick() {
        moby(ctx.hero_slot).damage_slot = 255;
        for (uint64_t r = 1; r <= kAmoebBenchCount; ++r) {
            if (gone(r)) continue;
            amoeboid_update(ctx, r);
            if (gone(r)) continue;
            if ((moby(r).flags & moby_flag::kNoAnimAdvance) == 0) moby_anim_advance(ctx, r);
        }
        ++ctx.frame;
    }
};

// The field after the hero has woken them and a second of the chase, so
// that the timed ticks are a fight's and not the first ticks' set-up.
std::unique_ptr<AmoebBenchField> amoeb_bench_field() {
    auto f = std::make_unique<AmoebBenchField>();
    for (int k = 0; k < 30; ++k) f->tick();
    f->hero_at(108, 106);
    for (int k = 0; k < 60; ++k) f->tick();
    return f;
}

void BM_Amoeboids20(benchmark::State& state) {
    auto f = amoeb_bench_field();
    int ticks = 0;
    for (auto _ : state) {
        f->tick();
        if (++ticks == 600) {
            state.PauseTiming();
            f = amoeb_bench_field();
            ticks = 0;
            state.ResumeTiming();
        }
    }
    uint64_t awake = 0;
    for (uint64_t r = 1; r <= kAmoebBenchCount; ++r) awake += !f->gone(r) && f->moby(r).state != 0;
    state.counters["awake"] = static_cast<double>(awake);
}
BENCHMARK(BM_Amoeboids20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
