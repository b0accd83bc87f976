// The bridge's own cost of one game tick on a level of 300 mobys: a frame
// of one fixed step with the gameplay plug-in's systems, whose game tick is
// a stand-in that only calls the moby frame hook (itself empty), so the
// moby run is left out. Target: within 50 microseconds a tick. The second
// case does the same over the engine's own tick services.
#include <benchmark/benchmark.h>

#include <chrono>

#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/tick_steps.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/tests/support/tick_app.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::engine::gameplay {
namespace {

using namespace qz::platform;

// The app of both cases: the gameplay plug-in, a level of 300 mobys and the
// resources its systems read; each case adds its tick services.
World& set_up_frame(App& app, ManualClock& clock) {
    app.set_clock(clock.clock());
    test_support::build_tick_app(app, GameplayPlugin{}, 300);
    World& w = app.world();
    for (auto& m : w.res_mut<Play>().game.tick.mobys.records) m.state = 0;
    w.insert_resource(PlayView{});
    w.insert_resource(MobyAttach{});
    w.insert_resource(MenuMode{});
    return w;
}

// One fixed step a frame after a first update; the ticks run, which must be
// one per frame.
void run_frames(benchmark::State& state, App& app, ManualClock& clock) {
    World& w = app.world();
    app.update();
    const uint64_t before = w.res<Play>().tick();
    for (auto _ : state) {
        clock.advance(std::chrono::microseconds(16'667));
        app.update();
    }
    const uint64_t ticks = w.res<Play>().tick() - before;
    if (ticks != uint64_t(state.iterations())) state.SkipWithError("not one tick per frame");
    state.counters["ticks"] = double(ticks);
}

void BM_GameplayTickFrame(benchmark::State& state) {
    ManualClock clock;
    App app;
    World& w = set_up_frame(app, clock);
    game::test::RecordingHeroAnim anim = game::test::live_hero_anim();
    game::test::RecordingGameServices services;
    services.keep_calls = false;
    game::test::RecordingTickSound sound = game::test::quiet_tick_sound();
    game::TickHooks hooks;
    uint64_t mobys_seen = 0;
    hooks.moby_frame_hook = [&](game::MobyArray& table, game::Play&, uint32_t&, const game::CameraOutput&,
                                const game::CollisionWorld&, uint64_t) { mobys_seen += table.size(); };
    w.insert_resource(TickServicesSlot{
        [&](World&, Play&, const std::function<game::TickOutcome(TickServices&)>& call) {
            TickServices s{anim, hooks, services, nullptr, sound};
            return call(s);
        }});
    w.insert_resource(GameTickSlot{[](game::Play& p, std::optional<std::span<const uint8_t>>,
                                      const game::CollisionWorld& world, game::HeroAnimServices&,
                                      game::TickHooks& h, game::GameServices&, game::TickAudioHook*,
                                      game::TickSoundServices&) {
        h.moby_frame_hook(p.tick.mobys, p, p.tick.seed, p.tick.camera.view, world, p.tick.frame);
        p.tick.frame += 1;
        return game::TickOutcome{};
    }});
    run_frames(state, app, clock);
    benchmark::DoNotOptimize(mobys_seen);
}
BENCHMARK(BM_GameplayTickFrame)->Unit(benchmark::kMicrosecond);

// The same frame over the engine's own tick services (cells, game, animation
// and sound services, the moby frame hook with its services context, pending
// hits and timed mode, the hero effects hook, the audio hook over an audio
// state), with a moby run that runs nothing.
void BM_GameplayTickFrameEngineServices(benchmark::State& state) {
    ManualClock clock;
    App app;
    World& w = set_up_frame(app, clock);
    w.insert_resource(ParticleSim{});
    w.insert_resource(AudioState{});
    TickServiceParts parts;
    uint64_t runs = 0;
    parts.run_moby = [&](game::MobyRunHolder&, game::ServicesContext& ctx) { return runs += ctx.table.size(); };
    w.insert_resource(engine_tick_services(std::move(parts)));
    w.insert_resource(GameTickSlot{[](game::Play& p, std::optional<std::span<const uint8_t>>,
                                      const game::CollisionWorld& world, game::HeroAnimServices&,
                                      game::TickHooks& h, game::GameServices&, game::TickAudioHook* audio,
                                      game::TickSoundServices&) {
        h.moby_frame_hook(p.tick.mobys, p, p.tick.seed, p.tick.camera.view, world, p.tick.frame);
        h.hero_fx_hook(p, p.tick.camera.view, p.tick.seed, p.tick.frame);
        if (audio) audio->tick_audio(p.tick.mobys, p.tick.hero, p.tick.camera.view, p.tick.seed, p.tick.frame);
        p.tick.frame += 1;
        return game::TickOutcome{};
    }});
    run_frames(state, app, clock);
    benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_GameplayTickFrameEngineServices)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine::gameplay
