// The 27 sea and liquid kinds run headless through the update dispatcher on
// a synthetic level 8: the hero walks about, climbs over the pools' window
// and drops through the lava; one digest a tick of the sea slots, the moby
// bytes the kinds set, the queued draw calls, the snapshot's lava mark, the
// particle counts and the seed.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/update_codes.hpp"
#include "qz-game/src/water/sea/sea_update.hpp"
#include "qz-game/tests/support/sea_world.hpp"

namespace qz::game {
namespace {

struct SeaRun {
    std::vector<uint64_t> digests;
    int64_t lava_tick = -1;  // the tick the snapshot was marked
    uint64_t draw_calls = 0;
};

void add_sea_slot(Digest& d, const SeaSlot& s) {
    d.add(s.phases, s.phase_pair_b, s.height, s.last_hero_xy, s.last_hero_z, s.wobble, s.wobble_base, s.pool_phases,
          s.pool_pair_1, s.pool_offsets, s.pool_pair_2, s.pool_pair_3, s.pool_pair_4, s.pool_alpha, s.pool_pad,
          s.style, s.started);
}

SeaRun run_seas(int ticks) {
    test::SeaLevel l;
    ServicesContext ctx = l.ctx();
    ctx.game.current_level = 8;
    ctx.hero.held_voice = 4;
    ctx.seed = 0x5EA5EA;
    SeaRun run;
    float z = 200.0f;
    for (int tick = 0; tick < ticks; ++tick) {
        // The moby run hands the engine last tick's calls and starts afresh.
        ctx.game.deferred = deferred_block_new();
        ctx.frame = static_cast<uint64_t>(tick);
        const float dz = tick < 60 ? 0.0f : -1.0f;
        z = z + dz;
        if (z < 20.0f) z = 200.0f;
        const float x = 100.0f + 40.0f * host::sin_f32(static_cast<float>(tick) * 0.05f);
        l.hero_at(ctx, x, 100.0f, z);
        ctx.hero.frame_displacement = {Ps2Float::from_host(0.0f), Ps2Float::from_host(0.0f),
                                       Ps2Float::from_host(dz), Ps2Float::from_host(0.0f)};
        for (uint64_t row = 0; row < 27; ++row)
            moby_update_dispatch(entry_code(kSeaKind, static_cast<uint32_t>(row)), ctx, test::sea_moby_slot(row));
        Digest d;
        for (const SeaSlot& s : ctx.game.water_state.sea_slots) add_sea_slot(d, s);
        for (uint64_t row = 0; row < 27; ++row) {
            const MobyRecord& m = l.level.moby(test::sea_moby_slot(row));
            d.add(m.state, m.activation_distance, m.spawn_mark);
        }
        for (const auto* queue : {&ctx.game.deferred.calls, &ctx.game.deferred.third}) {
            d.add(static_cast<uint64_t>(queue->size()));
            for (const DeferredCall& c : *queue) d.add(c.kind, c.byte, c.value, c.argument);
        }
        d.add(ctx.seed);
        const bool marked = ctx.game.hero_snapshot_cache && ctx.game.hero_snapshot_cache->second.lava_contact == 1;
        d.add(marked);
        for (const auto& [type, count] : ctx.game.particle_types.counts) d.add(type, count);
        run.digests.push_back(d.finish());
        if (marked && run.lava_tick < 0) run.lava_tick = tick;
        run.draw_calls += ctx.game.deferred.calls.size() + ctx.game.deferred.third.size();
    }
    return run;
}

TEST(SeaHeadless, TwoRunsOfAllKindsAgreeTickForTick) {
    const SeaRun a = run_seas(240);
    const SeaRun b = run_seas(240);
    ASSERT_EQ(a.digests.size(), 240u);
    EXPECT_EQ(a.digests, b.digests);
    // The hero drops from 200 from tick 60 on, a unit a tick: he is at 44
    // (under the lava surface at 44 for the first time at 43) on tick 216.
    EXPECT_EQ(a.lava_tick, 216);
    EXPECT_EQ(a.lava_tick, b.lava_tick);
    // Every kind draws on every tick but its first (row 4 on all of them),
    // less the ocean's and the pools' ticks out of reach: far more than none.
    EXPECT_GT(a.draw_calls, 20u * 239u);
    EXPECT_LE(a.draw_calls, 27u * 240u);
    // The digests change from tick to tick (the phases move).
    EXPECT_NE(a.digests[100], a.digests[101]);
}

}  // namespace
}  // namespace qz::game
