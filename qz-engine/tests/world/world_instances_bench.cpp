// The per-frame work of the instanced world and its level build:
//  - the shrub sway system over 10,000 shrub slots of which 2,000 sway, on a
//    new fixed step (every offset computed and the buffer rewritten) and on
//    a frame of the same step and camera (the cache answers);
//  - the world lights with one light moving 10 units a frame (so that it is
//    reassigned every frame) over 2,000 ties, 2,000 tfrags and 2,000
//    shrubs, with all three receivers in place;
//  - the tie and shrub builds of a synthetic level of 1,000 of each;
//  - the shrub distance hiding over 10,000 shrub entities (body and band
//    entities, half with a switch distance) with a turning camera.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "platform/src/camera.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/time.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/world/shrub_distance.hpp"
#include "qz-engine/src/world/shrub_render.hpp"
#include "qz-engine/src/world/shrub_sway.hpp"
#include "qz-engine/src/world/tfrag_lod.hpp"
#include "qz-engine/src/world/tie_lod.hpp"
#include "qz-engine/src/world/tie_render.hpp"
#include "qz-engine/src/world/world_lights.hpp"
#include "qz-engine/tests/support/bench_level.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;

constexpr size_t kElements = 2000;

// A world with a 3D camera at console (100, 100, 5), the fixed clock and a
// state buffer of 10,000 slots, every fifth of them swaying (kinds 1 to 3).
struct SwayWorld {
    World w;
    SwayWorld() {
        constexpr uint64_t kSlots = 10000;
        w.insert_resource(StorageBuffers{});
        ShrubSway s;
        s.slots = kSlots;
        s.bytes = shrub_state_bytes(kSlots);
        std::mt19937 g(11);
        std::uniform_real_distribution<float> u(0.0f, 400.0f);
        for (uint32_t k = 0; k < kSlots; k += 5)
            s.entries.push_back({k, static_cast<uint16_t>(1 + k % 3), {u(g), u(g), u(g) / 40}});
        s.buffer = w.res_mut<StorageBuffers>().add(StorageBuffer{s.bytes, "shrub state"});
        w.insert_resource(std::move(s));
        w.insert_resource(FixedTime{});
        const Entity cam = w.spawn();
        w.insert(cam, Camera{});
        w.insert(cam, Camera3d{});
        Transform t;
        t.translation = {100, 5, -100};
        w.insert(cam, t);
    }
    void step() {
        FixedTime& ft = w.res_mut<FixedTime>();
        ++ft.steps_run;
        ft.elapsed += ft.step;
    }
};

// Target: under 0.3 ms.
void BM_ShrubSwayNewTick(benchmark::State& state) {
    SwayWorld s;
    for (auto _ : state) {
        s.step();
        shrub_sway_system(s.w);
    }
    state.counters["swaying"] = double(s.w.res<ShrubSway>().entries.size());
}
BENCHMARK(BM_ShrubSwayNewTick)->Unit(benchmark::kMicrosecond);

// Target: under 5 µs.
void BM_ShrubSwayCached(benchmark::State& state) {
    SwayWorld s;
    s.step();
    shrub_sway_system(s.w);
    for (auto _ : state) shrub_sway_system(s.w);
}
BENCHMARK(BM_ShrubSwayCached)->Unit(benchmark::kMicrosecond);

