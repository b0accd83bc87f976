// The crawlers' share of a tick: forty crawlers chasing a bot over the bot
// room's floor, inside a marked region, the chase alone and the whole
// update (target: under 200 us for the forty).
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/crawler.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/crawler_locomotion.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_pvars.hpp"
#include "qz-game/tests/support/bot_room.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::game {
namespace {

// Forty crawlers (rows 1..40) of the given class and block size hunting the
// bot in row 41 inside the marked square 85..155.
void crawl_bench_room(test::BotRoom& r, uint16_t class_id, uint64_t block) {
    r.bot(41, 120, 120);
    for (uint64_t k = 1; k <= 40; ++k) {
        MobyRecord& m = r.moby(k);
        m.class_id = class_id;
        m.state = 10;
        m.always_active = 1;
        m.position = test::vec(100.0f + float(k % 8) * 5.0f, 95.0f + float(k / 8) * 6.0f, 8.0f);
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = test::f32(1.0f);
        m.pvars.assign(block, 0);
        pvar_write_f32(r.ctx.table, k, crawler_pvar::kSpeed, test::f32(3.0f));
        pvar_write_f32(r.ctx.table, k, crawler_pvar::kLeapRange, test::f32(1.0f));
        r.set_u32(k, crawler_pvar::kTarget, 42);
        r.set_u32(k, crawler_pvar::kAlert, 1000);
        r.set_u32(k, crawler_pvar::kWallRegion, 0);
    }
    const auto wall = [](float x, float y) { return Ps2Vec{test::f32(x), test::f32(y), test::f32(8), test::f32(1)}; };
    r.game().path_table = {{wall(85, 85), wall(155, 85), wall(155, 155), wall(85, 155)}};
}

void BM_CrawlersChase40(benchmark::State& state) {
    test::BotRoom r(41);
    crawl_bench_room(r, 1051, 0x250);
    for (auto _ : state) {
        for (uint64_t k = 1; k <= 40; ++k) crawler_chase(r.ctx, k, true);
        benchmark::DoNotOptimize(r.moby(1).position);
    }
}
BENCHMARK(BM_CrawlersChase40)->Unit(benchmark::kMicrosecond);

// The whole update: hit intake, tint, alert, the target search (the region
// the square), the hunt; the alert renewed so that it never runs out.
void BM_CrawlersUpdate40(benchmark::State& state) {
    test::BotRoom r(41);
    crawl_bench_room(r, kCrawlerClass, kCrawlerBlock);
    for (uint64_t k = 1; k <= 40; ++k) {
        pvar_write_f32(r.ctx.table, k, crawler_pvar::kRangeBase, test::f32(12.0f));
        for (uint64_t at : {crawler_pvar::kTargetRegion, crawler_pvar::kEntryPath, crawler_pvar::kForced})
            r.set_u32(k, at, at == crawler_pvar::kTargetRegion ? 0u : 0xffffffffu);
    }
    uint64_t frame = 0;
    for (auto _ : state) {
        r.ctx.frame = frame++;
        for (uint64_t k = 1; k <= 40; ++k) {
            r.set_u32(k, crawler_pvar::kAlertRequest, 1);
            if (r.moby(k).state != 10) r.moby(k).state = 10;
            ririz_crawler_update(r.ctx, k);
        }
        benchmark::DoNotOptimize(r.moby(1).position);
    }
}
BENCHMARK(BM_CrawlersUpdate40)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
