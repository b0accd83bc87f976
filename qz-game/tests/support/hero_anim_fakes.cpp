#include "qz-game/tests/support/hero_anim_fakes.hpp"

#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game::test {

void RecordingHeroAnim::anim_start(Ps2Float blend, uint8_t sequence, int32_t start_frame) {
    note("anim.start", blend, sequence, start_frame);
}
void RecordingHeroAnim::anim_advance(Ps2Float speed) { note("anim.advance", speed); }
void RecordingHeroAnim::anim_sequence_sound(const MobyRecord& moby, uint32_t&, TickSoundServices&) {
    note("anim.sequence_sound", moby.slot_index);
}
HeroAnimQuery RecordingHeroAnim::anim_query() {
    note("anim.query");
    return answer;
}
uint32_t RecordingHeroAnim::anim_frame_count(uint8_t sequence) {
    note("anim.frame_count", sequence);
    const auto it = frame_counts.find(sequence);
    return it == frame_counts.end() ? 0 : it->second;
}
void RecordingHeroAnim::anim_set_loop(int32_t start, int32_t end) { note("anim.set_loop", start, end); }
void RecordingHeroAnim::anim_clear_loop() { note("anim.clear_loop"); }
void RecordingHeroAnim::anim_jump_at_boundary(uint32_t frame) {
    note("anim.jump", frame);
    jumps.push_back(frame);
}
std::pair<int32_t, uint32_t> RecordingHeroAnim::anim_jump_state() {
    note("anim.jump_state");
    return jump;
}
int32_t RecordingHeroAnim::anim_loop_start() {
    note("anim.loop_start");
    return -1;
}
void RecordingHeroAnim::anim_curve_step() { note("anim.curve_step"); }
std::vector<Ps2Mat4> RecordingHeroAnim::anim_pose_joints_layered(std::span<const uint8_t> joints,
                                                                std::span<const ItemLayer>) {
    note("anim.pose_joints", joints.size());
    layered_joints.assign(joints.begin(), joints.end());
    return layered_pose;
}
void RecordingHeroAnim::anim_set_override(uint64_t owner, uint16_t class_id, const formats::MobyAnimState&,
                                          uint8_t kind, uint8_t) {
    note("anim.set_override", owner, class_id, kind);
}
std::optional<uint64_t> RecordingHeroAnim::anim_override_owner() {
    note("anim.override_owner");
    return std::nullopt;
}
std::optional<formats::MobyFrame> RecordingHeroAnim::anim_override_snapshot() {
    note("anim.override_snapshot");
    return std::nullopt;
}
std::vector<Ps2Mat4> RecordingHeroAnim::anim_pose(std::span<const formats::PoseJointList> joint_lists) {
    note("anim.pose", joint_lists.size());
    return {};
}
std::optional<formats::MobyFrame> RecordingHeroAnim::anim_pose_snapshot(std::span<const uint8_t> joints,
                                                                        std::span<const ItemLayer>) {
    note("anim.pose_snapshot", joints.size());
    return std::nullopt;
}
Ps2Float RecordingHeroAnim::anim_frame_scale(uint8_t sequence, uint8_t frame) {
    note("anim.frame_scale", sequence, frame);
    const auto it = frame_scales.find({sequence, frame});
    return it == frame_scales.end() ? formats::ps2::kOne : it->second;
}
bool RecordingHeroAnim::anim_play_and_advance(uint8_t sequence, int32_t start_value) {
    note("anim.play_and_advance", sequence, start_value);
    return false;
}

}  // namespace qz::game::test
