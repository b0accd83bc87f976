// One tick of the after-image copies: eight shown slots (four entries in
// each list) of 60-joint copies, lit, every entry between two frames so each
// pose is blended, the tick and the phases new on every iteration so every
// record and palette is rebuilt and rewritten.
#include <benchmark/benchmark.h>

#include "qz-engine/src/afterimage_render/afterimage_draw.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::engine {
namespace {

using formats::Ps2Float;

// One sequence of two frames, in which joint j turns by (0, j * 50, 0, 0x7000) and then by (9000,
// j * 50, 0, 0x7000). Keys that differ in their first component make an entry between the frames
// blend two real poses rather than one with itself.
std::shared_ptr<const formats::MobyBindPose> afterimage_bench_pose(uint32_t joints) {
    auto pose = std::make_shared<formats::MobyBindPose>();
    pose->joint_count = joints;
    formats::MobySequence seq;
    for (int16_t q : {int16_t{0}, int16_t{9000}}) {
        formats::test::FrameSpec spec;
        for (uint32_t j = 0; j < joints; ++j) spec.quats.push_back({q, int16_t(j * 50), 0, 0x7000});
        seq.frames.push_back(*formats::read_moby_frame(formats::test::encode_frame(spec), 0));
    }
    // Byte 16 of the sequence header holds the frame count, so it must stay equal to the number of
    // frames pushed above.
    seq.header[16] = 2;
    pose->sequences.push_back(std::move(seq));
    for (uint32_t j = 0; j < joints; ++j) {
        formats::Ps2Mat4 m{};
        for (int i = 0; i < 4; ++i) m[size_t(i)][i] = Ps2Float::from_host(1.0f);
        pose->bind.push_back(m);
        pose->joint_records.push_back({Ps2Float::from_host(0), Ps2Float::from_host(0.1f), Ps2Float::from_host(0)});
        pose->joint_words.push_back(0);
    }
    return pose;
}

void BM_DrawAfterImages8x60Joints(benchmark::State& state) {
    std::array<std::optional<AfterImageCopy>, 2> copies;
    for (size_t t = 0; t < 2; ++t) {
        AfterImageCopy c;
        // The class ids must match the ones the two lists name further down, since a list whose
        // class differs from its copy's is not shown.
        c.record.class_id = t == 0 ? 0 : kAfterImageTrailClass;
        c.pose = afterimage_bench_pose(60);
        c.joints = 60;
        copies[t] = std::move(c);
    }
    AfterImageBuffers b;
    afterimage_build(b, copies);
    std::vector<game::AfterImageRecord> entries(4);
    for (size_t i = 0; i < entries.size(); ++i) {
        game::AfterImageRecord& e = entries[i];
        e.visible = 1;
        for (size_t r = 0; r < 3; ++r) e.pose[r][static_cast<int>(r)] = Ps2Float::from_host(1.0f);
        e.pose[3] = {Ps2Float::from_host(float(i)), Ps2Float::from_host(2), Ps2Float::from_host(3), Ps2Float::from_host(1)};
        e.anim_b = 0x100;  // sequence 0 at frame 1, the phase blending toward frame 0
    }
    formats::DirectionalLights lights;
    lights.count = 1;
    // This row has unit length: 0.36 + 0.64 = 1.
    lights.records[0].rows[0] = {Ps2Float::from_host(0.6f), Ps2Float::from_host(0), Ps2Float::from_host(-0.8f), Ps2Float{}};
    lights.records[0].rows[1] = {Ps2Float::from_host(0.9f), Ps2Float::from_host(0.8f), Ps2Float::from_host(0.7f),
                                 Ps2Float::from_host(1)};
    AfterImageInputs in;
    // Both views look at the same four entries, so a change to one entry reaches two slots.
    in.lists = {AfterImageListView{entries, 0, 1}, AfterImageListView{entries, kAfterImageTrailClass, 1}};
    in.lights = &lights;
    uint64_t tick = 0;
    for (auto _ : state) {
        // A run on the tick of the run before returns early, so without this step the loop would
        // time the gate.
        ++tick;
        for (size_t i = 0; i < entries.size(); ++i) {
            // anim_a holds the phase as raw float bits. On tick 1, entry 0 gets 0.011 and entry 1
            // gets 0.012.
            entries[i].anim_a = Ps2Float::from_host(0.001f * float((tick + i) % 997) + 0.01f).bits;
            entries[i].pose[3].x = Ps2Float::from_host(0.01f * float(tick % 1000) + float(i));
        }
        const bool ran = afterimage_update(b, tick, in);
        benchmark::DoNotOptimize(ran);
        benchmark::DoNotOptimize(b.joint_bytes.data());
    }
    // The flags describe the last iteration, which is enough to catch a setup whose entries stop
    // changing.
    if (!b.joints_changed || !b.instances_changed) state.SkipWithError("the tick rewrote nothing");
    // Eight items are the two lists of four drawn entries.
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_DrawAfterImages8x60Joints)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine
