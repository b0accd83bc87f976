/*
 * Drives the animation playback through small hand-made classes: advancing a state, starting a
 * sequence with or without a blend, detecting triggers and applying requests. A state moves from
 * its current frame toward its next one as the phase grows from 0 to 1 by step times speed, and a
 * change of sequence can first blend out of a captured snapshot frame. Expected phases are worked
 * out with the PS2 arithmetic helpers because the comparisons are exact. The last test runs the
 * library beside a plain reference advance on random states.
 */
#include "qz-formats/src/moby/anim/anim_playback.hpp"

#include <gtest/gtest.h>

#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/anim_random.hpp"
#include "qz-formats/tests/support/anim_reference.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::formats {
namespace {

using test::f;

// Sequence s of the class: `frames` frames whose steps are `steps` (cycled),
// with the given triggers and sequence step.
MobySequence sequence(size_t frames, std::vector<float> steps, std::vector<uint32_t> triggers = {},
                      float sequence_step = 0, uint8_t flags = 0) {
    // The steps must not be empty when there are frames, since they are picked with a modulo; a
    // sequence of 0 frames never gets that far.
    MobySequence s;
    for (size_t i = 0; i < frames; ++i) {
        test::FrameSpec fs;
        fs.step = steps[i % steps.size()];
        fs.quats = {{0, 0, 0, -32768}};
        s.frames.push_back(*read_moby_frame(test::encode_frame(fs), 0));
    }
    s.triggers = std::move(triggers);
    // The header must agree with the vectors: byte 16 is the frame count, 17 the flags and 18 the
    // trigger count. Bytes 24 to 27 hold the sequence step as a little-endian float, where 0
    // leaves each frame its own step.
    s.header[16] = static_cast<uint8_t>(frames);
    s.header[17] = flags;
    s.header[18] = static_cast<uint8_t>(s.triggers.size());
    const uint32_t bits = f(sequence_step).bits;
    for (int i = 0; i < 4; ++i) s.header[24 + i] = static_cast<uint8_t>(bits >> (8 * i));
    return s;
}

// The class has one joint, matching the single quaternion in every frame that sequence() builds.
// An empty optional is a sequence slot with nothing in it.
MobyBindPose with_sequences(std::vector<std::optional<MobySequence>> seqs) {
    MobyBindPose c;
    c.joint_count = 1;
    c.bind = {identity_matrix()};
    c.joint_records = {{}};
    c.joint_words = {0};
    c.sequences = std::move(seqs);
    return c;
}

// The sequence numbers and the trigger count keep their defaults, so a test that depends on a
// trigger count sets it itself.
MobyAnimState playing(uint8_t frame, uint8_t next, float phase, float step, float speed = 1) {
    MobyAnimState s;
    s.current_frame = frame;
    s.next_frame = next;
    s.phase = f(phase);
    s.step = f(step);
    s.speed = f(speed);
    return s;
}

TEST(Playback, AdvanceFigures) {
    const MobyBindPose c = with_sequences({sequence(4, {0.25f, 0.5f})});
    struct Case {
        const char* what;
        MobyAnimState start;
        bool result;
        uint8_t frame, next, flags;
        Ps2Float phase, step;
    };
    // 0.9 + 0.25 passes the boundary by 0.15, which is 0.6 of the old step; the new frame's step
    // of 0.5 turns that into a phase of 0.3. Time left over is thus carried across at the new
    // frame's rate.
    const Ps2Float crossed = ps2_mul(f(0.5f), ps2_div(ps2_add(f(1.15f), f(-1)), f(0.25f)));
    // Flag bit 0 marks a crossed boundary and bit 1 arrival in the last frame. A forward sum of
    // 0.9990234375 snaps to phase 0 of the next frame, while 1.01171875 keeps its remainder. Going
    // backwards, 0.1 - 0.25 = -0.15 becomes -0.3 at the new step and, with 1 added, 0.7 of the
    // last frame.
    const Case cases[] = {
        {"step 0 is never advanced", playing(0, 1, 0.5f, 0), false, 0, 1, 0, f(0.5f), f(0)},
        {"speed 0 stops", playing(0, 1, 0.5f, 0.25f, 0), false, 0, 1, 0, f(0.5f), f(0.25f)},
        {"within a frame", playing(0, 1, 0.5f, 0.25f), true, 0, 1, 0, f(0.75f), f(0.25f)},
        {"across a boundary", playing(0, 1, 0.9f, 0.25f), true, 1, 2, 1, crossed, f(0.5f)},
        {"into the last frame", playing(2, 3, 0.9f, 0.25f), true, 3, 0, 3, crossed, f(0.5f)},
        {"just short of 1 lands on the frame", playing(0, 1, 0.75f, 0.2490234375f), true, 1, 2, 1, f(0), f(0.5f)},
        {"1.01171875 does not snap", playing(0, 1, 0.76171875f, 0.25f), true, 1, 2, 1,
         ps2_mul(f(0.5f), ps2_div(ps2_add(f(1.01171875f), f(-1)), f(0.25f))), f(0.5f)},
        {"backwards from frame 0 into the last", playing(0, 1, 0.1f, 0.25f, -1), true, 3, 0, 3,
         ps2_add(ps2_mul(f(0.5f), ps2_div(ps2_add(f(0.1f), f(-0.25f)), f(0.25f))), f(1)), f(0.5f)},
        {"backwards inside a frame", playing(2, 3, 0.5f, 0.25f, -1), true, 2, 3, 0, f(0.25f), f(0.25f)},
    };
    for (const auto& cs : cases) {
        MobyAnimState s = cs.start;
        // A stale bit is planted to show that the flags are rewritten on each call, including the
        // calls that return false.
        s.advance_flags = 0x80;
        EXPECT_EQ(anim_advance(s, c), cs.result) << cs.what;
        EXPECT_EQ(s.current_frame, cs.frame) << cs.what;
        EXPECT_EQ(s.next_frame, cs.next) << cs.what;
        EXPECT_EQ(s.advance_flags, cs.flags) << cs.what;
        EXPECT_EQ(s.phase, cs.phase) << cs.what << " " << debug_ps2(s.phase);
        EXPECT_EQ(s.step, cs.step) << cs.what;
    }
}

TEST(Playback, SeveralFramesInOneTick) {
    // Steps 0.25 and 0.5: at speed 3 the phase 0.5 + 0.75 crosses frame 0,
    // the remainder 0.25 / 0.25 = 1 becomes 0.5 of frame 1 ... until at most 1.
    const MobyBindPose c = with_sequences({sequence(4, {0.25f, 0.5f})});
    // 0.5 + 8 * 0.25 = 2.5 leaves 1.5, or 6 old steps, giving 3.0 in frame 1; that leaves 2.0, or
    // 4 steps of 0.5, giving 1.0 in frame 2. One call therefore has to cross more than one
    // boundary.
    MobyAnimState s = playing(0, 1, 0.5f, 0.25f, 8);
    ASSERT_TRUE(anim_advance(s, c));
    MobyAnimState r = playing(0, 1, 0.5f, 0.25f, 8);
    ASSERT_TRUE(test::reference_advance(r, c));
    EXPECT_EQ(s, r);
    EXPECT_GE(s.current_frame, 2);
    // Comparing the bits as unsigned also rejects a negative phase, whose sign bit makes it larger
    // than the pattern of 1.0.
    EXPECT_FALSE(s.phase.bits > 0x3f800000u);
    // A sequence step replaces every frame's own.
    const MobyBindPose fixed = with_sequences({sequence(4, {0.25f, 0.5f}, {}, 0.125f)});
    MobyAnimState t = playing(0, 1, 0.9f, 0.25f);
    ASSERT_TRUE(anim_advance(t, fixed));
    EXPECT_EQ(t.step, f(0.125f));
    // The target's frame list ends early: the step stops there.
    MobyAnimState past = playing(0, 7, 0.9f, 0.25f);
    // Frame 7 is not among the four frames, so the crossing is refused and the phase stays at 0.9
    // instead of the sum 1.15.
    EXPECT_FALSE(anim_advance(past, c));
    EXPECT_EQ(past.phase, f(0.9f));
}

TEST(Playback, PlaySequenceAndTheBlend) {
    // Sequence 0 is ordinary, sequence 1 exists but has no frames, and slot 2 is empty.
    MobyBindPose c = with_sequences({sequence(10, {0.5f}, {0x00100001}), sequence(0, {1}), std::nullopt});
    std::optional<MobyFrame> slot;
    MobyAnimState s = playing(3, 4, 0.5f, 0.5f);
    s.advance_flags = 3;
    // An empty slot and a number past the list are both refused before the state is touched.
    EXPECT_FALSE(anim_play(s, c, 2, 0, 4, &slot));
    EXPECT_FALSE(anim_play(s, c, 5, 0, 4, &slot));
    EXPECT_EQ(s.current_frame, 3);

    // Start frame 300 is limited to the last frame, 9, and a blend of 4 ticks gives a step of 1 /
    // 4.
    ASSERT_TRUE(anim_play(s, c, 0, 300, 4, &slot));
    ASSERT_TRUE(slot.has_value());  // the phase was above 0.025: captured
    EXPECT_EQ(s.current_sequence, kSnapshotSequence);
    EXPECT_EQ(s.current_frame, 0);
    EXPECT_EQ(s.target_sequence, 0);
    EXPECT_EQ(s.next_frame, 9);
    // The snapshot has no triggers, so the count stays 0 until the blend is over.
    EXPECT_EQ(s.trigger_count, 0);
    EXPECT_EQ(s.step, f(0.25f));
    EXPECT_EQ(s.phase, f(0));
    EXPECT_EQ(s.advance_flags, 1);
    // The blend runs at its own step and ends at the boundary.
    for (int tick = 0; tick < 3; ++tick) {
        ASSERT_TRUE(anim_advance(s, c));
        EXPECT_EQ(s.current_sequence, kSnapshotSequence) << tick;
    }
    // Three ticks reach 0.75; the fourth reaches 1.0, where the target sequence becomes the
    // current one and its trigger count is loaded.
    ASSERT_TRUE(anim_advance(s, c));
    EXPECT_EQ(s.current_sequence, 0);
    EXPECT_EQ(s.current_frame, 9);
    EXPECT_EQ(s.next_frame, 0);
    EXPECT_EQ(s.trigger_count, 1);

    // No capture at a small phase: the state keeps its frame.
    MobyAnimState quiet = playing(3, 4, 0.025f, 0.5f);
    std::optional<MobyFrame> empty;
    ASSERT_TRUE(anim_play(quiet, c, 1, 0, 0, &empty));
    EXPECT_FALSE(empty.has_value());
    EXPECT_EQ(quiet.current_frame, 3);
    // The last frame of an empty sequence is 0 - 1, which is 255 in a byte.
    EXPECT_EQ(quiet.next_frame, 255);  // a sequence without frames
    EXPECT_EQ(quiet.step.bits, 0x7fffffffu);  // blend 0: the largest step
    EXPECT_EQ(quiet.trigger_count, 1);        // of the current sequence 0
    ASSERT_TRUE(anim_play_sequence(quiet, c, 0, 2, 0, &empty, true));
    EXPECT_TRUE(empty.has_value());
    // The flag is header byte 17; an empty slot answers 255 instead.
    EXPECT_EQ(sequence_flag(c, 0), 0);
    EXPECT_EQ(sequence_flag(c, 2), 255);
}

TEST(Playback, Triggers) {
    // The upper half of a trigger word is its time in sixteenths of a frame, so these sit at 16,
    // 32 and 48. Frame 0 at phase 0.75 is time 12 and frame 1 at 0.25 is time 20. A trigger at the
    // start of the interval is left out and one at the end is included, so two adjoining ticks do
    // not both report it.
    const MobyBindPose c = with_sequences({sequence(4, {0.25f}, {0x00100007, 0x00200009, 0x00300001})});
    auto at_time = [](uint8_t frame, float phase, uint8_t count) {
        MobyAnimState s = playing(frame, frame + 1, phase, 0.25f);
        s.trigger_count = count;
        return s;
    };
    struct Case {
        const char* what;
        MobyAnimState prev, cur;
        TriggerCrossing want;
    };
    const Case cases[] = {
        {"12 to 20 crosses 16", at_time(0, 0.75f, 3), at_time(1, 0.25f, 3), {true, 0x00100007}},
        {"16 to 20 does not: open at the start", at_time(1, 0, 3), at_time(1, 0.25f, 3), {}},
        {"12 to 16 does: closed at the end", at_time(0, 0.75f, 3), at_time(1, 0, 3), {true, 0x00100007}},
        {"the first in stored order", at_time(0, 0, 3), at_time(3, 0, 3), {true, 0x00100007}},
        {"past the state's count", at_time(2, 0.5f, 2), at_time(3, 0.25f, 2), {}},
        {"backwards never", at_time(1, 0.25f, 3), at_time(0, 0.75f, 3), {}},
        {"count 0", at_time(0, 0.75f, 0), at_time(1, 0.25f, 0), {}},
    };
    for (const auto& cs : cases) EXPECT_EQ(anim_trigger_crossed(cs.prev, cs.cur, c), cs.want) << cs.what;
    // Times 12 to 20 would cross 16, but the earlier state is still in the snapshot and not in the
    // sequence that owns the trigger.
    MobyAnimState blending = at_time(0, 0.75f, 3);
    blending.current_sequence = kSnapshotSequence;
    EXPECT_FALSE(anim_trigger_crossed(blending, at_time(1, 0.25f, 3), c).crossed);
}

TEST(Playback, RequestsAndInstances) {
    MobyBindPose c = with_sequences({sequence(3, {0.5f, 0.25f, 0.125f}, {1, 2}), sequence(5, {1}, {}, 0.75f)});
    MobyAnimRequest place;
    place.when = 0;
    place.mode = 0;
    place.sequence = 1;
    // Frame 9 of a five-frame sequence is limited to 4.
    place.start_frame = 9;
    MobyAnimState s = playing(0, 1, 0.5f, 0.5f, 2);
    s.advance_flags = 2;
    ASSERT_TRUE(apply_anim_request(place, s, c, nullptr));
    EXPECT_EQ(s.current_sequence, 1);
    EXPECT_EQ(s.current_frame, 4);
    EXPECT_EQ(s.next_frame, 4);     // the last frame repeats
    EXPECT_EQ(s.step, f(1));        // the frame's own step, not the sequence step
    EXPECT_EQ(s.phase, f(0.5f));    // kept
    EXPECT_EQ(s.speed, f(2));       // kept
    EXPECT_EQ(s.advance_flags, 0);
    // A request whose `when` is 255 is turned down, even though its other fields are the ones just
    // accepted.
    place.when = 255;
    EXPECT_FALSE(apply_anim_request(place, s, c, nullptr));

    MobyAnimRequest blend;
    blend.when = 1;
    blend.mode = 1;
    blend.sequence = 1;
    blend.blend_ticks = 2;
    EXPECT_FALSE(apply_anim_request(blend, s, c, nullptr));  // already the target
    blend.sequence = 0;
    // The blend starts even without a slot for the snapshot; 2 ticks make the step 1 / 2.
    ASSERT_TRUE(apply_anim_request(blend, s, c, nullptr));
    EXPECT_EQ(s.target_sequence, 0);
    EXPECT_EQ(s.step, f(0.5f));

    // A new instance: request before the advance, advance once, speed and hold.
    MobyAnimRequest req;
    req.when = 0;
    req.sequence = 0;
    req.start_frame = 1;
    req.advance_once = 1;
    req.speed_set = 1;
    req.speed = f(3);
    const MobyAnimInstance inst = new_anim_instance(req, c);
    EXPECT_EQ(inst.state.current_frame, 1);
    // Frame 1 has a step of 0.25 and the phase moves by just that. The requested speed of 3 is set
    // after the single advance, otherwise the phase would be 0.75.
    EXPECT_EQ(inst.state.phase, f(0.25f));
    EXPECT_EQ(inst.state.speed, f(3));
    EXPECT_EQ(inst.state.hold, 0);
    req.flags = 0x40;
    EXPECT_EQ(new_anim_instance(req, c).state.hold, 1);

    // One still frame whose flags have bit 7: speed 0 and held, so the
    // advance once is skipped.
    const MobyBindPose still = with_sequences({sequence(1, {0.5f}, {}, 0, 0x80)});
    MobyAnimRequest none;
    none.advance_once = 1;
    const MobyAnimInstance held = new_anim_instance(none, still);
    EXPECT_EQ(held.state.speed, f(0));
    EXPECT_EQ(held.state.hold, 1);
    EXPECT_EQ(held.state.phase, f(0));
}

// The library's advance against the plain one, on random states, chains of
// ticks, speeds and steps.
TEST(Playback, MatchesThePlainAdvanceOnRandomStates) {
    // The fixed seed makes a reported round, state and tick reproducible.
    test::AnimRandom rnd(0xadd5);
    int advances = 0, differing = 0;
    for (int round = 0; round < 1000; ++round) {
        const MobyBindPose cls = rnd.pose_class(rnd.below(3));
        for (int k = 0; k < 25; ++k) {
            MobyAnimState a = rnd.state(cls);
            // About a third of the states get a speed between -5 and 5 in eighths, so running
            // backwards and standing still are covered as well. The copy below is taken afterwards
            // so that both sides start equal.
            if (rnd.chance(30)) a.speed = Ps2Float::from_host(static_cast<float>(static_cast<int>(rnd.below(81)) - 40) / 8);
            MobyAnimState b = a;
            for (int tick = 0; tick < 5; ++tick) {
                const bool ra = anim_advance(a, cls);
                const bool rb = test::reference_advance(b, cls);
                ++advances;
                // Just the first three differences are printed, but the rest are still counted; a
                // state that has diverged can count again on later ticks of its chain.
                if ((ra != rb || !(a == b)) && ++differing <= 3)
                    ADD_FAILURE() << "round " << round << " state " << k << " tick " << tick;
            }
        }
    }
    EXPECT_EQ(differing, 0);
    // 1000 rounds of 25 states and 5 ticks make 125000 advances; the floor catches loops cut down
    // too far.
    EXPECT_GE(advances, 100000);
}

}  // namespace
}  // namespace qz::formats
