// The frame of the game logic per tick (the time column is the time of one
// tick): the update-code lookup and dispatch of 500 mobys (target: under
// 20 us) and the tick's own steps over 500 mobys with neutral neighbours
// (target: under 50 us).
#include <benchmark/benchmark.h>

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/services/tick_state_services.hpp"
#include "qz-game/src/moby_update/update_codes.hpp"
#include "qz-game/src/tick/tick.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game {
namespace {

// 500 mobys whose routines spread over the built-in kinds, the manager tables,
// the units and addresses without a code.
test::SyntheticLevel synthetic_level_of_500() {
    test::SyntheticLevelBuilder b;
    for (int i = 0; i < 499; ++i) b.static_moby(static_cast<uint16_t>(i));
    test::SyntheticLevel level = b.build();
    MobyArray& t = level.play->tick.mobys;
    for (uint64_t slot = 0; slot < t.size(); ++slot) {
        UpdateCode code;
        switch (slot % 5) {
            case 0: code = slot % 75; break;
            case 1: code = entry_code(75 + slot % 3, slot % 7); break;
            case 2: code = unit_code(static_cast<uint32_t>(slot)); break;
            case 3: code = unit_code(static_cast<uint32_t>(606 - slot)); break;
            default: code = kNoUpdateCode; break;
        }
        t.records[slot].has_update = 1;
        t.records[slot].routine_address = code == kNoUpdateCode ? 0x123450 + 4 * static_cast<uint32_t>(slot)
                                                                : update_code_packed_address(code);
    }
    return level;
}

void BM_LookupAndDispatch500(benchmark::State& state) {
    test::SyntheticLevel level = synthetic_level_of_500();
    Play& play = *level.play;
    ServicesContext ctx = services_context_new(play.tick.mobys, play.tick.hero, play.tick.seed, *level.classes,
                                               play.game, 0);
    for (auto _ : state) {
        for (uint64_t slot = 0; slot < ctx.table.size(); ++slot) {
            const UpdateCode code = update_code_for_address(ctx.table.records[slot].routine_address);
            if (code != kNoUpdateCode) moby_update_dispatch(code, ctx, slot);
            benchmark::DoNotOptimize(code);
        }
    }
    state.SetItemsProcessed(state.iterations() * ctx.table.size());
}
BENCHMARK(BM_LookupAndDispatch500);

void BM_TickOwnSteps(benchmark::State& state) {
    test::SyntheticLevel level = synthetic_level_of_500();
    Play& play = *level.play;
    play.tick.mobys.records[300].class_id = 758;  // the special-class scan takes its road too
    // The quiet fakes: no log, so the bench times the tick's own steps.
    test::RecordingStateServices services(play.game);
    TickHooks hooks;
    hooks.moby_frame_hook = [](MobyArray&, Play&, uint32_t&, const CameraOutput&, const CollisionWorld&, uint64_t) {};
    hooks.hero_fx_hook = [](Play&, const CameraOutput&, uint32_t&, uint64_t) {};
    hooks.state_services = &services;
    test::RecordingHeroAnim anim = test::live_hero_anim();
    test::RecordingGameServices game_services;
    game_services.keep_calls = false;
    test::RecordingTickSound sound = test::quiet_tick_sound();
    test::RecordingHeroCore hero;  // answers kind 0: every step takes its full road
    TickRoutines routines = default_tick_routines();
    routines.hero = &hero;
    const CollisionWorld world;
    const PadReport report = pad_frame_to_ps2_report(PadFrame{});
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            game_tick_with(routines, play, report, world, anim, hooks, game_services, nullptr, sound));
    }
}
BENCHMARK(BM_TickOwnSteps);

}  // namespace
}  // namespace qz::game
