/*
 * Advances the animation of the level's mobys at the fixed step and turns the resulting states
 * into one palette of joint matrices for drawing. The tick moves the instances on and applies
 * their pending start records; the evaluation then poses each distinct state once and copies the
 * matrices into the range of each instance that uses it. Both work on one MobyAnim, whose
 * per-instance vectors are indexed like `instances` and must keep its length. Its tick counter
 * tells the evaluation whether there is new work. A pose stored by the gameplay bridge sets
 * `hold`, which keeps the tick from advancing that instance.
 */
#include "qz-engine/src/moby_anim/moby_anim.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <type_traits>
#include <cstdio>
#include <unordered_map>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "core/src/fatal.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/time.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/gameplay/hero_mesh.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-formats/src/moby/anim/anim_pose.hpp"

namespace qz::engine {

namespace {

// Copies the bytes instead of casting, since a byte array promises no float alignment. The offset
// is not checked: at + 4 must not exceed the record's 48 bytes.
float anim_f32_at(const JointManipulatorRecord& r, size_t at) {
    float v;
    std::memcpy(&v, r.data() + at, 4);
    return v;
}

void anim_put_f32(JointManipulatorRecord& r, size_t at, float v) { std::memcpy(r.data() + at, &v, 4); }

// The key under which one evaluation shares a pose between instances.
struct AnimPoseKey {
    uint64_t class_index = 0;
    // Holds the phase's raw bits, so two instances share a pose only when their phases match
    // exactly.
    uint32_t phase = 0;
    uint8_t current_sequence = 0, current_frame = 0, next_sequence = 0, start_frame = 0;
    // Set when the pose depends on more than the fields above, namely on a snapshot or on
    // manipulators; `instance` then keeps it from being shared.
    bool unique = false;
    uint64_t instance = 0;  // only for unique keys
    bool operator==(const AnimPoseKey&) const = default;
};

struct AnimPoseKeyHash {
    size_t operator()(const AnimPoseKey& k) const {
        uint64_t h = k.class_index * 0x9e3779b97f4a7c15ull;
        h ^= (uint64_t{k.phase} << 32) | (uint64_t{k.current_sequence} << 24) | (uint64_t{k.current_frame} << 16) |
             (uint64_t{k.next_sequence} << 8) | k.start_frame;
        h *= 0xff51afd7ed558ccdull;
        // The + 1 keeps a unique key of instance 0 from hashing like the shared key with the same
        // fields. Equality compares all fields, so a collision costs time but never mixes up
        // poses.
        h ^= k.unique ? k.instance + 1 : 0;
        h ^= h >> 29;
        return static_cast<size_t>(h);
    }
};

// A pose's matrices are the palette's bytes as they stand: 16 words a
// matrix, row by row.
static_assert(sizeof(formats::Ps2Mat4) == 64 && std::is_trivially_copyable_v<formats::Ps2Mat4>);

void anim_identity_palette(std::vector<uint8_t>& palette, uint32_t size) {
    // A palette size of 0 still yields one matrix, so the palette is never empty.
    const size_t n = std::max<uint32_t>(size, 1);
    palette.resize(n * 64);
    for (size_t k = 0; k < n; ++k) std::memcpy(palette.data() + 64 * k, kIdentityMatrix.data(), 64);
}

// The reference points into data owned by the shared pointers in `classes` and is valid only while
// they keep it alive. An instance whose class has no data is fatal, not skipped.
const MobyClassAnim& anim_class_at(std::span<const std::shared_ptr<const MobyClassAnim>> classes, uint64_t index) {
    if (index >= classes.size()) index_out_of_bounds(classes.size(), index);
    const std::shared_ptr<const MobyClassAnim>& c = classes[index];
    if (!c) fatal_line(fmt::format("moby anim: class {} has no animation data", index));
    return *c;
}

}  // namespace

formats::JointManipulator decode_joint_manipulator(const JointManipulatorRecord& r) {
    formats::JointManipulator m;
    for (size_t k = 0; k < 4; ++k) m.quaternion[k] = anim_f32_at(r, 4 * k);
    m.h = anim_f32_at(r, 16);
    for (size_t k = 0; k < 3; ++k) m.scale[k] = anim_f32_at(r, 20 + 4 * k);
    for (size_t k = 0; k < 3; ++k) m.translation[k] = anim_f32_at(r, 32 + 4 * k);
    m.joint = r[44];
    m.mode = r[45];
    return m;
}

JointManipulatorRecord encode_joint_manipulator(const formats::JointManipulator& m) {
    // Bytes 46 and 47 stay zero because the decoder does not read them. A record with other values
    // there does not survive decoding and encoding byte for byte.
    JointManipulatorRecord r{};
    for (size_t k = 0; k < 4; ++k) anim_put_f32(r, 4 * k, m.quaternion[k]);
    anim_put_f32(r, 16, m.h);
    for (size_t k = 0; k < 3; ++k) anim_put_f32(r, 20 + 4 * k, m.scale[k]);
    for (size_t k = 0; k < 3; ++k) anim_put_f32(r, 32 + 4 * k, m.translation[k]);
    r[44] = m.joint;
    r[45] = m.mode;
    return r;
}

// Expects `nanos` below one second and leaves it so. For example, 0.9 s plus 2,300,000,000 ns
// gives a total of 1,200,000,000 ns, a carry of 2 + 1 = 3 seconds and 200,000,000 ns left over.
void AnimDuration::add(uint64_t add_nanos) {
    const uint64_t total = uint64_t{nanos} + add_nanos % 1'000'000'000u;
    const uint64_t carry = add_nanos / 1'000'000'000u + total / 1'000'000'000u;
    // Tested before the addition, because the unsigned sum would wrap silently.
    if (seconds > UINT64_MAX - carry) fatal_line("overflow when adding durations");
    seconds += carry;
    nanos = static_cast<uint32_t>(total % 1'000'000'000u);
}

MobyAnim moby_anim_new(std::span<const MobyAnimSeed> seeds, std::vector<std::optional<uint64_t>> links,
                       uint32_t palette_size, platform::Handle<platform::StorageBuffer> palette_buffer, bool enabled) {
    MobyAnim a;
    const size_t n = seeds.size();
    a.instances.reserve(n);
    for (const MobyAnimSeed& s : seeds) {
        MobyAnimInstance i;
        i.class_index = s.class_index;
        i.first_matrix = s.first_matrix;
        i.matrix_count = s.matrix_count;
        a.instances.push_back(i);
    }
    a.snapshots.resize(n);
    // Records that count as applied make the tick start nothing until a pending record replaces
    // them.
    a.start_records.assign(n, AnimStartRecord::applied_record());
    a.hidden.assign(n, 0);
    a.manipulators.resize(n);
    a.written.assign(n, 0);
    a.entry_data.resize(n);
    a.changed.assign(n, 0);
    a.metal_suppress.assign(n, 0);
    a.links = std::move(links);
    a.palette_size = palette_size;
    a.palette_buffer = palette_buffer;
    a.enabled = enabled;
    anim_identity_palette(a.palette, palette_size);
    return a;
}

// Only the manipulators are compared before they are copied; the state is stored on each call.
// Nothing here forces an evaluation, so the pose reaches the palette with the next one that runs,
// after a step or with `force` set.
void store_joint_pose_if_changed(MobyAnim& anim, uint64_t index, const formats::MobyAnimState& state,
                                 const formats::MobyFrame* snapshot, std::span<const JointManipulatorRecord> manipulators) {
    if (index >= anim.instances.size()) return;
    std::vector<JointManipulatorRecord>& stored = at(anim.manipulators, index);
    if (!std::equal(stored.begin(), stored.end(), manipulators.begin(), manipulators.end()))
        stored.assign(manipulators.begin(), manipulators.end());
    formats::MobyAnimState s = state;
    s.hold = 1;
    anim.instances[index].state = s;
    std::optional<formats::MobyFrame>& slot = at(anim.snapshots, index);
    // With the snapshot sequence but no snapshot given, the slot is emptied too, so an older pose
    // cannot linger.
    if (s.current_sequence == formats::kSnapshotSequence && snapshot)
        slot = *snapshot;
    else
        slot.reset();
    // Without this, a start record still pending could later replace the game-driven state with
    // its own sequence.
    at(anim.start_records, index).set_state(kStartRecordApplied);
    at(anim.hidden, index) = 0;
}

void tick_moby_anim(MobyAnim* anim, std::span<const std::shared_ptr<const MobyClassAnim>> classes,
                    const std::optional<std::array<float, 3>>& camera) {
    if (!anim || !anim->enabled) return;
    for (size_t i = 0; i < anim->instances.size(); ++i) {
        MobyAnimInstance& inst = anim->instances[i];
        // A held instance is not advanced, but its start record is still looked at below.
        // Advancing comes first, so a sequence started in this step is not moved on before the
        // next one.
        if (inst.state.hold == 0) formats::anim_advance(inst.state, anim_class_at(classes, inst.class_index));
        AnimStartRecord& record = at(anim->start_records, i);
        if (record.applied()) continue;
        // Being active is not enough in the very first step, where `tick` is still 0; there only
        // the missing limit or the camera's distance makes a record due.
        bool due = (anim->tick != 0 && inst.active != 0) || record.radius() == kNoActivationLimit;
        if (!due && camera) {
            const std::array<float, 3> p = record.position();
            const float dx = p[0] - (*camera)[0], dy = p[1] - (*camera)[1], dz = p[2] - (*camera)[2];
            const float r = static_cast<float>(record.radius());
            // Compares squares to avoid a root, with the limit included: radius 10 and an offset
            // of (6, 0, 8) give 100 >= 100 and are due, while (6, 1, 8) gives 101 and stays
            // pending. Without a camera this test is skipped.
            due = r * r >= dx * dx + dy * dy + dz * dz;
        }
        if (!due) continue;
        formats::MobyAnimRequest request;
        request.mode = record.blend_flag();
        request.blend_ticks = record.blend_length();
        request.when = record.start_mode();
        request.sequence = record.sequence();
        request.start_frame = record.start_frame();
        record.set_state(kStartRecordApplied);
        std::optional<formats::MobyFrame>& slot = at(anim->snapshots, i);
        // Noted before the request, which may fill the slot, so the line below mentions a snapshot
        // only when this start took it.
        const bool had_snapshot = slot.has_value();
        formats::apply_anim_request(request, inst.state, anim_class_at(classes, inst.class_index), &slot);
        std::fputs(fmt::format("moby anim: first update after load of animation instance {} at tick {}: seq B {} "
                               "over {} ticks{}\n",
                               i, anim->tick + 1, inst.state.target_sequence,
                               record.blend_flag() != 0 ? record.blend_length() : 0,
                               !had_snapshot && slot.has_value() ? " (from a snapshot of the current pose)" : "")
                       .c_str(),
                   stdout);
        std::fflush(stdout);
    }
    // Counted even when no instance moved, which lets the next evaluation run. The line above
    // prints tick + 1 because it comes before this.
    ++anim->tick;
}

void evaluate_moby_palette(MobyAnim* anim, std::span<const std::shared_ptr<const MobyClassAnim>> classes,
                           platform::StorageBuffers* buffers, float elapsed) {
    if (!anim) return;
    // Several steps within one frame cost a single evaluation, and a frame without a step costs
    // none. The first call passes even at tick 0, since no tick has been recorded yet.
    if (anim->last_evaluated_tick == anim->tick && !anim->force) return;
    const bool first = !anim->last_evaluated_tick.has_value();
    anim->last_evaluated_tick = anim->tick;
    anim->force = false;
    const auto started = std::chrono::steady_clock::now();
    std::vector<uint8_t>& palette = anim->palette;
    if (palette.size() != size_t{std::max<uint32_t>(anim->palette_size, 1)} * 64)
        anim_identity_palette(palette, anim->palette_size);
    auto upload = [&] {
        if (buffers) write_storage_buffer_if_changed(*buffers, anim->palette_buffer, palette);
    };
    // While disabled, the palette goes to the buffer once as it stands, so the materials have
    // matrices to read, and no pose is evaluated.
    if (!anim->enabled) {
        if (first) upload();
        return;
    }
    bool dirty = false;
    const size_t n = anim->instances.size();
    for (size_t i = 0; i < n; ++i) {
        const MobyAnimInstance& inst = anim->instances[i];
        uint8_t& written = at(anim->written, i);
        // Only a range that holds a pose and whose instance is no longer drawn gets cleared.
        // Dropping `written` makes this happen once rather than in each evaluation.
        if (written == 0 || (inst.active != 0 && at(anim->hidden, i) == 0)) continue;
        written = 0;
        // Widened to 64 bits so that the end of the range cannot wrap. A first matrix of 10 and a
        // count of 3 clear matrices 10 to 12, bytes 640 to 831.
        for (uint64_t m = inst.first_matrix; m < uint64_t{inst.first_matrix} + inst.matrix_count; ++m) {
            if ((m + 1) * 64 > palette.size()) break;
            uint8_t* at_m = palette.data() + m * 64;
            if (std::memcmp(at_m, anim->reset_matrix.data(), 64) == 0) continue;
            std::memcpy(at_m, anim->reset_matrix.data(), 64);
            dirty = true;
        }
    }
    // The poses of this evaluation, each under its key's index.
    std::unordered_map<AnimPoseKey, size_t, AnimPoseKeyHash> cache;
    cache.reserve(n);
    std::vector<std::vector<formats::Ps2Mat4>> poses;
    std::vector<formats::JointManipulator> decoded;
    for (size_t i = 0; i < n; ++i) {
        const MobyAnimInstance& inst = anim->instances[i];
        if (inst.active == 0 || at(anim->hidden, i) != 0) continue;
        const formats::MobyAnimState& s = inst.state;
        const std::vector<JointManipulatorRecord>& manips = at(anim->manipulators, i);
        AnimPoseKey key{inst.class_index, s.phase.bits,        s.current_sequence, s.current_frame,
                        s.target_sequence, s.next_frame, false, 0};
        if (s.current_sequence == formats::kSnapshotSequence || !manips.empty()) {
            key.unique = true;
            key.instance = i;
        }
        // The index stored on a miss is that of the pose pushed right below, so both must happen
        // together. Two instances in the same state get index 0 from one evaluation; a third in
        // another state gets index 1.
        auto [it, miss] = cache.try_emplace(key, poses.size());
        if (miss) {
            decoded.clear();
            for (const JointManipulatorRecord& r : manips) decoded.push_back(decode_joint_manipulator(r));
            const std::optional<formats::MobyFrame>& snap = at(anim->snapshots, i);
            poses.push_back(formats::evaluate_pose(anim_class_at(classes, inst.class_index), s,
                                                   snap ? &*snap : nullptr, {}, decoded));
        }
        // Taken after the push, which may move the vector's elements.
        const std::vector<formats::Ps2Mat4>& pose = poses[it->second];
        // The smaller of the instance's range and the pose, so a pose with more matrices than the
        // range cannot spill into a neighbour's. Matrices of the range beyond a shorter pose keep
        // their bytes.
        const size_t count = std::min<size_t>(size_t{inst.matrix_count} * 64, pose.size() * 64);
        const size_t start = size_t{inst.first_matrix} * 64;
        // A copy that would pass the palette's end is left out whole, not cut short.
        if (start + count <= palette.size()) {
            uint8_t* to = palette.data() + start;
            const void* from = pose.data();
            // Once the palette is dirty a copy needs no comparison first.
            if (dirty) {
                std::memcpy(to, from, count);
            } else if (std::memcmp(to, from, count) != 0) {
                std::memcpy(to, from, count);
                dirty = true;
            }
        }
        anim->written[i] = 1;
    }
    // Taken before the upload, so the reported time covers clearing and posing only.
    const auto spent = std::chrono::steady_clock::now() - started;
    anim->evaluation_time.add(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count()));
    ++anim->evaluated_ticks;
    anim->distinct_poses = cache.size();
    // The first evaluation uploads even if no byte changed, since the buffer has not yet been
    // given this palette.
    if (first || dirty) upload();
    if (elapsed - anim->last_report >= 5.0f) {
        anim->last_report = elapsed;
        std::fputs(moby_anim_report(*anim).c_str(), stdout);
        std::fflush(stdout);
    }
}

// The pose count is that of the latest evaluation, while the time is averaged over all counted
// ones; the minimum of 1 avoids dividing by zero before the first.
std::string moby_anim_report(const MobyAnim& a) {
    return fmt::format(
        "moby anim: {} ticks, {} instances, {} distinct poses per tick, palette {} matrices, evaluation {:.3f} ms per "
        "tick (avg of {})\n",
        a.tick, a.instances.size(), a.distinct_poses, a.palette_size,
        a.evaluation_time.millis() / static_cast<double>(std::max<uint64_t>(a.evaluated_ticks, 1)), a.evaluated_ticks);
}

platform::System tick_moby_anim_system() {
    return platform::make_system(kTickMobyAnim, [](platform::World& w) {
        // Fetched without marking a change, so a run that returns early leaves the resource
        // unmarked; the `resource_mut` call after the step does the marking.
        MobyAnim* anim = w.resource_bypass_change<MobyAnim>();
        const LevelData* level = w.resource<LevelData>();
        if (!anim || !anim->enabled || !level) return;
        std::optional<std::array<float, 3>> camera;
        w.each<const platform::Camera3d, const platform::Transform>(
            [&](platform::Entity, const platform::Camera3d&, const platform::Transform& t) {
                // Keeps the first camera and turns its position into the game axes the start
                // records use: (1, 2, 3) becomes (1, -3, 2).
                if (!camera) camera = std::array<float, 3>{t.translation.x, -t.translation.z, t.translation.y};
            });
        tick_moby_anim(anim, level->class_data, camera);
        w.resource_mut<MobyAnim>();
    });
}

platform::System evaluate_moby_palette_system() {
    return platform::make_system(kEvaluateMobyPalette, [](platform::World& w) {
        MobyAnim* anim = w.resource_bypass_change<MobyAnim>();
        const LevelData* level = w.resource<LevelData>();
        if (!anim || !level) return;
        const platform::Time* time = w.resource<platform::Time>();
        // Without a clock the elapsed time stays 0 and the statistics line is not reached.
        const float elapsed =
            time ? std::chrono::duration<float>(time->elapsed).count() : 0.0f;
        evaluate_moby_palette(anim, level->class_data, w.resource_bypass_change<platform::StorageBuffers>(), elapsed);
    });
}

void MobyAnimPlugin::build(platform::App& app) {
    // An existing fixed clock is kept, so a step length set earlier is not overwritten.
    if (!app.world().has_resource<platform::FixedTime>()) app.insert_resource(platform::FixedTime{});
    app.add_system(platform::schedule::FixedUpdate, tick_moby_anim_system());
    // Runs after the fixed steps, so the palette shows their final state, and before visibility is
    // propagated. The order after the LOD update applies only when that system is registered.
    app.add_system(platform::schedule::PostUpdate,
                   evaluate_moby_palette_system()
                       .after_if_present(gameplay::kUpdateMobyLod)
                       .before(platform::visibility_set::Propagate));
}

}  // namespace qz::engine
