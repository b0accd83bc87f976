// The swamp beast's effect draws of one frame: the beam's three cones, the
// shimmer at its full level, the fire line, a shock ring and the tongue
// (target: under 80 us for the five draws); the tongue's step with its
// crawlers out and the beast's whole tick holding the hero on its tongue
// (target: under 50 us each).
#include <benchmark/benchmark.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/beast.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/beast_fx.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/swamp_arena.hpp"

namespace qz::game {
namespace {

void BM_BeastFxDraws(benchmark::State& state) {
    test::SwampArena a;
    a.beast(1);
    a.moby(2).class_id = 1046;
    a.moby(2).state = 1;
    a.moby(2).pvars.assign(32, 0);
    creature_host::set_pvar_f32(a.ctx.table, 2, 8, 2.0f);
    creature_host::set_pvar_f32(a.ctx.table, 2, 16, 3.0f);
    creature_host::set_pvar_f32(a.ctx.table, 1, 456, 1.0f);
    uint64_t frame = 0;
    size_t quads = 0;
    for (auto _ : state) {
        a.game().beast_effects.frame_copy = frame++;
        for (uint32_t address :
             {beast_fx_hook::kBeam, beast_fx_hook::kShimmer, beast_fx_hook::kFireLine, beast_fx_hook::kTongue})
            for (const FxPrimBatch& b : zezadu_beast_fx_hook_draw(a.ctx.table, a.game(), address, 1)) quads += b.prims.size();
        for (const FxPrimBatch& b : zezadu_beast_fx_hook_draw(a.ctx.table, a.game(), beast_fx_hook::kRing, 2))
            quads += b.prims.size();
    }
    benchmark::DoNotOptimize(quads);
}
BENCHMARK(BM_BeastFxDraws)->Unit(benchmark::kMicrosecond);

// The tongue held out toward a hero who circles the beast, its crawlers on
// it (the pool never fills: the step lets those past the root go).
void BM_BeastTongueStep(benchmark::State& state) {
    test::SwampArena a;
    a.beast(1);
    ParticleSystem particles;
    a.run.install(a.ctx, &particles);
    a.run.routines.particles = default_moby_routines().particles;
    a.game().beast_effects.reseed = 1;
    const Ps2Vec anchor = creature_host::point(120, 120, 12, 1);
    for (int t = 0; t < 120; ++t) zezadu_beast_fx_tongue_step(a.ctx, 1, anchor);
    float angle = 0;
    float best = 0;
    for (auto _ : state) {
        angle = angle + 0.01f;
        a.ctx.hero.position.x = creature_host::w(120.0f + 12.0f * host::cos_f32(angle));
        a.ctx.hero.position.y = creature_host::w(120.0f + 12.0f * host::sin_f32(angle));
        best += zezadu_beast_fx_tongue_step(a.ctx, 1, anchor);
        a.game().deferred.calls.clear();
    }
    benchmark::DoNotOptimize(best);
}
BENCHMARK(BM_BeastTongueStep)->Unit(benchmark::kMicrosecond);

// The beast's tick while its tongue holds the hero: the carry and a theft
// step each tick (the hero's stock is empty, so no pickup piles up).
void BM_BeastTongueHold(benchmark::State& state) {
    test::SwampArena a;
    ParticleSystem particles;
    a.run.install(a.ctx, &particles);
    a.run.routines.particles = default_moby_routines().particles;
    a.animated(kSwampBeastClass, 15, 240);
    a.beast(1, beast_state::kIdle);
    a.swamp_paths(1);
    MobyRecord& m = a.moby(1);
    m.matrix = {};
    m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = creature_host::w(1.0f);
    m.anim.speed = creature_host::w(1.0f);
    m.scene_state = 6;
    for (uint64_t at : {beast_pv::kStompCool, beast_pv::kCloseCool, beast_pv::kFireCool, beast_pv::kTongueCool})
        pvar_write_u16(a.ctx.table, 1, at, 30000);
    pvar_write_u32(a.ctx.table, 1, beast_pv::kPathPoint, 0xffffffffu);
    pvar_write_u8(a.ctx.table, 1, beast_pv::kTongueAllowed, 1);
    a.game().beast_effects.reseed = 1;
    a.hero_at(128, 120);
    beast_tongue_start(a.ctx, 1, 15);
    for (int t = 0; t < 120 && creature_host::pvar_u8(a.ctx.table, 1, 452) == 0; ++t) {
        ++a.ctx.frame;
        a.tick_beast(1);
    }
    a.ctx.hero.state = 120;
    if (a.ctx.table[1].state != beast_state::kTongue || creature_host::pvar_u8(a.ctx.table, 1, 452) == 0)
        state.SkipWithError("the tongue does not hold the hero");
    for (auto _ : state) {
        ++a.ctx.frame;
        pvar_write_u32(a.ctx.table, 1, 356, 0);
        pvar_write_u16(a.ctx.table, 1, 414, 0);
        pvar_write_u16(a.ctx.table, 1, beast_pv::kCloseCool, 30000);
        a.tick_beast(1);
        a.game().deferred.calls.clear();
        a.game().event_log = {};
    }
    if (a.ctx.table[1].state != beast_state::kTongue) state.SkipWithError("the tongue let go");
    benchmark::DoNotOptimize(a.ctx.table[1].state);
}
BENCHMARK(BM_BeastTongueHold)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
