// One PS-ADPCM block decoded into 28 samples, over blocks of every filter
// and shift with the decoder's history carried along. Target: under 50 ns.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "qz-formats/src/sound/vag.hpp"

namespace qz::formats {
namespace {

void BM_DecodeAdpcmBlock(benchmark::State& state) {
    std::vector<std::array<uint8_t, kAdpcmBlockSize>> blocks(64);
    uint32_t seed = 7;
    for (size_t b = 0; b < blocks.size(); ++b) {
        blocks[b][0] = uint8_t((b % 5) << 4 | (b % 13));  // filter 0..4, shift 0..12
        for (size_t i = 2; i < kAdpcmBlockSize; ++i) {
            seed = seed * 1103515245u + 12345u;
            blocks[b][i] = uint8_t(seed >> 16);
        }
    }
    AdpcmHistory history;
    size_t b = 0;
    for (auto _ : state) {
        AdpcmSamples s = decode_adpcm_block(blocks[b], history);
        benchmark::DoNotOptimize(s);
        b = (b + 1) % blocks.size();
    }
}
BENCHMARK(BM_DecodeAdpcmBlock);

}  // namespace
}  // namespace qz::formats
