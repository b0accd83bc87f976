// menu_models_pose_system over 40 parts that are all wanted, 16 joints
// each, with the request counter 8 frames on every frame (target: under
// 0.6 ms a frame): each part advanced 8 times, posed, lit, written into the
// palette and its instance record, and its entity moved.
#include <benchmark/benchmark.h>

#include "platform/src/visibility.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/menu_models/menu_models_pose.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::engine::menu_models {
namespace {

// Builds the sequence by encoding it to bytes and reading those back, so it passes through the
// same reader as game data. A failed read gives an empty sequence, not an error.
formats::MobySequence bench_menu_sequence(size_t frames, size_t joints) {
    formats::test::SequenceSpec s;
    for (size_t k = 0; k < frames; ++k) {
        formats::test::FrameSpec f;
        f.step = 0.25f;
        f.word4 = uint16_t(16 * k);
        // The largest x is 500 * 11 + 40 * 15 = 6100 for 12 frames and 16 joints, well inside
        // int16_t; far more frames would overflow it.
        for (size_t j = 0; j < joints; ++j) f.quats.push_back({int16_t(500 * k + 40 * j), 0, 0, 32767});
        s.frames.push_back(f);
    }
    const std::vector<uint8_t> bytes = formats::test::encode_sequence(s, 0);
    auto read = formats::read_moby_sequence_at(bytes, 0);
    return read ? *read : formats::MobySequence{};
}

void BM_MenuModelsPose40Parts8Steps(benchmark::State& state) {
    constexpr size_t kParts = 40, kJoints = 16;
    PreviewRt rt;
    auto pose = std::make_shared<formats::MobyBindPose>();
    pose->joint_count = kJoints;
    for (size_t j = 0; j < kJoints; ++j) {
        pose->bind.push_back(formats::identity_matrix());
        pose->joint_records.push_back({});
        pose->joint_words.push_back(j == 0 ? 0u : uint32_t(j - 1));
    }
    pose->sequences = {bench_menu_sequence(12, kJoints)};
    platform::World w;
    for (size_t i = 0; i < kParts; ++i) {
        PreviewPart p;
        // The parts share one skeleton, but each keeps its own animation state.
        p.pose = pose;
        p.role = 9;
        p.class_id = 74;
        preview_part_anim_start(p, 0);
        const platform::Entity e = w.spawn();
        w.insert(e, platform::Transform{});
        w.insert(e, platform::Visibility::Hidden);
        p.entities = {e};
        rt.models.push_back(std::move(p));
        // Palette slots lie end to end: part 39 starts at matrix 624 and ends at 640, the palette
        // total.
        rt.parts.push_back({uint32_t(i * kJoints), uint32_t(kJoints), 1024.0f});
    }
    rt.palette_total = kParts * kJoints;
    rt.palette_bytes.assign(rt.palette_total * 64, 0);
    rt.instance_bytes.assign(kParts * kMobyInstanceBytes, 0);
    // With lights present, each instance record also carries a light block, so lighting is part of
    // the measured time.
    rt.lights.emplace();
    rt.lights->count = 16;
    rt.light_words_a = {formats::ps2::kOne.bits, 0, 0, 0};
    rt.light_words_b = {formats::ps2::kOne.bits, 0, 0, 0};
    for (uint64_t k = 0; k < 5; ++k) rt.canvases.push_back(k);
    w.insert_resource(std::move(rt));
    screen_canvas::Canvases canvases;
    canvases.list.resize(5);
    w.insert_resource(std::move(canvases));
    // In any other mode the parts would be hidden and nothing posed.
    w.insert_resource(gameplay::MenuMode{.mode = 3});
    w.insert_resource(GadgetsPreview{});
    {
        GadgetsPreview& g = w.res_mut<GadgetsPreview>();
        g.ammo.kind = 0;
        // Must equal the parts' class: role 9 parts are matched by it, so one entry shows all 40.
        g.ammo.class_id = 74;
        g.ammo_rect = {300, 60, 80, 80};
    }
    const platform::Entity fly = w.spawn();
    w.insert(fly, FlyCam{});
    w.insert(fly, platform::Transform::from_translation({10, 20, 30}));
    ItemPoseFromHeroJoints joints;
    for (auto _ : state) {
        GadgetsPreview& request = w.res_mut<GadgetsPreview>();
        // Elapsed frames are capped at 8, so this is the most animation work a call can do; an
        // unchanged counter would advance nothing.
        request.frame += 8;
        // Turning the request changes each placement, so the entity transforms are written again
        // instead of being skipped as unchanged.
        request.ammo.angles[2] += 0.01f;
        menu_models_pose_system(w, joints);
        w.end_system();
        benchmark::ClobberMemory();
    }
    // Counts parts, not frames: 0.6 ms a frame is 15 microseconds a part.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t{kParts});
}
BENCHMARK(BM_MenuModelsPose40Parts8Steps)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine::menu_models
