// The layers the grind lays over the hero's pose: the lean into the curve
// ahead and the motion's elevation on the body spring of joint 24, the held
// item's attachment springs following the lean, the stick's lean while an
// item pose runs; and the grind jump's animation speeds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero/boots/boots_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

constexpr size_t kGlyLean = 15;  // the body spring the grind leans

uint32_t gly_bits(float v) { return Ps2Float::from_host(v).bits; }

// A rail along +x at y 102, z 10 up to x 100, then bending by atan(0.5)
// toward +y up to (200, 152).
formats::GrindPath gly_bent_rail(bool closed) {
    formats::GrindPath p;
    p.points = {Ps2Vec{f(0.0f), f(102.0f), f(10.0f), {}}, Ps2Vec{f(100.0f), f(102.0f), f(10.0f), {}},
                Ps2Vec{f(200.0f), f(152.0f), f(10.0f), {}}};
    p.header = {gly_bits(100.0f), gly_bits(120.0f), gly_bits(10.0f), gly_bits(500.0f), closed ? 1u : 0u};
    return p;
}

// The hero riding the bent rail at x 95 (5 before the bend) at speed 0.2,
// so the lean looks 6 ahead, past the bend.
struct GlyRig {
    HeroRig rig;
    explicit GlyRig(bool closed = false) {
        rig.rails = {gly_bent_rail(closed)};
        HeroRecord& h = rig.hero;
        h.state = 40;
        h.state_kind = 15;
        h.grind_path = 0;
        h.grind_path_mode = closed ? 1 : 0;
        h.grind_path_position = {0, 95.0f};
        h.grind_direction = 1;
        h.position = {f(95.0f), f(102.0f), f(10.0f), {}};
        h.boots.rail_point = {f(95.0f), f(102.0f), f(10.0f)};
        h.velocity = {f(0.1f), {}, {}, {}};
        h.grind_speed = f(0.2f);
        h.frame_displacement = {f(0.1f), {}, {}, {}};
        h.boots.landing_ticks = 200;
    }
    HeroRecord& hero() { return rig.hero; }
};

TEST(GrindLayers, TheLeanLooksAheadIntoTheCurveAfterNinetyTicks) {
    // The plain model: the two points 6 and 6.1 ahead lie past the bend, on
    // its second leg; the lean is 0.37 times the turn from the ride's
    // heading (0) to that leg, held within 45 degrees.
    const float bend = std::atan2(50.0f, 100.0f);
    const float lean = 0.37f * (0.0f - bend);
    struct Case {
        const char* what;
        uint16_t landing_ticks;  // before the tick's count
        uint8_t side;
        float speed;
        bool closed;
        float want;  // NaN: the layer is not set
    };
    const float none = std::nanf("");
    const Case cases[] = {
        {"ninety ticks in: not yet", 89, 0, 0.2f, false, none},
        {"ninety-one ticks in", 90, 0, 0.2f, false, lean},
        {"on the other side", 90, 1, 0.2f, false, -lean},
        {"the look ahead runs off the open end", 90, 0, 5.0f, false, none},
        {"a closed rail has no end", 90, 0, 5.0f, true, 0.0f},
    };
    for (const Case& c : cases) {
        GlyRig r(c.closed);
        HeroRecord& h = r.hero();
        h.boots.landing_ticks = c.landing_ticks;
        h.boots.grind_side = c.side;
        h.grind_speed = f(c.speed);
        h.spring_bank[kGlyLean].stiffness = f(0.5f);
        grind_state_move(h, r.rig.args());
        const JointSpring& s = h.spring_bank[kGlyLean];
        if (std::isnan(c.want)) {
            EXPECT_EQ(s.angle_impulse[0], ps2::kZero) << c.what;
            EXPECT_EQ(s.stiffness, f(0.5f)) << c.what;
            continue;
        }
        EXPECT_EQ(s.stiffness, f(0.03f)) << c.what;
        EXPECT_EQ(s.damping, f(0.2f)) << c.what;
        if (c.closed) {
            // 150 ahead on the closed loop lands on its closing leg back
            // to the start; the turn to it is more than 45 degrees.
            EXPECT_EQ(std::fabs(s.angle_impulse[0].to_host()), 0.7853982f) << c.what;
        } else {
            // The two points lie 0.1 apart near x 100: their difference
            // carries the rounding of the coordinates (about 1e-4 rad).
            EXPECT_NEAR(s.angle_impulse[0].to_host(), c.want, 5e-5f) << c.what;
        }
    }
}

