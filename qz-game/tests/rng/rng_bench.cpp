// One random draw of each kind; the game makes hundreds per tick, each must
// stay within a few nanoseconds (target: 5 ns per draw). The float draws take
// constant bounds as most callers do, then bounds the compiler cannot see.
#include <array>

#include <benchmark/benchmark.h>

#include "qz-game/src/rng/rng.hpp"

namespace qz::game {
namespace {

const Ps2Float kLo = Ps2Float::from_host(-3.0f), kHi = Ps2Float::from_host(5.0f);

void BM_RandInt(benchmark::State& state) {
    uint32_t seed = 1234;
    for (auto _ : state) benchmark::DoNotOptimize(ps2_randi(seed, 37));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandInt);

void BM_RandRange(benchmark::State& state) {
    uint32_t seed = 1234;
    for (auto _ : state) benchmark::DoNotOptimize(ps2_rand_range(seed, -20, 20));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandRange);

void BM_RandFloat(benchmark::State& state) {
    uint32_t seed = 1234;
    for (auto _ : state) benchmark::DoNotOptimize(ps2_rand_float(seed, kLo, kHi));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandFloat);

void BM_RandAngle(benchmark::State& state) {
    uint32_t seed = 1234;
    for (auto _ : state) benchmark::DoNotOptimize(ps2_rand_angle(seed));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandAngle);

void BM_RandSigned(benchmark::State& state) {
    uint32_t seed = 1234;
    for (auto _ : state) benchmark::DoNotOptimize(ps2_rand_signed(seed, kLo, kHi));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandSigned);

// Bounds the compiler cannot see: the part they decide is taken with every
// draw (the bounds themselves stay the same, as in a burst of particles).
void BM_RandFloatRuntimeBounds(benchmark::State& state) {
    uint32_t seed = 1234;
    Ps2Float lo = kLo, hi = kHi;
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ps2_rand_float(seed, lo, hi));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandFloatRuntimeBounds);

// Bounds that change with every draw: eight pairs of both sign patterns.
void BM_RandFloatVaryingBounds(benchmark::State& state) {
    uint32_t seed = 1234;
    const std::array<Ps2Float, 8> lo = {kLo, ps2::kZero, Ps2Float::from_host(0.5f), Ps2Float::from_host(-1.0f),
                                        Ps2Float::from_host(20.0f), Ps2Float::from_host(0.05f), kLo,
                                        Ps2Float::from_host(4200.0f)};
    const std::array<Ps2Float, 8> hi = {kHi, ps2::kOne, Ps2Float::from_host(1.25f), ps2::kOne,
                                        Ps2Float::from_host(30.0f), Ps2Float::from_host(0.1f), ps2::kZero,
                                        Ps2Float::from_host(7350.0f)};
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ps2_rand_float(seed, lo[i], hi[i]));
        i = (i + 1) & 7;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandFloatVaryingBounds);

// Three draws and two sines and cosines.
void BM_RandDirection(benchmark::State& state) {
    uint32_t seed = 1234;
    Ps2Vec v{};
    for (auto _ : state) {
        ps2_rand_direction(seed, kLo, kHi, v);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandDirection);

}  // namespace
}  // namespace qz::game
