// The magnetic walk (state 63) in the hero rig: what ends it (the shoulder
// buttons, cross in the last seven presses, the height over the ground, the
// stick let go after 30 ticks) with the idle sequence it stands in, the two
// hold timers, the animation rate; the walking speed against the stick's
// angle from the facing, the turn's limit, and the three vertical cases; a
// headless walk with its digests pinned; the way in from a walk over a
// magnetic floor, through the boots slot and the marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/boots/boots_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// The hero walking on a magnetic floor, standing on it, the walk's
// sequence playing.
struct MwtRig {
    HeroRig rig;
    MwtRig() {
        HeroRecord& h = rig.hero;
        h.state = 63;
        h.state_kind = 1;
        h.grounded_frames = 3;
        h.state_frames = 10;
        rig.anim.state.target_seq = 91;
        rig.pad.no_direction = 0;
    }
};

TEST(MagnetWalkCheck, WhatEndsTheWalk) {
    struct Case {
        const char* what;
        uint32_t held;
        int32_t cross_age;  // -1: no press
        int16_t airborne;
        float height;
        int32_t grounded;
        uint8_t no_direction;
        int32_t state_frames;
        uint32_t state;
    };
    const Case cases[] = {
        {"walking on", 0, -1, 0, 0.0f, 3, 0, 10, 63},
        {"R1 held crouches", pad::kR1, -1, 0, 0.0f, 3, 0, 10, 4},
        {"R2 held crouches, before a hop", pad::kR2, 0, 0, 0.0f, 3, 0, 10, 4},
        {"cross six presses ago hops", 0, 6, 0, 0.0f, 3, 0, 10, 113},
        {"cross seven presses ago is old", 0, 7, 0, 0.0f, 3, 0, 10, 63},
        {"five ticks up at 0.8000001 falls", 0, -1, 5, 0.8000001f, 0, 0, 10, 6},
        {"four ticks up is no fall", 0, -1, 4, 5.0f, 3, 0, 10, 63},
        {"at 0.8 off the ground he walks off", 0, -1, 5, 0.8f, 0, 0, 10, 2},
        {"in the air but touching", 0, -1, 5, 0.8f, 3, 0, 10, 63},
        {"the stick let go after 30 ticks stands", 0, -1, 0, 0.0f, 3, 1, 30, 0},
        {"the stick let go after 29 ticks", 0, -1, 0, 0.0f, 3, 1, 29, 63},
        {"the stick held after 30 ticks", 0, -1, 0, 0.0f, 3, 0, 30, 63},
    };
    for (const Case& c : cases) {
        MwtRig r;
        HeroRecord& h = r.rig.hero;
        r.rig.pad.buttons = c.held;
        if (c.cross_age >= 0) press_in_history(r.rig.pad, pad::kCross, c.cross_age);
        h.airborne_frames = c.airborne;
        h.ground_distance = f(c.height);
        h.grounded_frames = c.grounded;
        r.rig.pad.no_direction = c.no_direction;
        h.state_frames = c.state_frames;
        h.landing_vector = {f(1.0f), f(2.0f), f(3.0f), f(4.0f)};
        boots_state_check(h, r.rig.args());
        EXPECT_EQ(h.state, c.state) << c.what;
        // The timer is set on every tick that gets past the buttons and the
        // fall; the landing vector is cleared only when he stands.
        const bool timed = c.state == 63 || c.state == 0 || c.state == 2;
        EXPECT_EQ(h.magnet_timer, timed ? 40 : 0) << c.what;
        EXPECT_EQ(h.landing_vector == Ps2Vec{}, c.state == 0) << c.what;
    }
}

TEST(MagnetWalkCheck, TheTiltTimerCountsAnglesPast45Degrees) {
    struct Case {
        uint32_t x, y;  // the rotation's x and y angle bits
        uint16_t tilt;
    };
    const uint32_t quarter = Ps2Float::from_host(0.7853982f).bits;
    const Case cases[] = {
        {0, 0, 0},
        {quarter, 0, 0},
        {Ps2Float::from_host(-0.7853982f).bits, quarter, 0},
        {quarter + 1, 0, 40},
        {0, Ps2Float::from_host(-0.79f).bits, 40},
        {0x7F800000u, 0, 40},  // no finite angle
        {0, 0xFFC00000u, 40},
    };
    for (const Case& c : cases) {
        MwtRig r;
        r.rig.hero.rotation.x = Ps2Float::from_bits(c.x);
        r.rig.hero.rotation.y = Ps2Float::from_bits(c.y);
        boots_state_check(r.rig.hero, r.rig.args());
        EXPECT_EQ(r.rig.hero.state, 63u) << std::hex << c.x << " " << c.y;
        EXPECT_EQ(r.rig.hero.tilt_timer, c.tilt) << std::hex << c.x << " " << c.y;
    }
}

