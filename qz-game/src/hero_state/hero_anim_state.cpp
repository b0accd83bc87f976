/*
 * Drives one animation state through a set of sequences: phase runs from 0 to 1 between from_frame
 * and to_frame, and reaching 1 moves the pair on. hero_anim_start_state sets up a blend into a
 * sequence, the loop and jump calls leave requests in the state, and hero_anim_advance acts on
 * them at the next frame boundary and then works out the time. Starting a sequence drops loops and
 * jumps, so they have to be set after it. hero_anim_core hands out the current phase and frames
 * with the speed, rate and flags of the last advance.
 */
#include "qz-game/src/hero_state/hero_anim_state.hpp"

#include <algorithm>

#include "qz-game/src/core/convert.hpp"

namespace qz::game {

using formats::ps2_flush_zero;
using formats::ps2_float_to_int;
using formats::ps2_to_ieee;

namespace {

constexpr Ps2Float kSnapLow{0x3F7D70A4u};   // 0.99
constexpr Ps2Float kSnapHigh{0x3F8147AEu};  // 1.01
constexpr Ps2Float kSnapZero{0x3C23D70Au};  // 0.01
constexpr Ps2Float kLoopRate{0x3EAAAAABu};  // 1/3

// A null sequence and a frame past the list both give null, which rate_of turns into 1.0 and
// stamp_of into 0.0.
const HeroAnimFrame* frame_of(const HeroSequence* seq, uint32_t frame) {
    if (!seq || frame >= seq->frames.size()) return nullptr;
    return &seq->frames[frame];
}

Ps2Float rate_of(const HeroSequence* seq, uint32_t frame) {
    const HeroAnimFrame* f = frame_of(seq, frame);
    return f ? f->rate : ps2::kOne;
}

Ps2Float stamp_of(const HeroSequence* seq, uint32_t frame) {
    const HeroAnimFrame* f = frame_of(seq, frame);
    return f ? ps2_int_to_float(f->time) : ps2::kZero;
}

// x / 16 on the exponent field.
Ps2Float div16(Ps2Float x) {
    // Taking 4 from the exponent divides by 16: 0x41800000 (16.0) becomes 0x3F800000 (1.0). An
    // exponent below 5 would fall to 0 or borrow from the sign bit, so such inputs give a zero of
    // the same sign.
    if (x.exponent() < 5) return {x.bits & ps2::kSign};
    return {x.bits - (4u << 23)};
}

Ps2Float curve_value(int32_t curve, uint64_t step) {
    const std::span<const float> values = blend_curve(curve);
    // Steps past the end keep giving the last entry, 1.0, so a blend whose curve
    // hero_anim_curve_step has used up still reaches its boundary in hero_anim_advance. The span
    // is never empty, so size() - 1 cannot wrap.
    const uint64_t k = step < values.size() - 1 ? step : values.size() - 1;
    return Ps2Float::from_host(values[k]);
}

}  // namespace

std::span<const float> blend_curve(int32_t curve) {
    // Static, because the returned span only points at the array.
    static constexpr std::array<float, 1> one = {1.0f};
    switch (curve) {
        case 0: return kBlendCurve0;
        case 1: return kBlendCurve1;
        case 2: return kBlendCurve2;
        default: return one;
    }
}

HeroAnimState hero_anim_state_new(const formats::MobyBindPose* record) {
    HeroAnimState s;
    // Equal to the default target_seq, so the state begins in playback and not in a blend.
    s.active_seq = 0;
    const bool still = record && record->sequences.size() == 1 && record->sequences[0] &&
                       record->sequences[0]->frame_count() <= 1;
    s.last_speed = still ? ps2::kZero : ps2::kOne;
    s.seq_byte = still ? static_cast<uint8_t>(record->sequences[0]->flags() >> 7) : uint8_t{0};
    s.last_rate = ps2::kOne;
    s.rate = ps2::kOne;
    s.curve = -1;
    s.sound_id = -1;
    s.sound_voice = 255;
    s.sound_playing = 255;
    return s;
}

void digest_fields(Digest& d, const HeroAnimState& s) {
    // Keep the order and the set of these values, or digests recorded earlier no longer match.
    d.add(s.blend_snapshot.has_value(), s.curve_step, s.loop_active, s.loop_start, s.loop_end, s.phase, s.last_speed,
          s.last_rate, s.active_seq, s.from_frame, s.target_seq, s.to_frame, s.shown_flags, s.seq_byte,
          s.override_bytes, s.rate, s.curve, s.time, s.time_delta, s.jump_frame, s.swap_49_50, s.jump_pending,
          s.restart, s.flags, s.sound_id, s.sound_voice, s.sound_playing, s.owner, s.class_id);
    if (s.kept_anim_byte != 0) d.add(s.kept_anim_byte);  // left out at 0: older digests stay valid
    // Likewise the kept lists and the holding classes while empty.
    const auto& lists = s.kept_sequences;
    // One filled list brings in all three, each led by its length, so the same bytes split
    // differently between the lists give different input.
    if (std::any_of(lists.begin(), lists.end(), [](const std::vector<uint8_t>& l) { return !l.empty(); }))
        for (const std::vector<uint8_t>& list : lists) {
            d.add(uint64_t{list.size()});
            for (uint8_t b : list) d.add(b);
        }
    if (s.holding[0] || s.holding[1]) d.add(uint8_t{s.holding[0] ? uint8_t{1} : uint8_t{0}}, uint8_t{s.holding[1] ? uint8_t{1} : uint8_t{0}});
}

void digest_fields(Digest& d, const HeroAnimQuery& q) {
    d.add(q.phase, q.rate, q.time, q.target_rate, q.time_delta, q.active_seq, q.target_seq, q.from_frame, q.to_frame,
          q.flags, q.frame_count);
}

void hero_anim_advance(HeroAnimState& s, const HeroSequenceSet& set, Ps2Float speed) {
    // Both flags describe a single tick, so the last tick's are dropped first.
    s.flags = static_cast<uint8_t>(s.flags & ~(anim_flag::kBoundary | anim_flag::kEnded));
    const Ps2Float p0 = ps2_flush_zero(s.phase);
    const bool restarted = s.restart != 0;
    s.restart = 0;

    Ps2Float next{};
    Ps2Float delta{};
    bool frame_loop = false;
    // A jump taken on the previous tick left phase 0 with the jump frame in to_frame. Forcing the
    // phase to 1 crosses that interval at once, so playback goes on from the jump frame without
    // interpolating towards it.
    if (restarted) {
        next = ps2::kOne;
        delta = ps2::kOne - p0;
        frame_loop = true;
    } else {
        // Speed scales playback within a sequence, but a blend between sequences takes the same
        // number of ticks at every speed.
        if (s.active_seq == s.target_seq) {
            next = p0 + speed * s.rate;
        } else if (s.curve >= 0) {
            next = curve_value(s.curve, s.curve_step);
            s.curve_step = s.curve_step + 1;
        } else {
            next = p0 + s.rate;
        }
        // Rounding could leave a step just short of the boundary, for instance after three steps
        // of 1/3. The bounds are strict, so the 0.99 entry of blend curve 1 is not pulled up to 1.
        if (kSnapLow < next && next < kSnapHigh) {
            next = ps2::kOne;
            delta = ps2::kOne - p0;
            frame_loop = true;
        } else if (formats::ps2_abs(next) < kSnapZero) {
            next = ps2::kZero;
            delta = -p0;
        } else {
            // This is the phase step asked for, taken before the loop below rewrites next; the
            // time step may need it at the end.
            delta = next - p0;
            frame_loop = next >= ps2::kOne;
        }
    }

    if (frame_loop) {
        bool first_after_restart = restarted;
        // Each pass crosses one boundary, and a high speed or rate can cross several in one tick.
        // The limit ends the loop when the rates never bring next below 1.
        for (int pass = 0; pass < 256; ++pass) {
            const Ps2Float rate_before = s.rate;
            bool leave = false;
            if (s.active_seq == s.target_seq) {
                const uint32_t after = uint32_t{s.to_frame} + 1;
                // A pending jump outranks the loop window and ends it. It leaves before the end
                // test and the new rate, and restart makes the next tick finish the move.
                if (s.jump_pending != 0) {
                    s.jump_pending = 0;
                    s.restart = 1;
                    s.loop_active = 0;
                    s.curve = -1;
                    s.flags |= anim_flag::kBoundary;
                    s.from_frame = s.to_frame;
                    s.to_frame = wrapping_cast<uint8_t>(s.jump_frame);
                    next = ps2::kZero;
                    leave = true;
                } else if (s.loop_active == 1 && int64_t{s.loop_end} < int64_t{after}) {
                    // With a window of 4 to 9, a to_frame of 9 makes after 10, so the state moves
                    // from 9 back to 4. At speed 1 the rate of 1/3 spreads that over three ticks.
                    s.rate = kLoopRate;
                    s.curve = -1;
                    s.flags |= anim_flag::kBoundary;
                    s.from_frame = s.to_frame;
                    s.to_frame = wrapping_cast<uint8_t>(s.loop_start);
                    next = ps2::kZero;
                    leave = true;
                } else {
                    s.curve = -1;
                    s.flags |= anim_flag::kBoundary;
                    s.from_frame = s.to_frame;
                    s.to_frame = wrapping_cast<uint8_t>(after);
                }
            } else {
                // The blend is complete: the target becomes the active sequence and the frame
                // blended into becomes from_frame. A missing sequence leaves seq_byte as it was.
                s.active_seq = s.target_seq;
                if (const HeroSequence* seq = set.sequence(s.active_seq)) s.seq_byte = seq->seq_byte;
                s.curve = -1;
                s.flags |= anim_flag::kBoundary;
                const uint32_t after = uint32_t{s.to_frame} + 1;
                s.from_frame = s.to_frame;
                s.to_frame = wrapping_cast<uint8_t>(after);
                if (s.jump_pending != 0) {
                    s.jump_pending = 0;
                    s.restart = 1;
                    s.to_frame = wrapping_cast<uint8_t>(s.jump_frame);
                    s.loop_active = 0;
                    next = ps2::kZero;
                    leave = true;
                } else if (s.loop_active != 0 && int64_t{s.loop_end} < int64_t{after}) {
                    s.to_frame = wrapping_cast<uint8_t>(s.loop_start);
                    s.rate = kLoopRate;
                    next = ps2::kZero;
                    leave = true;
                }
            }
            if (leave) break;

            const HeroSequence* active = set.sequence(s.active_seq);
            const uint32_t count = active ? active->end_count : 1;
            // end_count decides the end, not the size of frames. With an end_count of 8, the step
            // after frame 7 goes to 0 and sets both flags, while from_frame stays 7.
            if (s.to_frame >= count) {
                s.to_frame = 0;
                s.flags |= anim_flag::kBoundary | anim_flag::kEnded;
            }
            // Phase beyond 1 is turned back into speed units with the old rate, then scaled by the
            // new one: next 1.5 at rate 0.5 leaves 1.0, which at rate 0.25 gives phase 0.25. After
            // a restart the whole speed is still to be spent.
            const Ps2Float left = first_after_restart ? speed : (next - ps2::kOne) / rate_before;
            first_after_restart = false;
            s.rate = rate_of(active, s.from_frame);
            next = left * s.rate;
            if (next < ps2::kOne) break;
        }
    }

    s.phase = ps2_to_ieee(next);
    s.shown_flags = s.flags;
    s.last_rate = ps2_to_ieee(s.rate);
    s.last_speed = ps2_to_ieee(speed);

    const HeroSequence* target = set.sequence(s.target_seq);
    // Sequence 255 stands for the snapshot, which has no stamps, so the target frame's stamp is
    // used.
    const Ps2Float t_from =
        s.active_seq == 255 ? stamp_of(target, s.to_frame) : stamp_of(set.sequence(s.active_seq), s.from_frame);
    const Ps2Float t_to = stamp_of(target, s.to_frame);
    Ps2Float now{};
    if (s.phase.is_zero()) {
        now = div16(t_from);
    } else if (s.active_seq == s.target_seq && s.from_frame <= s.to_frame) {
        // Stamps 32 and 48 at phase 0.5 give 40, and so a time of 2.5.
        now = div16(t_from * (ps2::kOne - s.phase) + t_to * s.phase);
    } else {
        // Across two sequences, or from a later frame to an earlier one, the stamps do not form
        // one interval, so the phase is added to the starting time.
        now = div16(t_from) + s.phase;
    }
    const bool both_zero = now.is_zero() && s.time.is_zero();
    // When the time moves back, as on a wrap, the phase step stands in for the negative
    // difference. This must come before s.time is replaced.
    if (!both_zero && now < s.time) {
        s.time_delta = delta;
    } else {
        s.time_delta = now - s.time;
    }
    s.time = now;
}

void hero_anim_curve_step(HeroAnimState& s) {
    if (s.curve < 0 || s.active_seq == s.target_seq) return;
    // Uses up one curve entry, from the same counter as hero_anim_advance. Only the phase changes
    // here; crossing the boundary is left to the next advance.
    s.phase = ps2_to_ieee(curve_value(s.curve, s.curve_step));
    s.curve_step = s.curve_step + 1;
}

int32_t hero_anim_loop_start(const HeroAnimState& s) {
    return (s.loop_active & 1) != 0 ? wrapping_cast<int32_t>(s.loop_start) : -1;
}

Ps2Float hero_anim_frame_rate(const HeroSequenceSet& set, uint8_t sequence, uint8_t frame) {
    const HeroSequence* seq = set.sequence(sequence);
    // Frames at or past end_count count as absent even when the list holds them.
    if (!seq || frame >= seq->end_count) return ps2::kOne;
    return rate_of(seq, frame);
}

void hero_anim_start_state(HeroAnimState& s, const HeroSequenceSet& set, Ps2Float blend, uint8_t sequence,
                           int32_t start_frame) {
    if ((s.flags & anim_flag::kEnded) != 0) s.phase = ps2::kZero;
    // The pose evaluation belongs to the engine side; the state keeps that a
    // snapshot of the pose shown was taken.
    s.blend_snapshot = formats::MobyFrame{};
    // Differs from the target in normal use, so hero_anim_advance takes its blend path until the
    // phase reaches 1.
    s.active_seq = 255;
    s.from_frame = 0;
    if (s.swap_49_50 != 0) {
        if (sequence == 49)
            sequence = 50;
        else if (sequence == 50)
            sequence = 49;
    }
    s.to_frame = wrapping_cast<uint8_t>(start_frame);
    s.target_seq = sequence;
    // A missing sequence keeps the mode byte and has no sound.
    const HeroSequence* seq = set.sequence(sequence);
    if (seq) s.seq_byte = seq->seq_byte;
    // The cast turns the byte 255 into -1, the same value as for a missing sequence.
    s.sound_id = seq ? wrapping_cast<int8_t>(seq->sound) : int8_t{-1};
    // Only a positive normal blend is a length; zero, denormals and
    // negatives pick a curve (or none).
    if ((blend.bits & ps2::kSign) == 0 && blend.exponent() != 0) {
        // A blend of 4 gives a rate of 0.25, so the phase reaches 1 in four ticks.
        s.rate = ps2::kOne / blend;
        s.phase = ps2::kZero;
        s.curve = -1;
    } else {
        s.rate = ps2::kOne;
        // A blend of 0 gives -1, no curve, and the rate of 1.0 finishes in one tick; -1, -2 and -3
        // select curves 0, 1 and 2.
        s.curve = ps2_float_to_int(-blend) - 1;
        s.curve_step = 0;
        s.phase = ps2::kZero;
    }
    s.loop_active = 0;
    s.jump_pending = 0;
}

HeroAnimQuery hero_anim_query_state(const HeroAnimState& s, const HeroSequenceSet& set) {
    const HeroSequence* target = set.sequence(s.target_seq);
    HeroAnimQuery q;
    q.phase = s.phase;
    q.rate = ps2_to_ieee(s.rate);
    q.time = ps2_to_ieee(s.time);
    q.target_rate = rate_of(target, s.to_frame);
    q.time_delta = ps2_to_ieee(s.time_delta);
    q.active_seq = s.active_seq;
    q.target_seq = s.target_seq;
    q.from_frame = s.from_frame;
    q.to_frame = s.to_frame;
    q.flags = s.flags;
    q.frame_count = target ? target->end_count : 0;
    return q;
}

void hero_anim_set_loop_state(HeroAnimState& s, const HeroSequenceSet& set, int32_t start, int32_t end) {
    // Checked against the target, not the active sequence. With 12 frames the last end accepted is
    // 11; a refused window leaves the state untouched.
    if (start < 0 || end >= int32_t{hero_anim_frame_count(set, s.target_seq)}) return;
    s.loop_active = 1;
    s.loop_start = wrapping_cast<uint32_t>(start);
    s.loop_end = end;
    // A jump that is still pending would now go to the loop's end.
    s.jump_frame = wrapping_cast<uint32_t>(end);
}

void hero_anim_clear_loop_state(HeroAnimState& s) {
    s.loop_active = 0;
    // Also cancels a jump that has not been taken yet.
    s.jump_pending = 0;
}

void hero_anim_jump_state(HeroAnimState& s, uint32_t frame) {
    // Nothing moves until the next boundary; a second call before then replaces the frame.
    s.jump_pending = 1;
    s.jump_frame = frame;
}

uint8_t hero_anim_frame_count(const HeroSequenceSet& set, uint8_t sequence) {
    const HeroSequence* seq = set.sequence(sequence);
    return seq ? seq->end_count : 0;
}

formats::MobyAnimState hero_anim_core(const HeroAnimState& s) {
    formats::MobyAnimState core;
    core.phase = s.phase;
    core.speed = s.last_speed;
    // The rate of the last advance, not s.rate, which hero_anim_start_state may have changed
    // since.
    core.step = s.last_rate;
    core.current_sequence = s.active_seq;
    core.current_frame = s.from_frame;
    core.target_sequence = s.target_seq;
    core.next_frame = s.to_frame;
    core.advance_flags = s.shown_flags;
    core.hold = s.seq_byte;
    return core;
}

void hero_anim_core_store(HeroAnimState& s, const formats::MobyAnimState& core) {
    s.phase = core.phase;
    s.last_speed = core.speed;
    // s.rate, flags and time are not restored, so the next advance still steps with the state's
    // own rate.
    s.last_rate = core.step;
    s.active_seq = core.current_sequence;
    s.from_frame = core.current_frame;
    s.target_seq = core.target_sequence;
    s.to_frame = core.next_frame;
    s.shown_flags = core.advance_flags;
    s.seq_byte = core.hold;
}

}  // namespace qz::game
