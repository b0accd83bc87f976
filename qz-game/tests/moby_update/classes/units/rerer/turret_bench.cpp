// A tick of the manned rerer turret at its busiest: the stick swinging it,
// a fire button held (a shell every 20 ticks with its muzzle sparks), ten
// watched targets (three of class 1278) scanned for the lock-on, and its HUD
// of 38 items (target: under 15 us a tick).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/turret.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/turret_shell.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/tests/support/rerer_turret_post.hpp"

namespace qz::game {
namespace {

using formats::test::f;
constexpr uint64_t kTurretBenchFirstTarget = 20;

void BM_RererTurretManned(benchmark::State& state) {
    test::RererTurretPost post;
    post.set_i32(rerer_turret_pvar::kLinked, -1);
    for (uint64_t k = 0; k < rerer_turret_pvar::kTargetCount; ++k) {
        const uint64_t row = kTurretBenchFirstTarget + k;
        MobyRecord& m = post.t(row);
        m.class_id = k % 3 == 0 ? 1278 : 326;
        m.state = 1;
        const float a = -1.2f + 0.25f * static_cast<float>(k);
        m.position = {f(100.0f + 40.0f * static_cast<float>(k % 2 == 0 ? 1 : -1)), f(100.0f + 10.0f * a), f(30.0f),
                      f(1.0f)};
        post.set_i32(rerer_turret_pvar::kTargets + 4 * k, static_cast<int32_t>(row));
    }
    post.mount();
    if (post.turret().state != rerer_turret_state::kManned) state.SkipWithError("the turret is not manned");
    PadState& pad = post.level.hero.input.pad;
    pad.buttons = 0x20;
    uint64_t items = 0, ticks = 0, shells = 0;
    for (auto _ : state) {
        pad.game_sticks[2] = f((ticks / 90) % 2 == 0 ? 0.7f : -0.7f);
        pad.game_sticks[3] = f((ticks / 60) % 2 == 0 ? 0.4f : -0.4f);
        ServicesContext ctx = post.ctx();
        ++post.frame;
        ctx.game.deferred = deferred_block_new();
        ctx.game.hud_quads.clear();
        ctx.camera_yaw = post.turret().rotation.z;
        rerer_turret_update(ctx, test::kTurretRow);
        for (const DeferredCall& c : ctx.game.deferred.calls)
            if (c.kind == deferred_kind::kFrameHook) rerer_turret_hud(ctx, c.argument);
        // The shells fly off in the game; here they are taken away at once.
        for (uint64_t s = kTurretBenchFirstTarget + 10; s < post.level.table.size(); ++s)
            if (post.t(s).class_id == kTurretShellClass && post.t(s).state < 128) {
                despawn_moby(ctx, s);
                ++shells;
            }
        items += ctx.game.hud_quads.size();
        ++ticks;
        benchmark::DoNotOptimize(ctx.game.hud_quads.data());
    }
    state.counters["hud_items"] = ticks != 0 ? static_cast<double>(items) / static_cast<double>(ticks) : 0.0;
    state.counters["shells"] = static_cast<double>(shells);
}
BENCHMARK(BM_RererTurretManned)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