TEST(MagnetWalkCheck, TheAnimationRateFollowsTheSpeedAndTheWalkSequenceStarts) {
    struct Case {
        uint32_t speed;  // ground speed bits
        float rate;
    };
    const Case cases[] = {
        {Ps2Float::from_host(0.0f).bits, 0.5f},
        {Ps2Float::from_host(0.018518519f).bits, 0.5f},
        {Ps2Float::from_host(0.04f).bits, 27.0f * 0.04f},
        {Ps2Float::from_host(-1.0f).bits, 0.5f},
        {0xFF800000u, 0.5f},  // a non-finite negative speed
        {0x7F800000u, std::numeric_limits<float>::max()},
    };
    for (const Case& c : cases) {
        MwtRig r;
        r.rig.hero.ground_speed = Ps2Float::from_bits(c.speed);
        boots_state_check(r.rig.hero, r.rig.args());
        EXPECT_EQ(r.rig.hero.anim_speed.to_host(), c.rate) << std::hex << c.speed;
    }
    // Another sequence playing: the walk's (91) starts, blended over 8.
    MwtRig r;
    r.rig.anim.state.target_seq = 2;
    boots_state_check(r.rig.hero, r.rig.args());
    EXPECT_EQ(r.rig.anim.state.target_seq, 91);
}

TEST(MagnetWalkCheck, HeStandsInTheIdleSequenceOfHisBodyAndHealth) {
    struct Case {
        uint8_t body;
        int32_t health;
        uint8_t slippery;
        uint8_t sequence;
    };
    const Case cases[] = {{0, 4, 0, 0}, {0, 1, 1, 84}, {0, 4, 1, 110}, {1, 1, 1, 0}, {1, 4, 0, 0}};
    for (const Case& c : cases) {
        MwtRig r;
        HeroRecord& h = r.rig.hero;
        h.active_body = c.body;
        h.health = c.health;
        h.on_slippery_floor = c.slippery;
        h.state_frames = 30;
        r.rig.pad.no_direction = 1;
        boots_state_check(h, r.rig.args());
        EXPECT_NE(h.state, 63u) << "he stands (with a body, as the body)";
        EXPECT_EQ(r.rig.anim.state.target_seq, c.sequence)
            << int(c.body) << " " << c.health << " " << int(c.slippery);
    }
}

// The stick at `degrees` from the +x axis, at `length`, the hero facing +x
// (the rig's camera rows are the identity).
void mwt_stick(HeroRecord& h, float degrees, float length) {
    const float a = degrees * 3.14159265f / 180.0f;
    h.stick = {f(-length * std::sin(a)), f(-length * std::cos(a))};
    h.stick_magnitude = f(length);
}

TEST(MagnetWalkMove, PastSeventyDegreesFromHisFacingTheSpeedStopsAtOnce) {
    struct Case {
        float degrees, length, target;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.058333337f},  {30.0f, 1.0f, 0.058333337f},  {-50.0f, 1.0f, 0.0407243545f},
        {60.0f, 1.0f, 0.0203621786f}, {-69.0f, 1.0f, 0.0020362203f}, {71.0f, 1.0f, 0.0f},
        {170.0f, 1.0f, 0.0f},         {0.0f, 0.5f, 0.033333335f},    {60.0f, 0.5f, 0.033333335f * 0.34906f},
    };
    for (const Case& c : cases) {
        MwtRig r;
        HeroRecord& h = r.rig.hero;
        mwt_stick(h, c.degrees, c.length);
        h.ground_speed = f(0.05f);
        EXPECT_TRUE(boots_state_move(h, r.rig.args()));
        EXPECT_NEAR(h.target_speed.to_host(), c.target, 2e-6f) << c.degrees << " " << c.length;
        // The speed steps toward it by at most 0.0020833334 up, 0.0023611111 down.
        const float expected = c.target >= 0.05f ? std::min(c.target, 0.05f + 0.0020833334f)
                                                 : std::max(c.target, 0.05f - 0.0023611111f);
        EXPECT_NEAR(h.ground_speed.to_host(), expected, 1e-7f) << c.degrees << " " << c.length;
    }
}

