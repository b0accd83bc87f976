// The items update of one tick while the wrench swings through its hit
// window: the model's sequences and placement, the glow, the dispatch, the
// reach, five swept queries and the tip, over recording services.
#include <benchmark/benchmark.h>

#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/tests/support/item_rig.hpp"

namespace qz::game {
namespace {

void BM_ItemsUpdateWrenchSwing(benchmark::State& state) {
    test::ItemRig rig;
    rig.update();  // the wrench is drawn
    rig.hero.state = 19;
    rig.hero.state_kind = hero_kind::kAttack;
    rig.anim.state.time = test::rf(20.0f);
    rig.anim.state.active_seq = 4;
    rig.anim.state.target_seq = 4;
    size_t queries = 0;
    for (auto _ : state) {
        rig.game.queries.clear();
        rig.hero.equipment.swing_hit = 0;
        items_update(rig.hero, rig.selection, rig.mobys, rig.anim, rig.seed, rig.tick(), rig.game, rig.handlers);
        queries = rig.game.queries.size();
        benchmark::DoNotOptimize(rig.hero.equipment.reach_end);
    }
    state.SetLabel(queries == 6 ? "five swept queries and the tip" : "the swing did not query");
}
BENCHMARK(BM_ItemsUpdateWrenchSwing)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
