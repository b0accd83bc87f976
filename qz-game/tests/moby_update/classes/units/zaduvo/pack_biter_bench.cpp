// The pack biter update for 8 biters of one pack roaming toward, biting and
// circling the hero on the pack field (target: under 40 us per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/pack_biter.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/pack_field.hpp"

namespace qz::game {
namespace {

void BM_PackBiterUpdate8(benchmark::State& state) {
    test::PackField f(10);
    for (uint64_t b = 1; b <= 8; ++b) f.biter(b, 100.0f + float(b % 4) * 4.0f, 100.0f + float(b / 4) * 4.0f);
    f.group(1, {1, 2, 3, 4, 5, 6, 7, 8});
    f.ctx.seed = 0x51u;
    uint64_t frame = 0;
    const auto tick = [&] {
        f.ctx.frame = frame;
        const float a = 0.01f * static_cast<float>(frame++);
        f.hero_at(106.0f + 6.0f * host::cos_f32(a), 104.0f + 6.0f * host::sin_f32(a));
        f.moby(f.ctx.hero_slot).damage_slot = 255;
        for (uint64_t b = 1; b <= 8; ++b) {
            pack_biter_update(f.ctx, b);
            moby_anim_advance(f.ctx, b);
        }
    };
    for (int i = 0; i < 200; ++i) tick();
    for (auto _ : state) tick();
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_PackBiterUpdate8)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
