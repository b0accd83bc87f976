// One mixer frame: 64 playing sounds (each with a looping tone and two LFOs),
// 48 sounding voices, reverb type 6 on every voice. Target: under 1.0 ms per
// call (6 % of the 16.7 ms frame).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "qz-formats/tests/support/sound_writers.hpp"
#include "qz-game/src/audio/mixer.hpp"
#include "qz-game/src/audio/scene.hpp"

namespace qz::game {
namespace {

namespace ft = formats::testing;

AudioState mixer_bench_state() {
    ft::SoundSpec s;
    ft::GrainSpec tone = ft::tone_grain(1, 48, 60, 0);  // the fixture's looping sample, reverb send on
    ft::GrainSpec lfo{4, 0, {}};
    // Parameter bytes as mixer_lfo in the mixer test lays them out: target 3, wave 1, depth 0x0200
    // = 512 in bytes 6 and 7, and rate 0x10000 from the 1 in byte 14.
    lfo.params[1] = 3, lfo.params[3] = 1, lfo.params[6] = 0x00, lfo.params[7] = 0x02, lfo.params[14] = 0x01;
    ft::GrainSpec pan_lfo = lfo;
    // The second LFO takes slot 1, so that it runs beside the first instead of replacing it.
    pan_lfo.params[0] = 1, pan_lfo.params[1] = 2, pan_lfo.params[3] = 3;
    // Kinds 21 and 22 enclose a grain with a delay of 30, so the program repeats and the sound
    // stays in the playing list while the benchmark runs.
    s.grains = {tone, lfo, pan_lfo, ft::GrainSpec{21, 0, {}}, ft::GrainSpec{0, 30, {}}, ft::GrainSpec{22, 0, {}}};
    LevelSoundData level;
    level.bank = std::make_shared<const formats::SoundBank>(
        formats::parse_sound_bank(ft::sound_bank_bytes({s}, ft::fixture_sample_data())).value());
    AudioState state = audio_state_new(std::move(level));
    state.sound_commands.push_back(SetReverbCommand{6, 0, 0, 0x4000});
    for (int32_t k = 0; k < 64; ++k)
        state.sound_commands.push_back(PlaySoundCommand{0, 1024, (k * 37) % 360, (k % 24) * 128 - 1536, 0, 0});
    return state;
}

void BM_MixAudioFrame(benchmark::State& bench) {
    AudioState state = mixer_bench_state();
    SceneMusicHold hold;
    std::vector<StereoFrame> out;
    // This untimed call drains the commands and starts the sounds; the loop below then measures
    // steady mixing. The counts after it catch a scene that has become cheaper than described.
    mix_audio_frame(state, kMixFrames, out, hold);
    size_t sounding = 0;
    for (const SpuVoice& v : state.spu.voices) sounding += v.envelope.phase != kEnvOff ? 1 : 0;
    if (sounding != 48 || state.player.playing.size() != 64) bench.SkipWithError("the scene is not as described");
    for (auto _ : bench) {
        // The mixer appends to its output, so without this the buffer would grow with the
        // iterations.
        out.clear();
        mix_audio_frame(state, kMixFrames, out, hold);
        benchmark::DoNotOptimize(out.data());
    }
    bench.SetItemsProcessed(bench.iterations() * int64_t{kMixFrames});
}
BENCHMARK(BM_MixAudioFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
