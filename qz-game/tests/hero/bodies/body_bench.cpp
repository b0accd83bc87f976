// A Giant Zinko punch tick in the hero room: the frame update in the first
// punch's hit window (the sweep's three strikes and the fist's directed hit),
// then the body step (the rider, the glow, a shockwave request and the
// hits).
#include <benchmark/benchmark.h>

#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/tests/support/body_fakes.hpp"

namespace qz::game {
namespace {

void BM_GiantZinkoPunchTick(benchmark::State& state) {
    test::BodyRunRig run(2, 90, body_class::kGiant);
    run.rig.add_grid_mobys(300);
    const PadFrame still = test::pad_stick(0.0f, 0.0f);
    for (int t = 0; t < 5; ++t) {
        run.rig.step(still);
        run.body_tick();
    }
    hero_set_state(run.rig.hero, run.rig.args(), 96, true);
    // Into the hit window of the first punch (animation time 7 to 14).
    while (run.rig.anim.anim_query().time.to_host() < 9.0f) {
        run.rig.step(still);
        run.body_tick();
    }
    const HeroRecord hero = run.rig.hero;
    const HeroAnimState anim = run.rig.anim.state;
    const MobyArray mobys = run.rig.mobys;
    size_t hits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        run.rig.hero = hero;
        run.rig.anim.state = anim;
        run.rig.mobys = mobys;
        run.rig.hero.giant_requests.push_back(GiantShockwaveRequest{{hero.position.x, hero.position.y, hero.position.z}});
        run.game.deferred.calls.clear();
        state.ResumeTiming();
        run.rig.step(still);
        hits = run.rig.hero.body_hits.size();
        run.body_tick();
    }
    state.SetLabel(hits == 4 ? "sweep and fist" : "no fist hit");
}
BENCHMARK(BM_GiantZinkoPunchTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
