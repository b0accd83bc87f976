// The trespasser lock's drawing of a full lock: 24 pieces and fixed pieces
// over the three rings, all twelve lamps on and a ring turning, about 300
// quads a frame (target: under 25 us).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_update/classes/units/trespasser_lock.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

void BM_TrespasserLockDraw(benchmark::State& state) {
    test::UnitArena a(3);
    MobyRecord& m = a.moby(1);
    m.class_id = kTrespasserLockClass;
    m.state = 2;
    m.pvars.assign(kTrespasserLockBlock, 0);
    MobyArray& t = a.ctx.table;
    for (uint64_t r = 0; r < 3; ++r) {
        pvar_write_u32(t, 1, 20 + 4 * r, static_cast<uint32_t>(3 * r));
        for (uint64_t c = 0; c < 12; ++c)
            pvar_write_u32(t, 1, 32 + 48 * r + 4 * c, (c + r) % 3 == 0 ? 0u : (c % 4 == 0 ? 1u : 2u));
    }
    for (uint64_t k = 0; k < 12; ++k) pvar_write_u32(t, 1, 176 + 4 * k, 1);
    pvar_write_u32(t, 1, 224, 2);
    creature_host::set_pvar_f32(t, 1, 228, 0.2f);
    a.game().console_globals[kLockDialTextureWord] = 12;
    uint64_t frame = 0;
    size_t quads = 0;
    for (auto _ : state) {
        a.ctx.frame = frame++;
        a.game().hud_quads.clear();
        trespasser_lock_draw(a.ctx, 1);
        quads = a.game().hud_quads.size();
        benchmark::DoNotOptimize(a.game().hud_quads.data());
    }
    state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(BM_TrespasserLockDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
