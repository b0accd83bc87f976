// The emulated voices render 800 frames per game frame. Target: 800 frames of
// 48 sounding voices with the largest reverb (type 6) well under 1.0 ms, the
// whole mixer frame's budget (6 % of 16.7 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "qz-game/src/audio/spu.hpp"

namespace qz::game {
namespace {

// 64 looping blocks of varied nibbles, shifts and filters.
std::vector<uint8_t> spu_bench_samples() {
    std::vector<uint8_t> out;
    for (uint32_t k = 0; k < 64; ++k) {
        out.push_back(uint8_t(((k % 5) << 4) | (k % 11)));
        out.push_back(k == 63 ? 3 : 0);
        for (uint32_t i = 0; i < 14; ++i) out.push_back(uint8_t(k * 37 + i * 11));
    }
    return out;
}

SpuState spu_bench_state(bool reverb) {
    auto memory = std::make_shared<const std::vector<uint8_t>>(spu_bench_samples());
    SpuState spu = spu_state_new(memory, memory->size());
    for (size_t v = 0; v < kSpuVoices; ++v) {
        spu_key_on(spu.voices[v], BankSource{memory}, 16 * (v % 60), uint16_t(2048 + 211 * v), 0x00ff, 0x9fc0);
        spu.voices[v].volume = 0x1fff1fff;
        spu.voices[v].reverb = reverb ? 1 : 0;
    }
    if (reverb) reverb_configure(spu.reverb_unit, 6, 0x4000, 0, 0);
    return spu;
}

void BM_SpuMix800Frames(benchmark::State& state) {
    SpuState spu = spu_bench_state(state.range(0) != 0);
    for (auto _ : state) {
        uint32_t acc = 0;
        for (int f = 0; f < 800; ++f) acc ^= spu_mix_frame(spu);
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * 800);
}
BENCHMARK(BM_SpuMix800Frames)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
