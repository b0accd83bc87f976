// The moby renderer's hot paths against their targets: the LOD pass over
// 2,000 unchanged slots (target under 0.5 ms a frame, with no upload), the instance refresh
// of 300 moving mobys and of a still level (under 0.15 ms a tick, and a tenth
// of that), and the level's render-state build for 100 classes and 1,000
// instances (under 100 ms).
#include <benchmark/benchmark.h>

#include <utility>

#include "platform/src/app.hpp"
#include "platform/src/camera.hpp"
#include "qz-engine/src/gameplay/instance_refresh.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/moby_render/moby_lod_pass.hpp"
#include "qz-engine/src/moby_render/moby_render_state.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::engine {
namespace {

using formats::Ps2Float;

// Lays the slots out in rows of 50, 4 units apart: for n = 2000, x runs from -100 to 96 and y from
// 0 to 156. The arrays filled after the loop are indexed by slot, so each must get n elements like
// slots itself.
MobyOcclusion lod_slots(size_t n) {
    MobyOcclusion s;
    s.slots.resize(n);
    for (size_t i = 0; i < n; ++i) {
        MobySlot& slot = s.slots[i];
        slot.occupied = true;
        // i / 50 is an integer division and gives the row number; slot 1999 is in column 49 of row
        // 39, at y 156.
        slot.lod.position = {float(i % 50) * 4.0f - 100.0f, float(i / 50) * 4.0f, 1.0f};
        slot.lod.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        slot.lod.scale = 1024;
        slot.lod.draw_distance = 120;
        slot.lod.lod_distance = 30;
        slot.sphere = {0, 0, 0, 2};
    }
    s.settings.resize(n);
    s.hidden.assign(n, 0);
    s.moved.assign(n, 0);
    s.lod_states.assign(n, MobyLodState{});
    s.lod_bytes = moby_lod_record_defaults(n);
    s.occlusion_words.assign(n, 0x00ff);
    return s;
}

// Times the pass by itself, without an App. The store is const, so the new states and bytes are
// never carried over and each iteration does the same work from the same input.
void BM_MobyLodPass2000Slots(benchmark::State& st) {
    const MobyOcclusion s = lod_slots(2000);
    MobyLodCamera cam;
    cam.right = {1, 0, 0};
    cam.up = {0, 0, 1};
    cam.forward = {0, 1, 0};
    const MobyLodFrame frame{cam, nullptr, {}, true};
    // Declared outside the loop so that their storage can be kept between iterations.
    std::vector<uint8_t> bytes;
    std::vector<MobyLodState> next;
    for (auto _ : st) {
        benchmark::DoNotOptimize(moby_lod_pass(s, frame, bytes, next));
        // The byte comparison against the stored records is part of the measured time.
        benchmark::DoNotOptimize(bytes == s.lod_bytes);
    }
    st.SetItemsProcessed(st.iterations() * 2000);
}
// Reported in microseconds, so the 0.5 ms target reads as 500.
BENCHMARK(BM_MobyLodPass2000Slots)->Unit(benchmark::kMicrosecond);

// The whole system over the same slots, frame after frame with nothing
// changed: the pass runs, and neither buffer is written again.
void BM_UpdateMobyLod2000UnchangedSlots(benchmark::State& st) {
    platform::App app;
    platform::World& w = app.world();
    MobyOcclusion s = lod_slots(2000);
    s.lod_states.assign(2000, MobyLodState{});
    platform::StorageBuffers buffers;
    s.lod_buffer = buffers.add({s.lod_bytes, "lod"});
    s.instance_bytes.assign(2000 * kMobyInstanceBytes, 0);
    s.instance_buffer = buffers.add({s.instance_bytes, "instances"});
    // The buffers are moved into the world after both handles have been stored in s; from here on
    // they are reached through the resource.
    w.insert_resource(std::move(buffers));
    w.insert_resource(std::move(s));
    const platform::Entity cam = w.spawn();
    w.insert(cam, platform::Camera{});
    w.insert(cam, platform::Camera3d{});
    w.insert(cam, platform::Transform{});
    app.add_system(platform::schedule::PostUpdate, update_moby_lod());
    app.update();  // the first frame settles the states and uploads once
    const MobyOcclusion& state = w.res<MobyOcclusion>();
    // Looks the buffers up anew on each call and returns both version numbers, so a write to
    // either one makes the pair differ.
    const auto versions = [&] {
        const auto& b = w.res<platform::StorageBuffers>();
        return std::make_pair(b.version(state.lod_buffer), b.version(state.instance_buffer));
    };
    const auto before = versions();
    for (auto _ : st) app.update();
    // Checked after the timed loop, so it costs nothing in the result. A changed version turns the
    // run into an error instead of a time that hides the extra uploads.
    if (versions() != before) st.SkipWithError("an unchanged frame wrote a buffer");
    st.SetItemsProcessed(st.iterations() * 2000);
}
BENCHMARK(BM_UpdateMobyLod2000UnchangedSlots)->Unit(benchmark::kMicrosecond);

// The same slots, each mirroring a game moby blending between two
// sequences, with the point lights handed out.
void BM_MobyLodPass2000LinkedSlots(benchmark::State& st) {
    // Adds three things to the plain pass: a link from slot i to animation i, a point-light flag
    // per slot, and the lights output.
    MobyOcclusion s = lod_slots(2000);
    s.point_lit.assign(2000, 0);
    std::vector<MobyAnimInstance> anim(2000);
    for (size_t i = 0; i < 2000; ++i) {
        s.anim_links.push_back(i);
        // Going from sequence 0 to 1 at phase 0.5 keeps each moby in the middle of a blend, so
        // both summaries matter.
        anim[i].state.current_sequence = 0;
        anim[i].state.target_sequence = 1;
        anim[i].state.phase = Ps2Float::from_host(0.5f);
    }
    // One outer element holding two summaries, for sequences 0 and 1. The two spheres differ in
    // centre and radius, (0, 0, 0, 2) and (0, 0, 1, 3).
    const std::vector<std::vector<std::optional<MobySequenceSummary>>> sequences(
        1, {MobySequenceSummary{2, 0, {0, 0, 0, 2}}, MobySequenceSummary{2, 0, {0, 0, 1, 3}}});
    MobyLodCamera cam;
    cam.right = {1, 0, 0};
    cam.up = {0, 0, 1};
    cam.forward = {0, 1, 0};
    MobyLodFrame frame{cam, nullptr, {}, true};
    frame.anim = anim;
    // The frame holds a pointer, so sequences has to outlive the timed loop.
    frame.sequences = &sequences;
    std::vector<uint8_t> bytes;
    std::vector<MobyLodState> next;
    std::vector<MobySlotLight> lights;
    for (auto _ : st) {
        benchmark::DoNotOptimize(moby_lod_pass(s, frame, bytes, next, &lights));
        benchmark::DoNotOptimize(bytes == s.lod_bytes);
    }
    st.SetItemsProcessed(st.iterations() * 2000);
}
BENCHMARK(BM_MobyLodPass2000LinkedSlots)->Unit(benchmark::kMicrosecond);

// Holds n active mobys, the refresh state that tracks them and the store they are written to. The
// constructor ends with one refresh, so the benchmarks time later ticks and not the first.
struct RefreshRig {
    game::MobyArray table;
    gameplay::InstanceRefresh refresh;
    MobyOcclusion store;
    formats::DirectionalLights lights;

