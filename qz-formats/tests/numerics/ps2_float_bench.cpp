// Throughput of the console operations over operand arrays that defeat
// branch prediction (mixed exponent distances and signs), beside the host's
// own single-precision instruction as a peer.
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

BENCHMARK(BM_Console<ps2_add>)->Name("ps2_add");
BENCHMARK(BM_Console<ps2_mul>)->Name("ps2_mul");
BENCHMARK(BM_Console<ps2_div>)->Name("ps2_div");
BENCHMARK(BM_HostPeer<0>)->Name("host_add");
BENCHMARK(BM_HostPeer<1>)->Name("host_mul");
BENCHMARK(BM_HostPeer<2>)->Name("host_div");

}  // namespace
}  // namespace qz::formats
