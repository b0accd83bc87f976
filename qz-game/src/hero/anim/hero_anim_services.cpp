/*
 * Forwards each animation request to the state and sequence set that currently animate the hero,
 * then lets the shared animation routines do the work. The choice is made anew on each call, so an
 * override takes effect at once and the hero's own state waits unchanged beneath it. Starting a
 * sequence captures the shown pose as a snapshot, which the posing calls later hand on for
 * blending. States and sets are held by reference, so their owner must outlive this table.
 */
#include "qz-game/src/hero/anim/hero_anim_services.hpp"

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

namespace {

// The class data a set poses with; a class without any poses every joint at
// the origin.
const formats::MobyBindPose& pose_of(const HeroSequenceSet& set) {
    // Static because the function returns a reference, which must stay valid after the call.
    static const formats::MobyBindPose none;
    return set.pose ? *set.pose : none;
}

const formats::MobyFrame* snapshot_of(const HeroAnimState& state) {
    return state.blend_snapshot ? &*state.blend_snapshot : nullptr;
}

}  // namespace

// An override whose class cannot be looked up is passed over but not removed, so it resumes if the
// lookup finds the class again. The result holds references and is meant for use within one call,
// since anim_set_override can destroy the state behind them.
HeroAnimTable::Target HeroAnimTable::target() {
    if (override_) {
        if (const HeroSequenceSet* set = lookup_ ? lookup_(override_->class_id) : nullptr) return {*override_, *set};
    }
    return {hero_, hero_set_};
}

void HeroAnimTable::anim_start(Ps2Float blend, uint8_t sequence, int32_t start_frame) {
    const Target t = target();
    HeroAnimState& s = t.state;
    // The pose shown now (after the phase reset of an ended sequence) is what
    // the new sequence blends from. When no pose can be taken (a frame of the
    // shown sequence is missing) the state keeps its snapshot and the
    // sequence it shows.
    if ((s.flags & anim_flag::kEnded) != 0) s.phase = ps2::kZero;
    // The capture has to come before hero_anim_start_state, which receives the state by reference
    // and sets it up for the new sequence; afterwards the shown pose could no longer be derived
    // from it.
    std::optional<formats::MobyFrame> captured =
        formats::snapshot_pose_default(pose_of(t.set), hero_anim_core(s), snapshot_of(s));
    // Copies for the failure path: if no pose was captured, these three fields are put back after
    // the start, while the new target sequence stays.
    std::optional<formats::MobyFrame> kept_snapshot = s.blend_snapshot;
    const uint8_t kept_seq = s.active_seq, kept_frame = s.from_frame;
    hero_anim_start_state(s, t.set, blend, sequence, start_frame);
    if (captured) {
        s.blend_snapshot = std::move(captured);
    } else {
        s.blend_snapshot = std::move(kept_snapshot);
        s.active_seq = kept_seq;
        s.from_frame = kept_frame;
    }
}

void HeroAnimTable::anim_advance(Ps2Float speed) {
    const Target t = target();
    hero_anim_advance(t.state, t.set, speed);
}

// Takes at most one step per call, with voice 255 meaning that nothing plays. A wanted sound
// starts when no voice is held, and a voice that has ended is only released, so a sound still
// wanted starts again on the next call. A changed sound likewise stops the old voice now and
// starts the new one a call later.
void HeroAnimTable::anim_sequence_sound(const MobyRecord& hero_moby, uint32_t& seed, TickSoundServices& sound) {
    HeroAnimState& s = target().state;
    // The narrowing turns a sound id of -1 into 255, the value tested below as no sound.
    const auto current = static_cast<uint8_t>(s.sound_id);
    if (s.sound_voice == 255) {
        if (current == 255) return;
        const int32_t voice = sound.sound_play_for_moby(hero_moby, current, 4, seed);
        // A refused play leaves the voice at 255, so the next call tries again.
        if (voice >= 0) {
            s.sound_voice = static_cast<uint8_t>(voice);
            s.sound_playing = current;
        }
        return;
    }
    if (!sound.sound_voice_active(s.sound_voice)) {
        s.sound_voice = 255;
        return;
    }
    if (s.sound_playing == current) return;
    sound.sound_stop_own(s.sound_voice);
    s.sound_voice = 255;
}

HeroAnimQuery HeroAnimTable::anim_query() {
    const Target t = target();
    return hero_anim_query_state(t.state, t.set);
}

uint32_t HeroAnimTable::anim_frame_count(uint8_t sequence) { return hero_anim_frame_count(target().set, sequence); }

