// The hero's animation control: the per-tick advance through frames of
// several rates, a blend and a jump, the blend curves, loops, jumps and ends, the start with the
// back item and the hoverboard, and the speed that meets a deadline.
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero/idle/back_item_poses.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {
namespace {

using formats::Ps2Float;
using formats::test::f;

// Two small sequences: 1 has four frames of rates 1, 2, 4, 1 at stamps 0,
// 32, 64, 96 (sixteenths); 2 has three frames of rate 1 at 160, 176, 192.
HeroSequenceSet anim_two_sequences() {
    HeroSequenceSet set;
    set.sequences.resize(3);
    set.sequences[1] = HeroSequence{{{f(1.0f), 0}, {f(2.0f), 32}, {f(4.0f), 64}, {f(1.0f), 96}}, 4, 255, 41};
    set.sequences[2] = HeroSequence{{{f(1.0f), 160}, {f(1.0f), 176}, {f(1.0f), 192}}, 3, 255, 42};
    return set;
}

struct AnimAdvanceSeen {
    uint8_t from, to, flags;
    float phase, rate, time, time_delta;
};

void expect_anim_seen(const HeroAnimState& s, const AnimAdvanceSeen& w) {
    EXPECT_EQ(s.from_frame, w.from);
    EXPECT_EQ(s.to_frame, w.to);
    EXPECT_EQ(s.flags, w.flags);
    EXPECT_EQ(s.shown_flags, w.flags);
    EXPECT_EQ(s.phase, f(w.phase));
    EXPECT_EQ(s.rate, f(w.rate));
    EXPECT_EQ(s.last_rate, f(w.rate));
    EXPECT_EQ(s.time, f(w.time));
    EXPECT_EQ(s.time_delta, f(w.time_delta));
}

TEST(HeroAnimAdvance, FramesRatesAndTimeThroughASequence) {
    const HeroSequenceSet set = anim_two_sequences();
    HeroAnimState s;
    s.active_seq = s.target_seq = 1;
    s.from_frame = 0;
    s.to_frame = 1;
    struct Step {
        const char* what;
        float speed;
        AnimAdvanceSeen want;
    } const steps[] = {
        // 0.25 of frame 0 to 1: a quarter of the way from stamp 0 to 32.
        {"within a frame", 0.25f, {0, 1, 0, 0.25f, 1.0f, 0.5f, 0.5f}},
        // 1.25: frame 1 is passed with 0.25 left over, taken at its rate 2.
        {"over one boundary", 1.0f, {1, 2, 1, 0.5f, 2.0f, 3.0f, 2.5f}},
        // 0.5 + 2 x 2 = 4.5: frame 2 (1.75 left at rate 4 is 7), frame 3
        // (6 left at rate 1), past the end to frame 0 (0.5 at rate 1). Time
        // runs back from 3 to 1, so the delta is the phase's own 4.
        {"over three boundaries and the end", 2.0f, {0, 1, 3, 0.5f, 1.0f, 1.0f, 4.0f}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        hero_anim_advance(s, set, f(st.speed));
        expect_anim_seen(s, st.want);
        EXPECT_EQ(s.last_speed, f(st.speed));
    }
}

TEST(HeroAnimAdvance, ABlendRunsAtItsRateThenTheTargetTakesOver) {
    const HeroSequenceSet set = anim_two_sequences();
    HeroAnimState s;
    s.active_seq = 1;
    s.from_frame = 2;  // shown from sequence 1's frame 2 (stamp 64)
    s.target_seq = 2;
    s.to_frame = 0;
    s.rate = f(0.25f);
    s.phase = f(0.5f);
    hero_anim_advance(s, set, f(3.0f));
    SCOPED_TRACE("the speed does not enter a blend; the time is 64 / 16 + phase");
    expect_anim_seen(s, {2, 0, 0, 0.75f, 0.25f, 4.75f, 4.75f});
    EXPECT_EQ(s.active_seq, 1);
    hero_anim_advance(s, set, f(3.0f));
    SCOPED_TRACE("1.0 ends the blend: sequence 2 from frame 0 (stamp 160), nothing left over");
    EXPECT_EQ(s.active_seq, 2);
    EXPECT_EQ(s.seq_byte, 42);
    expect_anim_seen(s, {0, 1, 1, 0.0f, 1.0f, 10.0f, 5.25f});
}

TEST(HeroAnimAdvance, AJumpRestartsAtItsFrameOnTheNextAdvance) {
    const HeroSequenceSet set = anim_two_sequences();
    HeroAnimState s;
    s.active_seq = s.target_seq = 1;
    s.to_frame = 1;
    s.phase = f(0.75f);
    hero_anim_jump_state(s, 3);
    hero_anim_advance(s, set, f(0.5f));
    SCOPED_TRACE("the boundary takes the jump: shown at frame 1's stamp 32");
    EXPECT_EQ(s.restart, 1);
    EXPECT_EQ(s.jump_pending, 0);
    expect_anim_seen(s, {1, 3, 1, 0.0f, 1.0f, 2.0f, 2.0f});
    hero_anim_advance(s, set, f(0.5f));
    SCOPED_TRACE("the restart passes frame 3 past the end with the whole speed left; the wrap shows 96 / 16 + phase");
    EXPECT_EQ(s.restart, 0);
    expect_anim_seen(s, {3, 0, 3, 0.5f, 1.0f, 6.5f, 4.5f});
}

TEST(HeroAnimAdvance, ALoopWindowTurnsBackOnlyPastItsEnd) {
    const HeroSequenceSet set = anim_two_sequences();
    HeroAnimState s;
    s.active_seq = s.target_seq = 1;
    s.to_frame = 1;
    s.loop_active = 1;
    s.loop_start = 1;
    s.loop_end = 2;
    s.curve = 0;
    s.phase = f(0.5f);
    hero_anim_advance(s, set, f(0.5f));
    SCOPED_TRACE("frame 2 is the window's last: entered as usual, frame 1 running at its rate 2");
    EXPECT_EQ(s.curve, -1);
    expect_anim_seen(s, {1, 2, 1, 0.0f, 2.0f, 2.0f, 2.0f});
    s.curve = 0;
    hero_anim_advance(s, set, f(0.25f));  // halfway from stamp 32 to 64: time 3
    hero_anim_advance(s, set, f(0.5f));
    SCOPED_TRACE("past frame 2: back to frame 1 at a third of the rate, shown from frame 2's stamp");
    EXPECT_EQ(s.curve, -1);
    expect_anim_seen(s, {2, 1, 1, 0.0f, 0.33333334f, 4.0f, 1.0f});
}

TEST(HeroAnimAdvance, AnAbsentSequenceCountsOneFrameOfRateOneAtStampZero) {
    const HeroSequenceSet set = anim_two_sequences();
    for (const uint8_t seq : {uint8_t{0}, uint8_t{7}}) {  // an empty slot and one past the set
        SCOPED_TRACE(int(seq));
        HeroAnimState s;
        s.active_seq = s.target_seq = seq;
        s.phase = f(0.5f);
        s.rate = f(2.0f);
        hero_anim_advance(s, set, f(0.5f));
        // 0.5 + 0.5 x 2 = 1.5: past frame 0, the end at once; 0.25 left at
        // rate 1. Both stamps are 0, so the time stays 0.
        expect_anim_seen(s, {0, 0, 3, 0.25f, 1.0f, 0.0f, 0.0f});
    }
}

struct Anim {
    HeroSequenceSet set = hero_sequence_set();
    HeroAnimState s;
    void start(float blend, uint8_t seq, int32_t frame = 0) { hero_anim_start_state(s, set, f(blend), seq, frame); }
    void advance(float speed = 1.0f) { hero_anim_advance(s, set, f(speed)); }
    int ticks_to_settle() {
        for (int t = 1; t <= 100; ++t) {
            advance();
            if (s.active_seq == s.target_seq) return t;
        }
        return -1;
    }
};

TEST(HeroAnimBlend, CurvesAndBlendLengths) {
    struct Case {
        float blend;
        int ticks;
    };
    const Case cases[] = {{-1.0f, 11}, {-2.0f, 16}, {-3.0f, 3}, {0.0f, 1}, {-0.5f, 1}, {4.0f, 4}, {-4.0f, 1}};
    for (const Case& c : cases) {
        Anim a;
        a.start(c.blend, 3);
        EXPECT_EQ(a.ticks_to_settle(), c.ticks) << "blend " << c.blend;
    }
    // Blend -3.0 stepped once at the start shows 0.5 at once and ends on the second advance.
    Anim a;
    a.start(-3.0f, 3);
    hero_anim_curve_step(a.s);
    EXPECT_EQ(a.s.phase, f(0.5f));
    EXPECT_EQ(a.ticks_to_settle(), 2);
}

TEST(HeroAnimAdvance, AHugeSpeedPassesAtMost256FramesInOneAdvance) {
    // Sequence 0 has 40 frames of rate 1: 300 frames' worth in one advance
    // stops after 256 of them, on frame 256 mod 40, the rest left in the phase.
    Anim a;
    a.start(1.0f, 0);
    a.advance();
    ASSERT_EQ(a.s.active_seq, 0);
    const uint8_t from = a.s.to_frame;
    const float p0 = a.s.phase.to_host();
    a.advance(300.0f);
    EXPECT_EQ(a.s.to_frame, (from + 256) % 40);
    EXPECT_FLOAT_EQ(a.s.phase.to_host(), p0 + 300.0f - 256.0f) << "the frames past the cap are not passed";
}

TEST(HeroAnimBlend, TheCurveStepsOnlyWhileBlendingIntoANewSequence) {
    struct Case {
        const char* what;
        int32_t curve;
        bool settled;  // the active sequence is the target
        bool steps;
    };
    const Case cases[] = {
        {"blending on a curve", 2, false, true},
        {"settled on a curve", 2, true, false},
        {"blending without a curve", -1, false, false},
    };
    for (const Case& c : cases) {
        Anim a;
        a.start(-3.0f, 3);
        a.s.curve = c.curve;
        if (c.settled) a.s.active_seq = a.s.target_seq;
        a.s.phase = f(0.25f);
        const uint64_t step = a.s.curve_step;
        hero_anim_curve_step(a.s);
        EXPECT_EQ(a.s.curve_step, c.steps ? step + 1 : step) << c.what;
        EXPECT_EQ(a.s.phase == f(0.25f), !c.steps) << c.what;
    }
}

TEST(HeroAnimStart, RulesOfTheStart) {
    Anim a;
    a.s.swap_49_50 = 1;
    a.start(5.0f, 49, 7);
    EXPECT_EQ(a.s.target_seq, 50);
    EXPECT_EQ(a.s.to_frame, 7);
    EXPECT_EQ(a.s.active_seq, 255);
    EXPECT_EQ(a.s.from_frame, 0) << "blending from the captured pose: sequence 255, frame 0";
    EXPECT_TRUE(a.s.blend_snapshot.has_value());
    EXPECT_EQ(a.s.rate, formats::ps2_div(f(1.0f), f(5.0f)));
    EXPECT_EQ(a.s.seq_byte, 50);
    EXPECT_EQ(a.s.sound_id, -1);
    a.s.swap_49_50 = 0;
    a.start(-2.0f, 49);
    EXPECT_EQ(a.s.target_seq, 49);
    EXPECT_EQ(a.s.curve, 1);
    EXPECT_EQ(a.s.rate, f(1.0f));
}

// The start's edges: what a blend that is no positive normal float picks,
// and what a missing sequence leaves.
TEST(HeroAnimStart, BlendsThatAreNoLengthAndMissingSequences) {
    struct Case {
        const char* name;
        uint32_t blend_bits;
        uint8_t sequence;
        float rate;
        int32_t curve;
        uint8_t seq_byte;
        int8_t sound;
    };
    const Case cases[] = {
        {"a positive denormal", 0x00000001u, 3, 1.0f, -1, 3, -1},
        {"a negative denormal", 0x80000001u, 3, 1.0f, -1, 3, -1},
        {"plus zero", 0x00000000u, 3, 1.0f, -1, 3, -1},
        {"minus two", 0xC0000000u, 3, 1.0f, 1, 3, -1},
        {"four", 0x40800000u, 3, 0.25f, -1, 3, -1},
        {"a missing sequence keeps the mode byte", 0x40800000u, 200, 0.25f, -1, 77, -1},
    };
    for (const Case& c : cases) {
        Anim a;
        a.s.seq_byte = 77;
        a.s.sound_id = 5;
        hero_anim_start_state(a.s, a.set, Ps2Float::from_bits(c.blend_bits), c.sequence, 0);
        EXPECT_EQ(a.s.rate, f(c.rate)) << c.name;
        EXPECT_EQ(a.s.curve, c.curve) << c.name;
        EXPECT_EQ(a.s.seq_byte, c.seq_byte) << c.name;
        EXPECT_EQ(a.s.phase, f(0.0f)) << c.name;
        EXPECT_EQ(a.s.target_seq, c.sequence) << c.name;
        EXPECT_EQ(a.s.sound_id, c.sound) << c.name << ": sequence 3 has no sound either";
    }
}

// The status hands the game logic the speed and the two floats as IEEE
// values: a console float with exponent 255 becomes the largest finite one.
TEST(HeroAnimStatus, SpeedAndTheTwoFloatsAreSanitised) {
    Anim a;
    a.s.rate = Ps2Float::from_bits(0x7F800001u);
    a.s.time = Ps2Float::from_bits(0xFFFFFFFFu);
    a.s.time_delta = Ps2Float::from_bits(0x7FC00000u);
    a.s.phase = f(0.5f);
    const HeroAnimQuery q = hero_anim_query_state(a.s, a.set);
    EXPECT_EQ(q.rate.bits, 0x7F7FFFFFu);
    EXPECT_EQ(q.time.bits, 0xFF7FFFFFu);
    EXPECT_EQ(q.time_delta.bits, 0x7F7FFFFFu);
    EXPECT_EQ(q.phase, f(0.5f));
}

TEST(HeroAnimAdvance, SnapsLoopsJumpsAndEnds) {
    {
        Anim a;  // 0.995 is taken as the next frame
        a.s.active_seq = a.s.target_seq = 3;
        a.s.to_frame = 4;
        a.s.phase = f(0.985f);
        a.advance(0.01f);
        EXPECT_EQ(a.s.from_frame, 4);
        EXPECT_EQ(a.s.to_frame, 5);
        EXPECT_EQ(a.s.flags & anim_flag::kBoundary, anim_flag::kBoundary);
    }
    {
        Anim a;  // 0.005 is taken as 0.0
        a.s.active_seq = a.s.target_seq = 3;
        a.s.phase = ps2::kZero;
        a.advance(0.005f);
        EXPECT_EQ(a.s.phase, ps2::kZero);
    }
    {
        Anim a;  // a loop window 3..18 never shows frame 19
        a.s.active_seq = a.s.target_seq = 3;
        hero_anim_set_loop_state(a.s, a.set, 3, 18);
        for (int t = 0; t < 200; ++t) {
            a.advance(1.7f);
            ASSERT_LE(a.s.to_frame, 18) << t;
        }
        EXPECT_EQ(a.s.loop_active, 1);
    }
    {
        Anim a;  // past the last frame: frame 0 and the end flag
        a.s.active_seq = a.s.target_seq = 4;
        a.s.to_frame = 17;
        a.advance(1.0f);
        EXPECT_EQ(a.s.to_frame, 0);
        EXPECT_EQ(a.s.flags & anim_flag::kEnded, anim_flag::kEnded);
    }
    {
        Anim a;  // a jump waits for the boundary, then restarts there
        a.s.active_seq = a.s.target_seq = 3;
        a.s.to_frame = 2;
        hero_anim_jump_state(a.s, 26);
        a.advance(0.5f);
        EXPECT_EQ(a.s.to_frame, 2);
        a.advance(0.6f);
        EXPECT_EQ(a.s.to_frame, 26);
        EXPECT_EQ(a.s.restart, 1);
        EXPECT_EQ(a.s.jump_pending, 0);
    }
    {
        Anim a;  // a loop end past the frame count is refused
        a.s.target_seq = 4;
        hero_anim_set_loop_state(a.s, a.set, 3, 18);
        EXPECT_EQ(a.s.loop_active, 0);
    }
}

struct Started {
    HeroTickContext ctx;
    RecordingHeroAnim anim = live_hero_anim();
    uint32_t seed = 5;
    HeroRecord hero;
    HeroFrameArgs args() { return {&ctx, &anim, &seed, nullptr}; }
};

TEST(HeroStartAnim, TheBackItemFollowsAndTheSeedStepsOnlyForAKeyInTheTable) {
    EXPECT_EQ(back_item_blend_frames(f(-1.0f)), 11);
    EXPECT_EQ(back_item_blend_frames(f(-2.0f)), 16);
    EXPECT_EQ(back_item_blend_frames(f(-3.0f)), 1111490560);
    EXPECT_EQ(back_item_blend_frames(f(-4.0f)), 0);
    EXPECT_EQ(back_item_blend_frames(f(7.9f)), 7);
    struct Case {
        uint32_t variant;
        uint8_t sequence;
        int draws;
    };
    const Case cases[] = {{2, 0, 1}, {3, 0, 1}, {4, 0, 0}, {2, 21, 1}, {2, 5, 0}, {4, 101, 1}};
    for (const Case& c : cases) {
        Started s;
        s.hero.back_item = BackItem{};
        s.hero.back_item->back_item_kind = 2;
        s.hero.back_item->back_item_variant = c.variant;
        hero_start_anim(s.hero, s.args(), f(8.0f), c.sequence);
        uint32_t want = 5;
        for (int i = 0; i < c.draws; ++i) want = rand_step(want);
        EXPECT_EQ(s.seed, want) << "variant " << c.variant << " sequence " << int(c.sequence);
        EXPECT_EQ(s.hero.anim_speed, f(1.0f));
    }
}

TEST(HeroStartAnim, TheBackItemPlaysThePairedPoseOrFallsBackToItsRest) {
    // A pack of variant 2 with sequences for both parts. A key in its pose
    // table other than 0 plays the pair at the hero's blend; key 0 (the
    // fidgets) and keys not in the table fall back to the rest pose 1, at 7
    // frames (19 coming out of state 8).
    formats::MobyBindPose poses = encoded_class_data();
    while (poses.sequences.size() < 20) poses.sequences.push_back(poses.sequences[0]);
    BackItemClass cls;
    cls.entries.push_back(BackItemEntry{5, 600, poses});
    cls.second_set = poses;
    struct Case {
        uint8_t sequence;
        uint32_t prev_state;
        uint8_t seq_a, seq_b;
        int32_t blend;
    };
    const Case cases[] = {{21, 0, 5, 12, 8}, {18, 0, 8, 15, 8}, {0, 0, 1, 1, 7}, {9, 0, 1, 1, 7}, {9, 8, 1, 1, 19}};
    for (const Case& c : cases) {
        Started s;
        s.hero.state_kind = 1;
        s.hero.prev_state = c.prev_state;
        s.hero.back_item = BackItem{};
        BackItem& item = *s.hero.back_item;
        item.back_item_kind = 2;
        item.back_item_variant = 2;
        item.back_item_class = SharedBox<BackItemClass>::make(cls);
        item.back_item_class_id = 5;
        hero_start_anim(s.hero, s.args(), f(8.0f), c.sequence);
        const Ps2Float step = formats::ps2_div(f(1.0f), formats::ps2_int_to_float(c.blend));
        EXPECT_EQ(item.part_a.anim.target_sequence, c.seq_a) << int{c.sequence};
        EXPECT_EQ(item.part_b.anim.target_sequence, c.seq_b) << int{c.sequence};
        EXPECT_EQ(item.part_a.anim.step, step) << int{c.sequence};
        EXPECT_EQ(item.part_b.anim.step, step) << int{c.sequence};
    }
}

TEST(HeroStartAnim, TheHoverboardMirrorsTheSequence) {
    struct Case {
        uint8_t sequence;
        uint8_t present, board;
        int32_t blend;
        uint32_t frame;
    };
    const Case cases[] = {{106, 1, 2, 6, 3}, {85, 1, 5, 6, 3}, {127, 1, 5, 6, 3}, {3, 0, 0, 7, 0}};
    for (const Case& c : cases) {
        Started s;
        s.hero.state_kind = 22;
        s.hero.board_active = 1;
        s.hero.board_moby = 77;
        hero_start_anim(s.hero, s.args(), f(6.5f), c.sequence, 3);
        ASSERT_EQ(s.hero.board_commands.size(), 1u);
        const BoardCommand& b = s.hero.board_commands[0];
        EXPECT_EQ(b.kind, 3);
        EXPECT_EQ(b.sequence_present, c.present) << int(c.sequence);
        EXPECT_EQ(b.board_sequence, c.board);
        EXPECT_EQ(b.blend, c.blend);
        EXPECT_EQ(b.start_frame, c.frame);
        EXPECT_EQ(b.board_moby, 77u);
    }
    Started off;
    off.hero.state_kind = 1;
    off.hero.board_active = 1;
    hero_start_anim(off.hero, off.args(), f(6.5f), 106);
    EXPECT_TRUE(off.hero.board_commands.empty());
}

TEST(HeroAnimSpeed, TheSpeedThatMeetsADeadline) {
    HeroRecord h;
    HeroAnimQuery q;
    q.time = f(10.0f);
    q.rate = f(1.0f);
    q.active_seq = q.target_seq = 3;
    q.frame_count = 24;
    hero_anim_speed_from_motion(h, f(20.0f), f(5.0f), f(0.5f), f(-1.0f), q);
    EXPECT_EQ(h.anim_speed, f(1.0f));  // (0.5 x 10) / (5 x 1)
    // A target behind the current time is reached through the end of the sequence.
    hero_anim_speed_from_motion(h, f(6.0f), f(10.0f), f(1.0f), f(-1.0f), q);
    EXPECT_EQ(h.anim_speed, formats::ps2_div(f(6.0f) + (f(24.0f) * f(0.5f) - f(10.0f)), f(10.0f)));
    // No ticks: the speed stays.
    const Ps2Float before = h.anim_speed;
    hero_anim_speed_from_motion(h, f(20.0f), f(0.0f), f(0.5f), f(-1.0f), q);
    EXPECT_EQ(h.anim_speed, before);
    // A step limit moves the speed by at most that much.
    h.anim_speed = f(1.0f);
    hero_anim_speed_from_motion(h, f(30.0f), f(1.0f), f(1.0f), f(0.25f), q);
    EXPECT_EQ(h.anim_speed, f(1.25f));
}

// The state of a new level or life: only a class whose one sequence stands
// still starts with speed 0 and takes the hold byte from that sequence.
TEST(HeroAnimStateNew, TheClassRecordDecidesTheSpeedAndTheHoldByte) {
    const auto sequence = [](uint8_t frames, uint8_t flags) {
        formats::MobySequence seq;
        seq.header[16] = frames;
        seq.header[17] = flags;
        return std::optional<formats::MobySequence>(seq);
    };
    struct Case {
        const char* name;
        std::vector<std::optional<formats::MobySequence>> sequences;
        bool record;
        float speed;
        uint8_t hold;
    };
    const std::vector<Case> cases = {
        {"no class record", {}, false, 1.0f, 0},
        {"no sequence", {}, true, 1.0f, 0},
        {"one still frame, flags 0x80", {sequence(1, 0x80)}, true, 0.0f, 1},
        {"no frames, flags 0xFF", {sequence(0, 0xFF)}, true, 0.0f, 1},
        {"one still frame, flags 0x7F", {sequence(1, 0x7F)}, true, 0.0f, 0},
        {"two frames", {sequence(2, 0x80)}, true, 1.0f, 0},
        {"two sequences", {sequence(1, 0x80), sequence(1, 0x80)}, true, 1.0f, 0},
        {"one empty slot", {std::nullopt}, true, 1.0f, 0},
    };
    for (const Case& c : cases) {
        formats::MobyBindPose record;
        record.sequences = c.sequences;
        const HeroAnimState s = hero_anim_state_new(c.record ? &record : nullptr);
        EXPECT_EQ(s.last_speed, f(c.speed)) << c.name;
        EXPECT_EQ(s.seq_byte, c.hold) << c.name;
        EXPECT_EQ(hero_anim_core(s).hold, c.hold) << c.name << ": the hold byte of the animation core";
        EXPECT_EQ(s.last_rate, f(1.0f)) << c.name;
        EXPECT_EQ(s.rate, f(1.0f)) << c.name;
        EXPECT_EQ(s.curve, -1) << c.name;
        EXPECT_EQ(s.phase, f(0.0f)) << c.name;
        EXPECT_EQ(s.active_seq, 0) << c.name << ": nothing is blended from at the start";
        EXPECT_EQ(s.target_seq, 0) << c.name;
        EXPECT_EQ(static_cast<uint8_t>(s.sound_id), 255) << c.name;
        EXPECT_EQ(s.sound_voice, 255) << c.name;
        EXPECT_EQ(s.sound_playing, 255) << c.name;
        EXPECT_FALSE(s.blend_snapshot) << c.name;
        for (const std::vector<uint8_t>& list : s.kept_sequences) EXPECT_TRUE(list.empty()) << c.name;
        EXPECT_FALSE(s.holding[0] || s.holding[1]) << c.name;
    }
}

}  // namespace
}  // namespace qz::game::test
