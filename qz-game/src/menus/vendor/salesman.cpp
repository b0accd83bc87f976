/*
 * Runs the salesman as a small state machine over one SalesmanAnim record and hands back the
 * number of a line at the moment it should be heard. salesman_greeting builds the record, after
 * which salesman_step is meant to run once per frame and salesman_event_cursor_moved whenever the
 * cursor moves. A request only marks a line as wanted. The step then readies it, starts the
 * talking sequence and releases the line when the animation passes a threshold. Sequences are
 * started and advanced through a VendorAnimator, whose moby version converts the state there and
 * back around each call.
 */
#include "qz-game/src/menus/vendor/salesman.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"

namespace qz::game::vendor {

namespace {

// The three kinds of line lie 6 apart and a variant adds 18, so the ranges stay separate as long
// as the record's line_base is below 6.
constexpr int32_t kGreetingLine = 10000, kChatterLine = 10006, kCommentLine = 10012;
constexpr int32_t kIdleSteps = 601;
constexpr int64_t kCommentGap = 360;

// With line_base 2 and variant 1, a greeting gives 10000 + 18 + 2 = 10020. The sum is made in 64
// bits so that it cannot overflow before it is narrowed.
int32_t salesman_line(const SalesmanAnim& s, int32_t first) {
    const int64_t line = int64_t{first} + 18 * int64_t{s.variant} + int64_t{s.line_base};
    return narrow<int32_t>(line);
}

// Callers must set the variant first, because the line number is fixed here. Clearing line_armed
// keeps an earlier request from releasing this line, and stage 1 makes the line wait for the next
// salesman_step.
void salesman_request(SalesmanAnim& s, int32_t first) {
    s.line = salesman_line(s, first);
    s.line_wanted = 1;
    s.line_armed = 0;
    s.line_stage = 1;
}

// The variants' talking sequences are 3 apart: first 4 gives sequence 4 or 7, 5 gives 5 or 8, and
// 6 gives 6 or 9.
uint8_t salesman_sequence(const SalesmanAnim& s, uint32_t first) {
    return narrow<uint8_t>(3 * s.variant + first);
}

void salesman_change(SalesmanAnim& s, const VendorClassAnim& cls, VendorAnimator& animator, uint8_t sequence,
                     int32_t blend = 18) {
    // Asking again for the sequence already being blended into must not restart it from frame 0.
    if (s.anim.target_sequence == sequence) return;
    animator.play(s.anim, cls, sequence, 0, blend);
}

// A sequence or frame outside the class counts as time 0, which also covers the marker 255 in a
// class with fewer sequences.
float salesman_time(const VendorClassAnim& cls, uint8_t sequence, uint8_t frame) {
    if (sequence >= cls.sequences.size()) return 0;
    const auto& times = at(cls.sequences, sequence).times;
    return frame < times.size() ? at(times, frame) : 0;
}

// x * 10000 rounded half away from zero, over 10000.
float salesman_round4(float x) { return menu_round(x * 10000.0f) / 10000.0f; }

}  // namespace

// Only these eight fields travel between the two forms, so anything else in the moby state starts
// from its default on each call. A field added here needs its counterpart in vendor_anim_state.
formats::MobyAnimState vendor_moby_anim_state(const VendorAnimState& state) {
    formats::MobyAnimState m;
    m.phase = formats::Ps2Float::from_host(state.blend);
    m.speed = formats::Ps2Float::from_host(state.rate);
    m.step = formats::Ps2Float::from_host(state.speed);
    m.current_sequence = state.sequence;
    m.current_frame = state.frame;
    m.target_sequence = state.target_sequence;
    m.next_frame = state.target_frame;
    m.advance_flags = state.flags;
    return m;
}

VendorAnimState vendor_anim_state(const formats::MobyAnimState& state) {
    VendorAnimState v;
    v.blend = state.phase.to_host();
    v.rate = state.speed.to_host();
    v.speed = state.step.to_host();
    v.sequence = state.current_sequence;
    v.frame = state.current_frame;
    v.target_sequence = state.target_sequence;
    v.target_frame = state.next_frame;
    v.flags = state.advance_flags;
    return v;
}

namespace {

// A class without a pose gets one shared empty pose, so the reference returned stays valid after
// the call.
const formats::MobyBindPose& salesman_pose(const VendorClassAnim& cls) {
    static const formats::MobyBindPose kNoSequences;
    return cls.pose ? *cls.pose : kNoSequences;
}

}  // namespace

void VendorSequenceAnimator::play(VendorAnimState& state, const VendorClassAnim& cls, uint8_t sequence, int32_t start,
                                  int32_t blend) {
    formats::MobyAnimState m = vendor_moby_anim_state(state);
    // The vendor's state is written back only when anim_play reports success; otherwise it stays
    // exactly as it was.
    if (formats::anim_play(m, salesman_pose(cls), sequence, start, blend, nullptr)) state = vendor_anim_state(m);
}

void VendorSequenceAnimator::advance(VendorAnimState& state, const VendorClassAnim& cls) {
    formats::MobyAnimState m = vendor_moby_anim_state(state);
    formats::anim_advance(m, salesman_pose(cls));
    state = vendor_anim_state(m);
}

// The product wraps modulo 2^32, and the caller's seed is advanced in place. From seed 1 the new
// seed is 1103527590, whose upper half is 16838, so the bit is 0.
uint32_t vendor_random_bit(uint32_t& seed) {
    seed = wrapping_add(wrapping_mul(seed, 1103515245u), 12345u);
    return seed >> 16 & 1;
}

SalesmanAnim salesman_greeting(const VendorClassAnim& cls, uint32_t line_base, uint32_t& seed,
                               VendorAnimator& animator) {
    SalesmanAnim s;
    // Both 0 and 1 become 0, and higher values drop by one, so 3 becomes 2.
    s.line_base = line_base > 1 ? line_base - 1 : 0;
    s.anim.speed = 1.0f;
    s.anim.rate = 1.0f;
    // A class with a single sequence of at most one frame has nothing to advance through, so its
    // rate is zero.
    if (cls.sequences.size() == 1 && at(cls.sequences, 0).frames <= 1) s.anim.rate = 0.0f;
    if (!cls.sequences.empty() && !at(cls.sequences, 0).times.empty()) s.anim.speed = at(cls.sequences, 0).speed;
    s.track = kTrackOwn;
    s.variant = vendor_random_bit(seed);
    salesman_request(s, kGreetingLine);
    animator.play(s.anim, cls, 1, 0, 10);
    s.state = 10;
    return s;
}

void salesman_event_cursor_moved(SalesmanAnim& s, uint32_t& seed, uint64_t frame_counter) {
    // A comment may only interrupt the two idle states, never a line that is under way.
    if (s.state != 0 && s.state != 2) return;
    vendor_random_bit(seed);
    // Bits 16 and 17 must both be clear, which lets about one move in four through. The generator
    // has already stepped by then, so a refused move still changes later random choices.
    if ((seed & 0x30000u) != 0) return;
    const int64_t frame = narrow<int64_t>(frame_counter);
    // After a comment at frame 1000, frame 1360 is still refused and 1361 is accepted. As
    // last_line_frame starts at 0, no comment comes before frame 361.
    if (frame <= s.last_line_frame + kCommentGap) return;
    s.last_line_frame = frame;
    s.variant = vendor_random_bit(seed);
    salesman_request(s, kCommentLine);
    s.state = 11;
}

float salesman_position(const SalesmanAnim& s, const VendorClassAnim& cls) {
    const VendorAnimState& a = s.anim;
    float now = 0;
    // Sequence 255 has no times of its own here, so the position is taken from the target's frame
    // instead.
    if (a.sequence != 255)
        now = salesman_time(cls, a.sequence, a.frame);
    else if (a.target_sequence != 255)
        now = salesman_time(cls, a.target_sequence, a.target_frame);
    const float b = a.blend;
    if (b == 0.0f) return now / 16.0f;
    // Within one sequence running forward the two frame times are interpolated: times 32 and 48 at
    // blend 0.5 give (16 + 24) / 16 = 2.5. When the sequence changes or the frame wraps back, the
    // times are not comparable, so the blend itself is added.
    if (a.sequence == a.target_sequence && a.target_frame >= a.frame) {
        const float then = salesman_time(cls, a.target_sequence, a.target_frame);
        return (now * (1.0f - b) + b * then) / 16.0f;
    }
    return now / 16.0f + b;
}

std::optional<int32_t> salesman_step(SalesmanAnim& s, const VendorClassAnim& cls,
                                     const std::array<int32_t, 6>& thresholds, VendorAnimator& animator) {
    // This runs before the switch, so a cursor comment is ready in the first step after its
    // request. Chatter is requested inside the switch and therefore waits one more step.
    if (s.line_stage == 1) s.line_stage = 2;
    animator.advance(s.anim, cls);
    // Taken before the switch, since starting another sequence there may change the flags.
    const bool ended = (s.anim.flags & kVendorAnimEnded) != 0;
    std::optional<int32_t> spoken;
    switch (s.state) {
        case 0:
            if (s.frames_in_state < kIdleSteps) {
                ++s.frames_in_state;
                break;
            }
            // Chatter keeps the variant of the last greeting or comment; no random step is taken
            // here.
            salesman_request(s, kChatterLine);
            salesman_change(s, cls, animator, 2);
            s.state = 12;
            s.frames_in_state = 1;
            break;
        case 2:
            if (s.frames_in_state < kIdleSteps) {
                ++s.frames_in_state;
                break;
            }
            salesman_change(s, cls, animator, 3);
            s.state = 3;
            s.frames_in_state = 1;
            break;
        case 3:
            if (ended) {
                salesman_change(s, cls, animator, 0);
                s.state = 0;
            }
            break;
        case 10:
            if (s.line_stage == 2 && s.line_wanted != 0) {
                s.line_wanted = 0;
                s.line_armed = 1;
            }
            if (ended) {
                salesman_change(s, cls, animator, salesman_sequence(s, 4), 12);
                s.state = 4;
            }
            break;
        case 11:
        case 12:
            if (s.line_stage == 2 && s.line_wanted != 0) {
                s.line_wanted = 0;
                s.line_armed = 1;
                const bool comment = s.state == 11;
                salesman_change(s, cls, animator, salesman_sequence(s, comment ? 6 : 5));
                s.state = comment ? 6 : 5;
            }
            break;
        case 4:
        case 5:
        case 6: {
            // Two thresholds per talking state, one for each variant: state 5 with variant 1 reads
            // index 3.
            const size_t k = 2 * size_t{s.state - 4u} + (s.variant > 0 ? 1 : 0);
            const auto threshold = static_cast<float>(at(thresholds, k));
            const float p = salesman_position(s, cls);
            // True only in the step that crosses the threshold. With threshold 100 and a step of
            // 0.5, position 100.3 passes (0.5 > 0.3) but 100.5 does not. Rounding to four decimals
            // keeps float noise from deciding a tie, and line_armed prevents a second release.
            if (p >= threshold && salesman_round4(s.anim.rate * s.anim.speed) > salesman_round4(p - threshold) &&
                s.line_armed != 0) {
                s.line_armed = 0;
                if (s.line_stage == 2) {
                    s.line_stage = 3;
                    spoken = s.line;
                }
            }
            if (ended) {
                salesman_change(s, cls, animator, 2);
                s.state = 2;
                s.frames_in_state = 0;
            }
            break;
        }
        default: break;
    }
    return spoken;
}

}  // namespace qz::game::vendor
