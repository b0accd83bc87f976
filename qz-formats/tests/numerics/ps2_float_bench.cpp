// Throughput of the console operations (the sum also in its 32-bit form)
// over operand arrays that defeat branch prediction (mixed exponent distances
// and signs), beside the host's own single-precision instruction as a peer;
// the same on the operands of the game's arithmetic (close exponents, mixed
// signs); the integer conversion; and the chain of a random draw
// a + ((b - a) x) / 32768, written out and through the span of its bounds.
#include "qz-formats/src/numerics/ps2_add32.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/numerics/ps2_span.hpp"

#include <bit>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

namespace qz::formats {
namespace {

constexpr size_t kCount = 4096;

// Operands of random fractions and signs whose exponents lie in
// first .. first + count - 1 (count a power of two).
std::vector<Ps2Float> operands(uint64_t seed, uint32_t first, uint32_t count) {
    std::vector<Ps2Float> out(kCount);
    for (auto& w : out) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        const uint32_t r = uint32_t(seed >> 32);
        w = Ps2Float{(r & 0x807FFFFFu) | (first + (r >> 25 & (count - 1))) << 23};
    }
    return out;
}

// Exponents 96..159: mostly the common path, every exponent distance.
struct Mixed {
    static std::vector<Ps2Float> make(uint64_t seed) { return operands(seed, 96, 64); }
};
// Exponents 124..131: sums of nearby values, where every step of the sum is
// taken.
struct Near {
    static std::vector<Ps2Float> make(uint64_t seed) { return operands(seed + 2, 124, 8); }
};

template <Ps2Float (*Op)(Ps2Float, Ps2Float), class Shape>
void BM_Console(benchmark::State& state) {
    const auto a = Shape::make(1), b = Shape::make(2);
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
    const auto a = Mixed::make(1), b = Mixed::make(2);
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

// 15-bit fields, the integer steps of a random draw.
std::vector<int32_t> fields() {
    std::vector<int32_t> x(kCount);
    uint64_t seed = 6;
    for (auto& v : x) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        v = int32_t(seed >> 49);
    }
    return x;
}

// The console steps of one random float draw between two bounds, for 15-bit
// fields x: a + ((b - a) x) 2^-15; then the same points through the span,
// whose bounds are not known to the compiler.
void BM_DrawChain(benchmark::State& state) {
    const Ps2Float lo = Ps2Float::from_host(-3.0f), hi = Ps2Float::from_host(5.0f);
    const std::vector<int32_t> x = fields();
    const Ps2Float scale = Ps2Float::from_bits(0x38000000);  // 2^-15
    std::vector<Ps2Float> out(kCount);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) out[i] = lo + (hi - lo) * ps2_int_to_float(x[i]) * scale;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void BM_SpanPoint(benchmark::State& state) {
    Ps2Float lo = Ps2Float::from_host(-3.0f), hi = Ps2Float::from_host(5.0f);
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
    const std::vector<int32_t> x = fields();
    std::vector<Ps2Float> out(kCount);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) out[i] = ps2_span_point<15>(lo, hi, uint32_t(x[i]));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

BENCHMARK(BM_Console<ps2_add, Mixed>)->Name("ps2_add");
BENCHMARK(BM_Console<ps2_add32, Mixed>)->Name("ps2_add32");
BENCHMARK(BM_Console<ps2_mul, Mixed>)->Name("ps2_mul");
BENCHMARK(BM_Console<ps2_div, Mixed>)->Name("ps2_div");
BENCHMARK(BM_HostPeer<0>)->Name("host_add");
BENCHMARK(BM_HostPeer<1>)->Name("host_mul");
BENCHMARK(BM_HostPeer<2>)->Name("host_div");
BENCHMARK(BM_Console<ps2_add, Near>)->Name("ps2_add_near");
BENCHMARK(BM_Console<ps2_add32, Near>)->Name("ps2_add32_near");
BENCHMARK(BM_Console<ps2_sub, Near>)->Name("ps2_sub_near");
BENCHMARK(BM_Console<ps2_mul, Near>)->Name("ps2_mul_near");
BENCHMARK(BM_IntToFloat)->Name("ps2_int_to_float");
BENCHMARK(BM_DrawChain)->Name("ps2_draw_chain");
BENCHMARK(BM_SpanPoint)->Name("ps2_span_point");

}  // namespace
}  // namespace qz::formats
