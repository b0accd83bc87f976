// The recording fake of the hero's animation services, for every test that
// hands the hero code its animation: each operation is logged when a log is
// given. It answers in one of two ways. Scripted (made without a sequence
// set): each query answers what the test puts in its fields (neutral answers
// otherwise). Live (live_hero_anim): the operations run a real hero
// animation state over a sequence set, as the engine's animation does.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "qz-game/src/hero/engine_services.hpp"
#include "qz-game/src/hero_state/hero_anim_state.hpp"
#include "qz-game/tests/support/call_log.hpp"

namespace qz::game::test {

// Sequence s: 20 frames (the walk 3: 24, the run 4: 18, the idle 0: 40), each
// of rate 1.0 and a time stamp of one frame; byte 66 is s.
HeroSequenceSet hero_sequence_set();

struct RecordingHeroAnim final : HeroAnimServices {
    RecordingHeroAnim() = default;
    explicit RecordingHeroAnim(CallLog& l) : log(&l) {}
    // Live over `set`.
    RecordingHeroAnim(CallLog* l, HeroSequenceSet set) : log(l), live_(true), set_(std::move(set)) {}
    CallLog* log = nullptr;
    // Scripted answers.
    HeroAnimQuery answer{};                                       // the query's answer
    std::map<uint8_t, uint32_t> frame_counts;                     // by sequence (0 when absent)
    std::map<std::pair<uint8_t, uint8_t>, Ps2Float> frame_scales;  // by sequence and frame (1.0 when absent)
    std::pair<int32_t, uint32_t> jump{0, 0};                      // the jump state's answer
    // Live: the animation state the operations run.
    HeroAnimState state;
    const HeroSequenceSet& set() const { return set_; }
    // Both: what the layered pose answers (live, the plain pose answers its
    // first matrix for each joint list), what the layered snapshot answers,
    // and what the layered poses and jumps were asked for.
    std::vector<Ps2Mat4> layered_pose;
    std::optional<formats::MobyFrame> pose_snapshot;
    std::vector<uint8_t> layered_joints;   // the joints of the last layered pose asked for
    std::vector<ItemLayer> layered_layers;  // and its layers
    std::vector<uint32_t> jumps;           // the frames of the jumps asked for, in order

    void anim_start(Ps2Float blend, uint8_t sequence, int32_t start_frame) override;
    void anim_advance(Ps2Float speed) override;
    void anim_sequence_sound(const MobyRecord& hero_moby, uint32_t& seed, TickSoundServices& sound) override;
    HeroAnimQuery anim_query() override;
    uint32_t anim_frame_count(uint8_t sequence) override;
    void anim_set_loop(int32_t start, int32_t end) override;
    void anim_clear_loop() override;
    void anim_jump_at_boundary(uint32_t frame) override;
    std::pair<int32_t, uint32_t> anim_jump_state() override;
    int32_t anim_loop_start() override;
    void anim_curve_step() override;
    std::vector<Ps2Mat4> anim_pose(std::span<const formats::PoseJointList> joint_lists) override;
    std::vector<Ps2Mat4> anim_pose_joints_layered(std::span<const uint8_t> joints,
                                                 std::span<const ItemLayer> layers) override;
    std::optional<formats::MobyFrame> anim_pose_snapshot(std::span<const uint8_t> joints,
                                                         std::span<const ItemLayer> layers) override;
    Ps2Float anim_frame_scale(uint8_t sequence, uint8_t frame) override;
    void anim_set_override(uint64_t owner, uint16_t class_id, const formats::MobyAnimState& state, uint8_t kind,
                           uint8_t byte) override;
    std::optional<uint64_t> anim_override_owner() override;
    std::optional<formats::MobyFrame> anim_override_snapshot() override;
    bool anim_play_and_advance(uint8_t sequence, int32_t start_value) override;

private:
    template <class... Args>
    void note(std::string_view name, const Args&... args) {
        if (log) log->add(name, args...);
    }
    bool live_ = false;
    HeroSequenceSet set_;
};

// The live fake over `set`.
inline RecordingHeroAnim live_hero_anim(CallLog* log = nullptr, HeroSequenceSet set = hero_sequence_set()) {
    return RecordingHeroAnim(log, std::move(set));
}

}  // namespace qz::game::test