TEST(GrindLayers, ThePitchLayerTakesTheMotionsElevationOnTheRailOnly) {
    struct Case {
        uint32_t state;
        float mx, my, mz;
        float want;  // NaN: not set
    };
    const float none = std::nanf("");
    const Case cases[] = {
        {40, 0.3f, 0.4f, 0.5f, 0.7853982f},
        {43, 0.1f, 0.0f, -0.1f, -0.7853982f},
        {40, 0.2f, 0.0f, 0.0f, 0.0f},
        {66, 0.3f, 0.4f, 0.5f, none},
        {42, 0.3f, 0.4f, 0.5f, none},
    };
    for (const Case& c : cases) {
        GlyRig r;
        HeroRecord& h = r.hero();
        h.state = c.state;
        h.frame_displacement = {f(c.mx), f(c.my), f(c.mz), {}};
        grind_state_move(h, r.rig.args());
        const Ps2Float got = h.spring_bank[kGlyLean].angle_impulse[1];
        if (std::isnan(c.want))
            EXPECT_EQ(got, ps2::kZero) << c.state;
        else
            EXPECT_NEAR(got.to_host(), c.want, 2e-6f) << c.state << " " << c.mz;
    }
}

TEST(GrindLayers, TheHeldItemsSpringsFollowTheLeanInTheRideSequences) {
    struct Case {
        const char* what;
        bool attached;
        uint8_t sequence;
        float first, second;  // NaN: left as they were
    };
    const float none = std::nanf("");
    const float x = 0.2f;
    const Case cases[] = {
        {"sequence 49", true, 49, x - 0.8203047f, x / 1.7f + 0.7330383f},
        {"sequence 74", true, 74, x - 0.8203047f, x / 1.7f + 0.7330383f},
        {"sequence 75", true, 75, x + 0.13962634f, x * 0.5f - 0.06981317f},
        {"another sequence: the rates only", true, 50, none, none},
        {"no attachment on", false, 49, none, none},
    };
    for (const Case& c : cases) {
        GlyRig r;
        HeroRecord& h = r.hero();
        h.boots.lean_angle = f(x);
        if (c.attached) h.equipment.attach_slots = {1};
        r.rig.anim.state.target_seq = c.sequence;
        grind_state_move(h, r.rig.args());
        const std::array<JointSpring, 3>& s = h.item_spring_bank;
        const float rates[3][2] = {{0.017f, 0.3f}, {0.027f, 0.3f}, {0.027f, 0.3f}};
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(s[k].stiffness, c.attached ? f(rates[k][0]) : ps2::kZero) << c.what << " " << k;
            EXPECT_EQ(s[k].damping, c.attached ? f(rates[k][1]) : ps2::kZero) << c.what << " " << k;
        }
        EXPECT_EQ(s[2].angle_impulse[0], ps2::kZero) << c.what;
        if (std::isnan(c.first)) {
            EXPECT_EQ(s[0].angle_impulse[0], ps2::kZero) << c.what;
            EXPECT_EQ(s[1].angle_impulse[0], ps2::kZero) << c.what;
            continue;
        }
        EXPECT_NEAR(s[0].angle_impulse[0].to_host(), c.first, 1e-6f) << c.what;
        EXPECT_NEAR(s[1].angle_impulse[0].to_host(), c.second, 1e-6f) << c.what;
    }
    // The first angle is wrapped: a lean of -2.5 less 0.82 comes round to
    // the other side.
    GlyRig wrap;
    wrap.hero().boots.lean_angle = f(-2.5f);
    wrap.hero().equipment.attach_slots = {0};
    wrap.rig.anim.state.target_seq = 49;
    grind_state_move(wrap.hero(), wrap.rig.args());
    EXPECT_NEAR(wrap.hero().item_spring_bank[0].angle_impulse[0].to_host(),
                -2.5f - 0.8203047f + 2.0f * 3.14159265f, 2e-6f);
}

