// The point light assignment once a frame: eight lights over three element
// lists of 2,000 each, all moving (targets: under 0.2 ms a frame) and all
// still (under 2 us).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "qz-game/src/point_lights/point_lights.hpp"

namespace qz::game {
namespace {

struct World {
    std::array<std::vector<ElementSphere>, 3> spheres;
    LightSlots lights;
    PointLightAssignment state;

    World() {
        uint32_t r = 7;
        auto next = [&r] { return (r = r * 1103515245u + 12345u) >> 8; };
        for (size_t l = 0; l < 3; ++l) {
            const float scale = l == 1 ? 1024.0f : 1.0f;
            for (int k = 0; k < 2000; ++k) {
                spheres[l].push_back({float(next() % 400) * scale, float(next() % 400) * scale,
                                      float(next() % 40) * scale, float(1 + next() % 8) * scale});
            }
        }
        state = point_lights_new({2000, 2000, 2000});
        for (size_t i = 0; i < 8; ++i) {
            lights.slots[i].state = 1;
            place(i, 50.0f + 40.0f * float(i));
        }
    }
    void place(size_t i, float x) {
        lights.slots[i].sphere = {Ps2Float::from_host(x), Ps2Float::from_host(200.0f), Ps2Float::from_host(20.0f),
                                  Ps2Float::from_host(12.0f)};
    }
    bool frame() { return point_lights_assign(state, lights, {spheres[0], spheres[1], spheres[2]}); }
};

void BM_PointLightsAssignMoving(benchmark::State& state) {
    World w;
    float shift = 0;
    for (auto _ : state) {
        shift = shift == 0 ? 9.0f : 0.0f;  // every light more than 8 units from where it was assigned
        for (size_t i = 0; i < 8; ++i) w.place(i, 50.0f + 40.0f * float(i) + shift);
        benchmark::DoNotOptimize(w.frame());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointLightsAssignMoving)->Unit(benchmark::kMicrosecond);

void BM_PointLightsAssignStill(benchmark::State& state) {
    World w;
    w.frame();
    for (auto _ : state) benchmark::DoNotOptimize(w.frame());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointLightsAssignStill)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace qz::game
