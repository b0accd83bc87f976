// The ravazi troopers and the dedaza gunner's death burst: a tick of twelve
// troopers watching, aiming at and shooting at the hero on their path
// (target: under 80 us), and one gunner_explode with its 172 debris and 28
// sparks into an empty particle system (target: under 150 us).
#include <benchmark/benchmark.h>

#include <bit>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/gunner.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/trooper.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace fbt = ravazi_trooper_field;
namespace fbg = dedaza_gunner_field;

// Times only the update and the animation step of rows 1 to 12. The troopers are set up once and
// keep their state between iterations, so the result averages over whatever they go through, not
// over one fixed tick.
void BM_TwelveTroopersTick(benchmark::State& state) {
    test::UnitArena a(13);
    a.animated(kRavaziTrooperClass, 14, 40);
    auto& paths = a.game().path_table;
    paths.push_back({creature_host::point(100, 100, 8, 0), creature_host::point(112, 100, 8, 0),
                     creature_host::point(124, 100, 8, 0)});
    // The new path sits last in the table, so its index is size - 1 however many paths the arena
    // already holds.
    const int32_t path = static_cast<int32_t>(paths.size() - 1);
    LevelGroupRecords groups;
    a.ctx.level_groups = &groups;
    ParticleSystem particles;
    a.run.install(a.ctx, &particles);
    for (uint64_t r = 1; r <= 12; ++r) {
        MobyRecord& m = a.moby(r);
        m.class_id = kRavaziTrooperClass;
        m.state = 0;
        m.always_active = 1;
        // The block must be sized and zeroed before the writes below, which would otherwise be
        // wiped.
        m.pvars.assign(fbt::kSize, 0);
        a.place(r, 100, 100, 8);
        // Zero would read as index 0, so these words get -1, stored as 0xffffffff.
        for (uint64_t at : {fbt::kTrainLink, fbt::kRide, fbt::kGuard, fbt::kApproach, fbt::kTrigger})
            pvar_write_u32(a.ctx.table, r, at, std::bit_cast<uint32_t>(int32_t{-1}));
        pvar_write_u32(a.ctx.table, r, fbt::kLevelPath, static_cast<uint32_t>(path));
        creature_host::set_pvar_f32(a.ctx.table, r, fbt::kSight, 20.0f);
    }
    // 10 off in x and in y from the troopers, about 14.1 away and so inside their sight of 20.
    a.hero_at(110, 110, 8);
    uint64_t frame = 0;
    for (auto _ : state) {
        a.ctx.frame = frame++;
        for (uint64_t r = 1; r <= 12; ++r) {
            ravazi_trooper_update(a.ctx, r);
            moby_anim_advance(a.ctx, r);
        }
        // The shots are not run: the pool of dynamic slots is refilled.
        state.PauseTiming();
        for (uint64_t s = a.ctx.table.first_dynamic; s < a.ctx.table.size(); ++s)
            if (a.moby(s).class_id == kRavaziTrooperShotClass) a.moby(s).state = moby_state::kFree;
        // The count covers the whole dynamic range, so it agrees with the rows only while shots
        // alone are spawned there.
        a.ctx.table.free_count = a.ctx.table.size() - a.ctx.table.first_dynamic;
        // Assigned in place: the pointer given to install stays good.
        particles = ParticleSystem{};
        state.ResumeTiming();
        benchmark::DoNotOptimize(a.moby(1).pvars.data());
    }
    // Reported beside the time, to show how many troopers were still active at the end.
    uint64_t live = 0;
    for (uint64_t r = 1; r <= 12; ++r) live += a.moby(r).state < moby_state::kDormant ? 1 : 0;
    state.counters["live"] = static_cast<double>(live);
    state.counters["state"] = a.moby(1).state;
}
BENCHMARK(BM_TwelveTroopersTick)->Unit(benchmark::kMicrosecond);

void BM_GunnerExplode(benchmark::State& state) {
    test::UnitArena a(3);
    ParticleSystem particles;
    a.run.install(a.ctx, &particles);
    for (auto _ : state) {
        // The rebuild is kept out of the time. Each burst starts from the same gunner and an empty
        // pool, but the seed runs on, so the random draws may differ between iterations.
        state.PauseTiming();
        particles = ParticleSystem{};
        MobyRecord& m = a.moby(1);
        m.class_id = kDedazaGunnerClass;
        m.state = 1;
        m.pvars.assign(fbg::kSize, 0);
        a.place(1, 110, 110, 8);
        // An identity matrix, written after place so that it holds whatever place left there.
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = formats::ps2::kOne;
        state.ResumeTiming();
        gunner_explode(a.ctx, 1);
        benchmark::DoNotOptimize(a.ctx.seed);
    }
}
BENCHMARK(BM_GunnerExplode)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
