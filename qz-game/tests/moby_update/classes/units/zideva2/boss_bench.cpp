// The level-18 boss's frame, drawn and hovering about its arena across from
// the hero, one tick (target: under 15 us); a firing tick of it, a lob
// from its joint with the muzzle dust (target: under 15 us); and a tick of
// the registry routine in the chase, with its aura, its two children
// placed, the hit step and the camera step steering its pair (target:
// under 25 us).
#include <optional>

#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

// Stub steps for the plain frame: vuduza_boss_frame calls back into this object, and only state()
// does work here, so the measured time is the frame itself plus one hover.
struct VuduzaBossBenchSteps final : VuduzaBossSteps {
    void fall_watch(ServicesContext&, uint64_t) override {}
    void hit_step(ServicesContext&, uint64_t) override {}
    bool state(ServicesContext& ctx, uint64_t row, uint8_t, bool, uint32_t) override {
        vuduza_boss_hover(ctx, row);
        return true;
    }
    void camera_step(ServicesContext&, uint64_t) override {}
};

void BM_VuduzaBossFrame(benchmark::State& state) {
    test::Zideva2Arena arena;
    arena.m().anim.target_sequence = 12;
    VuduzaBossBenchSteps steps;
    for (auto _ : state) {
        ServicesContext ctx = arena.context();
        ++arena.frame;
        vuduza_boss_frame(ctx, test::kZideva2BossRow, steps);
        // Nothing in this loop runs the deferred calls, so they are dropped on every pass;
        // otherwise the list would grow with the iteration count and skew later ticks.
        arena.level.game.deferred.calls.clear();
        // Emptied only once it passes 512 entries, which bounds the log without paying for a clear
        // on every tick.
        if (arena.level.game.event_log.entries.size() > 512) arena.level.game.event_log.entries.clear();
        benchmark::DoNotOptimize(arena.level.table.records.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VuduzaBossFrame)->Unit(benchmark::kMicrosecond);

// Adds a shot to every hover. The lob has to come before the dust, because the point it returns is
// where the impact effect is placed.
struct VuduzaBossFiringSteps final : VuduzaBossSteps {
    void fall_watch(ServicesContext&, uint64_t) override {}
    void hit_step(ServicesContext&, uint64_t) override {}
    bool state(ServicesContext& ctx, uint64_t row, uint8_t, bool, uint32_t) override {
        vuduza_boss_hover(ctx, row);
        const Ps2Vec at = vuduza_boss_fire_lob(ctx, row, 2, ctx.hero.position, 0);
        vuduza_boss_impact_fx(ctx, row, at);
        return true;
    }
    void camera_step(ServicesContext&, uint64_t) override {}
};

void BM_VuduzaBossFiringFrame(benchmark::State& state) {
    test::Zideva2LaunchArena arena;
    arena.m().anim.target_sequence = 12;
    VuduzaBossFiringSteps steps;
    uint64_t n = 0;
    for (auto _ : state) {
        ServicesContext ctx = arena.context();
        ++arena.frame;
        vuduza_boss_frame(ctx, test::kZideva2BossRow, steps);
        // The lob leaves at once, so that the free slots never run out.
        for (uint64_t row = test::kZideva2LaunchFirstFree; row < arena.level.table.size(); ++row)
            if (arena.level.table.records[row].state == 0) despawn_moby(ctx, row);
        arena.level.game.deferred.calls.clear();
        // A firing tick also drops the moby events, which this loop never reads.
        arena.level.game.moby_events.clear();
        if (arena.level.game.event_log.entries.size() > 512) arena.level.game.event_log.entries.clear();
        // Particles pile up with every shot, so the system is replaced on every 256th tick.
        // Pausing the timer has a cost of its own, hence the long interval.
        if (++n % 256 == 0) {
            state.PauseTiming();
            *arena.level.particles = ParticleSystem{};
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(arena.level.table.records.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VuduzaBossFiringFrame)->Unit(benchmark::kMicrosecond);

void BM_VuduzaBossChaseTick(benchmark::State& state) {
    namespace vba = vuduza_boss_attack_pvar;
    namespace vbh = vuduza_boss_hit_pvar;
    test::Zideva2LaunchArena arena;
    MobyArray& t = arena.level.table;
    const uint64_t boss = test::kZideva2BossRow;
    // The whole run has to stay in state 19; the check after the loop depends on it.
    t.records[boss].state = 19;
    pvar_write_u32(t, boss, vbh::kCameraSlot, 1);
    pvar_write_u32(t, boss, vbh::kCountdownIndex, 0xFFFFFFFFu);
    pvar_write_u32(t, boss, vbh::kTargetRegion, 0xFFFFFFFFu);
    // Two pairs, so that camera slot 1, written above, has an entry to steer.
    arena.level.game.camera_pairs = {{9.0f, 3.0f}, {9.0f, 3.0f}};
    arena.hero_at(115, 108, 20);
    arena.level.hero.state_kind = 15;
    {
        ServicesContext ctx = arena.context();
        const std::optional<uint64_t> aura = vuduza_boss_spawn_aura(ctx, 5.8f, boss, {});
        // The reference is stored as the row plus one, which leaves 0 free to mean no aura: row 20
        // is stored as 21, and a failed spawn as 0.
        pvar_write_u32(t, boss, vba::kAuraRef, aura ? static_cast<uint32_t>(*aura + 1) : 0u);
    }
    pvar_write_u32(t, boss, vba::kTimerA, 0);
    for (auto _ : state) {
        // The chase never runs out.
        pvar_write_u32(t, boss, vba::kTimerB, 600);
        // Timers B and C are refilled to 600 before each update, while timer A is set to 0 just
        // once, ahead of the loop.
        pvar_write_u32(t, boss, vba::kTimerC, 600);
        ServicesContext ctx = arena.context();
        ++arena.frame;
        vuduza_boss_update(ctx, boss);
        arena.level.game.deferred.calls.clear();
        arena.level.game.moby_events.clear();
        // The chase tick clears one more queue than the firing loop, the scene requests, for the
        // same reason: nothing here consumes it.
        arena.level.game.scene_requests.clear();
        if (arena.level.game.event_log.entries.size() > 512) arena.level.game.event_log.entries.clear();
        benchmark::DoNotOptimize(t.records.data());
    }
    // If the boss left state 19, the ticks timed some other path, so the result is reported as an
    // error rather than as a chase time.
    if (t.records[boss].state != 19) state.SkipWithError("the chase ended");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VuduzaBossChaseTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
