// The support gunship's target choice over 300 targetable mobys ahead of its
// muzzle, each scored and the improving ones checked for a clear line
// (target: under 30 us).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/gunship.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

void BM_SupportGunshipPickTarget(benchmark::State& state) {
    constexpr uint64_t kShip = 1, kFirst = 2, kCount = 300;
    constexpr uint16_t kTargetClass = 777;
    test::UnitArena rig(static_cast<int>(kFirst + kCount));
    MobySpawnTemplate tpl;
    tpl.kind_word = 5;
    rig.level.level.classes->templates[kTargetClass] = tpl;
    MobyArray& t = rig.ctx.table;
    rig.moby(kShip).state = 1;
    rig.moby(kShip).position = creature_host::point(100, 100, 10, 1);
    for (uint64_t k = 0; k < kCount; ++k) {
        const uint64_t row = kFirst + k;
        MobyRecord& m = rig.moby(row);
        m.class_id = kTargetClass;
        m.state = 1;
        m.has_update = 1;
        m.spawn_mark = 255;
        m.always_active = 1;
        m.flags = 0x20;
        m.pvars.assign(32, 0);
        // A fan 4 to 19 ahead, farther ones more to the side.
        const float d = 4.0f + static_cast<float>(k % 15);
        const float side = static_cast<float>(static_cast<int>(k / 15) - 10) * 0.3f;
        m.position = creature_host::point(100 + d, 100 + side, 8, 1);
        pvar_write_u32(t, row, 0, 8);
        creature_host::set_pvar_f32(t, row, 8, 1.0f);
    }
    const std::array<float, 4> muzzle{100, 100, 10, 1};
    GunshipTarget pick;
    for (auto _ : state) {
        pick = gunship_pick_target(rig.ctx, kShip, muzzle);
        benchmark::DoNotOptimize(pick);
    }
    if (!pick.found) state.SkipWithError("no target chosen");
}
BENCHMARK(BM_SupportGunshipPickTarget)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
