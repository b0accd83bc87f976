// The movie container on a file of movie size: split_pss of a 20 MB stream
// of 2 KB packets (target: under 25 ms), and the ADPCM decode of 60 s of
// stereo at 48000 Hz (target, with the resampling that follows it: under
// 40 ms).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "qz-formats/src/containers/pss.hpp"
#include "qz-formats/tests/support/pss_writers.hpp"

namespace qz::formats {
namespace {

void BM_SplitPss20MB(benchmark::State& state) {
    std::vector<uint8_t> video(18u << 20), audio(2u << 20);
    uint32_t seed = 5;
    for (uint8_t& b : video) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = uint8_t(i);
    const auto file = testing::pss_file_bytes(video, {{0, audio}}, 2016);
    for (auto _ : state) {
        auto s = split_pss(file);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_SplitPss20MB)->Unit(benchmark::kMillisecond);

void BM_DecodePssAudio60sStereo(benchmark::State& state) {
    // 60 s at 48000 Hz: 2,880,000 frames, 102,858 blocks a channel (rounded up to rows).
    const uint32_t interleave = 512;
    const uint64_t rows = (60ull * 48000 / 28 + interleave / 16 - 1) / (interleave / 16) + 1;
    std::vector<uint8_t> body(rows * 2 * interleave);
    uint32_t seed = 9;
    for (size_t i = 0; i < body.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        body[i] = i % 16 == 0 ? uint8_t(((seed >> 16) % 5) << 4 | ((seed >> 20) % 13)) : uint8_t(seed >> 16);
    }
    const PssAudioHeader h{16, 48000, 2, interleave, 0, 0, uint32_t(body.size())};
    for (auto _ : state) {
        auto frames = decode_pss_audio(h, body);
        benchmark::DoNotOptimize(frames);
    }
    state.counters["frames"] = double(rows * interleave / 16 * 28);
}
BENCHMARK(BM_DecodePssAudio60sStereo)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::formats
