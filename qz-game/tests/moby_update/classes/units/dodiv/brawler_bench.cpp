// The dodiv brawler update for 6 alerted brawlers of one group spreading
// round the hero as he circles among them (target: 40 us per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/brawler.hpp"
#include "qz-game/tests/support/dodiv_brawler_field.hpp"

namespace qz::game {
namespace {

void BM_DodivBrawlerUpdate6(benchmark::State& state) {
    test::DodivBrawlerField f(8);
    // Puts the six on a grid 5 units apart: brawler 1 at (101, 96), 3 at (96, 101), 6 at (96,
    // 106).
    for (uint64_t b = 1; b <= 6; ++b) f.brawler(b, 96.0f + float(b % 3) * 5.0f, 96.0f + float(b / 3) * 5.0f);
    f.group(1, {1, 2, 3, 4, 5, 6});
    f.solid(f.ctx.hero_slot, 0.5f);
    f.ctx.seed = 0x1202u;
    uint64_t frame = 0;
    const auto tick = [&] {
        f.ctx.frame = frame;
        // A full circle of radius 3 takes about 1,571 ticks.
        const float a = 0.004f * static_cast<float>(frame);
        f.hero_at(102.0f + 3.0f * host::cos_f32(a), 102.0f + 3.0f * host::sin_f32(a));
        f.follow(f.ctx.hero_slot);
        // Drops any hit the hero took, so damage does not pile up on him.
        f.moby(f.ctx.hero_slot).damage_slot = 255;
        // Alerts them again at regular intervals, so a long measurement does not drift into timing
        // idle brawlers.
        if (frame % 150 == 0)
            for (uint64_t b = 1; b <= 6; ++b) pvar_write_u32(f.ctx.table, b, dodiv_brawler_pvar::kAlertRequest, 1);
        ++frame;
        for (uint64_t b = 1; b <= 6; ++b) f.step(b);
    };
    // Untimed ticks get the group past waking.
    for (int i = 0; i < 300; ++i) tick();
    for (auto _ : state) tick();
    // Items are single brawler updates, six per timed tick.
    state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_DodivBrawlerUpdate6)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