// With an item pose running on a held item with an attachment the stick
// (past 0.2) leans him toward it, held within 45 degrees, instead of asking
// for a side lean; the Vivavezev (12) never blocks.
TEST(GrindLayers, AnItemPoseTurnsTheStickIntoTheBodysLean) {
    struct Case {
        const char* what;
        uint32_t item;
        bool attached, posed;
        float stick;
        uint8_t block;
        float lean;  // after the tick's turn toward the target
    };
    // One step of the turn from rest toward the target t: 0.015 t.
    const float across = -0.7853982f * 0.015f;
    const Case cases[] = {
        {"posed item with an attachment", 16, true, true, 0.3f, 1, across},
        {"the stick too light", 16, true, true, 0.2f, 1, 0.0f},
        {"the Vivavezev", 12, true, true, 0.3f, 0, 0.0f},
        {"no attachment", 16, false, true, 0.3f, 0, 0.0f},
        {"no item pose", 16, true, false, 0.3f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        GlyRig r;
        HeroRecord& h = r.hero();
        h.held_item_id = c.item;
        if (c.attached) h.equipment.attach_slots = {0};
        h.item_pose_active = c.posed ? 1 : 0;
        h.stick = {f(c.stick), {}};  // straight across the rail
        h.stick_magnitude = f(c.stick);
        h.grind_switch_side = -1;
        grind_state_move(h, r.rig.args());
        EXPECT_EQ(h.boots.item_use_block, c.block) << c.what;
        EXPECT_NEAR(h.boots.lean_angle.to_host(), c.lean, 1e-7f) << c.what;
        EXPECT_EQ(h.grind_switch_side, -1) << c.what;
    }
    // Without the block a full stick across asks for a side lean (2 or 3).
    GlyRig side;
    side.hero().stick = {f(0.9f), {}};
    side.hero().stick_magnitude = f(0.9f);
    grind_state_move(side.hero(), side.rig.args());
    EXPECT_GE(side.hero().grind_switch_side, 2);
}

// The grind jump's animation: on the way up the apex frames over the ticks
// the climb has left (v / g); on the way down the landing frames over the
// ticks to the rail (30 off it), none under one tick.
TEST(GrindLayers, TheJumpsAnimationSpeedsFromTheRiseAndTheFall) {
    struct Case {
        const char* what;
        int32_t frames;  // in the state
        int16_t descending;
        int32_t off_rail;
        float vz, above;
        uint8_t blending_from;  // the sequence blended from (17: none)
        float ticks;            // NaN: the speed is left
        bool apex;              // the apex frames, else the landing frames
    };
    const float none = std::nanf("");
    const Case cases[] = {
        {"rising", 3, 0, 0, 0.1033f, 1.0f, 17, 15.0f, true},
        {"rising while the jump blends in", 3, 0, 0, 0.1033f, 1.0f, 40, none, true},
        {"falling off the rail", 12, 1, 3, -0.1f, 1.0f, 17, 30.0f, false},
        {"falling onto the rail", 12, 1, 0, -0.05f, 0.5f, 17, 7.0f, false},
        {"a tick from the rail", 12, 1, 0, -0.3f, 0.2f, 17, none, false},
    };
    for (const Case& c : cases) {
        GlyRig r;
        HeroRecord& h = r.hero();
        h.state = 41;
        h.state_frames = c.frames;
        h.jump_hold_steps = 10;
        h.jump_gravity = f(0.0066666668f);
        h.jump_apex_anim_time = f(18.0f);
        h.jump_land_anim_time = f(31.0f);
        h.boots.descending = c.descending;
        h.grind_rail_frames = c.off_rail;
        h.jump_block = 1;
        h.airborne_frames = 5;  // still in the air: no landing on the ground
        h.ground_distance = f(2.0f);
        h.position.z = f(10.0f + c.above);
        h.velocity = {f(0.1f), {}, f(c.vz), {}};
        h.frame_displacement = {f(0.1f), {}, {}, {}};
        h.anim_speed = f(0.77f);
        r.rig.anim.state.target_seq = 17;
        r.rig.anim.state.active_seq = c.blending_from;
        HeroRecord want = h;
        const HeroAnimQuery q = r.rig.anim.anim_query();
        if (!std::isnan(c.ticks))
            hero_anim_speed_from_motion(want, c.apex ? want.jump_apex_anim_time : want.jump_land_anim_time,
                                        f(c.ticks), f(0.5f), f(0.25f), q);
        grind_state_check(h, r.rig.args());
        if (std::isnan(c.ticks)) {
            EXPECT_EQ(h.anim_speed, f(0.77f)) << c.what;
        } else {
            EXPECT_NE(want.anim_speed, f(0.77f)) << c.what;
            EXPECT_EQ(h.anim_speed, want.anim_speed) << c.what;
        }
    }
}

}  // namespace
}  // namespace qz::game::test
