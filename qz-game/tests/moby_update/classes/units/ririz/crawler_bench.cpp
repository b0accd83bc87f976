// The crawlers' share of a tick: forty crawlers chasing a bot over the bot
// room's floor, inside a marked region (target: under 200 us for the forty).
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/crawler_locomotion.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/gadgetbot_pvars.hpp"
#include "qz-game/tests/support/bot_room.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::game {
namespace {

void BM_CrawlersChase40(benchmark::State& state) {
    test::BotRoom r(41);
    r.bot(41, 120, 120);
    for (uint64_t k = 1; k <= 40; ++k) {
        MobyRecord& m = r.moby(k);
        m.class_id = 1051;
        m.state = 10;
        m.position = test::vec(100.0f + float(k % 8) * 5.0f, 95.0f + float(k / 8) * 6.0f, 8.0f);
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = test::f32(1.0f);
        m.pvars.assign(0x250, 0);
        pvar_write_f32(r.ctx.table, k, crawler_pvar::kSpeed, test::f32(3.0f));
        pvar_write_f32(r.ctx.table, k, crawler_pvar::kLeapRange, test::f32(1.0f));
        r.set_u32(k, crawler_pvar::kTarget, 42);
        r.set_u32(k, crawler_pvar::kAlert, 1000);
        r.set_u32(k, crawler_pvar::kWallRegion, 0);
    }
    const auto wall = [](float x, float y) { return Ps2Vec{test::f32(x), test::f32(y), test::f32(8), test::f32(1)}; };
    r.game().path_table = {{wall(85, 85), wall(155, 85), wall(155, 155), wall(85, 155)}};
    for (auto _ : state) {
        for (uint64_t k = 1; k <= 40; ++k) crawler_chase(r.ctx, k, true);
        benchmark::DoNotOptimize(r.moby(1).position);
    }
}
BENCHMARK(BM_CrawlersChase40)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
