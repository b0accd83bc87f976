// Eight zidedi fighters of one leader flying their loop of 24 points around
// the player's ship, attacking and firing: one tick of the eight (a share of
// the busiest boss tick's budget of 0.4 ms).
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/fighter.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/tests/support/zidedi_arena.hpp"

namespace qz::game {
namespace {

namespace zbp = zidedi_fighter_pvar;
using formats::Ps2Float;

Ps2Vec fighter_bench_point(float x, float y, float z) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(1.0f)};
}

void BM_ZidediFighterWaveTick(benchmark::State& state) {
    test::ZidediArena r;
    PathPoints loop;
    for (int i = 0; i < 24; ++i) {
        // Points 15 degrees apart on a circle of radius 80.
        const float a = 6.2831853f * float(i) / 24.0f;
        loop.push_back(fighter_bench_point(512 + 80 * std::cos(a), 512 + 80 * std::sin(a), 320));
    }
    r.game().path_table = {loop};
    MobyRecord& leader = r.moby(2);
    leader.class_id = 500;
    leader.state = 2;
    // Without the release the fighters would stay in their wait.
    leader.scene_state = kFighterLeaderReleased;
    leader.pvars.assign(272, 0);
    r.game().controlled.flag = 1;
    r.game().controlled.row = test::kShipRow;
    r.ctx.hero.state = 50;
    r.moby(test::kShipRow).state = 4;
    r.moby(test::kShipRow).position = fighter_bench_point(512, 470, 320);
    r.hero_at(512, 470, 320);
    std::vector<uint64_t> rows;
    for (int i = 0; i < 8; ++i) {
        // The first fighter uses row 3 of the arena, the other seven take spawned rows. The zeroed
        // block leaves each on path 0, the loop above.
        const uint64_t row = i == 0 ? 3 : spawn_moby(r.ctx, kZidediFighterClass).slot;
        MobyRecord& f = r.moby(row);
        f.class_id = kZidediFighterClass;
        f.state = 0;
        f.activation_distance = 1;
        f.pvars.assign(zbp::kBlock, 0);
        pvar_write_u32(r.ctx.table, row, zbp::kLeader, 2);
        // All bits set is -1, no engine voice held.
        pvar_write_u32(r.ctx.table, row, zbp::kEngineVoice, 0xFFFFFFFFu);
        pvar_write_f32(r.ctx.table, row, zbp::kHealth, Ps2Float::from_host(10.0f));
        rows.push_back(row);
    }
    // Warms up untimed, so that set-up and wait are over before the measurement.
    for (int t = 0; t < 120; ++t)
        for (const uint64_t row : rows) zidedi_fighter_update(r.ctx, row);
    // The table each timed tick starts from again. The generator's seed is not put back, so
    // iterations still differ in their draws.
    const MobyArray start = r.ctx.table;
    for (auto _ : state) {
        for (const uint64_t row : rows) {
            // Keeps the fighter on screen; off screen an attack would end.
            r.moby(row).always_active = 1;
            zidedi_fighter_update(r.ctx, row);
        }
        // Attacking fighters count themselves here each tick, and with the count left standing the
        // limit of three would soon hold them all back.
        r.moby(2).pvars.at(kFighterLeaderAttacking) = 0;
        // The table copy and the clearing of the request lists stay outside the measured time; the
        // lists would otherwise grow with each iteration.
        state.PauseTiming();
        r.ctx.table = start;
        r.game().moby_events.clear();
        r.game().sound_requests.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ZidediFighterWaveTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