TEST(MagnetWalkMove, TheAngleFromHisFacingTakesTheFacingsHeight) {
    // Stick let go: the direction is the base frame's first row, here
    // (0.3, 0.1, 0.95). Pitched by -1.2 his facing is (0.362, 0, 0.932),
    // 0.1 from it (full speed 0.033333335); pitched by +1.2 it is
    // (0.362, 0, -0.932), 3.0 away (he stops). The height lanes decide both.
    struct Case {
        float pitch, target;
    };
    for (const Case c : {Case{-1.2f, 0.033333335f}, Case{1.2f, 0.0f}}) {
        MwtRig r;
        HeroRecord& h = r.rig.hero;
        h.rotation = {{}, f(c.pitch), {}, {}};
        h.base_frame[0] = {f(0.3f), f(0.1f), f(0.95f), {}};
        EXPECT_TRUE(boots_state_move(h, r.rig.args()));
        EXPECT_NEAR(h.target_speed.to_host(), c.target, 1e-7f) << c.pitch;
    }
}

TEST(MagnetWalkMove, TheTurnIsLimitedByTheStick) {
    struct Case {
        float length, limit;
    };
    const Case cases[] = {{1.0f, 1.35f * 0.08726647f}, {0.2f, 0.55f * 0.08726647f}};
    for (const Case& c : cases) {
        MwtRig r;
        HeroRecord& h = r.rig.hero;
        float most = 0.0f;
        for (int t = 0; t < 40; ++t) {
            mwt_stick(h, 120.0f, c.length);
            const float before = h.rotation.z.to_host();
            boots_state_move(h, r.rig.args());
            most = std::max(most, std::fabs(h.rotation.z.to_host() - before));
        }
        EXPECT_LE(most, c.limit * 1.0001f) << c.length;
        EXPECT_GT(most, c.limit * 0.99f) << c.length << ": the turn reaches its limit";
        EXPECT_GT(h.rotation.z.to_host(), 1.0f) << c.length << ": turned toward the stick";
    }
}

TEST(MagnetWalkMove, CarriedInTheAirOrOnTheGround) {
    struct Case {
        const char* what;
        uint32_t carry;
        int16_t airborne;
        float vz;  // the velocity's z after the step
    };
    // The heading velocity has no z (no ground pitch); the jump vector's z is 0.2.
    const Case cases[] = {{"carried", 1, 6, -0.015f}, {"in the air", 0, 6, 0.2f - 0.006666667f},
                          {"on the ground", 0, 0, -0.015f}};
    for (const Case& c : cases) {
        MwtRig r;
        HeroRecord& h = r.rig.hero;
        h.carry_word = c.carry;
        h.carried_position = {f(7.0f), f(8.0f), f(9.0f), {}};
        h.airborne_frames = c.airborne;
        h.ground_distance = f(0.5f);
        h.effective_velocity = {f(1.0f), f(1.0f), f(0.2f), {}};
        const Ps2Vec was = h.position;
        boots_state_move(h, r.rig.args());
        EXPECT_NEAR(h.velocity.z.to_host(), c.vz, 1e-7f) << c.what;
        EXPECT_EQ(h.position == h.carried_position, c.carry != 0) << c.what;
        EXPECT_EQ(h.position == was, c.carry == 0) << c.what;
        EXPECT_EQ(h.airborne_frames, c.carry != 0 ? 0 : c.airborne) << c.what;
        EXPECT_EQ(h.ground_distance.to_host(), c.carry != 0 ? 0.0f : 0.5f) << c.what;
        EXPECT_EQ(h.velocity.x, h.ground_speed) << c.what << ": the heading's, not the jump vector's";
    }
}

// The walk in the rig, tick by tick: the stick forward for 60 ticks, then
// straight back for 30 (he stops at once and turns round), then let go (he
// stands). Digests of the rig and the walk's words.
struct MwtTrace {
    std::vector<uint32_t> states;
    std::vector<float> speeds, x;
    std::vector<uint64_t> digests;
};

PadFrame mwt_pad(uint64_t t) {
    if (t < 60) return pad_stick(0.0f, -1.0f, 0);
    if (t < 90) return pad_stick(0.0f, 1.0f, 0);
    return PadFrame{};
}

MwtTrace mwt_run(uint64_t ticks) {
    MwtTrace out;
    HeroRig rig;
    HeroRecord& h = rig.hero;
    EXPECT_TRUE(hero_set_state(h, rig.args(), 63, true));
    for (uint64_t t = 0; t < ticks; ++t) {
        rig.step(mwt_pad(t));
        out.states.push_back(h.state);
        out.speeds.push_back(h.ground_speed.to_host());
        out.x.push_back(h.position.x.to_host());
        Digest d;
        d.add(rig);
        d.add(h.magnet_timer, h.tilt_timer, h.carry_word, h.carried_position, h.landing_vector);
        out.digests.push_back(d.finish());
    }
    return out;
}

