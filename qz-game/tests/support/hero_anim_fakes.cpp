/*
 * Logs each animation call the hero code makes, then answers it from values the test put in place
 * or by running a real animation state. The log entry is written before the mode is looked at, so
 * a call is recorded in both modes. In live mode the start, advance, loop and jump calls change
 * one shared state, which later queries read. Poses, snapshots and overrides are not computed in
 * either mode: they give preset, neutral or empty answers.
 */
#include "qz-game/tests/support/hero_anim_fakes.hpp"

#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game::test {

HeroSequenceSet hero_sequence_set() {
    HeroSequenceSet set;
    set.sequences.resize(131);
    for (uint32_t s = 0; s < 131; ++s) {
        const uint32_t n = s == 0 ? 40 : s == 3 ? 24 : s == 4 ? 18 : 20;
        HeroSequence seq;
        // Frame k is stamped 16 * k, so the last frame of sequence 0 has 16 * 39 = 624, well
        // inside int16_t.
        for (uint32_t k = 0; k < n; ++k) seq.frames.push_back({ps2::kOne, static_cast<int16_t>(16 * k)});
        seq.end_count = static_cast<uint8_t>(n);
        seq.seq_byte = static_cast<uint8_t>(s);
        set.sequences[s] = seq;
    }
    return set;
}

void RecordingHeroAnim::anim_start(Ps2Float blend, uint8_t sequence, int32_t start_frame) {
    note("anim.start", blend, sequence, start_frame);
    if (live_) hero_anim_start_state(state, set_, blend, sequence, start_frame);
}
void RecordingHeroAnim::anim_advance(Ps2Float speed) {
    note("anim.advance", speed);
    if (live_) hero_anim_advance(state, set_, speed);
}
// Voice 255 means that no sound is held. Each live call takes one step: start a sound, release one
// that no longer fits, or notice that it has ended. A change therefore takes two calls: with sound
// 5 playing and sound_id now 7, the first call stops 5 and sets 255, and the second starts 7. A
// sound that has ended is started again the same way if sound_id still names it.
void RecordingHeroAnim::anim_sequence_sound(const MobyRecord& moby, uint32_t& seed, TickSoundServices& sound) {
    note("anim.sequence_sound", moby.slot_index);
    if (!live_) return;
    if (state.sound_voice == 255) {
        if (state.sound_id >= 0) {
            const int32_t v = sound.sound_play_for_moby(moby, static_cast<uint32_t>(state.sound_id), 4, seed);
            // A negative voice means nothing was started; the state stays at 255 and the next call
            // tries again.
            if (v >= 0) {
                state.sound_voice = static_cast<uint8_t>(v);
                state.sound_playing = static_cast<uint8_t>(state.sound_id);
            }
        }
    } else if (sound.sound_voice_active(state.sound_voice)) {
        // A negative sound_id never equals the playing byte, so it stops the voice as well.
        if (int32_t{state.sound_playing} != state.sound_id) {
            sound.sound_stop_own(state.sound_voice);
            state.sound_voice = 255;
        }
    } else {
        state.sound_voice = 255;
    }
}
HeroAnimQuery RecordingHeroAnim::anim_query() {
    note("anim.query");
    return live_ ? hero_anim_query_state(state, set_) : answer;
}
uint32_t RecordingHeroAnim::anim_frame_count(uint8_t sequence) {
    note("anim.frame_count", sequence);
    if (live_) return hero_anim_frame_count(set_, sequence);
    const auto it = frame_counts.find(sequence);
    return it == frame_counts.end() ? 0 : it->second;
}
void RecordingHeroAnim::anim_set_loop(int32_t start, int32_t end) {
    note("anim.set_loop", start, end);
    if (live_) hero_anim_set_loop_state(state, set_, start, end);
}
void RecordingHeroAnim::anim_clear_loop() {
    note("anim.clear_loop");
    if (live_) hero_anim_clear_loop_state(state);
}
void RecordingHeroAnim::anim_jump_at_boundary(uint32_t frame) {
    note("anim.jump", frame);
    jumps.push_back(frame);
    if (live_) hero_anim_jump_state(state, frame);
}
std::pair<int32_t, uint32_t> RecordingHeroAnim::anim_jump_state() {
    note("anim.jump_state");
    return live_ ? std::pair<int32_t, uint32_t>{state.loop_active, state.jump_frame} : jump;
}
int32_t RecordingHeroAnim::anim_loop_start() {
    note("anim.loop_start");
    return live_ ? hero_anim_loop_start(state) : -1;
}
void RecordingHeroAnim::anim_curve_step() {
    note("anim.curve_step");
    if (live_) hero_anim_curve_step(state);
}
std::vector<Ps2Mat4> RecordingHeroAnim::anim_pose_joints_layered(std::span<const uint8_t> joints,
                                                                std::span<const ItemLayer> layers) {
    note("anim.pose_joints", joints.size());
    // Each call replaces the last request, and the answer does not depend on the joints or layers.
    layered_joints.assign(joints.begin(), joints.end());
    layered_layers.assign(layers.begin(), layers.end());
    return layered_pose;
}
// Only logged: the owner and snapshot queries below still answer nullopt after it.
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
    if (!live_) return {};
    // One copy of the same matrix per joint list, so the result's size matches the request even
    // when no pose was set.
    return std::vector<Ps2Mat4>(joint_lists.size(),
                                layered_pose.empty() ? formats::identity_matrix() : layered_pose.front());
}
std::optional<formats::MobyFrame> RecordingHeroAnim::anim_pose_snapshot(std::span<const uint8_t> joints,
                                                                        std::span<const ItemLayer>) {
    note("anim.pose_snapshot", joints.size());
    return pose_snapshot;
}
Ps2Float RecordingHeroAnim::anim_frame_scale(uint8_t sequence, uint8_t frame) {
    note("anim.frame_scale", sequence, frame);
    if (live_) return hero_anim_frame_rate(set_, sequence, frame);
    const auto it = frame_scales.find({sequence, frame});
    return it == frame_scales.end() ? formats::ps2::kOne : it->second;
}
bool RecordingHeroAnim::anim_play_and_advance(uint8_t sequence, int32_t start_value) {
    note("anim.play_and_advance", sequence, start_value);
    return false;
}

}  // namespace qz::game::test
