// The animation table's hot paths against their targets: the palette
// evaluation of 300 animated mobys of 20 classes in 5 states each (under
// 0.3 ms a tick; a frame without a tick under 1 µs) and the fixed step over
// 2,000 instances (under 0.1 ms).
#include <benchmark/benchmark.h>

#include "qz-engine/src/moby_anim/moby_anim.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-formats/tests/support/anim_random.hpp"

namespace qz::engine {
namespace {

struct AnimBenchLevel {
    std::vector<std::shared_ptr<const MobyClassAnim>> classes;
    platform::StorageBuffers buffers;
    MobyAnim anim;
};

// `count` instances over 20 classes of 12 to 31 joints, each instance in one
// of its class's 5 states.
AnimBenchLevel anim_bench_level(size_t count) {
    formats::test::AnimRandom random{42, true};
    AnimBenchLevel l;
    std::vector<std::vector<formats::MobyAnimState>> states;
    for (uint32_t c = 0; c < 20; ++c) {
        l.classes.push_back(std::make_shared<const MobyClassAnim>(random.pose_class(12 + c)));
        states.emplace_back();
        for (int k = 0; k < 5; ++k) {
            formats::MobyAnimState s = random.state(*l.classes.back());
            s.current_sequence = s.current_sequence == formats::kSnapshotSequence ? 0 : s.current_sequence;
            s.speed = formats::ps2::kOne;
            states.back().push_back(s);
        }
    }
    std::vector<MobyAnimSeed> seeds;
    uint32_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t c = i % 20;
        seeds.push_back({c, at, l.classes[c]->joint_count});
        at += l.classes[c]->joint_count;
    }
    l.anim = moby_anim_new(seeds, {}, at, l.buffers.add({{}, "moby palette"}), true);
    for (size_t i = 0; i < count; ++i) {
        MobyAnimInstance& inst = l.anim.instances[i];
        inst.state = states[inst.class_index][(i / 20) % 5];
        inst.active = 1;
    }
    return l;
}

void BM_EvaluateMobyPalette300Mobys(benchmark::State& state) {
    AnimBenchLevel l = anim_bench_level(300);
    for (auto _ : state) {
        ++l.anim.tick;
        evaluate_moby_palette(&l.anim, l.classes, &l.buffers, 0.0f);
    }
    state.counters["distinct poses"] = static_cast<double>(l.anim.distinct_poses);
}
BENCHMARK(BM_EvaluateMobyPalette300Mobys)->Unit(benchmark::kMicrosecond);

void BM_EvaluateMobyPaletteWithoutATick(benchmark::State& state) {
    AnimBenchLevel l = anim_bench_level(300);
    evaluate_moby_palette(&l.anim, l.classes, &l.buffers, 0.0f);
    for (auto _ : state) evaluate_moby_palette(&l.anim, l.classes, &l.buffers, 0.0f);
}
BENCHMARK(BM_EvaluateMobyPaletteWithoutATick)->Unit(benchmark::kNanosecond);

void BM_TickMobyAnim2000Instances(benchmark::State& state) {
    AnimBenchLevel l = anim_bench_level(2000);
    for (auto _ : state) tick_moby_anim(&l.anim, l.classes, std::nullopt);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2000);
}
BENCHMARK(BM_TickMobyAnim2000Instances)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine
