// The vector routines that run per moby and per joint each tick.
#include "qz-formats/src/numerics/ps2_vec.hpp"

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

namespace qz::formats {
namespace {

// The multiplier is 2 pi / 4096, so i picks one of 4096 even steps: 0 gives -pi and 2048 gives 0.
// Wrapped products are fine as i, since 4096 divides 2^32.
Ps2Float angle(uint32_t i) {
    // Angles spread over [-pi, pi).
    return ps2_sub(ps2_mul(ps2_int_to_float(int32_t(i % 4096)), Ps2Float{0x3AC90FDBu}), ps2::kPi);
}

void BM_SinCos(benchmark::State& state) {
    std::vector<Ps2Float> in(1024);
    // The odd multiplier keeps the 1024 steps distinct and scatters neighbours: i = 1 lands on
    // step 2481.
    for (uint32_t i = 0; i < in.size(); ++i) in[i] = angle(i * 2654435761u);
    for (auto _ : state)
        for (const Ps2Float a : in) benchmark::DoNotOptimize(ps2_sincos(a));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_SinCos)->Name("ps2_sincos");

void BM_EulerToMatrix(benchmark::State& state) {
    uint32_t i = 0;
    for (auto _ : state) {
        // The three angle() conversions are timed too; odd strides take each angle through all
        // 4096 steps.
        benchmark::DoNotOptimize(euler_to_matrix(angle(i), angle(i * 7 + 1), angle(i * 13 + 2)));
        ++i;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_EulerToMatrix)->Name("euler_to_matrix");

void BM_Mat4Mul(benchmark::State& state) {
    Ps2Mat4 a, b;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = angle(uint32_t(r * 4 + c) * 977u);
            b[r][c] = angle(uint32_t(r * 4 + c) * 613u + 5u);
        }
    for (auto _ : state) {
        // Makes a opaque on each pass, so the unchanging product cannot be hoisted out of the
        // loop.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(ps2_mat4_mul(a, b));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Mat4Mul)->Name("ps2_mat4_mul");

}  // namespace
}  // namespace qz::formats
