// Throughput of the console operations over operand arrays that defeat
// branch prediction (mixed exponent distances and signs), beside the host's
// own single-precision instruction as a peer; the same on the operands of the
// game's arithmetic (close exponents, mixed signs); the integer conversion;
// and the chain of a random draw a + ((b - a) x) / 32768.
#include "qz-formats/src/numerics/ps2_float.hpp"

#include <bit>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

namespace qz::formats {
namespace {

constexpr size_t kCount = 4096;

std::vector<Ps2Float> operands(uint64_t seed) {
    std::vector<Ps2Float> out(kCount);
    for (auto& w : out) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        const uint32_t r = uint32_t(seed >> 32);
        // Exponents 96..159 and random signs: mostly the common path.
        w = Ps2Float{(r & 0x807FFFFFu) | (96u + (r >> 25 & 63u)) << 23};
    }
    return out;
}

template <Ps2Float (*Op)(Ps2Float, Ps2Float)>
void BM_Console(benchmark::State& state) {
    const auto a = operands(1), b = operands(2);
    std::vector<Ps2Float> out(kCount);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) out[i] = Op(a[i], b[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

template <int Kind>
void BM_HostPeer(benchmark::State& state) {
    const auto a = operands(1), b = operands(2);
    std::vector<float> out(kCount);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) {
            const float x = a[i].to_host(), y = b[i].to_host();
            out[i] = Kind == 0 ? x + y : Kind == 1 ? x * y : x / y;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

// Exponents 124..131 and random signs: sums of nearby values, where every
// step of the sum is taken.
std::vector<Ps2Float> near_operands(uint64_t seed) {
    std::vector<Ps2Float> out(kCount);
    for (auto& w : out) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        const uint32_t r = uint32_t(seed >> 32);
        w = Ps2Float{(r & 0x807FFFFFu) | (124u + (r >> 25 & 7u)) << 23};
    }
    return out;
}

template <Ps2Float (*Op)(Ps2Float, Ps2Float)>
void BM_ConsoleNear(benchmark::State& state) {
    const auto a = near_operands(3), b = near_operands(4);
    std::vector<Ps2Float> out(kCount);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) out[i] = Op(a[i], b[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void BM_IntToFloat(benchmark::State& state) {
    std::vector<int32_t> n(kCount);
    uint64_t seed = 5;
    for (auto& v : n) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        v = int32_t(seed >> 49) - 16384;
    }
    std::vector<Ps2Float> out(kCount);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) out[i] = ps2_int_to_float(n[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

// The console steps of one random float draw between two bounds, for 15-bit
// fields x: a + ((b - a) x) 2^-15.
void BM_DrawChain(benchmark::State& state) {
    const Ps2Float lo = Ps2Float::from_host(-3.0f), hi = Ps2Float::from_host(5.0f);
    std::vector<int32_t> x(kCount);
    uint64_t seed = 6;
    for (auto& v : x) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        v = int32_t(seed >> 49);
    }
    const Ps2Float scale = Ps2Float::from_bits(0x38000000);  // 2^-15
    std::vector<Ps2Float> out(kCount);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) out[i] = lo + (hi - lo) * ps2_int_to_float(x[i]) * scale;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

BENCHMARK(BM_Console<ps2_add>)->Name("ps2_add");
BENCHMARK(BM_Console<ps2_mul>)->Name("ps2_mul");
BENCHMARK(BM_Console<ps2_div>)->Name("ps2_div");
BENCHMARK(BM_HostPeer<0>)->Name("host_add");
BENCHMARK(BM_HostPeer<1>)->Name("host_mul");
BENCHMARK(BM_HostPeer<2>)->Name("host_div");
BENCHMARK(BM_ConsoleNear<ps2_add>)->Name("ps2_add_near");
BENCHMARK(BM_ConsoleNear<ps2_sub>)->Name("ps2_sub_near");
BENCHMARK(BM_ConsoleNear<ps2_mul>)->Name("ps2_mul_near");
BENCHMARK(BM_IntToFloat)->Name("ps2_int_to_float");
BENCHMARK(BM_DrawChain)->Name("ps2_draw_chain");

}  // namespace
}  // namespace qz::formats
