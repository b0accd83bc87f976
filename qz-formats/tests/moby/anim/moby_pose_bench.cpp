// Pose evaluation of a 40-joint class blending between two sequences: the
// per-moby work of every animated moby each frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-formats/src/moby/anim/anim_simd.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::formats {
namespace {

// `variant` changes the skeleton (a tree, or chains of eight joints), the
// bind matrices and the rotations.
MobyBindPose forty_joint_class(uint32_t variant = 0) {
    constexpr uint32_t kJoints = 40;
    MobyBindPose c;
    c.joint_count = kJoints;
    for (uint32_t j = 0; j < kJoints; ++j) {
        Ps2Mat4 bind = identity_matrix();
        if (variant % 2) {
            bind[0] = {Ps2Float::from_host(0.6f), Ps2Float::from_host(0.8f), ps2::kZero, ps2::kZero};
            bind[1] = {Ps2Float::from_host(-0.8f), Ps2Float::from_host(0.6f), ps2::kZero, ps2::kZero};
        }
        bind[3] = {Ps2Float::from_host(-0.25f * j), Ps2Float::from_host(0.5f), ps2::kZero, ps2::kOne};
        c.bind.push_back(bind);
        c.joint_records.push_back({Ps2Float::from_host(0.25f), Ps2Float::from_host(1.0f), ps2::kZero});
        const uint32_t parent = variant % 3 == 2 ? (j % 8 ? j - 1 : 0) : j / 2;
        c.joint_words.push_back(j == 0 ? 0 : test::parent_word(parent));
    }
    for (int s = 0; s < 2; ++s) {
        MobySequence seq;
        for (int f = 0; f < 4; ++f) {
            test::FrameSpec fs;
            for (uint32_t j = 0; j < kJoints; ++j) {
                const int16_t a = static_cast<int16_t>(1000 * ((j + variant) % 7) + 300 * f + 2000 * s);
                fs.quats.push_back({a, static_cast<int16_t>(-a / 2), 1200, 30000});
            }
            fs.scales = {{static_cast<uint16_t>(4096 + 100 * f), 4096, 4096, 3, 0x80}, {5000, 5000, 4096, 7, 0x00}};
            fs.translations = {{10, 20, 30, 0}, {static_cast<int16_t>(5 * f), 0, -4, 12}};
            seq.frames.push_back(*read_moby_frame(test::encode_frame(fs), 0));
        }
        seq.header[16] = 4;
        c.sequences.push_back(std::move(seq));
    }
    return c;
}

// The state between frame 1 of sequence 0 and frame 2 of sequence 1.
void run_pose(benchmark::State& st, bool simd) {
    pose_simd_enable(simd);
    const MobyBindPose cls = forty_joint_class();
    MobyAnimState s;
    s.current_sequence = 0;
    s.current_frame = 1;
    s.target_sequence = 1;
    s.next_frame = 2;
    s.phase = Ps2Float::from_host(0.375f);
    s.speed = ps2::kOne;
    for (auto _ : st) {
        auto m = evaluate_pose_default(cls, s, nullptr);
        benchmark::DoNotOptimize(m.data());
    }
    pose_simd_enable(true);
    st.SetItemsProcessed(st.iterations());
    st.SetLabel("items/s = poses per second, one core");
}

void BM_EvaluatePoseTwoSequences(benchmark::State& st) { run_pose(st, true); }
BENCHMARK(BM_EvaluatePoseTwoSequences);

// One tick of a level: 300 animated mobys of 16 classes, each between two
// sequences at its own phase. The time is per tick (a budget far below one
// millisecond); items/s counts poses.
void BM_EvaluatePoseThreeHundredMobys(benchmark::State& st) {
    std::vector<MobyBindPose> classes;
    for (uint32_t v = 0; v < 16; ++v) classes.push_back(forty_joint_class(v));
    std::vector<MobyAnimState> states(300);
    for (size_t i = 0; i < states.size(); ++i) {
        MobyAnimState& s = states[i];
        s.current_sequence = 0;
        s.current_frame = static_cast<uint8_t>(i % 4);
        s.target_sequence = 1;
        s.next_frame = static_cast<uint8_t>((i / 4) % 4);
        s.phase = Ps2Float::from_host(static_cast<float>(i % 97 + 1) / 100.0f);
        s.speed = ps2::kOne;
    }
    for (auto _ : st) {
        for (size_t i = 0; i < states.size(); ++i) {
            auto m = evaluate_pose_default(classes[i % classes.size()], states[i], nullptr);
            benchmark::DoNotOptimize(m.data());
        }
    }
    st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(states.size()));
    st.SetLabel("time per tick of 300 poses; items/s = poses per second, one core");
}
BENCHMARK(BM_EvaluatePoseThreeHundredMobys)->Unit(benchmark::kMicrosecond);

// The same pose on the console road alone (one console operation at a time).
void BM_EvaluatePoseTwoSequencesConsoleRoad(benchmark::State& st) { run_pose(st, false); }
BENCHMARK(BM_EvaluatePoseTwoSequencesConsoleRoad);

}  // namespace
}  // namespace qz::formats
