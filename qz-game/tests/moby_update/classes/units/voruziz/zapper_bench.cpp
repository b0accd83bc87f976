// Level 14's zapper: four zappers of one group firing their beams a tick,
// with their glow points and sparks, and their glow record's frame and
// effect hooks (target: under 40 us a tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/arcs.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/zapper.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

// The rig is built once outside the timed loop. Each iteration then re-arms the zappers, runs
// their updates, and runs the glow hooks on the same context, so one iteration stands for one tick
// of all four.
void BM_VoruzizZapperFourFiring(benchmark::State& state) {
    test::VoruzizLevel v;
    const int32_t region = v.add_path({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}});
    std::vector<uint16_t> members;
    // Rows start at 1 because row 0 is the hero's moby, which is placed below.
    for (uint64_t r = 1; r <= 4; ++r) {
        MobyRecord& m = v.moby(r);
        m.class_id = kVoruzizZapperClass;
        m.group = 2;
        m.state = zapper_state::kFire;
        m.pvars.assign(kZapperBlockBytes, 0);
        // The zappers stand at x 20, 40, 60 and 80 with y 30. From the hero at (50, 50) the outer
        // two are about 36.1 away and the inner two about 22.4, so all four lie within the range
        // of 40.
        m.position = {Ps2Float::from_host(20.0f * float(r)), Ps2Float::from_host(30.0f), Ps2Float::from_host(0.0f),
                      Ps2Float::from_host(1.0f)};
        test::put_i32(m, zapper_pvar::kPath, -1);
        test::put_i32(m, zapper_pvar::kRegion, region);
        test::put_f32(m, zapper_pvar::kRange, 40.0f);
        members.push_back(static_cast<uint16_t>(r));
    }
    v.put_group(2, members);
    v.put_hero(50, 50, 0);
    v.moby(0).position = v.level.hero.position;
    for (auto _ : state) {
        for (uint64_t r = 1; r <= 4; ++r) {
            MobyRecord& m = v.moby(r);
            // State, beam count and arc claim are renewed before every tick, since firing uses up
            // the count and gives the arc back at its end.
            m.state = zapper_state::kFire;
            pvar_write_u16(v.level.table, r, zapper_pvar::kBeam, 60);
            voruziz_arcs_claim(v.level.game, r, 1, 0);
        }
        // Without this the list would grow from one iteration to the next.
        v.level.game.deferred.calls.clear();
        ServicesContext ctx = v.context();
        for (uint64_t r = 1; r <= 4; ++r) voruziz_zapper_update(ctx, r);
        for (uint64_t r = 1; r <= 4; ++r) {
            voruziz_zapper_glows_frame_hook(ctx, r);
            const std::vector<FxPrimBatch> lists = voruziz_zapper_glows_fx(v.level.table, r);
            benchmark::DoNotOptimize(lists.data());
        }
        benchmark::DoNotOptimize(v.level.game.deferred.calls.data());
    }
}
BENCHMARK(BM_VoruzizZapperFourFiring)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
