// The hero's procedural pose step at its busiest: standing idle with an item
// held before the room's wall (the arm probe hits), the back item worn, the
// look-around, sway and blink running, every spring of the bank moving.
#include <benchmark/benchmark.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game {
namespace {

using formats::test::f;

void BM_HeroPoseStep(benchmark::State& state) {
    test::HeroRig rig(Ps2Vec{f(119.5f), f(102.0f), f(static_cast<float>(test::room::kUpper)), {}});
    rig.add_grid_mobys(300);
    HeroRecord& h = rig.hero;
    h.state = 0;
    h.held_item_layer_mode = 1;
    h.held_item_id = 3;
    h.item_pose_active = 1;
    h.state_fx_code = 104;
    h.back_item = BackItem{};
    h.back_item->part_b.anim.target_sequence = 1;
    int32_t tick = 0;
    for (auto _ : state) {
        for (JointSpring& s : h.spring_bank) s.angle[0] = f(0.2f);
        hero_pose_step(h, rig.args(), tick++);
        benchmark::DoNotOptimize(h.spring_bank);
    }
    state.SetLabel(h.item_pose_blocked != 0 ? "arm blocked" : "arm free");
}
BENCHMARK(BM_HeroPoseStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
