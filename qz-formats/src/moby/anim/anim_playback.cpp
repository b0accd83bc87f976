/*
 * Moves an animation state through the frames of its sequences. The phase runs from the current
 * frame to the next one; when a tick carries it past either end, the frame pair shifts and the
 * leftover is rescaled to the new frame's step. Starting a sequence with a blend makes current and
 * target differ, and the tick that ends the blend makes them equal again. The trigger test
 * compares copies of the state from before and after a tick, and new instances run these same
 * functions in an order set by the request.
 */
#include "qz-formats/src/moby/anim/anim_playback.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qz-formats/src/moby/anim/anim_snapshot.hpp"

namespace qz::formats {

namespace {

constexpr Ps2Float kMinusOne{0xbf800000};
// One step through damaged data may not cross frames forever: real data
// crosses a handful per tick.
constexpr int kMaxFrameCrossings = 65536;

// "Greater than 1.0", as the console compares floats.
bool above_one(Ps2Float v) { return static_cast<int32_t>(v.bits) >= 0x3f800001; }

// The step with which the phase leaves frame n: the sequence step, or the
// frame's own; nothing when the frame is missing.
std::optional<Ps2Float> step_of(const MobySequence& s, uint32_t n) {
    // A sequence step with non-zero bits overrides the steps of all its frames.
    if (s.step().bits != 0) return s.step();
    if (n >= s.frames.size()) return std::nullopt;
    return s.frames[n].step();
}

}  // namespace

bool anim_advance(MobyAnimState& st, const MobyBindPose& cls) {
    st.advance_flags = 0;
    if (st.step.bits == 0) return false;
    Ps2Float p;
    // While one sequence blends into another, the phase moves by the step alone, so the speed does
    // not change how long the blend lasts. A zero speed still stops it below.
    if (st.current_sequence != st.target_sequence) {
        p = ps2_add(st.phase, st.step);
    } else {
        const Ps2Float phase = st.phase.is_zero() ? ps2::kZero : st.phase;
        p = ps2_add(phase, ps2_mul(st.speed, st.step));
    }
    if (st.speed.bits == 0) return false;
    // One unsigned compare catches both ends: a negative phase has its top bit set and so also
    // fails the test.
    if (p.bits < kPhaseEndBits) {
        st.phase = p;
        return true;
    }
    const MobySequence* seq = cls.sequence(st.target_sequence);
    if (!seq) return false;
    const uint32_t frames = seq->frame_count();

    if (!p.negative()) {
        // A phase at most 98304 float steps past the end counts as exactly 1.0, so the remainder
        // is 0 and the new frame starts at phase 0.
        if (p.bits - kPhaseEndBits < 98305) p = ps2::kOne;
        Ps2Float r = ps2_add(p, kMinusOne);
        // The blend is over: the target becomes the current sequence, and its triggers count from
        // now on.
        if (st.current_sequence != st.target_sequence) {
            st.trigger_count = seq->trigger_count();
            st.current_sequence = st.target_sequence;
        }
        for (int crossing = 0; crossing < kMaxFrameCrossings; ++crossing) {
            // The leftover is measured in old steps and replayed with the new one: r = 0.25 at
            // step 0.5 gives q = 0.5, and a new step of 0.25 puts the phase at 0.125.
            const Ps2Float q = ps2_div(r, st.step);
            const uint8_t n = st.next_frame;
            const std::optional<Ps2Float> step = step_of(*seq, n);
            if (!step) return false;
            st.phase = ps2_mul(*step, q);
            st.current_frame = n;
            const bool wraps = uint32_t{n} + 1 >= frames;
            st.next_frame = wraps ? 0 : static_cast<uint8_t>(n + 1);
            st.step = *step;
            // Bit 0 marks a frame crossing, bit 1 that the pair now runs from the last frame to
            // frame 0. Bits add up over the crossings of one tick.
            st.advance_flags |= wraps ? 3 : 1;
            if (!above_one(st.phase)) break;
            r = ps2_add(st.phase, kMinusOne);
        }
        return true;
    }

    // Backwards, each crossing enters the previous frame from its end. A phase of -0.25 at step
    // 0.5 gives q = -0.5; with a new step of 0.25 the phase becomes 1 - 0.125 = 0.875.
    uint32_t c = st.current_frame;
    Ps2Float phase = p;
    for (int crossing = 0; crossing < kMaxFrameCrossings; ++crossing) {
        const Ps2Float q = ps2_div(phase, st.step);
        const int64_t prev = static_cast<int64_t>(c == 0 ? frames : c) - 1;
        // Only a sequence without frames gets here, with c at 0.
        if (prev < 0) return false;
        const std::optional<Ps2Float> step = step_of(*seq, static_cast<uint32_t>(prev));
        if (!step) return false;
        st.current_frame = static_cast<uint8_t>(prev);
        st.next_frame = static_cast<uint8_t>(c);
        st.advance_flags |= c == 0 ? 3 : 1;
        st.step = *step;
        st.phase = phase = ps2_add(ps2_mul(*step, q), ps2::kOne);
        if (!phase.negative()) return true;
        c = static_cast<uint32_t>(prev);
    }
    return true;
}

bool anim_play_sequence(MobyAnimState& st, const MobyBindPose& cls, uint8_t sequence, int32_t start_frame,
                        int32_t blend_ticks, std::optional<MobyFrame>* slot, bool force) {
    const MobySequence* seq = cls.sequence(sequence);
    if (!seq) return false;
    const int32_t frames = seq->frame_count();
    if (slot && (force || st.phase.to_host() > 0.025f)) {
        // The old capture may be the pose now playing, so the new one is built apart and replaces
        // it only once complete. If the capture fails, the slot and the current frame stay as they
        // were.
        const MobyFrame* previous = slot->has_value() ? &**slot : nullptr;
        std::optional<MobyFrame> captured = snapshot_pose_default(cls, st, previous);
        if (captured) {
            *slot = std::move(captured);
            st.current_sequence = kSnapshotSequence;
            st.current_frame = 0;
        }
    }
    // A start past the end is cut to the last frame: 12 of 10 frames becomes 9.
    st.next_frame = static_cast<uint8_t>(std::min(start_frame, frames - 1));
    st.target_sequence = sequence;
    const MobySequence* current = st.current_sequence == kSnapshotSequence ? nullptr : cls.sequence(st.current_sequence);
    // The count stays that of the sequence being left until anim_advance ends the blend; a
    // snapshot has no triggers.
    st.trigger_count = current ? current->trigger_count() : 0;
    st.phase = ps2::kZero;
    st.speed = ps2::kOne;
    st.advance_flags &= static_cast<uint8_t>(~2u);
    // The phase covers 0 to 1 in blend_ticks ticks: 8 ticks give a step of 0.125.
    st.step = ps2_div(ps2::kOne, ps2_int_to_float(blend_ticks));
    return true;
}

bool anim_play(MobyAnimState& st, const MobyBindPose& cls, uint8_t sequence, int32_t start_frame, int32_t blend_ticks,
               std::optional<MobyFrame>* slot) {
    return anim_play_sequence(st, cls, sequence, start_frame, blend_ticks, slot, false);
}

uint8_t sequence_flag(const MobyBindPose& cls, uint8_t sequence) {
    const MobySequence* s = cls.sequence(sequence);
    return s ? s->flags() : 255;
}

namespace {

// The animation time in sixteenths of a frame, in the console's 32-bit
// integers; the phase product is a plain single-precision one.
int32_t anim_time(const MobyAnimState& s) {
    // Frame 3 at phase 0.5 is time 3 * 16 + 8 = 56. The range is checked first because C++ leaves
    // an out-of-range float to integer cast undefined.
    const float x = s.phase.to_host() * 16.0f;
    int32_t whole = 0;
    if (std::isnan(x))
        whole = 0;
    else if (x >= 2147483648.0f)
        whole = std::numeric_limits<int32_t>::max();
    else if (x <= -2147483648.0f)
        whole = std::numeric_limits<int32_t>::min();
    else
        whole = static_cast<int32_t>(x);
    return static_cast<int32_t>(uint32_t{s.current_frame} * 16u + static_cast<uint32_t>(whole));
}

}  // namespace

TriggerCrossing anim_trigger_crossed(const MobyAnimState& previous, const MobyAnimState& current,
                                     const MobyBindPose& cls) {
    if (previous.current_sequence != previous.target_sequence || previous.trigger_count == 0) return {};
    const MobySequence* seq = cls.sequence(previous.current_sequence);
    if (!seq) return {};
    const int32_t a = anim_time(previous), b = anim_time(current);
    // Time that stands still or runs back, as on a wrap to frame 0, crosses nothing.
    if (static_cast<int32_t>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a)) <= 0) return {};
    const size_t n = std::min<size_t>(previous.trigger_count, seq->triggers.size());
    for (size_t i = 0; i < n; ++i) {
        const int32_t time = static_cast<int32_t>(seq->triggers[i] >> 16);
        // The upper 16 bits are the time in the same sixteenths. From 56 to 68 a trigger at 64
        // fires; one at 68 fires now and not again next tick. The first match in list order wins.
        if (time > a && time <= b) return {true, seq->triggers[i]};
    }
    return {};
}

