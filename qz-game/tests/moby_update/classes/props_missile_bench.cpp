// rovudedevu_missile_update on the tick of an upgraded missile's bounce off
// the floor: the blast, then the retarget over 64 active targets in sight
// (target under 20 us). The targets are listed in table order, as the update
// order finds them; and, the worst case, farthest first, so that each is
// nearer than the best so far and costs its line of sight (a segment query
// over the level and the 64 solid targets). The table, the game state and
// the seed are put back between ticks.
#include <algorithm>
#include <bit>
#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/spatial_grid.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/props_missile.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game {
namespace {

namespace mf = missile_field;
using namespace creature_host;
constexpr uint16_t kTargetClass = 90;

struct Volley : test::ArenaRig {
    std::unique_ptr<ParticleSystem> particles = std::make_unique<ParticleSystem>();
    const uint64_t targets, missile_row;
    Volley(bool farthest_first, uint64_t count)
        : ArenaRig(static_cast<int>(count + 1), test::SyntheticLevelBuilder().dynamic_slots(64)),
          targets(count),
          missile_row(count + 1) {
        ctx.particles = particles.get();
        // The fakes' call log formats text; the game does nothing of the kind.
        run.particles.log = nullptr;
        run.sound.log = nullptr;
        creature.log = nullptr;
        neighbours.log = nullptr;
        ctx.hero.position = point(100, 110, 9, 1);
        ctx.view_position = ctx.hero.position;
        if (ctx.hero_found) moby(ctx.hero_slot).position = ctx.hero.position;
        ctx.hero.equipment.aim.item_upgrade[kMissileUpgradeItem] = 1;
        MobySpawnTemplate target;
        target.kind_word = 5;
        target.scale = w(1.0f);
        level.level.classes->templates[kTargetClass] = target;
        MobySpawnTemplate plain;
        plain.scale = w(1.0f);
        level.level.classes->templates[kBlastShellClass] = plain;
        std::vector<std::pair<float, uint64_t>> by_distance;
        for (uint64_t k = 0; k < targets; ++k) {
            const uint64_t row = k + 1;
            MobyRecord& m = moby(row);
            m.class_id = kTargetClass;
            m.state = 1;
            m.flags = static_cast<uint16_t>(m.flags | 0x1000);
            const float x = 104.0f + 4.0f * static_cast<float>(k % 8), y = 124.0f + 4.0f * static_cast<float>(k / 8);
            place(row, x, y, 9);
            solid(row, 0.5f);
            follow(row);
            by_distance.push_back({(x - 120) * (x - 120) + (y - 120) * (y - 120), row});
        }
        if (farthest_first)
            std::sort(by_distance.begin(), by_distance.end(), [](auto a, auto b) { return a.first > b.first; });
        for (const auto& [d, row] : by_distance) game().flagged_mobys.push_back(row);
        MobyRecord& m = moby(missile_row);
        m.class_id = kRovudedevuMissileClass;
        m.state = 0;
        m.pvars.assign(mf::kSize, 0);
        place(missile_row, 120, 120, 8.2f);
        m.rotation = point(0, 1.5f, 0);
        set_pvar_f32(ctx.table, missile_row, mf::kSpeed, 0.5f);
        set_pvar_f32(ctx.table, missile_row, mf::kTopSpeed, 0.5f);
        pvar_write_u32(ctx.table, missile_row, mf::kLife, 200);
        set_pvar_f32(ctx.table, missile_row, mf::kRange, 70.0f);
        // A running level has its grid; without one the first spawn of a
        // tick would build it.
        spatial_grid_make_mut(game().spatial_grid);
    }
};

void missile_bench_run(benchmark::State& state, bool farthest_first, uint64_t targets) {
    Volley v(farthest_first, targets);
    const uint64_t missile_row = v.missile_row;
    const MobyArray pristine = v.ctx.table;
    const GameState pristine_game = v.game();
    const uint32_t seed = v.ctx.seed;
    int64_t taken = 0;
    // Timed by hand around the update alone: the reset between ticks copies
    // the whole table and game state, which the pause and resume of the
    // timer would charge in part.
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rovudedevu_missile_update(v.ctx, missile_row);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        taken += pvar_read_u32(v.ctx.table, missile_row, mf::kTarget) != 0;
        v.ctx.table = pristine;
        v.game() = pristine_game;
        if (pristine_game.spatial_grid) v.game().spatial_grid = std::make_shared<SpatialGrid>(*pristine_game.spatial_grid);
        v.ctx.seed = seed;
        v.particles->first_free = 0;
        v.run.particles.type08.clear();
        v.run.particles.type11.clear();
        v.run.particles.type15.clear();
    }
    state.counters["retargeted"] = benchmark::Counter(static_cast<double>(taken), benchmark::Counter::kAvgIterations);
}
void BM_RovudedevuMissileRetarget64(benchmark::State& state) { missile_bench_run(state, false, 64); }
// The farthest listed first: the growth with the count of targets.
void BM_RovudedevuMissileRetargetFarthestFirst(benchmark::State& state) {
    missile_bench_run(state, true, static_cast<uint64_t>(state.range(0)));
}
BENCHMARK(BM_RovudedevuMissileRetarget64)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RovudedevuMissileRetargetFarthestFirst)->Arg(16)->Arg(32)->Arg(64)->UseManualTime()->Unit(
    benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
