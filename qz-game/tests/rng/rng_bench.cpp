// One random draw of each kind; the game makes hundreds per tick, each must
// stay within a few nanoseconds.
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
