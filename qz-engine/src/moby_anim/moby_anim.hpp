// The level's moby animation table and the joint palette behind it: one
// animation instance per animated placed moby, advanced once per fixed step
// by tick_moby_anim and evaluated into the palette (which the moby materials
// bind) by evaluate_moby_palette once per frame in which a step ran. The
// gameplay bridge hands game-driven poses over with
// store_joint_pose_if_changed.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/material.hpp"
#include "qz-engine/src/gameplay/moby_anim_entry.hpp"
#include "qz-formats/src/moby/anim/anim_layers.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/moby/joints.hpp"

namespace qz::engine {

// The class animation data of one moby class (bind pose, joints, sequences).
using MobyClassAnim = formats::MobyBindPose;

inline constexpr size_t kJointManipulatorBytes = 48;
using JointManipulatorRecord = std::array<uint8_t, kJointManipulatorBytes>;

// A 48-byte manipulator record: quaternion (x, y, z, w), weight, scale (x, y,
// z), translation (x, y, z) as f32, then the joint number and flag bytes.
formats::JointManipulator decode_joint_manipulator(const JointManipulatorRecord& record);
JointManipulatorRecord encode_joint_manipulator(const formats::JointManipulator& m);

struct MobyAnimInstance {
    uint64_t class_index = 0;  // into the level's class animation data
    uint32_t first_matrix = 0;
    uint32_t matrix_count = 0;
    formats::MobyAnimState state;  // its `hold` byte is the game-driven byte
    uint8_t active = 0;            // 1: drawn skinned, evaluated into the palette
    friend bool operator==(const MobyAnimInstance&, const MobyAnimInstance&) = default;
};

inline constexpr uint32_t kStartRecordApplied = 2;
inline constexpr uint8_t kNoActivationLimit = 255;

// The load-time start of an instance: bytes 0..35 its spawn state (whose
// first word is the record's state: 2 applied, else pending), 36..47 the
// load position in game axes (three f32), 48..51 a word whose low byte is the
// activation radius in game units (255: no limit).
struct AnimStartRecord {
    std::array<uint8_t, 52> bytes{};

    uint32_t state() const { return word(0); }
    void set_state(uint32_t v) { std::memcpy(bytes.data(), &v, 4); }
    bool applied() const { return state() == kStartRecordApplied; }
    uint8_t blend_flag() const { return bytes[24]; }
    uint8_t blend_length() const { return bytes[25]; }
    uint8_t start_mode() const { return bytes[33]; }  // 255: nothing to start
    uint8_t sequence() const { return bytes[34]; }
    uint8_t start_frame() const { return bytes[35]; }
    std::array<float, 3> position() const {
        std::array<float, 3> p;
        std::memcpy(p.data(), bytes.data() + 36, 12);
        return p;
    }
    uint8_t radius() const { return bytes[48]; }

    static AnimStartRecord applied_record() {
        AnimStartRecord r;
        r.set_state(kStartRecordApplied);
        return r;
    }
    friend bool operator==(const AnimStartRecord&, const AnimStartRecord&) = default;

private:
    uint32_t word(size_t at) const {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
};

// A duration as whole seconds and nanoseconds; adding past the seconds'
// range stops the program.
struct AnimDuration {
    uint64_t seconds = 0;
    uint32_t nanos = 0;
    void add(uint64_t add_nanos);
    double millis() const { return (static_cast<double>(seconds) + static_cast<double>(nanos) / 1e9) * 1000.0; }
};

inline constexpr std::array<float, 16> kIdentityMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct MobyAnim {
    std::optional<uint64_t> last_evaluated_tick;
    std::vector<MobyAnimInstance> instances;
    std::vector<std::optional<formats::MobyFrame>> snapshots;
    std::vector<AnimStartRecord> start_records;
    std::vector<uint8_t> hidden;  // 1: not drawn, its palette range cleared
    std::vector<std::vector<JointManipulatorRecord>> manipulators;
    std::vector<uint8_t> palette;  // palette size (at least 1) matrices of 64 bytes
    std::vector<uint8_t> written;  // 1: the instance's range holds an evaluated pose
    AnimDuration evaluation_time;
    platform::Handle<platform::StorageBuffer> palette_buffer;
    uint64_t tick = 0;
    uint64_t evaluated_ticks = 0;
    uint64_t distinct_poses = 0;
    std::array<float, 16> reset_matrix = kIdentityMatrix;
    uint32_t palette_size = 0;
    float last_report = 0;
    bool enabled = true;
    bool force = false;

    // What the gameplay bridge and the render side keep per instance besides
    // the animation: its kind, switched material and the hero's data.
    std::vector<gameplay::MobyAnimEntryData> entry_data;
    std::vector<uint8_t> changed;         // 1 once its material or instance changed
    std::vector<uint8_t> metal_suppress;  // 1 keeps its slot's metal pass off
    bool became_visible = false;          // an instance was shown again since this was last cleared
    // Per placed instance of the level: its animation instance (the k-th
    // animated placed instance is instance k).
    std::vector<std::optional<uint64_t>> links;

    // The animation instance of placed instance `placed`, if it has one.
    std::optional<uint64_t> instance_of(uint64_t placed) const {
        return placed < links.size() ? links[placed] : std::nullopt;
    }
};

// What the moby build gives each animated placed instance.
struct MobyAnimSeed {
    uint64_t class_index = 0;
    uint32_t first_matrix = 0, matrix_count = 0;
};

// The table of a level: one instance per seed (class and palette range, start
// records applied, not hidden, not active), the palette size and buffer, and
// the placed instances' links.
MobyAnim moby_anim_new(std::span<const MobyAnimSeed> seeds, std::vector<std::optional<uint64_t>> links,
                       uint32_t palette_size, platform::Handle<platform::StorageBuffer> palette_buffer, bool enabled);

// The gameplay bridge's hand-over after a game tick: the manipulators (copied
// when they differ), the state (marked game-driven), the snapshot (kept only
// for current sequence 255); the start record counts as applied and the
// instance as shown. An index past the instances does nothing.
void store_joint_pose_if_changed(MobyAnim& anim, uint64_t index, const formats::MobyAnimState& state,
                                 const formats::MobyFrame* snapshot, std::span<const JointManipulatorRecord> manipulators);

// One fixed step: advances the engine-driven instances, applies the pending
// start records that are due (printing one line each) and counts the step.
// `camera` is the first camera's position in game axes, if any.
void tick_moby_anim(MobyAnim* anim, std::span<const std::shared_ptr<const MobyClassAnim>> classes,
                    const std::optional<std::array<float, 3>>& camera);

// One frame: when a step ran since the last run (or `force`), evaluates the
// pose of every active, shown instance (sharing identical poses), writes
// changed matrices into the palette and the palette into its buffer when
// bytes changed; every 5 s of `elapsed` prints the statistics line.
void evaluate_moby_palette(MobyAnim* anim, std::span<const std::shared_ptr<const MobyClassAnim>> classes,
                           platform::StorageBuffers* buffers, float elapsed);

// The statistics line (with its line break).
std::string moby_anim_report(const MobyAnim& anim);

inline constexpr platform::SystemLabel kTickMobyAnim{"tick_moby_anim"};
inline constexpr platform::SystemLabel kEvaluateMobyPalette{"evaluate_moby_palette"};

platform::System tick_moby_anim_system();
platform::System evaluate_moby_palette_system();

class MobyAnimPlugin : public platform::Plugin {
public:
    std::string name() const override { return "quelm::moby_anim::MobyAnimPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