bool apply_anim_request(const MobyAnimRequest& request, MobyAnimState& st, const MobyBindPose& cls,
                        std::optional<MobyFrame>* slot) {
    if (request.when == 255) return false;
    // With mode bit 0 set, a sequence that is already the target is not restarted.
    if (request.sequence == st.target_sequence && (request.mode & 1)) return false;
    if (request.mode == 1)
        return anim_play_sequence(st, cls, request.sequence, request.start_frame, request.blend_ticks, slot, false);
    const MobySequence* seq = cls.sequence(request.sequence);
    if (!seq) return false;
    const int32_t frames = seq->frame_count();
    const int32_t s = request.start_frame < frames ? request.start_frame : frames - 1;
    if (s < 0 || static_cast<size_t>(s) >= seq->frames.size()) return false;
    // Setting both at once means no blend; phase and speed keep their values.
    st.current_sequence = st.target_sequence = request.sequence;
    st.current_frame = static_cast<uint8_t>(s);
    // The last frame repeats: no wrap to frame 0 here.
    st.next_frame = static_cast<uint8_t>(s + 1 < frames ? s + 1 : frames - 1);
    st.step = seq->frames[static_cast<size_t>(s)].step();
    st.advance_flags &= static_cast<uint8_t>(~2u);
    st.trigger_count = seq->trigger_count();
    return true;
}

MobyAnimInstance new_anim_instance(const MobyAnimRequest& request, const MobyBindPose& cls) {
    MobyAnimInstance inst;
    MobyAnimState& st = inst.state;
    st.phase = ps2::kZero;
    st.speed = ps2::kOne;
    st.step = ps2::kOne;
    // A lone sequence of at most one frame has nothing to play, so it stands still, and the top
    // bit of its flags decides the hold.
    if (cls.sequences.size() == 1 && cls.sequences[0] && cls.sequences[0]->frame_count() <= 1) {
        st.speed = ps2::kZero;
        st.hold = cls.sequences[0]->flags() >> 7;
    }
    if (request.when == 0) apply_anim_request(request, st, cls, &inst.snapshot);
    if (request.advance_once == 1 && st.hold == 0) anim_advance(st, cls);
    if (request.when == 1) apply_anim_request(request, st, cls, &inst.snapshot);
    // This comes after the requests because a blended start sets the speed to 1. The hold flag
    // likewise comes after the single advance and does not prevent it.
    if (request.speed_set) st.speed = request.speed;
    if (request.flags & 0x40) st.hold = 1;
    return inst;
}

}  // namespace qz::formats
