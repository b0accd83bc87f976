/*
 * Serves the hero's animation calls by passing them on to table_, which does the work for the main
 * operations. The jump state is instead read straight from record_, and the override and
 * direct-play calls have fixed answers that touch neither. Nothing is cached here, so each call
 * sees the current state.
 */
#include "qz-game2/src/hero/hero_anim_services.hpp"

namespace qz::game2 {

// Slots 0 to 14 are the first game's operations on the hero's own record.
void Kep2HeroAnimServices::anim_start(formats::Ps2Float blend, uint8_t sequence, int32_t start_frame) {
    table_.anim_start(blend, sequence, start_frame);
}
void Kep2HeroAnimServices::anim_advance(formats::Ps2Float speed) { table_.anim_advance(speed); }
void Kep2HeroAnimServices::anim_sequence_sound(const game::MobyRecord& hero_moby, uint32_t& seed,
                                               game::TickSoundServices& sound) {
    // The seed is passed on as the caller's own variable, not as a copy made here.
    table_.anim_sequence_sound(hero_moby, seed, sound);
}
game::HeroAnimQuery Kep2HeroAnimServices::anim_query() { return table_.anim_query(); }
uint32_t Kep2HeroAnimServices::anim_frame_count(uint8_t sequence) { return table_.anim_frame_count(sequence); }
void Kep2HeroAnimServices::anim_set_loop(int32_t start, int32_t end) { table_.anim_set_loop(start, end); }
void Kep2HeroAnimServices::anim_clear_loop() { table_.anim_clear_loop(); }
void Kep2HeroAnimServices::anim_jump_at_boundary(uint32_t frame) { table_.anim_jump_at_boundary(frame); }
std::pair<int32_t, uint32_t> Kep2HeroAnimServices::anim_jump_state() {
    // The loop-armed value's low byte and the requested frame.
    return {record_.loop_active & 0xFF, record_.jump_frame};
}
int32_t Kep2HeroAnimServices::anim_loop_start() { return table_.anim_loop_start(); }
void Kep2HeroAnimServices::anim_curve_step() { table_.anim_curve_step(); }
std::vector<formats::Ps2Mat4> Kep2HeroAnimServices::anim_pose(std::span<const formats::PoseJointList> joint_lists) {
    return table_.anim_pose(joint_lists);
}
std::vector<formats::Ps2Mat4> Kep2HeroAnimServices::anim_pose_joints_layered(std::span<const uint8_t> joints,
                                                                   std::span<const game::ItemLayer> layers) {
    return table_.anim_pose_joints_layered(joints, layers);
}
std::optional<formats::MobyFrame> Kep2HeroAnimServices::anim_pose_snapshot(std::span<const uint8_t> joints,
                                                                           std::span<const game::ItemLayer> layers) {
    return table_.anim_pose_snapshot(joints, layers);
}
formats::Ps2Float Kep2HeroAnimServices::anim_frame_scale(uint8_t sequence, uint8_t frame) {
    return table_.anim_frame_scale(sequence, frame);
}

// Slots 15 to 18: no override and no direct play in the second game.
void Kep2HeroAnimServices::anim_set_override(uint64_t, uint16_t, const formats::MobyAnimState&, uint8_t, uint8_t) {}
// anim_set_override discards its arguments, so no owner can ever be recorded and the answer stays
// empty.
std::optional<uint64_t> Kep2HeroAnimServices::anim_override_owner() { return std::nullopt; }
// Empty for the same reason, and in step with the owner query: a caller never sees a snapshot
// without an owner.
std::optional<formats::MobyFrame> Kep2HeroAnimServices::anim_override_snapshot() { return std::nullopt; }
// Ignores both arguments and leaves the record and the table as they are; the answer is false for
// every sequence.
bool Kep2HeroAnimServices::anim_play_and_advance(uint8_t, int32_t) { return false; }

}  // namespace qz::game2
