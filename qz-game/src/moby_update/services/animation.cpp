/*
 * Starts, jumps and measures moby animations through the class data looked up from the moby's
 * class id. The starting services all end in one helper, which keeps the snapshot list and the
 * looping-sound byte in step with the sequence. The queries go the other way: they turn sequence,
 * frame and phase into one position in frames, and anim_frame_reached compares that position with
 * the length of the last step.
 */
#include "qz-game/src/moby_update/services/animation.hpp"

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {
namespace {

bool start(ServicesContext& ctx, uint64_t slot, uint8_t sequence, int32_t start_frame, int32_t blend_frames,
           bool force) {
    MobyRecord& m = ctx.table[slot];
    const formats::MobyBindPose* cls = ctx.classes.class_data(m.class_id);
    if (cls == nullptr) return false;
    auto& snapshots = ctx.game.class_anim_slots;
    const uint64_t needed = strict_add(slot, uint64_t{1});
    // The list must reach this slot before its address is taken below; a later resize could move
    // the elements and leave the pointer dangling.
    if (snapshots.size() < needed) snapshots.resize(needed);
    if (!formats::anim_play_sequence(m.anim, *cls, sequence, start_frame, blend_frames, &snapshots[slot], force))
        return false;
    // Read from the target sequence after the start succeeded, so a refused start leaves the sound
    // byte alone.
    m.looping_sound = formats::sequence_flag(*cls, m.anim.target_sequence);
    return true;
}

}  // namespace

bool moby_play_anim(ServicesContext& ctx, uint64_t slot, uint8_t sequence, int32_t start_frame,
                    int32_t blend_frames) {
    return start(ctx, slot, sequence, start_frame, blend_frames, false);
}

bool moby_play_anim_sync(ServicesContext& ctx, uint64_t slot, uint8_t sequence, int32_t start_frame,
                         int32_t blend_frames, uint32_t options) {
    return start(ctx, slot, sequence, start_frame, blend_frames, (options & kAnimForceSnapshot) != 0);
}

bool moby_play_anim_if_new(ServicesContext& ctx, uint64_t slot, uint8_t sequence, int32_t start_frame,
                           int32_t blend_frames) {
    // The target is compared, not the current sequence, so a blend already heading for this
    // sequence is not restarted.
    if (ctx.table[slot].anim.target_sequence == sequence) return false;
    return moby_play_anim(ctx, slot, sequence, start_frame, blend_frames);
}

bool play_anim_scaled(ServicesContext& ctx, uint64_t slot, uint8_t sequence, int32_t n) {
    return moby_play_anim(ctx, slot, sequence, 0, formats::ps2_scale_frames(ctx.game.frame_time_factor, n));
}

void moby_set_anim_frame(ServicesContext& ctx, uint64_t slot, uint8_t sequence, int32_t f) {
    MobyRecord& m = ctx.table[slot];
    const formats::MobyBindPose* cls = ctx.classes.class_data(m.class_id);
    if (cls == nullptr) return;
    const formats::MobySequence* s = cls->sequence(sequence);
    if (s == nullptr) return;
    const int32_t n = s->frame_count();
    // With 30 frames, 50 becomes 29, while -1 passes the signed test and becomes byte 255, which
    // the next check rejects in a list that short.
    const uint8_t frame = wrapping_cast<uint8_t>(f < n - 1 ? f : n - 1);
    if (frame >= s->frames.size()) return;
    // The last frame is its own successor: of 30 frames, 28 leads to 29 and 29 stays at 29, so the
    // jump sets up no wrap to the start.
    int32_t next = int32_t{frame} + 1 < n ? int32_t{frame} + 1 : n - 1;
    if (next >= n) next = 0;
    formats::MobyAnimState& a = m.anim;
    a.current_sequence = sequence;
    a.current_frame = frame;
    a.target_sequence = sequence;
    a.next_frame = wrapping_cast<uint8_t>(next);
    a.step = s->frames[frame].step();
    a.advance_flags &= static_cast<uint8_t>(~2u);
    a.trigger_count = s->trigger_count();
    m.looping_sound = formats::sequence_flag(*cls, sequence);
}

int16_t anim_frame_time(const formats::MobyFrame& frame) {
    // Low byte first, then read as signed: bytes 0x20 and 0x01 give 288, which is frame 18.
    return wrapping_cast<int16_t>(frame.header[4] | frame.header[5] << 8);
}

namespace {

// The time of frame `frame` of `sequence` as a float, 0 when either is missing.
float time_of(const formats::MobyBindPose& cls, uint8_t sequence, uint32_t frame) {
    const formats::MobySequence* s = cls.sequence(sequence);
    if (s == nullptr || frame >= s->frames.size()) return 0.0f;
    return static_cast<float>(anim_frame_time(s->frames[frame]));
}

}  // namespace

float anim_frame_of(const formats::MobyBindPose& cls, const formats::MobyAnimState& a) {
    // A snapshot pose has no frame time in the class, so the position is taken from the frame
    // being blended to.
    const bool snapshot = a.current_sequence == formats::kSnapshotSequence;
    const float t = snapshot ? time_of(cls, a.target_sequence, a.next_frame)
                             : time_of(cls, a.current_sequence, a.current_frame);
    const float p = a.phase.to_host();
    if (p == 0.0f) return t * 0.0625f;
    if (a.current_sequence == a.target_sequence && a.current_frame <= a.next_frame) {
        const float u = time_of(cls, a.current_sequence, a.next_frame);
        // Times 32 and 48 at phase 0.25 give (12 + 24) / 16 = 2.25 frames.
        return (u * p + t * (1.0f - p)) * 0.0625f;
    }
    // Across a wrap or a change of sequence the two times are not neighbours, so the phase is
    // added as part of a frame: time 464 at phase 0.5 gives 29.5.
    return t * 0.0625f + p;
}

float moby_anim_frame(const ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    const formats::MobyBindPose* cls = ctx.classes.class_data(m.class_id);
    return cls == nullptr ? 0.0f : anim_frame_of(*cls, m.anim);
}

bool anim_frame_reached(const ServicesContext& ctx, uint64_t slot, float x) {
    const float f = moby_anim_frame(ctx, slot);
    const formats::MobyAnimState& a = ctx.table[slot].anim;
    // The added 0.00005 is half a unit of the cut, so truncation rounds a positive distance to the
    // nearest 1/10000.
    const float a_cut = static_cast<float>(saturating_cast<int32_t>((f - x + 0.00005f) * 10000.0f)) / 10000.0f;
    const float step = a.speed.to_host() * a.step.to_host();
    const float b_cut = static_cast<float>(saturating_cast<int32_t>((step + 0.00005f) * 10000.0f)) / 10000.0f;
    // The window is [x, x + step): with x 9.5 and a step of 0.5, position 9.5 counts and 10.0 no
    // longer does. A step of zero never counts.
    return a_cut < b_cut && x <= f;
}

}  // namespace qz::game