void HeroAnimTable::anim_set_loop(int32_t start, int32_t end) {
    const Target t = target();
    hero_anim_set_loop_state(t.state, t.set, start, end);
}

void HeroAnimTable::anim_clear_loop() { hero_anim_clear_loop_state(target().state); }

void HeroAnimTable::anim_jump_at_boundary(uint32_t frame) { hero_anim_jump_state(target().state, frame); }

std::pair<int32_t, uint32_t> HeroAnimTable::anim_jump_state() {
    const HeroAnimState& s = target().state;
    return {s.loop_active, s.jump_frame};
}

int32_t HeroAnimTable::anim_loop_start() { return hero_anim_loop_start(target().state); }

void HeroAnimTable::anim_curve_step() { hero_anim_curve_step(target().state); }

std::vector<Ps2Mat4> HeroAnimTable::anim_pose(std::span<const formats::PoseJointList> joint_lists) {
    const Target t = target();
    return formats::pose_matrices(pose_of(t.set), hero_anim_core(t.state), snapshot_of(t.state), joint_lists);
}

std::vector<Ps2Mat4> HeroAnimTable::anim_pose_joints_layered(std::span<const uint8_t> joints,
                                                            std::span<const ItemLayer> items) {
    const Target t = target();
    // Comparing addresses tells whether target() chose the override; testing override_ alone would
    // be wrong when its class is not found.
    const std::vector<formats::AnimLayer> layers = layers_.layers(t.state, joints, items, &t.state != &hero_);
    const formats::PoseJointList list(joints.begin(), joints.end());
    return formats::pose_joint_matrices(pose_of(t.set), hero_anim_core(t.state), snapshot_of(t.state),
                                        std::span(&list, 1), layers, {});
}

std::optional<formats::MobyFrame> HeroAnimTable::anim_pose_snapshot(std::span<const uint8_t> joints,
                                                                    std::span<const ItemLayer> items) {
    const Target t = target();
    const std::vector<formats::AnimLayer> layers = layers_.layers(t.state, joints, items, &t.state != &hero_);
    return formats::snapshot_pose(pose_of(t.set), hero_anim_core(t.state), snapshot_of(t.state), layers, {});
}

Ps2Float HeroAnimTable::anim_frame_scale(uint8_t sequence, uint8_t frame) {
    return hero_anim_frame_rate(target().set, sequence, frame);
}

// Works on the hero's own state even while an override is set, unlike the calls that go through
// target(). The sequence is started only when it is not already the target, so repeated calls just
// advance it. start_value takes the argument place where back_item_follow passes its blend frames.
bool HeroAnimTable::anim_play_and_advance(uint8_t sequence, int32_t start_value) {
    const formats::MobyBindPose& pose = pose_of(hero_set_);
    formats::MobyAnimState core = hero_anim_core(hero_);
    if (sequence != core.target_sequence) formats::anim_play(core, pose, sequence, 0, start_value, &hero_.blend_snapshot);
    const bool advanced = formats::anim_advance(core, pose);
    // core is a copy, so without this store the advance would be lost.
    hero_anim_core_store(hero_, core);
    return advanced;
}

void HeroAnimTable::anim_set_override(uint64_t owner, uint16_t class_id, const formats::MobyAnimState& core,
                                      uint8_t kind, uint8_t byte) {
    if (kind == 2) {
        override_.reset();
        return;
    }
    // The same owner and class keep the running animation: core, kind and byte are then ignored,
    // so a caller may repeat the request each frame without restarting the sequence.
    if (override_ && override_->owner == owner && override_->class_id == class_id) return;
    if (!lookup_ || lookup_(class_id) == nullptr) {
        override_.reset();
        return;
    }
    HeroAnimState s;
    hero_anim_core_store(s, core);
    // The new state begins at normal rate with no sound wanted and no voice held, so the next
    // anim_sequence_sound call finds nothing to stop.
    s.override_bytes = {kind, byte};
    s.rate = ps2::kOne;
    s.curve = -1;
    s.sound_id = -1;
    s.sound_voice = 255;
    s.sound_playing = 255;
    s.owner = owner;
    s.class_id = class_id;
    override_ = std::move(s);
}

// Reports an owner only while the override really is what target() would choose;
// anim_override_snapshot below does not check the class.
std::optional<uint64_t> HeroAnimTable::anim_override_owner() {
    if (!override_ || !lookup_ || lookup_(override_->class_id) == nullptr) return std::nullopt;
    return override_->owner;
}

std::optional<formats::MobyFrame> HeroAnimTable::anim_override_snapshot() {
    if (!override_) return std::nullopt;
    return override_->blend_snapshot;
}

}  // namespace qz::game
