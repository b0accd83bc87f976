// The animation services: starting a sequence through the class data with the
// blend-snapshot list and the looping sound kept in step, jumping to a frame,
// the frame position and the "frame reached" test.
#include "qz-game/src/moby_update/services/animation.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Class 100: sequence 0 has frames of times 0, 16, 32, 48 and the looping
// sound 21; sequence 1 has ten frames of times 0, 16, ..., 144 and none.
struct AnimServicesFixture : ::testing::Test {
    test::MobyRunLevel level = test::MobyRunLevel::plain(12, 0);
    MobyRecord& moby() { return level.table.records[12]; }
    void SetUp() override {
        moby().class_id = 100;
        moby().anim.speed = ps2::kOne;
        level.game.class_anim_slots.resize(5);
    }
    ServicesContext ctx() { return level.context(1); }
};

TEST_F(AnimServicesFixture, StartingGrowsTheSnapshotListAndFollowsTheLoopingSound) {
    ServicesContext c = ctx();
    ASSERT_TRUE(moby_play_anim(c, 12, 1, 2, 4));
    EXPECT_EQ(level.game.class_anim_slots.size(), 13u);
    for (size_t i = 5; i < 13; ++i) EXPECT_FALSE(level.game.class_anim_slots[i]) << i;
    EXPECT_EQ(moby().anim.target_sequence, 1);
    EXPECT_EQ(moby().anim.next_frame, 2);
    EXPECT_EQ(moby().anim.step, f(0.25f));
    EXPECT_EQ(moby().looping_sound, 255);
    ASSERT_TRUE(moby_play_anim(c, 12, 0, 0, 2));
    EXPECT_EQ(moby().looping_sound, 21);
    EXPECT_FALSE(moby_play_anim(c, 12, 5, 0, 2)) << "a sequence past the list";
    EXPECT_EQ(moby().anim.target_sequence, 0);
}

TEST_F(AnimServicesFixture, WithoutClassDataNothingChanges) {
    moby().class_id = 7;
    ServicesContext c = ctx();
    const MobyRecord before = moby();
    EXPECT_FALSE(moby_play_anim(c, 12, 0, 0, 2));
    EXPECT_EQ(moby(), before);
    EXPECT_EQ(level.game.class_anim_slots.size(), 5u) << "the snapshot list does not grow";
    moby_set_anim_frame(c, 12, 0, 1);
    EXPECT_EQ(moby(), before);
    EXPECT_EQ(moby_anim_frame(c, 12), 0.0f);
}

TEST_F(AnimServicesFixture, AnEmptySequenceIsRefused) {
    moby().class_id = 102;  // sequence 1 missing
    ServicesContext c = ctx();
    EXPECT_FALSE(moby_play_anim(c, 12, 1, 0, 2));
    EXPECT_TRUE(moby_play_anim(c, 12, 2, 0, 2));
}

TEST_F(AnimServicesFixture, TheSyncOptionForcesAPoseSnapshot) {
    ServicesContext c = ctx();
    ASSERT_TRUE(moby_play_anim_sync(c, 12, 1, 0, 4, 0));
    EXPECT_FALSE(level.game.class_anim_slots[12]) << "phase 0: no snapshot without the option";
    ASSERT_TRUE(moby_play_anim_sync(c, 12, 0, 0, 4, kAnimForceSnapshot));
    EXPECT_TRUE(level.game.class_anim_slots[12]);
    EXPECT_EQ(moby().anim.current_sequence, 255);
}

TEST_F(AnimServicesFixture, IfNewIsANoOpWhileTheSequenceIsPending) {
    ServicesContext c = ctx();
    ASSERT_TRUE(moby_play_anim(c, 12, 1, 0, 8));
    moby().anim.phase = f(0.5f);  // the blend is not over
    EXPECT_FALSE(moby_play_anim_if_new(c, 12, 1, 3, 2));
    EXPECT_EQ(moby().anim.phase, f(0.5f));
    EXPECT_TRUE(moby_play_anim_if_new(c, 12, 0, 3, 2));
    EXPECT_EQ(moby().anim.next_frame, 3);
}

TEST_F(AnimServicesFixture, ScaledBlendFrames) {
    level.game.frame_time_factor = f(2.0f);
    ServicesContext c = ctx();
    ASSERT_TRUE(play_anim_scaled(c, 12, 1, 5));
    EXPECT_EQ(moby().anim.step, formats::ps2_div(ps2::kOne, f(10.0f)));
    EXPECT_EQ(moby().anim.next_frame, 0);
}

