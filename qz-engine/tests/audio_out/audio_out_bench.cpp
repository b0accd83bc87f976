// One fixed step's submit: 800 frames into a full ring (the trim every
// step), with a ten-second dump collecting and the trace off. Target: under
// 20 us a call.
#include <benchmark/benchmark.h>

#include "qz-engine/src/audio_out/audio_out.hpp"

namespace qz::engine::audio_out {
namespace {

void BM_AudioSubmitFrame(benchmark::State& bench) {
    AudioOut output;
    game::AudioState state;
    output.wav_dump = wav_dump_new("/nonexistent-folder/never-written.wav", 480000);
    output.wav_dump->written = true;  // collecting stays out of the file
    std::vector<StereoFrame> step(kStepFrames);
    for (size_t i = 0; i < step.size(); ++i) step[i] = {static_cast<int16_t>(i), static_cast<int16_t>(-int(i))};
    for (int i = 0; i < 16; ++i) {
        output.frame_buffer = step;
        audio_submit_frame(output, state);
    }
    for (auto _ : bench) {
        output.frame_buffer.assign(step.begin(), step.end());
        audio_submit_frame(output, state);
        benchmark::DoNotOptimize(output.ring->frames.size());
    }
}
BENCHMARK(BM_AudioSubmitFrame)->Unit(benchmark::kMicrosecond);

void BM_AudioSubmitFrameCollecting(benchmark::State& bench) {
    AudioOut output;
    game::AudioState state;
    std::vector<StereoFrame> step(kStepFrames);
    for (auto _ : bench) {
        bench.PauseTiming();
        if (!output.wav_dump || output.wav_dump->frames.size() + kStepFrames >= output.wav_dump->limit) {
            output.wav_dump = wav_dump_new("/nonexistent-folder/never-written.wav", 480000);
        }
        bench.ResumeTiming();
        output.frame_buffer.assign(step.begin(), step.end());
        audio_submit_frame(output, state);
    }
    output.wav_dump->written = true;
}
BENCHMARK(BM_AudioSubmitFrameCollecting)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine::audio_out