    explicit RefreshRig(size_t n) {
        table.records.resize(n);
        std::vector<std::optional<uint64_t>> map;
        for (size_t i = 0; i < n; ++i) {
            game::MobyRecord& m = table.records[i];
            m.position = {Ps2Float::from_host(float(i)), Ps2Float::from_host(1), Ps2Float::from_host(2), {}};
            // Elements 0, 5 and 10 are the diagonal of a matrix with four values per row, which
            // makes the rotation an identity.
            for (size_t k = 0; k < 3; ++k) m.matrix[5 * k] = Ps2Float::from_host(1);
            m.scale = Ps2Float::from_host(1024);
            m.always_active = 1;
            m.state = 0;
            // Moby i maps to instance i, so the store arrays below need n elements each.
            map.push_back(i);
        }
        refresh = gameplay::instance_refresh_start(table, map, {});
        store.slots.resize(n);
        store.instance_bytes.assign(n * kMobyInstanceBytes, 0);
        store.hidden.assign(n, 0);
        store.moved.assign(n, 0);
        lights.count = 2;
        gameplay::moby_instance_refresh(refresh, table, &lights, store);
    }
};

void BM_InstanceRefresh300Moving(benchmark::State& st) {
    RefreshRig rig(300);
    for (auto& m : rig.table.records) m.position.z = Ps2Float::from_host(3);  // every moby leaves the tracker
    float step = 0;
    for (auto _ : st) {
        // x takes a new value on each tick, so the refresh cannot treat a moby as unchanged.
        // Writing the 300 positions is included in the time.
        step += 1.0f;
        for (auto& m : rig.table.records) m.position.x = Ps2Float::from_host(step);
        gameplay::moby_instance_refresh(rig.refresh, rig.table, &rig.lights, rig.store);
    }
    st.SetItemsProcessed(st.iterations() * 300);
}
BENCHMARK(BM_InstanceRefresh300Moving)->Unit(benchmark::kMicrosecond);

// Nothing changes after the rig's own first refresh, so this measures what it costs to find that
// out for 300 mobys. The target is 15 microseconds, a tenth of the moving case.
void BM_InstanceRefreshStillLevel(benchmark::State& st) {
    RefreshRig rig(300);
    for (auto _ : st) gameplay::moby_instance_refresh(rig.refresh, rig.table, &rig.lights, rig.store);
    st.SetItemsProcessed(st.iterations() * 300);
}
BENCHMARK(BM_InstanceRefreshStillLevel)->Unit(benchmark::kMicrosecond);

void BM_BuildRenderState100Classes1000Instances(benchmark::State& st) {
    MobyLevelData data;
    formats::test::ClassSpec spec;
    spec.group0 = {formats::test::single_joint_packet(1), formats::test::single_joint_packet(2)};
    spec.group1 = {formats::test::single_joint_packet(0)};
    spec.header_extra[9] = 1;
    // The class is encoded once and parsed 100 times, all before the timed loop starts.
    const std::vector<uint8_t> block = formats::test::encode_class(spec);
    for (int c = 0; c < 100; ++c) {
        formats::LevelMobyClass lc{formats::parse_moby_class(block).value(), {}, c};
        data.classes.push_back(std::move(lc));
        // Classes and sequences grow together, leaving one empty sequence list per class.
        data.sequences.emplace_back();
    }
    for (int i = 0; i < 1000; ++i) {
        formats::MobyInstanceRecord r;
        data.instances.push_back(r);
        MobyLightRecord l;
        // Spreads the instances evenly: 1,000 over 100 classes is 10 each. Each light record is
        // pushed together with its instance, so both lists keep the same index.
        l.class_index = uint64_t(i % 100);
        l.rotation = {formats::Ps2Vec{Ps2Float::from_host(1), {}, {}, {}},
                      formats::Ps2Vec{{}, Ps2Float::from_host(1), {}, {}},
                      formats::Ps2Vec{{}, {}, Ps2Float::from_host(1), {}}};
        l.scale = Ps2Float::from_host(1024);
        data.light_records.push_back(l);
    }
    for (auto _ : st) {
        // New stores for each iteration, so each build starts from nothing and no meshes pile up.
        // Creating and destroying them falls inside the measured time.
        platform::Meshes meshes;
        platform::StorageBuffers buffers;
        MobyBuildStats stats;
        benchmark::DoNotOptimize(build_moby_render_state(stats, {data, {}, {}}, meshes, buffers));
    }
}
BENCHMARK(BM_BuildRenderState100Classes1000Instances)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::engine