// The class code's three starts: the two "if new" forms leave a pending
// sequence alone (its phase and frames stay), the scaled form restarts it; all
// start at frame 0 with the blend scaled by the frame-time factor.
TEST_F(AnimServicesFixture, ClassCodeStartsWithScaledBlends) {
    level.game.frame_time_factor = f(2.0f);
    struct Case {
        const char* name;
        void (*start)(ServicesContext&, uint64_t, uint8_t);
        bool restarts_pending;
        float step;  // 1 / scaled blend frames
    };
    const Case cases[] = {
        {"blend10", [](ServicesContext& c, uint64_t r, uint8_t s) { moby_play_anim_blend10(c, r, s); }, false,
         1.0f / 20.0f},
        {"if new, 4", [](ServicesContext& c, uint64_t r, uint8_t s) { play_anim_if_new_scaled(c, r, s, 4); }, false,
         1.0f / 8.0f},
        {"scaled b, 4", [](ServicesContext& c, uint64_t r, uint8_t s) { play_anim_scaled_b(c, r, s, 4); }, true,
         1.0f / 8.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ServicesContext c = ctx();
        ASSERT_TRUE(moby_play_anim(c, 12, 0, 2, 2));
        moby().anim.phase = f(0.5f);
        k.start(c, 12, 1);
        EXPECT_EQ(moby().anim.target_sequence, 1);
        EXPECT_EQ(moby().anim.next_frame, 0);
        EXPECT_EQ(moby().anim.step, formats::ps2_div(ps2::kOne, f(1.0f / k.step)));
        moby().anim.phase = f(0.5f);
        moby().anim.next_frame = 7;
        k.start(c, 12, 1);
        EXPECT_EQ(moby().anim.next_frame, k.restarts_pending ? 0 : 7) << "the same sequence again";
        if (!k.restarts_pending) {
            EXPECT_EQ(moby().anim.phase, f(0.5f));
        }
    }
}

TEST_F(AnimServicesFixture, JumpingToAFrame) {
    struct Case {
        uint8_t sequence;
        int32_t frame;
        bool changed;
        uint8_t current, next;
        float step;
    };
    const Case cases[] = {
        {1, 4, true, 4, 5, 0.5f},
        {1, 200, true, 9, 9, 0.5f},  // limited to the last frame, and so is the next
        {1, 8, true, 8, 9, 0.5f},
        {1, -1, false, 0, 0, 0.0f},  // taken as a byte, past the frame list
        {0, 3, true, 3, 3, 0.25f},
        {3, 0, false, 0, 0, 0.0f},
    };
    for (const Case& k : cases) {
        SetUp();
        moby().anim = {};
        moby().anim.phase = f(0.75f);
        moby().anim.advance_flags = 3;
        moby().looping_sound = 99;
        ServicesContext c = ctx();
        moby_set_anim_frame(c, 12, k.sequence, k.frame);
        const formats::MobyAnimState& a = moby().anim;
        if (!k.changed) {
            EXPECT_EQ(a.advance_flags, 3) << k.frame;
            EXPECT_EQ(moby().looping_sound, 99) << k.frame;
            continue;
        }
        EXPECT_EQ(a.current_sequence, k.sequence) << k.frame;
        EXPECT_EQ(a.target_sequence, k.sequence) << k.frame;
        EXPECT_EQ(a.current_frame, k.current) << k.frame;
        EXPECT_EQ(a.next_frame, k.next) << k.frame;
        EXPECT_EQ(a.step, f(k.step)) << k.frame;
        EXPECT_EQ(a.advance_flags, 1) << k.frame << ": bit 0x02 cleared";
        EXPECT_EQ(a.phase, f(0.75f)) << k.frame << ": the phase stays";
        EXPECT_EQ(moby().looping_sound, k.sequence == 0 ? 21 : 255) << k.frame;
    }
}

TEST_F(AnimServicesFixture, FramePositions) {
    const formats::MobyBindPose& cls = *level.classes->class_data(100);
    struct Case {
        uint8_t current, current_frame, next_sequence, next_frame;
        float phase, frame;
    };
    const Case cases[] = {
        {0, 3, 0, 0, 0.0f, 3.0f},      // time 48
        {1, 3, 1, 4, 0.5f, 3.5f},      // between 48 and 64
        {1, 3, 1, 4, 0.25f, 3.25f},
        {1, 4, 1, 3, 0.5f, 4.5f},      // the current frame past the next: time + phase
        {1, 3, 0, 0, 0.5f, 3.5f},      // another next sequence
        {255, 7, 1, 2, 0.0f, 2.0f},    // from a snapshot: the next frame's time
        {255, 7, 1, 2, 0.5f, 2.5f},
        {6, 0, 6, 1, 0.5f, 0.0f},      // a missing sequence has times 0
        {6, 2, 6, 1, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        formats::MobyAnimState a{};
        a.current_sequence = c.current;
        a.current_frame = c.current_frame;
        a.target_sequence = c.next_sequence;
        a.next_frame = c.next_frame;
        a.phase = f(c.phase);
        EXPECT_EQ(anim_frame_of(cls, a), c.frame) << int(c.current) << " " << c.phase;
    }
}

TEST_F(AnimServicesFixture, FrameReachedOnceOnAStepBoundary) {
    // Sequence 1 frames of 16 sixteenths; speed 1, step 0.25: each step moves 0.25 frames.
    moby().anim.current_sequence = moby().anim.target_sequence = 1;
    moby().anim.current_frame = 3;
    moby().anim.next_frame = 4;
    moby().anim.step = f(0.25f);
    struct Case {
        float phase, x;
        bool reached;
    };
    const Case cases[] = {
        {0.5f, 3.5f, true},    // exactly on the position
        {0.5f, 3.3f, true},    // crossed in the last step
        {0.5f, 3.25f, false},  // a whole step back: the step before counted it
        {0.5f, 3.24f, false},  // further back than the last step
        {0.5f, 3.6f, false},   // ahead
        {0.25f, 3.1f, true},
        {0.25f, 3.0f, false},
        {0.0f, 3.0f, true},
        {0.0f, 2.75f, false},
    };
    for (const Case& c : cases) {
        moby().anim.phase = f(c.phase);
        ServicesContext cx = ctx();
        EXPECT_EQ(anim_frame_reached(cx, 12, c.x), c.reached) << c.phase << " " << c.x;
    }
    moby().anim.speed = ps2::kZero;
    moby().anim.phase = f(0.5f);
    ServicesContext cx = ctx();
    EXPECT_FALSE(anim_frame_reached(cx, 12, 3.5f)) << "a step of nothing reaches nothing";
}

}  // namespace
}  // namespace qz::game