const test::GoldenDigests kMagnetWalkGoldens[] = {
    {"MagnetWalkRun.Walk", 150, 0x7b4e3395cbea6868,
     {0xfed3a8e866ba1877, 0x4eebb9b6fcd5257a, 0x8348d8958177059e, 0x7c69caab17951d09}},
};

TEST(MagnetWalkRun, HeWalksStopsWhenTheStickTurnsBackAndStandsWhenLetGo) {
    const MwtTrace a = mwt_run(150);
    EXPECT_TRUE(same_digests(a.digests, mwt_run(150).digests));
    EXPECT_TRUE(test::matches_golden(kMagnetWalkGoldens, "MagnetWalkRun.Walk", a.digests));
    ASSERT_EQ(a.states.size(), 150u);
    // Forward: 28 ticks of 0.0020833334 up to the top speed, then held.
    for (size_t t = 0; t < 60; ++t) {
        EXPECT_EQ(a.states[t], 63u) << t;
        EXPECT_NEAR(a.speeds[t], std::min(0.0020833334f * float(t + 1), 0.058333337f), 1e-6f) << t;
        if (t > 0) {
            EXPECT_GT(a.x[t], a.x[t - 1]) << t;
        }
    }
    // Back: the speed falls at once by 0.0023611111 a tick while he turns,
    // and grows again once he faces the stick.
    EXPECT_NEAR(a.speeds[60], 0.058333337f - 0.0023611111f, 1e-6f);
    const auto low = std::min_element(a.speeds.begin() + 60, a.speeds.begin() + 90);
    EXPECT_LT(*low, 0.03f);
    EXPECT_GT(a.speeds[89], *low + 0.01f);
    for (size_t t = 60; t < 90; ++t) EXPECT_EQ(a.states[t], 63u) << t;
    EXPECT_LT(a.x[89], a.x[75]) << "walking back";
    // Let go after more than 30 ticks: he stands.
    for (size_t t = 90; t < 150; ++t) EXPECT_EQ(a.states[t], 0u) << t;
}

// The way in, through whole frame updates on a floor of 48 x 48 units: on
// the magnetic surface (2) with the Reradazozi owned, the boots slot wears
// them, the marker raises the gravity request and the push becomes the
// magnetic walk (63) with its gravity mode and never more than its top
// speed; without them, or on a plain floor, the push stays the plain walk.
TEST(MagnetWalkEntry, APushOnAMagneticFloorWithTheReradazoziBecomesTheMagneticWalk) {
    struct Case {
        const char* what;
        uint8_t owned, surface;
        bool magnetic;
    };
    const Case cases[] = {
        {"owned, on the magnetic floor", 1, 2, true},
        {"not owned", 0, 2, false},
        {"owned, on a plain floor", 1, room::kPlain, false},
    };
    for (const Case& c : cases) {
        LevelBuilder b;
        b.floor(20, 32, 20, 32, 10.0, c.surface);
        HeroRig rig(b.build(), Ps2Vec{f(104.0f), f(104.0f), f(10.0f), {}}, 1234);
        HeroRecord& h = rig.hero;
        h.level = 0;
        h.has_reradazozi = c.owned;
        h.owned_items[28] = c.owned;
        size_t first = 0;
        bool walked = false;
        for (size_t t = 0; t < 60; ++t) {
            rig.step(t < 10 ? PadFrame{} : pad_stick(0.0f, -1.0f));
            walked = walked || h.state == 2;
            if (h.state == 63 && first == 0) first = t;
            if (h.state == 63) {
                EXPECT_EQ(h.gravity_mode, 1u) << c.what << " " << t;
                EXPECT_LE(h.ground_speed.to_host(), 0.058333337f) << c.what << " " << t;
            }
        }
        EXPECT_EQ(first != 0, c.magnetic) << c.what;
        EXPECT_EQ(h.boots_channel_state != 0 && h.boots_item == 28, c.magnetic) << "the boots worn: " << c.what;
        if (c.magnetic) {
            EXPECT_LE(first, 12u) << "on the push's first ticks: " << c.what;
            EXPECT_EQ(h.state, 63u) << c.what;
        } else {
            EXPECT_TRUE(walked) << c.what;
            EXPECT_EQ(h.gravity_mode_request, 0) << c.what;
        }
    }
}

}  // namespace
}  // namespace qz::game::test
