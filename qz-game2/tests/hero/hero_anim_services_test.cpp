/*
 * Checks the hero animation services on a new record over a fixture's sequences. anim_start sets
 * the target sequence, its start frame and the blend, anim_advance moves the blend and then the
 * frames on, and anim_query reports where they stand. The tests also read the record behind the
 * services directly. Calls that must have no effect are checked by comparing the record's digest
 * before and after.
 */
#include "qz-game2/src/hero/hero_anim_services.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/core/digest.hpp"
#include "qz-game2/tests/support/kep2_hero_fixtures.hpp"

namespace qz::game2 {
namespace {

using formats::Ps2Float;

Ps2Float kep2_anim_f(float v) { return Ps2Float::from_host(v); }

// A hero animation record at creation over the fixture's sequences.
struct Kep2AnimRig {
    // The services work on this very record and set, so both must be declared before anim: members
    // are initialised in the order of their declaration.
    game::HeroSequenceSet set = test::kep2_hero_sequence_set();
    game::HeroAnimState record = game::hero_anim_state_new(nullptr);
    Kep2HeroAnimServices anim{record, set};
};

TEST(Kep2HeroAnim, NewRecordIsTheBridgesList) {
    const game::HeroAnimState r = game::hero_anim_state_new(nullptr);
    EXPECT_FALSE(r.blend_snapshot.has_value());
    EXPECT_EQ(r.phase, kep2_anim_f(0.0f));
    EXPECT_EQ(r.last_speed, kep2_anim_f(1.0f));
    EXPECT_EQ(r.last_rate, kep2_anim_f(1.0f));
    EXPECT_EQ(r.active_seq, 0) << "source sequence 0, not the blend-source 255";
    EXPECT_EQ(r.from_frame, 0);
    EXPECT_EQ(r.target_seq, 0);
    EXPECT_EQ(r.to_frame, 0);
    EXPECT_EQ(r.shown_flags, 0);
    EXPECT_EQ(r.seq_byte, 0);
    EXPECT_EQ(r.rate, kep2_anim_f(1.0f));
    EXPECT_EQ(r.curve, -1);
    EXPECT_EQ(r.curve_step, 0u);
    EXPECT_EQ(r.loop_active, 0);
    EXPECT_EQ(r.time, kep2_anim_f(0.0f));
    EXPECT_EQ(r.time_delta, kep2_anim_f(0.0f));
    EXPECT_EQ(r.jump_frame, 0u);
    EXPECT_EQ(r.swap_49_50, 0);
    EXPECT_EQ(r.jump_pending, 0);
    EXPECT_EQ(r.restart, 0);
    EXPECT_EQ(r.flags, 0);
    // Compared as a byte, so that the check holds whether the field is signed or not: a signed -1
    // becomes 255.
    EXPECT_EQ(static_cast<uint8_t>(r.sound_id), 255);
    EXPECT_EQ(r.sound_voice, 255);
    EXPECT_EQ(r.sound_playing, 255);
}

TEST(Kep2HeroAnim, BlendLengths) {
    // Blend 5 steps by 1/5 truncated.
    {
        // The float nearest to 1/5 is 0x3E4CCCCD. Truncating gives the one just below it, so a
        // division rounded the host's way would fail here.
        Kep2AnimRig rig;
        rig.anim.anim_start(kep2_anim_f(5.0f), 3, 0);
        EXPECT_EQ(rig.record.rate.bits, 0x3E4CCCCCu) << "0.19999999";
    }
    struct Case {
        float blend;
        int advances;  // until the source sequence is the target
    };
    // A positive blend takes that many advances, and 0 takes one. The negative values -1, -2 and
    // -3 stand for lengths of their own, 11, 16 and 3, while -4 and -0.5 switch on the first
    // advance.
    const Case cases[] = {{5.0f, 5}, {0.0f, 1}, {-1.0f, 11}, {-2.0f, 16}, {-3.0f, 3}, {-4.0f, 1}, {-0.5f, 1}};
    for (const Case& c : cases) {
        // The speed must not change the length of a blend: 5 takes five advances at 0.25 as well
        // as at 3.
        for (float speed : {0.25f, 1.0f, 3.0f}) {
            Kep2AnimRig rig;
            rig.anim.anim_start(kep2_anim_f(c.blend), 3, 2);
            // Stops one advance short of the switch. For a length of 1 the body does not run, and
            // the advance after it does the whole check.
            for (int k = 1; k < c.advances; ++k) {
                rig.anim.anim_advance(kep2_anim_f(speed));
                ASSERT_NE(rig.anim.anim_query().active_seq, 3) << c.blend << " at " << speed << " after " << k;
                EXPECT_EQ(rig.anim.anim_query().to_frame, 2) << "the start frame holds through the blend";
            }
            rig.anim.anim_advance(kep2_anim_f(speed));
            EXPECT_EQ(rig.anim.anim_query().active_seq, 3) << c.blend << " at " << speed;
        }
    }
}

TEST(Kep2HeroAnim, SequenceDataAndSwap) {
    Kep2AnimRig rig;
    EXPECT_EQ(rig.anim.anim_frame_count(3), 24u);
    EXPECT_EQ(rig.anim.anim_frame_count(50), 6u);
    EXPECT_EQ(rig.anim.anim_frame_count(7), 0u) << "an empty slot";
    EXPECT_EQ(rig.anim.anim_frame_count(200), 0u) << "past the list";
    EXPECT_EQ(rig.anim.anim_frame_scale(2, 5), kep2_anim_f(0.5f));
    EXPECT_EQ(rig.anim.anim_frame_scale(2, 24), kep2_anim_f(1.0f)) << "a frame the sequence does not have";
    EXPECT_EQ(rig.anim.anim_frame_scale(7, 0), kep2_anim_f(1.0f));

    rig.anim.anim_start(kep2_anim_f(-1.0f), 2, 0);
    EXPECT_EQ(rig.anim.anim_query().target_seq, 2);
    EXPECT_EQ(rig.record.sound_id, 9);
    EXPECT_EQ(rig.record.seq_byte, 2);
    // An absent sequence: no sound, the trigger byte stays.
    rig.anim.anim_start(kep2_anim_f(-1.0f), 7, 0);
    EXPECT_EQ(static_cast<uint8_t>(rig.record.sound_id), 255);
    // Still 2 from the start before, as sequence 7 has no data to take a new value from.
    EXPECT_EQ(rig.record.seq_byte, 2);
    EXPECT_EQ(rig.anim.anim_query().frame_count, 0);

    // With this flag set, a start exchanges 49 and 50 in both directions, and the query reports
    // the exchanged number.
    rig.record.swap_49_50 = 1;
    rig.anim.anim_start(kep2_anim_f(-1.0f), 49, 0);
    EXPECT_EQ(rig.anim.anim_query().target_seq, 50);
    rig.anim.anim_start(kep2_anim_f(-1.0f), 50, 0);
    EXPECT_EQ(rig.anim.anim_query().target_seq, 49);
}

TEST(Kep2HeroAnim, Loops) {
    struct Case {
        int32_t back, end;
        bool armed;
    };
    // The target sequence 13 has 24 frames.
    const Case cases[] = {{3, 18, true}, {0, 23, true}, {3, 24, false}, {-1, 18, false}, {3, -1, true}};
    // The end must be a frame the sequence has, so 23 is accepted and 24 refused, and a negative
    // start is refused. An end of -1 is accepted.
    for (const Case& c : cases) {
        Kep2AnimRig rig;
        rig.anim.anim_start(kep2_anim_f(0.0f), 13, 0);
        const uint64_t before = game::digest_of(rig.record);
        rig.anim.anim_set_loop(c.back, c.end);
        EXPECT_EQ(rig.anim.anim_loop_start(), c.armed ? c.back : -1) << c.back << "," << c.end;
        if (!c.armed) {
            EXPECT_EQ(game::digest_of(rig.record), before) << c.back << "," << c.end;
        } else {
            // The end is reported unsigned, so -1 comes back as 4294967295.
            EXPECT_EQ(rig.anim.anim_jump_state(), (std::pair<int32_t, uint32_t>{1, uint32_t(c.end)}));
        }
    }
    // Armed on (3, 18): frames up to 18, then back to 3; never 19, never the end bit.
    Kep2AnimRig rig;
    rig.anim.anim_start(kep2_anim_f(0.0f), 13, 0);
    rig.anim.anim_set_loop(3, 18);
    bool reached_18 = false, went_back = false;
    for (int k = 0; k < 300; ++k) {
        rig.anim.anim_advance(kep2_anim_f(1.0f));
        const game::HeroAnimQuery q = rig.anim.anim_query();
        ASSERT_LT(q.to_frame, 19) << k;
        ASSERT_EQ(q.flags & 2, 0) << k;
        reached_18 |= q.from_frame == 18;
        // Frame 3 is also passed on the way up, so it counts as a jump back only once 18 has been
        // reached.
        went_back |= reached_18 && q.to_frame == 3;
    }
    EXPECT_TRUE(reached_18);
    EXPECT_TRUE(went_back);
    rig.anim.anim_clear_loop();
    EXPECT_EQ(rig.anim.anim_loop_start(), -1);
    // Without the loop the sequence runs past its end and raises bit 1.
    bool ended = false;
    // The limit makes the test fail, not hang, if the end bit never comes.
    for (int k = 0; k < 60 && !ended; ++k) {
        rig.anim.anim_advance(kep2_anim_f(1.0f));
        ended = (rig.anim.anim_query().flags & 2) != 0;
    }
    EXPECT_TRUE(ended);
}

TEST(Kep2HeroAnim, NoOverrideAndNoDirectPlay) {
    Kep2AnimRig rig;
    rig.anim.anim_start(kep2_anim_f(-1.0f), 4, 0);
    rig.anim.anim_advance(kep2_anim_f(1.0f));
    // Taken while the blend is still under way, since -1 lasts eleven advances, so the record
    // holds values other than those of a new one and a stray reset would show.
    const uint64_t before = game::digest_of(rig.record);
    rig.anim.anim_set_override(3, 500, formats::MobyAnimState{}, 0, 0);
    EXPECT_FALSE(rig.anim.anim_play_and_advance(9, 0));
    EXPECT_EQ(game::digest_of(rig.record), before);
    EXPECT_FALSE(rig.anim.anim_override_owner().has_value());
    EXPECT_FALSE(rig.anim.anim_override_snapshot().has_value());
    // The curve step moves the phase along the blend's curve.
    rig.anim.anim_curve_step();
    // The result of one advance and one curve step. It also shows that, unlike the calls above,
    // this one does change the record.
    EXPECT_EQ(rig.record.phase, kep2_anim_f(0.29f));
}

}  // namespace
}  // namespace qz::game2
