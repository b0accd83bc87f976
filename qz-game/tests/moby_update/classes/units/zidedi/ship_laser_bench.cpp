// The laser bolt's target search over 300 targetable creatures ahead of it,
// some inside its cone and most outside (target: under 20 us).
#include <benchmark/benchmark.h>

#include <cmath>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/ship_laser.hpp"
#include "qz-game/tests/support/creature_rig.hpp"

namespace qz::game {
namespace {

// Times the search over creatures set on a widening spiral of about one full turn around the bolt,
// so most are rejected by angle. The scene is built once, outside the timed loop.
void BM_ShipLaserFindTarget300(benchmark::State& state) {
    using formats::test::f;
    test::CreatureRig rig(301);
    MobySpawnTemplate prey;
    prey.kind_word = 5;
    rig.level.level.classes->templates[600] = prey;
    for (uint64_t r = 1; r <= 300; ++r) {
        MobyRecord& m = rig.moby(r);
        // Bearings run from 0.021 to 6.3 radians and distances from 10.15 to 55; at heading 0.3, a
        // 15 degree cone takes in about rows 2 to 26.
        const float a = 0.021f * float(r);
        m.class_id = 600;
        m.state = 1;
        // Without these marks the search would pass the creature over before testing its angles.
        m.flags |= 0x1000;
        m.target_active = 1;
        m.always_active = 1;
        m.position = {f(400 + (10 + 0.15f * float(r)) * std::cos(a)), f(400 + (10 + 0.15f * float(r)) * std::sin(a)),
                      f(400 + 0.01f * float(r % 17)), f(1)};
    }
    const Ps2Vec at{f(400), f(400), f(400), f(1)};
    const Ps2Vec rotation{f(0), f(0), f(0.3f), f(0)};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ship_laser_find_target(rig.ctx, kShipLaserCone, kShipLaserCone, kShipLaserReach, at, rotation));
    }
    // Counts candidates, so the reported rate is per creature, not per search.
    state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_ShipLaserFindTarget300)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
