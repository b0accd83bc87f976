// A rock field in flight: 20 drifting rocks and 10 fragments, some touching
// each other or a post, one tick of every one (both probe parities in
// turn), target under 60 us of the 16.7 ms tick.
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/rocks.hpp"
#include "qz-game/tests/support/zidedi_arena.hpp"

namespace qz::game {
namespace {

// Times one zidedi_rocks_update call for each of rows 2 to 31 and puts the field back between
// passes, so every pass starts from the same 30 rows. All of them begin in the drifting state,
// which keeps the set-up, homing and waiting ticks out of the figure. Only the frame number
// carries over, so successive passes probe different halves of the rows.
void BM_ZidediRockField(benchmark::State& state) {
    test::ZidediArena r(34);
    r.hero_at(330, 300, 210);
    r.fly_ship();
    const auto word = [](float v) { return Ps2Float::from_host(v); };
    for (uint64_t k = 0; k < 30; ++k) {
        const uint64_t row = 2 + k;
        const float x = 335.0f + 3.0f * float(k % 10), y = 290.0f + 6.0f * float(k / 10);
        r.rock(row, x, y, 210.0f, 1.0f + 0.1f * float(k % 7), 1.0f, 0.5f, 0.0f);
        MobyRecord& m = r.moby(row);
        if (k >= 20) m.class_id = kZidediRockFragmentClass;
        m.state = zidedi_rocks_state::kDrifting;
        m.always_active = 1;
        pvar_write_vec4(r.ctx.table, row, zidedi_rocks_pvar::kHome, {word(x), word(y), word(210), word(20)});
        pvar_write_vec4(r.ctx.table, row, zidedi_rocks_pvar::kVelocity, {word(0.02f), word(0.01f), word(0), word(0)});
        pvar_write_u16(r.ctx.table, row, zidedi_rocks_pvar::kGenerations, 2);
        pvar_write_u16(r.ctx.table, row, zidedi_rocks_pvar::kCooldown, k % 3 == 0 ? 0 : 200);
        if (k >= 20) {
            pvar_write_u32(r.ctx.table, row, zidedi_rocks_pvar::kFragment, 1);
            // The word holds a row plus one, so 3 names the rock in row 2, which the probes of
            // these fragments then pass over.
            pvar_write_u32(r.ctx.table, row, zidedi_rocks_pvar::kLastPartner, 3);
        }
    }
    const MobyArray start = r.ctx.table;
    const uint32_t seed = r.ctx.seed;
    uint64_t frame = 0;
    for (auto _ : state) {
        r.ctx.frame = ++frame;
        for (uint64_t row = 2; row < 32; ++row) zidedi_rocks_update(r.ctx, row);
        state.PauseTiming();
        // Splits spawn fragments and spend draws, and events and damage records pile up, so
        // without this step each pass would time different work from the one before.
        r.ctx.table = start;
        r.ctx.seed = seed;
        r.game().moby_events.clear();
        r.game().damage_table = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ZidediRockField)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
