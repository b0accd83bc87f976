// A full beam mesh: both strands, three pulses, the flare and a tube whose
// every segment faces the eye (400 quads).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "qz-game/src/hero/morph_ray/ring_mesh.hpp"

namespace qz::game {
namespace {

void BM_ReactiveRingMeshFull(benchmark::State& state) {
    MorphBeam b;
    for (size_t k = 0; k < kMorphRings; ++k)
        for (size_t m = 0; m < kMorphRingPoints; ++m) {
            const double a = static_cast<double>(m) * std::numbers::pi / 10.0;
            b.rings[k][m] = {static_cast<float>(k), static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
        }
    for (size_t s = 0; s < 2; ++s)
        for (size_t i = 0; i < kMorphStrandPoints; ++i)
            b.strands[s][i] = {static_cast<float>(i), 0.3f * static_cast<float>(s), 0.1f * static_cast<float>(i % 3)};
    for (size_t p = 0; p < kMorphPulses; ++p)
        b.pulses[p] = {60, 64.0f, 0.0f, 0.1f, {static_cast<float>(p + 2), 0, 0}, {1, 0, 0}, 1};
    b.flare_point = {0, 0, 0};
    b.gravity_dir = {0, 0, -1};
    // Inside the tube every segment faces the eye.
    const MorphVec eye{5.5f, 0.0f, 0.0f};
    for (auto _ : state) {
        std::vector<FxKeyedQuad> out = build_reactive_ring_mesh(b, eye);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ReactiveRingMeshFull)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
