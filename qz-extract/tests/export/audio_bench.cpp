// The WAV writer on a long stream, and the stream decoder against the block
// decoder it runs on.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "qz-extract/src/export/audio.hpp"
#include "qz-extract/src/export/wav.hpp"
#include "qz-formats/src/sound/vag.hpp"

namespace qz::extract {
namespace {

// Bytes come from a linear congruential generator with a fixed seed, so every run decodes the same
// data.
std::vector<uint8_t> audio_bench_adpcm(size_t blocks) {
    std::vector<uint8_t> b(blocks * 16);
    uint32_t seed = 3;
    for (size_t i = 0; i < b.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = static_cast<uint8_t>(seed >> 16);
    }
    // Byte 1 of a 16-byte SPU ADPCM block holds its flags. Zeroing it keeps stray end and loop
    // marks out of the random data.
    for (size_t k = 0; k < blocks; ++k) b[16 * k + 1] = 0;
    return b;
}

void BM_WriteWav(benchmark::State& state) {
    std::vector<int16_t> pcm(size_t{8} << 20);
    // The cast wraps, giving a sawtooth: index 1057 gives 32767 and index 1058 gives -32738.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i * 31);
    for (auto _ : state) {
        auto file = write_wav(pcm, 1, 44100, WavLoop{100, 1000});
        benchmark::DoNotOptimize(file.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pcm.size() * 2));
}
BENCHMARK(BM_WriteWav);

void BM_DecodeVagBlocks(benchmark::State& state) {
    const auto adpcm = audio_bench_adpcm(size_t{1} << 18);  // 4 MiB
    for (auto _ : state) {
        auto pcm = decode_vag_blocks(adpcm);
        benchmark::DoNotOptimize(pcm.data());
    }
    // The rate counts ADPCM bytes read, not PCM written: each 16-byte block becomes 28 samples, or
    // 56 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * adpcm.size()));
}
BENCHMARK(BM_DecodeVagBlocks);

}  // namespace
}  // namespace qz::extract
