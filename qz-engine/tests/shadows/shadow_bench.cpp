// The shadow systems' frame: update_shadow_volumes with 40 casters of three
// spheres of 8 segments each (budget 0.15 ms a frame), and update_shadow_slabs
// for the hero alone and with 8 and 39 scene actors on a floor (budget 20 us
// a tick).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/src/math.hpp"
#include "platform/src/world.hpp"

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/shadows/shadow_casters.hpp"
#include "qz-engine/src/shadows/shadow_slabs.hpp"
#include "qz-engine/tests/support/shadow_level.hpp"

namespace qz::engine {
namespace {

namespace ts = test_support;

gameplay::LevelCore shadow_bench_core() {
    return ts::shadow_core_of({ts::shadow_class_block({ts::shadow_sphere_record(0, 8, {0, 0, 0.3f, 0.3f}, false),
                                                       ts::shadow_sphere_record(0, 8, {0, 0, 0.8f, 0.4f}, false),
                                                       ts::shadow_sphere_record(1, 8, {0, 0, 1.3f, 0.25f}, true)})});
}

// The shadow camera 30 units farther back than the fixture's, so the row of
// actors (14 units either side of the hero) lies wholly in its view.
void shadow_bench_camera_back(platform::World& world) {
    std::vector<platform::Entity> cameras;
    world.each<const ShadowCamera>([&](platform::Entity e, const ShadowCamera&) { cameras.push_back(e); });
    for (const platform::Entity e : cameras) world.insert(e, platform::Transform::from_translation({16.0f, 14.0f, 30.0f}));
}

void BM_UpdateShadowVolumes40Casters(benchmark::State& state) {
    platform::World world;
    ts::build_shadow_world(world, shadow_bench_core(), ts::kShadowSphereClass, ts::kShadowSphereClass, 39);
    shadow_bench_camera_back(world);
    ts::shadow_world_tick(world);
    if (world.resource<ShadowVolumes>()->casters.size() != 40) state.SkipWithError("not 40 casters");
    for (auto _ : state) {
        update_shadow_volumes(world);
        benchmark::DoNotOptimize(world.resource<ShadowVolumes>()->vertices.get());
    }
    state.counters["triangles"] = double(world.resource<ShadowVolumes>()->vertex_count() / 3);
    state.counters["casters"] = double(world.resource<ShadowVolumes>()->casters.size());
}
BENCHMARK(BM_UpdateShadowVolumes40Casters)->Unit(benchmark::kMicrosecond);

// The hero's slab (four probes) and two per scene actor: the argument is
// the number of actors, none in play outside a cut-scene.
void BM_UpdateShadowSlabsHeroAndActors(benchmark::State& state) {
    platform::World world;
    const auto actors = static_cast<size_t>(state.range(0));
    ts::build_shadow_world(world, shadow_bench_core(), ts::kShadowSphereClass, ts::kShadowSphereClass, actors);
    for (auto _ : state) {
        world.resource_mut<gameplay::Play>()->game.tick.frame += 1;
        update_shadow_slabs(world);
    }
    state.counters["actors"] = double(actors);
    state.counters["probes"] = double(4 + 2 * actors);
}
BENCHMARK(BM_UpdateShadowSlabsHeroAndActors)->Arg(0)->Arg(8)->Arg(39)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine

