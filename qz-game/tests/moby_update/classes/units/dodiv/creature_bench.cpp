// The nest creature update for 12 nest creatures flying the marked nest path
// and hovering, sensing the hero who circles among them on the nest field
// (target: under 50 us per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/creature.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/nest_field.hpp"

namespace qz::game {
namespace {

void BM_DodivNestCreatures12(benchmark::State& state) {
    test::NestField f(14);
    for (uint64_t b = 1; b <= 12; ++b) f.nest_creature(b, 96.0f + float(b % 4) * 4.0f, 96.0f + float(b / 4) * 4.0f);
    f.ctx.seed = 0x1196u;
    uint64_t frame = 0;
    const auto tick = [&] {
        f.ctx.frame = frame;
        const float a = 0.01f * static_cast<float>(frame++);
        f.hero_at(108.0f + 6.0f * host::cos_f32(a), 104.0f + 6.0f * host::sin_f32(a));
        for (uint64_t b = 1; b <= 12; ++b) {
            dodiv_creature_hover_update(f.ctx, b);
            moby_anim_advance(f.ctx, b);
        }
    };
    for (int i = 0; i < 300; ++i) tick();
    for (auto _ : state) tick();
    state.SetItemsProcessed(state.iterations() * 12);
}
BENCHMARK(BM_DodivNestCreatures12)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
