/*
 * Drives the hero's animation table through plain state objects that a fixture owns, so a test
 * writes fields, makes a call and reads the fields back. An override on a class the lookup knows
 * becomes the target of starts, frame counts, frame scales and poses; without one the hero's own
 * state answers. The play-and-advance call is the exception and stays on the hero's state. Tests
 * that need a real pose encode a one-joint class, parse it and attach it to a sequence set,
 * because a set without class data poses its joints at the origin.
 */
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/anim/hero_anim_services.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/tests/support/tick_sound_fakes.hpp"

namespace qz::game {
namespace {

using test::CallLog;
using test::RecordingTickSound;

using formats::test::f;

// The sequences of a set are identical and end_count equals the frame count, so the count alone
// tells which set answered: 10 for the hero's, 4 for class 500's.
HeroSequenceSet set_of(size_t count, uint8_t frames, uint8_t sound) {
    HeroSequenceSet s;
    for (size_t i = 0; i < count; ++i) {
        HeroSequence q;
        q.frames.resize(frames, HeroAnimFrame{f(1.0f), 0});
        q.sound = sound;
        q.end_count = frames;
        s.sequences.push_back(q);
    }
    return s;
}

// The hero's set has 60 sequences of 10 frames with sound 7; class 500's
// (the override's) 3 sequences of 4 frames with sound 255.
struct Anim {
    HeroAnimState hero;
    HeroSequenceSet hero_set = set_of(60, 10, 7);
    HeroSequenceSet vehicle_set = set_of(3, 4, 255);
    std::optional<HeroAnimState> override_state;
    HeroLayerTableSource layers{HeroLayerTables{}};
    // The table works on the members above and its lookup captures this. They have to be declared
    // before it, and an Anim has to stay where it was built: a copy would keep a lookup into the
    // first one's vehicle_set.
    HeroAnimTable table{hero, hero_set, override_state,
                        [this](uint16_t id) -> const HeroSequenceSet* { return id == 500 ? &vehicle_set : nullptr; },
                        layers};
};

// The blends -1, -2 and -3 pick a fixed curve, numbered -blend - 1, so -2 runs curve 1. The
// positive blend 4 uses no curve and gives the rate 1/4. The values -0.5 and 0 match neither form
// and fall back to curve -1 at rate 1.
TEST(HeroAnimServices, BlendCurveMinusTwoAndOtherBlends) {
    Anim a;
    a.table.anim_start(f(-2.0f), 3, 0);
    EXPECT_EQ(a.hero.curve, 1);
    // The curve climbs in shrinking increments and reaches 1.0 on its 16th step; the two further
    // entries check that stepping past the end holds the phase at 1.0.
    const float want[] = {0.1f, 0.2f, 0.29f, 0.38f, 0.46f, 0.54f, 0.61f, 0.68f, 0.74f,
                          0.8f, 0.85f, 0.9f, 0.94f, 0.97f, 0.99f, 1.0f, 1.0f, 1.0f};
    for (float w : want) {
        a.table.anim_curve_step();
        EXPECT_EQ(a.hero.phase, f(w));
    }
    struct Case {
        float blend;
        int32_t curve;
        float rate;
    };
    const Case cases[] = {{4.0f, -1, 0.25f}, {-1.0f, 0, 1.0f}, {-3.0f, 2, 1.0f}, {-0.5f, -1, 1.0f}, {0.0f, -1, 1.0f}};
    for (const Case& c : cases) {
        Anim b;
        b.table.anim_start(f(c.blend), 3, 0);
        EXPECT_EQ(b.hero.curve, c.curve) << c.blend;
        EXPECT_EQ(b.hero.rate, f(c.rate)) << c.blend;
    }
    Anim mirrored;
    mirrored.hero.swap_49_50 = 1;
    mirrored.table.anim_start(f(1.0f), 50, 0);
    EXPECT_EQ(mirrored.table.anim_query().target_seq, 49);
}

TEST(HeroAnimServices, TheOverrideIsTheTargetOnlyWhileItsClassIsKnown) {
    Anim a;
    formats::MobyAnimState core;
    core.current_sequence = 1;
    core.target_sequence = 2;
    core.next_frame = 3;
    core.phase = f(0.5f);
    a.table.anim_set_override(77, 500, core, 0, 9);
    ASSERT_TRUE(a.override_state.has_value());
    EXPECT_EQ(a.table.anim_override_owner(), 77u);
    EXPECT_EQ(a.override_state->target_seq, 2);
    EXPECT_EQ(a.override_state->to_frame, 3);
    EXPECT_EQ(a.override_state->phase, f(0.5f));
    EXPECT_EQ(a.override_state->override_bytes, (std::array<uint8_t, 2>{0, 9}));
    // The vehicle's sequences answer now.
    EXPECT_EQ(a.table.anim_frame_count(1), 4u);
    // Class 500 has three sequences, so sequence 5 is out of range and counts 0, although the
    // hero's own set would have answered 10.
    EXPECT_EQ(a.table.anim_frame_count(5), 0u);
    a.table.anim_start(f(1.0f), 2, 1);
    EXPECT_EQ(a.override_state->target_seq, 2);
    EXPECT_EQ(a.hero.target_seq, 0);

    // The same owner and class again changes nothing.
    a.override_state->phase = f(0.25f);
    // The core still says phase 0.5, so a call that copied it again would overwrite the 0.25 just
    // set.
    a.table.anim_set_override(77, 500, core, 0, 9);
    EXPECT_EQ(a.override_state->phase, f(0.25f));

    // A class the level does not have: the hero's own state again.
    a.override_state->class_id = 501;
    // The override object is still there, but its class 501 has no set, so the queries pass it
    // over and the hero's 10-frame sequences answer.
    EXPECT_EQ(a.table.anim_override_owner(), std::nullopt);
    EXPECT_EQ(a.table.anim_frame_count(1), 10u);
    // Setting an override on an unknown class drops the one that was held instead of keeping it.
    a.table.anim_set_override(78, 501, core, 0, 0);
    EXPECT_FALSE(a.override_state.has_value());

    a.table.anim_set_override(77, 500, core, 0, 9);
    a.table.anim_set_override(77, 500, core, 2, 0);  // kind 2 clears
    EXPECT_FALSE(a.override_state.has_value());
    EXPECT_EQ(a.table.anim_override_snapshot(), std::nullopt);
}

// A voice of 255 means that none is held, and only then does the call play. While a voice is held
// it asks whether that one is active and may release it, so a changed sound has to wait for a
// later call: this one stops voice 5 and starts nothing.
TEST(HeroAnimServices, SequenceSoundKeepsOneVoice) {
    struct Case {
        const char* name;
        int8_t sound;
        uint8_t voice, voice_sound;
        int32_t answer;
        bool active;
        std::vector<std::string> calls;
        uint8_t want_voice, want_voice_sound;
    };
    // When a voice ends or is stopped only sound_voice goes back to 255; the sound number 7 stays
    // behind, so sound_voice is the field that says whether a voice is held. A play answered with
    // -1 leaves both at 255.
    const Case cases[] = {
        {"no sound", -1, 255, 255, 5, true, {}, 255, 255},
        {"starts", 7, 255, 255, 5, true, {"sound.play(3, 7, 4)"}, 5, 7},
        {"no voice free", 7, 255, 255, -1, true, {"sound.play(3, 7, 4)"}, 255, 255},
        {"still playing", 7, 5, 7, 5, true, {"sound.active(5)"}, 5, 7},
        {"sound changed", 8, 5, 7, 5, true, {"sound.active(5)", "sound.stop(5)"}, 255, 7},
        {"ended", 7, 5, 7, 5, false, {"sound.active(5)"}, 255, 7},
    };
    for (const Case& c : cases) {
        Anim a;
        a.hero.sound_id = c.sound;
        a.hero.sound_voice = c.voice;
        a.hero.sound_playing = c.voice_sound;
        CallLog log;
        RecordingTickSound sound{log};
        sound.voice = c.answer;
        sound.active = c.active;
        MobyRecord moby;
        moby.slot_index = 3;
        uint32_t seed = 1;
        a.table.anim_sequence_sound(moby, seed, sound);
        EXPECT_EQ(log.calls(), c.calls) << c.name;
        EXPECT_EQ(a.hero.sound_voice, c.want_voice) << c.name;
        EXPECT_EQ(a.hero.sound_playing, c.want_voice_sound) << c.name;
    }
}

// A one-joint class whose sequence 0 moves the joint from the origin along
// x over its two frames.
formats::MobyBindPose sliding_class() {
    formats::test::ClassSpec shape;
    shape.joint_count = 1;
    shape.skeleton = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    shape.common = {{}};
    formats::test::FrameSpec a, b;
    // Both frames share one quaternion, so the translation is all that differs between them and
    // the posed x depends on the phase alone.
    a.quats = b.quats = {{0, 0, 0, 0x7fff}};
    a.translations = {{0, 0, 0, 0}};
    b.translations = {{1024, 0, 0, 0}};
    formats::test::SequenceSpec sequence;
    sequence.frames = {a, b};
    shape.sequences = {sequence};
    const std::vector<uint8_t> bytes = formats::test::encode_class(shape);
    auto cls = formats::parse_moby_class(bytes);
    EXPECT_TRUE(cls.ok());
    auto sequences = formats::parse_moby_sequences(bytes, cls->sequence_pointers);
    EXPECT_TRUE(sequences.ok());
    return formats::moby_class_bind_pose(*cls, std::move(*sequences));
}

// The override on class 500 between frames 0 and 1 of sequence 0.
formats::MobyAnimState sliding_core(float phase) {
    formats::MobyAnimState core;
    core.current_sequence = 0;
    core.current_frame = 0;
    core.target_sequence = 0;
    core.next_frame = 1;
    core.phase = f(phase);
    return core;
}

TEST(HeroAnimServices, PosingUsesTheTargetClassAndItsPhase) {
    const formats::MobyBindPose cls = sliding_class();
    ASSERT_GT(cls.joint_count, 0u);
    const std::vector<uint8_t> joint = {0};
    const std::vector<formats::PoseJointList> lists = {{0}};
    Anim a;
    // The set keeps only a pointer, so cls has to outlive the poses taken through the table.
    a.vehicle_set.pose = &cls;
    // The hero's own class has no class data: every joint at the origin.
    EXPECT_EQ(a.table.anim_pose_joints_layered(joint, {}), std::vector<Ps2Mat4>{formats::identity_matrix()});
    EXPECT_FALSE(a.table.anim_pose_snapshot(joint, {}).has_value()) << "no frame to capture";

    std::vector<float> x;
    for (float phase : {0.0f, 0.5f, 1.0f}) {
        // Owner 77 with class 500 again would be ignored and keep the phase of the round before,
        // so the override has to be cleared first.
        a.table.anim_set_override(0, 2, {}, 2, 0);  // clear
        a.table.anim_set_override(77, 500, sliding_core(phase), 0, 0);
        const std::vector<Ps2Mat4> layered = a.table.anim_pose_joints_layered(joint, {});
        ASSERT_EQ(layered.size(), 1u);
        EXPECT_EQ(a.table.anim_pose(lists), layered) << "without item layers both forms agree, phase " << phase;
        x.push_back(layered[0][3].x.to_host());
        EXPECT_TRUE(a.table.anim_pose_snapshot(joint, {}).has_value()) << phase;
    }
    EXPECT_EQ(x[0], 0.0f) << "frame 0 holds the joint at the origin";
    EXPECT_GT(x[2], 0.0f) << "frame 1 moves it along x";
    // The two frames are mixed linearly: with x at 0 for phase 0, phase 0.5 must give half of what
    // phase 1 gives. The scale of the raw 1024 does not matter here.
    EXPECT_FLOAT_EQ(x[1], x[2] / 2) << "half way at phase 0.5";

    a.table.anim_set_override(0, 0, {}, 2, 0);
    EXPECT_EQ(a.table.anim_pose(lists), std::vector<Ps2Mat4>{formats::identity_matrix()})
        << "back on the hero's own state";
}

// One frame in each set gets a rate of its own, so an answer from the wrong place shows. A missing
// sequence or frame answers 1.0: frame 10 of ten and frame 4 of four are the first past the end.
TEST(HeroAnimServices, FrameScalesOfTheTargetSet) {
    Anim a;
    a.hero_set.sequences[2]->frames[1].rate = f(0.5f);
    a.vehicle_set.sequences[1]->frames[3].rate = f(2.0f);
    struct Case {
        bool override_on;
        uint8_t sequence, frame;
        float want;
    };
    const Case cases[] = {{false, 2, 1, 0.5f},  {false, 2, 0, 1.0f}, {false, 2, 10, 1.0f},  // past the frames
                          {false, 99, 0, 1.0f},                                            // no such sequence
                          {true, 1, 3, 2.0f},   {true, 2, 1, 1.0f},  {true, 1, 4, 1.0f}};
    for (const Case& c : cases) {
        if (c.override_on) {
            a.table.anim_set_override(5, 500, {}, 0, 0);
        } else {
            a.table.anim_set_override(0, 0, {}, 2, 0);
        }
        EXPECT_EQ(a.table.anim_frame_scale(c.sequence, c.frame), f(c.want))
            << c.override_on << " " << int(c.sequence) << " " << int(c.frame);
    }
}

TEST(HeroAnimServices, PlayAndAdvanceWorksOnTheHerosOwnState) {
    const formats::MobyBindPose cls = sliding_class();
    Anim a;
    a.hero_set.pose = &cls;
    a.hero.target_seq = 7;
    a.table.anim_set_override(5, 500, sliding_core(0.25f), 0, 0);
    const HeroAnimState override_before = *a.override_state;

    EXPECT_TRUE(a.table.anim_play_and_advance(0, 0)) << "sequence 0 started and advanced";
    EXPECT_EQ(a.hero.target_seq, 0);
    EXPECT_EQ(*a.override_state, override_before) << "the override is never the target here";
    const HeroAnimState started = a.hero;
    EXPECT_TRUE(a.table.anim_play_and_advance(0, 0));
    EXPECT_NE(a.hero, started) << "the same sequence is not started again, only advanced";
    EXPECT_EQ(a.hero.target_seq, 0);

    Anim bare;  // no class data: nothing to start or advance
    // With no class data the refused call must leave this target as it was.
    bare.hero.target_seq = 7;
    EXPECT_FALSE(bare.table.anim_play_and_advance(0, 0));
    EXPECT_EQ(bare.hero.target_seq, 7);
}

// A start blends from the pose shown at that moment: the captured pose
// becomes the blend snapshot, or, when no pose can be taken, the state keeps
// its snapshot and the sequence it shows.
TEST(HeroAnimServices, AStartCapturesThePoseShown) {
    const formats::MobyBindPose cls = sliding_class();
    struct Case {
        const char* name;
        uint8_t shown_seq;  // 0 exists in the class; 5 does not
        uint8_t flags;
        bool captured;
    };
    const Case cases[] = {
        {"half way through sequence 0", 0, 0, true},
        {"an ended sequence is captured at phase 0", 0, anim_flag::kEnded, true},
        {"a sequence the class lacks gives no pose", 5, 0, false},
    };
    for (const Case& c : cases) {
        Anim a;
        a.hero_set.pose = &cls;
        a.hero.active_seq = a.hero.target_seq = c.shown_seq;
        a.hero.from_frame = 0;
        a.hero.to_frame = 1;
        a.hero.phase = f(0.5f);
        a.hero.flags = c.flags;
        // The snapshot held before: the same sequence captured a quarter of the way.
        HeroAnimState quarter = a.hero;
        quarter.phase = f(0.25f);
        // Sequence 0 is set even for the row that shows sequence 5, because the held snapshot must
        // come from a sequence the class has.
        quarter.active_seq = quarter.target_seq = 0;
        const std::optional<formats::MobyFrame> held =
            formats::snapshot_pose_default(cls, hero_anim_core(quarter), nullptr);
        ASSERT_TRUE(held.has_value());
        const formats::MobyFrame earlier = *held;
        a.hero.blend_snapshot = earlier;
        formats::MobyAnimState shown = hero_anim_core(a.hero);
        // An ended sequence is captured as if at phase 0, so the expected pose is taken from a
        // copy with the phase reset; a.hero itself still says 0.5.
        if (c.flags != 0) shown.phase = ps2::kZero;
        const std::optional<formats::MobyFrame> want = formats::snapshot_pose_default(cls, shown, &earlier);
        ASSERT_EQ(want.has_value(), c.captured) << c.name;
        if (want) {
            // The expected pose must differ from the one already held, or the check after the
            // start would pass with nothing captured.
            ASSERT_NE(*want, earlier) << c.name;
        }

        a.table.anim_start(f(-2.0f), 2, 0);
        EXPECT_EQ(a.hero.target_seq, 2) << c.name;
        if (c.captured) {
            EXPECT_EQ(a.hero.blend_snapshot, want) << c.name;
            EXPECT_EQ(a.hero.active_seq, 255) << c.name;
        } else {
            EXPECT_EQ(a.hero.blend_snapshot, earlier) << c.name;
            EXPECT_EQ(a.hero.active_seq, 5) << c.name;
            EXPECT_EQ(a.hero.from_frame, 0) << c.name;
        }
        // Either way the shown sequence differs from the new one: curve 1 runs.
        a.table.anim_curve_step();
        EXPECT_EQ(a.hero.phase, f(0.1f)) << c.name;
    }
}

}  // namespace
}  // namespace qz::game
