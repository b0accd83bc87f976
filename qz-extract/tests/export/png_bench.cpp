// The PNG writer's compressor against zlib's fastest level on the same
// palette-index pictures, and one whole 256 x 256 file.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "qz-extract/src/export/png.hpp"

namespace qz::extract {
namespace {

// Texture-like indices: bands of a few values with one pixel in eight dithered.
std::vector<uint8_t> png_bench_indices(uint32_t w, uint32_t h) {
    std::vector<uint8_t> px(size_t{w} * h);
    uint32_t seed = 1;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            uint8_t v = static_cast<uint8_t>(((x / 5) + (y / 7) * 3) & 0x3F);
            if (((seed >> 16) & 7) == 0) v = static_cast<uint8_t>(v + ((seed >> 20) & 3));
            px[size_t{y} * w + x] = v;
        }
    }
    return px;
}

// A quantised photograph: smooth gradients with noise of a few steps.
std::vector<uint8_t> png_bench_photo(uint32_t w, uint32_t h) {
    std::vector<uint8_t> px(size_t{w} * h);
    uint32_t seed = 5;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            px[size_t{y} * w + x] = static_cast<uint8_t>((x + 2 * y) / 8 + ((seed >> 16) % 6));
        }
    }
    return px;
}

std::vector<uint8_t> png_bench_picture(int64_t kind) {
    return kind == 0 ? png_bench_indices(1024, 1024) : png_bench_photo(1024, 1024);
}

// Argument 0: banded indices (every position walks a full chain), 1: a photograph.
void BM_DeflateCompress(benchmark::State& state) {
    const auto px = png_bench_picture(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(deflate_compress(px));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(px.size()));
}
BENCHMARK(BM_DeflateCompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ZlibLevel1Peer(benchmark::State& state) {
    const auto px = png_bench_picture(state.range(0));
    std::vector<uint8_t> out(compressBound(static_cast<uLong>(px.size())));
    for (auto _ : state) {
        uLongf n = static_cast<uLongf>(out.size());
        compress2(out.data(), &n, px.data(), static_cast<uLong>(px.size()), 1);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(px.size()));
}
BENCHMARK(BM_ZlibLevel1Peer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WritePngIndexed256(benchmark::State& state) {
    const auto px = png_bench_indices(256, 256);
    std::vector<uint32_t> palette(256);
    for (size_t k = 0; k < palette.size(); ++k) palette[k] = static_cast<uint32_t>(k * 0x00010305u) | 0x80000000u;
    for (auto _ : state) benchmark::DoNotOptimize(write_png_indexed(256, 256, px, palette));
}
BENCHMARK(BM_WritePngIndexed256)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::extract
