// The movie object's per-picture and per-movie work: the RGBA conversion of
// one 512 x 416 picture (once per shown picture on the decoder thread), and a
// 60 s stereo sound track decoded and resampled to 48000 Hz (once at opening).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "qz-formats/src/containers/pss.hpp"
#include "qz-formats/tests/support/pss_writers.hpp"
#include "qz-video/src/movie.hpp"

namespace {

using namespace qz::video;

void BM_MovieFrameToRgba512x416(benchmark::State& state) {
    Picture p;
    p.width = 512;
    p.height = 416;
    std::mt19937 rng(11);
    p.y.resize(512 * 416);
    p.cb.resize(256 * 208);
    p.cr.resize(256 * 208);
    for (auto* plane : {&p.y, &p.cb, &p.cr})
        for (uint8_t& v : *plane) v = static_cast<uint8_t>(rng());
    std::vector<uint8_t> out;
    for (auto _ : state) {
        frame_to_rgba(p, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MovieFrameToRgba512x416)->Unit(benchmark::kMicrosecond);

// 60 s of stereo at the source rate given as the argument.
void BM_MovieAudio60sStereoTo48k(benchmark::State& state) {
    const auto rate = static_cast<uint32_t>(state.range(0));
    using namespace qz::formats::testing;
    std::vector<std::vector<int16_t>> tone(2, std::vector<int16_t>(size_t{rate} * 60));
    std::mt19937 rng(3);
    for (auto& c : tone)
        for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<int16_t>((i * 37) % 30000 + rng() % 500 - 15000);
    const auto body = pss_audio_body(tone, 512);
    qz::formats::PssAudioHeader h;
    h.kind = 16;
    h.rate = rate;
    h.channels = 2;
    h.interleave = 512;
    h.body_bytes = static_cast<uint32_t>(body.size());
    for (auto _ : state) {
        const auto decoded = qz::formats::decode_pss_audio(h, body);
        const auto track = resample_samples(decoded, rate, kMovieOutputRate);
        benchmark::DoNotOptimize(track.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MovieAudio60sStereoTo48k)->Arg(22050)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

}  // namespace