// Target: under 0.2 ms a frame.
void BM_UpdateWorldLights(benchmark::State& state) {
    std::mt19937 g(17);
    std::uniform_real_distribution<float> u(0.0f, 400.0f), r(1.0f, 6.0f);
    WorldLightsState lights;
    for (auto& list : lights.spheres)
        for (size_t i = 0; i < kElements; ++i) list.push_back({u(g), u(g), u(g) / 40, r(g)});
    lights.assignment = game::point_lights_new({kElements, kElements, kElements});

    World w;
    w.insert_resource(StorageBuffers{});
    StorageBuffers& buffers = w.res_mut<StorageBuffers>();
    TfragLodState tfrags;
    tfrags.bounds.resize(kElements);
    tfrags.info.resize(kElements);
    tfrags.occlusion_words.assign(kElements, 0);
    tfrags.light_part.assign(4 * kElements + kPointLightBlockSize, 0);
    tfrags.lod_buffer = buffers.add(StorageBuffer{std::vector<uint8_t>(64 * kElements + tfrags.light_part.size()),
                                                  "tfrag lods"});
    std::vector<TieInstanceInfo> infos(kElements);
    TieLodState ties = tie_lod_state_new(std::move(infos), std::vector<uint16_t>(kElements, 0),
                                         {2048, 65536, 255, 64, {}}, buffers);
    ShrubSway sway;
    sway.slots = kElements;
    sway.bytes = shrub_state_bytes(kElements);
    sway.buffer = buffers.add(StorageBuffer{sway.bytes, "shrub state"});
    w.insert_resource(std::move(tfrags));
    w.insert_resource(std::move(ties));
    w.insert_resource(std::move(sway));

    game::LightSlots bank;
    bank.slots[0].state = 1;
    bank.slots[0].colour = {std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(0.5f),
                            std::bit_cast<uint32_t>(0.25f), std::bit_cast<uint32_t>(1.0f)};
    uint64_t frame = 0;
    size_t written = 0;
    for (auto _ : state) {
        // Round a circle of radius 150 about the middle, 10 units a frame.
        const double a = double(frame++) * (10.0 / 150.0);
        bank.slots[0].sphere = {formats::Ps2Float::from_host(float(200 + 150 * std::cos(a))),
                                formats::Ps2Float::from_host(float(200 + 150 * std::sin(a))),
                                formats::Ps2Float::from_host(5.0f), formats::Ps2Float::from_host(30.0f)};
        written += world_lights_frame(lights, bank, w);
    }
    state.counters["written"] = double(written) / double(std::max<uint64_t>(frame, 1));
}
BENCHMARK(BM_UpdateWorldLights)->Unit(benchmark::kMicrosecond);

// Target: both builds together under 100 ms.
void BM_BuildTiesAndShrubs(benchmark::State& state) {
    static test_support::BenchLevel bench;
    test_support::SyntheticLevelSpec spec;
    spec.ties = 1000;
    spec.shrubs = 1000;
    std::string error;
    const LevelData* level = bench.get("tie-shrub-build", spec, error);
    if (!level) {
        state.SkipWithError(error.c_str());
        return;
    }
    uint64_t entities = 0;
    for (auto _ : state) {
        state.PauseTiming();
        World w;
        StorageBuffers buffers;
        Images images;
        Meshes meshes;
        TieMaterials tie_materials;
        ShrubMaterials shrub_materials;
        state.ResumeTiming();
        {
            test_support::QuietOutput quiet;
            entities = build_ties(w.commands(), *level, meshes, images, tie_materials, buffers).entities;
            entities += build_shrubs(w.commands(), *level, meshes, images, shrub_materials, buffers).stats.entities;
        }
        state.PauseTiming();
        w.apply_commands();
        state.ResumeTiming();
    }
    state.counters["entities"] = double(entities);
    state.counters["ties"] = double(level->ties.instances.size());
    state.counters["shrubs"] = double(level->shrubs.instances.size());
}
BENCHMARK(BM_BuildTiesAndShrubs)->Unit(benchmark::kMillisecond);

// Target: under 0.3 ms a frame.
void BM_ShrubDistanceHide(benchmark::State& state) {
    constexpr uint32_t kShrubs = 10000;
    World w;
    std::mt19937 g(23);
    std::uniform_real_distribution<float> u(-400.0f, 400.0f), far(40.0f, 500.0f), sw(8.0f, 120.0f);
    for (uint32_t k = 0; k < kShrubs; ++k) {
        ShrubCull c;
        c.centre = {u(g), u(g) / 40, u(g)};
        c.draw_distance = far(g);
        c.billboard_distance = k % 2 ? sw(g) : -1.0f;
        c.kind = static_cast<uint8_t>(1 + k % 3 / 2);
        const Entity e = w.spawn();
        w.insert(e, c);
        w.insert(e, Visibility::Hidden);
    }
    const Entity cam = w.spawn();
    w.insert(cam, Camera{});
    w.insert(cam, Camera3d{});
    w.insert(cam, Transform::from_translation({0, 5, 0}));
    uint64_t frame = 0;
    for (auto _ : state) {
        // A turn of 0.02 radians a frame, so that some shrubs change each frame.
        w.get_mut<Transform>(cam)->rotation = Quat::from_axis_angle({0, 1, 0}, 0.02f * float(frame++));
        shrub_distance_hide(w);
    }
    uint64_t shown = 0;
    w.each<const Visibility>([&](Entity, const Visibility& v) { shown += v == Visibility::Inherited; });
    state.counters["shrubs"] = double(kShrubs);
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_ShrubDistanceHide)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine
