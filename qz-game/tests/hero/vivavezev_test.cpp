// The hero on the Vivavezev's rope: the angle wrap (also for huge angles),
// the rope spring against a plainly written model, the pull's braking point,
// the swing's entry, release, rope and kick, and headless pull and swing runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/vivavezev.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

float viva_value(Ps2Float v) { return v.to_host(); }

// The wrap as a plain loop: 2 pi added or taken off until in range.
float viva_plain_wrap(float a) {
    const float pi = 3.14159265f, two_pi = 6.28318531f;
    while (a >= pi || a < -pi) a = a >= pi ? a - two_pi : a + two_pi;
    return a;
}

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kVivaRunGoldens[] = {
    {"VivavezevPullRun.ReeledIn", 150, 0x5c1db9ef386d4b43,
     {0x3727d4754395248d, 0x16036bec830f1843, 0x151aeb35bb44c129, 0xf9d204582f70c160}},
    {"VivavezevSwingRun.Swings", 200, 0x574b539c8ecc3607,
     {0xf7359e441542093e, 0xca2a36496ac50b33, 0x2f76a4370e5770ce, 0x54860ce516c59461, 0x84b7d2e869c6854f}},
};

TEST(VivavezevWrap, KeepsTheLoopsResultAndEndsOnHugeAngles) {
    std::mt19937 gen(26);
    std::uniform_real_distribution<float> angle(-1.0e5f, 1.0e5f);
    for (int i = 0; i < 3000; ++i) {
        const float a = i < 2000 ? angle(gen) : angle(gen) * 1.0e-4f;
        ASSERT_EQ(std::bit_cast<uint32_t>(vivavezev_wrap(a)), std::bit_cast<uint32_t>(viva_plain_wrap(a))) << a;
    }
    // A viva_sanitised infinity and other angles where a step of 2 pi changes
    // nothing: the loop would never end; the remainder rule brings them in.
    for (const float a : {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1.0e30f, -3.0e9f}) {
        const float w = vivavezev_wrap(a);
        EXPECT_GE(w, -3.14159265f) << a;
        EXPECT_LT(w, 3.14159265f) << a;
    }
}

// One rope step as written out: the spring, its two clamps, and the rest.
RopeSpring viva_plain_rope(float rest, float w, float speed, float k, float c, float max_rate) {
    const float force = rest - w;
    float s = k * force - c * speed + speed;
    if (max_rate > 0.0f) {
        if (s > max_rate) s = max_rate;
        if (s < -max_rate) s = -max_rate;
    }
    const float reach = std::fabs(force);
    if (s > reach) s = reach;
    if (s < -reach) s = -reach;
    float n = w + s;
    if (max_rate * 0.01f > std::fabs(rest - n)) {
        n = rest;
        s = 0.0f;
    }
    return {n, s};
}

// A swing state under a pivot 3 above the hero, its rope values random.
struct VivaSwingRig {
    HeroRig rig;
    VivaSwingRig() {
        HeroRecord& hero = rig.hero;
        hero.state = 44;
        hero.state_kind = 14;
        hero.vivavezev_state.swing_pivot = {f(100.5f), f(102.0f), f(13.0f)};
        hero.vivavezev_state.swing_gravity = f(0.0075f);
    }
    bool motion() { return vivavezev_motion(rig.hero, rig.args()); }
};

float viva_draw(std::mt19937& gen, int kind) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    switch (kind) {
        case 0: return unit(gen) * 4.0f;
        case 1: return unit(gen) * 0.5f - 0.25f;
        case 2: return unit(gen) * 1.0e-3f;
        case 3: return 0.0f;
        default: return std::bit_cast<float>(static_cast<uint32_t>(gen()));
    }
}

float viva_sanitised(float v) {
    if (std::isnan(v) || std::isinf(v)) return std::signbit(v) ? -std::numeric_limits<float>::max()
                                                               : std::numeric_limits<float>::max();
    return v;
}

float viva_flushed(float v) { return std::fpclassify(v) == FP_SUBNORMAL ? std::copysign(0.0f, v) : v; }

// The rope's length and speed after a swing step, bit for bit against the
// model, over random rest lengths, lengths, speeds and spring values
// (ordinary, tiny, zero and any bit pattern).
TEST(VivavezevRope, TheSpringAgainstAPlainModel) {
    std::mt19937 gen(2603);
    for (int i = 0; i < 4000; ++i) {
        VivaSwingRig s;
        VivavezevState& v = s.rig.hero.vivavezev_state;
        const int kind = i % 5;
        const float rest = viva_draw(gen, kind), w = viva_draw(gen, i % 3 == 0 ? 0 : kind), speed = viva_draw(gen, (i / 5) % 5);
        const float k = viva_draw(gen, (i / 7) % 5), c = viva_draw(gen, (i / 11) % 5), max_rate = viva_draw(gen, (i / 13) % 5);
        v.rope_rest_length = Ps2Float::from_host(rest);
        v.rope_length = Ps2Float::from_host(w);
        v.rope_length_speed = Ps2Float::from_host(speed);
        v.rope_stiffness = Ps2Float::from_host(k);
        v.rope_damping = Ps2Float::from_host(c);
        v.rope_max_rate = Ps2Float::from_host(max_rate);
        ASSERT_TRUE(s.motion());
        const auto in = [](Ps2Float x) { return viva_sanitised(formats::ps2_to_ieee(x).to_host()); };
        const RopeSpring want = viva_plain_rope(in(Ps2Float::from_host(rest)), in(Ps2Float::from_host(w)),
                                           in(Ps2Float::from_host(speed)), in(Ps2Float::from_host(k)),
                                           in(Ps2Float::from_host(c)), in(Ps2Float::from_host(max_rate)));
        ASSERT_EQ(v.rope_length.bits, Ps2Float::from_host(viva_flushed(want.length)).bits) << i;
        ASSERT_EQ(v.rope_length_speed.bits, Ps2Float::from_host(viva_flushed(want.speed)).bits) << i;
    }
}

// Without an anchor the rest length is 0: the rope shortens toward the
// pivot by at most its largest change a frame, and the hero moves with it.
TEST(VivavezevRope, WithoutAnAnchorTheRopeShortensAtMostTheLargestChange) {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    hero.vivavezev_state.swing_point = {f(100.5f), f(102.0f), f(14.0f)};
    hero.swing_target_kind = 0;
    ASSERT_TRUE(hero_set_state(hero, rig.args(), 44, true));
    EXPECT_EQ(hero.vivavezev_state.rope_rest_length, f(0.0f));
    EXPECT_EQ(hero.vivavezev_state.rope_max_rate, f(0.18333334f));
    float length = viva_value(hero.vivavezev_state.rope_length);
    EXPECT_FLOAT_EQ(length, 4.0f);
    for (int t = 0; t < 5; ++t) {
        ASSERT_TRUE(vivavezev_motion(hero, rig.args()));
        const float now = viva_value(hero.vivavezev_state.rope_length);
        EXPECT_LT(now, length) << t;
        EXPECT_GE(now, length - 0.18333334f - 1e-6f) << t;
        length = now;
    }
    // Pulled up toward the pivot by what the rope lost.
    EXPECT_NEAR(viva_value(hero.position.z) - 10.0f, 4.0f - length, 0.01f);
}

TEST(VivavezevSwing, EntryTakesTheAnchorsRopeWhereItGivesOne) {
    struct Case {
        const char* what;
        uint64_t kind;
        uint32_t entry_kind;
        float stiffness;
        uint32_t prev_kind;
        float rest, k, c, rate, gravity;
    };
    const Case cases[] = {
        {"a listed anchor", 1, 0, 0.05f, 0, 2.5f, 0.05f, 0.4f, 0.2f, 0.0075f},
        {"a listed anchor without stiffness", 1, 0, 0.0f, 0, 2.5f, 0.025f, 0.4f, 0.2f, 0.0075f},
        {"an unusable anchor", 1, 2, 0.05f, 0, 0.0f, 0.025f, 0.33f, 0.18333334f, 0.0075f},
        {"no anchor", 0, 0, 0.05f, 0, 0.0f, 0.025f, 0.33f, 0.18333334f, 0.0075f},
        {"from a fall", 0, 0, 0.0f, 2, 0.0f, 0.025f, 0.33f, 0.18333334f, 0.01f},
        {"from a jump", 0, 0, 0.0f, 4, 0.0f, 0.025f, 0.33f, 0.18333334f, 0.0125f},
    };
    for (const Case& c : cases) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        rig.tick.swing_targets = {SwingTarget{7, c.entry_kind, {f(103.5f), f(106.0f), f(10.0f)}, f(0.0f), f(2.5f),
                                              f(0.3f), f(c.stiffness), f(0.4f), f(0.2f), 0}};
        hero.swing_target_kind = c.kind;
        hero.swing_target_handle = 7;
        hero.vivavezev_state.swing_point = {f(100.5f), f(102.0f), f(14.0f)};
        hero.state_kind = c.prev_kind;
        hero.fall_gravity = f(0.01f);
        hero.jump_gravity = f(0.0125f);
        ASSERT_TRUE(hero_set_state(hero, rig.args(), 44, true)) << c.what;
        const VivavezevState& v = hero.vivavezev_state;
        EXPECT_EQ(v.rope_rest_length, f(c.rest)) << c.what;
        EXPECT_EQ(v.rope_stiffness, f(c.k)) << c.what;
        EXPECT_EQ(v.rope_damping, f(c.c)) << c.what;
        EXPECT_EQ(v.rope_max_rate, f(c.rate)) << c.what;
        EXPECT_EQ(v.swing_gravity, f(c.gravity)) << c.what;
        const bool listed = c.kind == 1 && c.entry_kind != 2;
        EXPECT_FLOAT_EQ(viva_value(v.rope_length), listed ? 5.0f : 4.0f) << c.what;  // 3-4-5 or straight up
        EXPECT_EQ(hero.state_kind, 14u) << c.what;
        EXPECT_EQ(hero.vivavezev_countdown, 40) << c.what;
        EXPECT_EQ(hero.anim_speed, f(0.7f)) << c.what;
    }
}

TEST(VivavezevSwing, ReleaseEndsItOnlyAfterFrameTen) {
    struct Case {
        int32_t frames;
        uint32_t state;
        uint32_t released;
    };
    for (const Case& c : {Case{10, 44, 0}, Case{11, 45, 1}, Case{39, 45, 1}, Case{40, 45, 0}}) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        hero.state = 44;
        hero.state_frames = c.frames;
        hero.attack_button_mask = pad::kR1;
        rig.pad.buttons = 0;
        vivavezev_step(hero, rig.args());
        EXPECT_EQ(hero.state, c.state) << c.frames;
        EXPECT_EQ(hero.vivavezev_state.vivavezev_released, c.released) << c.frames;
        if (c.state == 45) {
            EXPECT_EQ(hero.fall_gravity, f(0.0075f));
            EXPECT_EQ(hero.air_brake, f(0.00194444f));
        }
    }
    // Held: the swing goes on.
    HeroRig rig;
    rig.hero.state = 44;
    rig.hero.state_frames = 50;
    rig.hero.attack_button_mask = pad::kR1;
    rig.pad.buttons = pad::kR1;
    vivavezev_step(rig.hero, rig.args());
    EXPECT_EQ(rig.hero.state, 44u);
}

// Slow in the first half under the pivot: a kick along the swing heading,
// (kick - 0.3 kick + 0.047 d) limited to d = 0.23333335 - speed.
TEST(VivavezevSwing, ASlowFirstHalfGetsAKick) {
    for (const bool first_half : {true, false}) {
        VivaSwingRig s;
        HeroRecord& hero = s.rig.hero;
        VivavezevState& v = hero.vivavezev_state;
        v.swing_first_half = first_half ? 1 : 0;
        v.swing_heading = f(0.0f);
        v.rope_length = f(3.0f);
        v.rope_rest_length = f(3.0f);
        v.rope_max_rate = f(0.18333334f);
        hero.rotation.z = f(0.0f);
        ASSERT_TRUE(s.motion());
        if (first_half) {
            EXPECT_NEAR(viva_value(v.swing_kick), 0.047f * 0.23333335f, 1e-5f);
            EXPECT_GT(viva_value(hero.velocity.x), 0.0f);
        } else {
            EXPECT_EQ(v.swing_kick, f(0.0f));
        }
    }
}

// From 11.9 away, the pull speeds up by 1/45 a frame and brakes on the
// first frame whose braking equation -0.0058333334 t^2 + v t - (D - 1.9)
// has a (positive) root.
TEST(VivavezevPull, BrakingStartsAtTheFirstFrameWithARoot) {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    hero.vivavezev_state.pull_point = {f(112.4f), f(102.0f), f(10.0f)};
    hero.attack_button_mask = pad::kR1;
    rig.pad.buttons = pad::kR1;
    ASSERT_TRUE(hero_set_state(hero, rig.args(), 37, true));
    double travelled = 0.0;
    int braked = -1, predicted = -1;
    for (int t = 0; t < 60 && braked < 0; ++t) {
        const double v = std::min(0.45, (t + 1) / 45.0);
        const double d = 11.9 - travelled;
        if (predicted < 0 && v * v - 4.0 * 0.0058333334 * (d - 1.9) >= 0.0) predicted = t;
        ASSERT_TRUE(vivavezev_motion(hero, rig.args()));
        EXPECT_NEAR(viva_value(hero.vivavezev_state.pull_speed), v, 1e-5) << t;
        if (hero.state_phase == 1) braked = t;
        // The hero moves along the pull by the velocity it asked for.
        const float step = viva_value(hero.velocity.x);
        hero.position.x = f(viva_value(hero.position.x) + step);
        hero.frame_speed = f(step);
        travelled += step;
    }
    ASSERT_GE(predicted, 0);
    EXPECT_EQ(braked, predicted);
    EXPECT_GT(viva_value(hero.vivavezev_state.pull_frames_left), 0.0f);
}

// The pull leans the hero toward the target (pitch pi/2 - the elevation)
// by at most 0.10762864 a frame until the lean is done, then back toward
// upright by at most 0.063995406.
TEST(VivavezevPull, ThePitchLeansTowardTheTargetThenBack) {
    struct Case {
        float pitch;
        uint8_t lean_done;
        float target_z;  // 5 ahead of the hero
        float want;
    };
    const float half_pi = 3.14159265f / 2.0f;
    const float lean_up = half_pi - std::atan2(5.0f, 5.0f);  // the target 5 up: 45 degrees
    const Case cases[] = {
        {0.0f, 0, 10.0f, 0.10762864f},
        {1.5f, 0, 10.0f, half_pi},
        {-0.2f, 0, 15.0f, -0.2f + 0.10762864f},
        {0.7f, 0, 15.0f, lean_up},
        {0.5f, 1, 10.0f, 0.5f - 0.063995406f},
        {-0.5f, 1, 10.0f, -0.5f + 0.063995406f},
        {0.03f, 1, 10.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " lean done " << int{c.lean_done});
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        hero.state = 37;
        hero.state_kind = 13;
        hero.vivavezev_state.pull_point = {f(105.5f), f(102.0f), f(c.target_z)};
        hero.vivavezev_state.pull_lean_done = c.lean_done;
        hero.rotation.y = f(c.pitch);
        ASSERT_TRUE(vivavezev_motion(hero, rig.args()));
        // Bit for bit, but for the lean reached, which comes from atan2.
        if (c.want == lean_up)
            EXPECT_FLOAT_EQ(viva_value(hero.rotation.y), c.want);
        else
            EXPECT_EQ(hero.rotation.y, f(c.want));
    }
}

// The swing's drag takes 0.016666668 |v| 0.015 / |v| of each component off
// the velocity while the item steers: a step with the drag equals a step
// without steering whose velocity was dragged beforehand by the model.
TEST(VivavezevSwing, TheDragAgainstAPlainModel) {
    const float velocities[][3] = {{0.1f, 0.0f, 0.0f}, {0.05f, -0.12f, 0.03f}, {0.0f, 0.15f, -0.02f}, {0.0f, 0.0f, 0.0f}};
    for (const auto& v : velocities) {
        SCOPED_TRACE(testing::Message() << v[0] << " " << v[1] << " " << v[2]);
        const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        const float k = speed > 0.0f ? 0.016666668f * speed * 0.015f / speed : 0.0f;
        // Steered with the drag; not steered, from the velocity the model
        // dragged; not steered and not dragged.
        VivaSwingRig steered, plain, free;
        for (VivaSwingRig* s : {&steered, &plain, &free}) {
            HeroRecord& hero = s->rig.hero;
            hero.state_frames = 20;
            hero.airborne_frames = 0;
            hero.vivavezev_state.rope_length = f(3.0f);
            hero.vivavezev_state.rope_max_rate = f(0.18333334f);
            hero.vivavezev_state.swing_first_half = 0;
            hero.velocity = {f(v[0]), f(v[1]), f(v[2]), {}};
        }
        steered.rig.hero.vivavezev_state.swing_control = 1;
        plain.rig.hero.velocity = {f(v[0] - v[0] * k), f(v[1] - v[1] * k), f(v[2] - v[2] * k), {}};
        ASSERT_TRUE(steered.motion());
        ASSERT_TRUE(plain.motion());
        ASSERT_TRUE(free.motion());
        EXPECT_EQ(steered.rig.hero.velocity, plain.rig.hero.velocity);
        EXPECT_EQ(steered.rig.hero.position, plain.rig.hero.position);
        EXPECT_EQ(steered.rig.hero.velocity == free.rig.hero.velocity, speed == 0.0f);
    }
}

// The pull's velocity aims from the hand, 0.57 to the hero's right, at the
// pull point, at the pull speed; the arrival holds the hero's next point at
// the shortened distance from the target.
TEST(VivavezevPull, TheVelocityAimsFromTheHandAtThePullSpeed) {
    for (const float yaw : {0.0f, 1.2f, -2.5f}) {
        SCOPED_TRACE(yaw);
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        hero.state = 37;
        hero.state_kind = 13;
        hero.rotation.z = f(yaw);
        hero.vivavezev_state.pull_point = {f(104.0f), f(105.0f), f(10.5f)};
        ASSERT_TRUE(vivavezev_motion(hero, rig.args()));
        const float speed = viva_value(hero.vivavezev_state.pull_speed);
        EXPECT_EQ(hero.vivavezev_state.pull_speed, f(0.022222223f));
        // The hand is placed after this frame's turn toward the target.
        const float side = viva_value(hero.rotation.z) - 3.14159265f / 2.0f;
        EXPECT_NE(hero.rotation.z, f(yaw));
        const float hx = 100.5f - 0.57f * std::cos(side), hy = 102.0f - 0.57f * std::sin(side), hz = 10.0f;
        const float dx = 104.0f - hx, dy = 105.0f - hy, dz = 10.5f - hz;
        const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
        EXPECT_NEAR(viva_value(hero.velocity.x), dx * speed / l, 1e-8f);
        EXPECT_NEAR(viva_value(hero.velocity.y), dy * speed / l, 1e-8f);
        EXPECT_NEAR(viva_value(hero.velocity.z), dz * speed / l, 1e-8f);
    }
}

TEST(VivavezevArrive, TheNextPointIsHeldAtTheShortenedDistance) {
    struct Case {
        float distance, target_distance, fd[3];
    };
    const Case cases[] = {{3.0f, 1.0f, {0.05f, 0.0f, 0.02f}}, {1.1f, 1.0f, {0.0f, -0.1f, 0.0f}},
                          {0.5f, 2.0f, {0.0f, 0.0f, 0.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        hero.state = 38;
        VivavezevState& v = hero.vivavezev_state;
        v.pull_point = {f(102.5f), f(103.0f), f(12.0f)};
        v.arrive_distance = f(c.distance);
        v.arrive_target_distance = f(c.target_distance);
        hero.frame_displacement = {f(c.fd[0]), f(c.fd[1]), f(c.fd[2]), {}};
        ASSERT_TRUE(vivavezev_motion(hero, rig.args()));
        const float d = c.distance + std::clamp(c.target_distance - c.distance, -0.16666667f, 0.16666667f);
        EXPECT_EQ(v.arrive_distance, f(d));
        const float px = 100.5f + c.fd[0] * 0.9f, py = 102.0f + c.fd[1] * 0.9f,
                    pz = 10.0f + c.fd[2] * 0.9f - 0.0041666669f;
        const float ex = px - 102.5f, ey = py - 103.0f, ez = pz - 12.0f;
        const float l = std::sqrt(ex * ex + ey * ey + ez * ez);
        EXPECT_NEAR(viva_value(hero.velocity.x), 102.5f + ex * (d / l) - 100.5f, 2e-7f);
        EXPECT_NEAR(viva_value(hero.velocity.y), 103.0f + ey * (d / l) - 102.0f, 2e-7f);
        EXPECT_NEAR(viva_value(hero.velocity.z), 12.0f + ez * (d / l) - 10.0f, 2e-7f);
    }
}

// The swing turns the hero toward the swing heading (0.02, 0.3, 0.07853982),
// and an anchor that turns takes the swing heading toward its facing (the
// facing turned round when it points away from the hero) by (0.02, 0.3, 0).
TEST(VivavezevSwing, TheTurnsOfTheHeroAndOfATurningAnchor) {
    struct Case {
        float yaw, swing_heading, facing;
        bool anchor;
    };
    const Case cases[] = {{0.0f, 1.0f, 0.0f, false}, {0.5f, -1.5f, 0.0f, false}, {0.0f, 0.2f, 0.9f, true},
                          {0.0f, 0.2f, 2.8f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.yaw << " " << c.swing_heading << " " << c.facing);
        VivaSwingRig s;
        HeroRecord& hero = s.rig.hero;
        VivavezevState& v = hero.vivavezev_state;
        hero.rotation.z = f(c.yaw);
        hero.yaw_speed = f(0.01f);
        v.swing_heading = f(c.swing_heading);
        v.swing_heading_speed = f(0.02f);
        v.rope_length = f(3.0f);
        if (c.anchor) {
            s.rig.tick.swing_targets = {SwingTarget{7, 0, {f(100.5f), f(102.0f), f(13.0f)}, f(c.facing), f(3.0f),
                                                    f(1.0f), f(0.0f), f(0.0f), f(0.0f), 1}};
            hero.swing_anchor_kind = 1;
            hero.swing_anchor_handle = 7;
        }
        Ps2Float heading = v.swing_heading, heading_speed = v.swing_heading_speed;
        if (c.anchor) {
            Ps2Float a = f(c.facing);
            if (ps2::kHalfPi < formats::angle_diff_abs(a, f(c.yaw))) a = f(c.facing + 3.14159265f);
            formats::ps2_turn_toward(a, f(0.02f), f(0.3f), ps2::kZero, heading, heading_speed, 0);
        }
        Ps2Float yaw = f(c.yaw), yaw_speed = f(0.01f);
        formats::ps2_turn_toward(heading, f(0.02f), f(0.3f), f(0.07853982f), yaw, yaw_speed, 0);
        ASSERT_TRUE(s.motion());
        EXPECT_EQ(v.swing_heading, heading);
        EXPECT_EQ(v.swing_heading_speed, heading_speed);
        EXPECT_EQ(hero.rotation.z, yaw);
        EXPECT_EQ(hero.yaw_speed, yaw_speed);
    }
}

// After 40 frames, with the stick pushed past 0.25 and the pivot above, the
// item's steering adds min(stick 0.0035, 0.083333336) along the stick's
// heading before the drag: against a step without steering from the
// velocity the model pushed and dragged.
TEST(VivavezevSwing, TheStickPushAgainstAPlainModel) {
    for (const float stick : {0.3f, 0.9f}) {
        SCOPED_TRACE(stick);
        VivaSwingRig steered, plain;
        for (VivaSwingRig* s : {&steered, &plain}) {
            HeroRecord& hero = s->rig.hero;
            hero.state_frames = 41;
            hero.airborne_frames = 0;
            hero.stick_magnitude = f(stick);
            hero.vivavezev_state.rope_length = f(3.0f);
            hero.vivavezev_state.rope_max_rate = f(0.18333334f);
            hero.vivavezev_state.swing_first_half = 0;
            hero.velocity = {f(0.05f), f(0.02f), f(0.0f), {}};
        }
        steered.rig.hero.stick = {f(0.6f), f(-0.8f)};
        steered.rig.hero.vivavezev_state.swing_control = 1;
        ASSERT_TRUE(steered.motion());
        const float h = viva_value(steered.rig.hero.target_heading);
        const float push = std::min(stick * 0.0035f, 0.083333336f);
        float v[3] = {0.05f + push * std::cos(h), 0.02f + push * std::sin(h), 0.0f};
        const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        const float k = 0.016666668f * speed * 0.015f / speed;
        plain.rig.hero.velocity = {f(v[0] - v[0] * k), f(v[1] - v[1] * k), f(v[2] - v[2] * k), {}};
        plain.rig.hero.target_heading = steered.rig.hero.target_heading;
        plain.rig.hero.rotation = steered.rig.hero.rotation;
        plain.rig.hero.yaw_speed = steered.rig.hero.yaw_speed;
        ASSERT_TRUE(plain.motion());
        // The stick points off both axes: both components take the push.
        EXPECT_GT(std::fabs(std::sin(h)), 0.2f);
        EXPECT_GT(std::fabs(std::cos(h)), 0.2f);
        EXPECT_NEAR(viva_value(steered.rig.hero.velocity.x), viva_value(plain.rig.hero.velocity.x), 2e-8f);
        EXPECT_NEAR(viva_value(steered.rig.hero.velocity.y), viva_value(plain.rig.hero.velocity.y), 2e-8f);
    }
}

// The swing's animation stages run only while the item steers and the hero
// is in the air, once the swing turns from falling to rising (or while a
// stage runs); they end the first half.
TEST(VivavezevSwing, TheAnimationStagesStartWhenTheFallTurnsIntoARise) {
    struct Case {
        const char* what;
        uint8_t control;
        int32_t airborne;
        float vz;
        uint8_t stage;
        bool staged;
    };
    const Case cases[] = {
        {"falling into a rise", 1, 1, -0.01f, 0, true},
        {"rising already", 1, 1, 0.01f, 0, false},
        {"on the ground", 1, 0, -0.01f, 0, false},
        {"not steered", 0, 1, -0.01f, 0, false},
        {"a stage running", 1, 1, 0.01f, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VivaSwingRig s;
        HeroRecord& hero = s.rig.hero;
        VivavezevState& v = hero.vivavezev_state;
        v.swing_control = c.control;
        v.swing_first_half = 1;
        v.swing_anim_stage = c.stage;
        v.rope_length = f(3.0f);
        v.rope_rest_length = f(3.0f);
        hero.airborne_frames = c.airborne;
        hero.velocity = {f(0.1f), f(0.0f), f(c.vz), {}};
        ASSERT_TRUE(s.motion());
        EXPECT_EQ(v.swing_first_half, c.staged ? 0 : 1);
    }
}

// Once the swing's start (52) has played out, its loop (53) starts at
// frame 10 over 12 frames and plays at 0.3.
TEST(VivavezevSwing, TheLoopFollowsTheStart) {
    for (const bool ended : {true, false}) {
        VivaSwingRig s;
        s.rig.anim.state.target_seq = s.rig.anim.state.active_seq = 52;
        s.rig.anim.state.flags = ended ? anim_flag::kEnded : 0;
        s.rig.hero.anim_speed = f(0.7f);
        s.rig.hero.vivavezev_state.rope_length = f(3.0f);
        ASSERT_TRUE(s.motion());
        EXPECT_EQ(s.rig.anim.state.target_seq, ended ? 53 : 52);
        EXPECT_EQ(s.rig.hero.anim_speed, ended ? f(0.3f) : f(0.7f));
    }
}

// The fall after a swing starts its falling pose once, after 17 frames or
// higher than 1.75.
TEST(VivavezevAfterSwing, TheFallPoseStartsOnce) {
    struct Case {
        uint32_t phase;
        int32_t frames;
        float ground_distance;
        bool starts;
    };
    for (const Case& c : {Case{0, 18, 1.0f, true}, Case{0, 17, 1.0f, false}, Case{0, 5, 1.8f, true},
                          Case{0, 5, 1.75f, false}, Case{1, 18, 3.0f, false}}) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        hero.state = 45;
        hero.state_kind = 2;
        hero.state_phase = c.phase;
        hero.state_frames = c.frames;
        hero.airborne_frames = 5;
        hero.ground_distance = f(c.ground_distance);
        hero.activity_code = 0;
        rig.anim.state.target_seq = 3;
        vivavezev_step(hero, rig.args());
        EXPECT_EQ(rig.anim.state.target_seq == 11, c.starts) << c.phase << " " << c.frames;
        EXPECT_EQ(hero.activity_code, c.starts ? 7 : 0);
        EXPECT_EQ(hero.state_phase, c.starts ? 1u : c.phase);
    }
}

TEST(VivavezevFire, IdleOnceTheVivavezevIsPutAway) {
    for (const uint32_t item : {12u, 8u}) {
        HeroRig rig;
        rig.hero.held_item_id = item;
        rig.hero.vivavezev_state.pull_point = {f(104.5f), f(105.0f), f(10.0f)};
        ASSERT_TRUE(hero_set_state(rig.hero, rig.args(), 36, true));
        EXPECT_FLOAT_EQ(viva_value(rig.hero.target_heading), std::atan2(3.0f, 4.0f));
        vivavezev_step(rig.hero, rig.args());
        EXPECT_EQ(rig.hero.state, item == 12 ? 36u : 0u);
    }
}

// The firing stance stops the hero: on the ground he is pressed down by
// 0.015, in the air his fall goes on from its effective speed less
// 0.0066666668.
TEST(VivavezevFire, TheStanceStopsTheHeroAndPressesHimDown) {
    for (const int32_t airborne : {0, 4}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.state = 36;
        h.state_kind = 14;
        h.airborne_frames = airborne;
        h.velocity = {f(0.2f), f(-0.1f), f(0.3f), {}};
        h.effective_velocity_z.z = f(-0.05f);
        ASSERT_TRUE(vivavezev_motion(h, rig.args()));
        EXPECT_EQ(h.velocity.x, f(0.0f)) << airborne;
        EXPECT_EQ(h.velocity.y, f(0.0f)) << airborne;
        EXPECT_EQ(h.velocity.z, airborne == 0 ? f(-0.015f) : f(-0.05f - 0.0066666668f)) << airborne;
    }
}

}  // namespace
}  // namespace qz::game::test

namespace qz::game::test {
namespace {

struct VivaRun {
    std::vector<uint64_t> digests;
    std::vector<uint32_t> states;
    std::vector<float> distance;  // to the target
};

void viva_run_tick(HeroRig& rig, VivaRun& out, uint32_t buttons, const std::array<float, 3>& target) {
    rig.step(pad_stick(0.0f, 0.0f, buttons));
    Digest d;
    digest_fields(d, rig);
    out.digests.push_back(d.finish());
    out.states.push_back(rig.hero.state);
    const float dx = viva_value(rig.hero.position.x) - target[0], dy = viva_value(rig.hero.position.y) - target[1],
                dz = viva_value(rig.hero.position.z) - target[2];
    out.distance.push_back(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// A pull toward a listed target 8 away and 2 up, the button held: 150 ticks.
VivaRun viva_pull_run() {
    HeroRig rig(Ps2Vec{f(98.0f), f(102.0f), f(10.0f), {}}, 91);
    const std::array<float, 3> target{106.0f, 102.0f, 12.0f};
    rig.tick.swing_targets = {SwingTarget{5, 0, {f(target[0]), f(target[1]), f(target[2])}}};
    rig.hero.pull_target_kind = 1;
    rig.hero.pull_target_handle = 5;
    rig.hero.held_item_id = 12;
    rig.hero.attack_button_mask = pad::kR1;
    EXPECT_TRUE(hero_set_state(rig.hero, rig.args(), 37, true));
    VivaRun out;
    for (int t = 0; t < 150; ++t) viva_run_tick(rig, out, pad::kR1, target);
    return out;
}

TEST(VivavezevPullRun, ReeledInThenDownAgain) {
    const VivaRun first = viva_pull_run();
    const VivaRun second = viva_pull_run();
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kVivaRunGoldens, "VivavezevPullRun.ReeledIn", first.digests));
    size_t left = 0;
    while (left < first.states.size() && first.states[left] == 37) ++left;
    ASSERT_LT(left, first.states.size());
    EXPECT_LT(first.distance[left - 1], 2.5f);  // braked about 1.9 before it
    EXPECT_LT(first.distance[left - 1], first.distance[0] - 5.0f);
    EXPECT_TRUE(first.states[left] == 0 || first.states[left] == 6) << first.states[left];
}

// A swing under a target 3 above, the button held for 100 ticks, then let
// go: 200 ticks.
VivaRun viva_swing_run() {
    HeroRig rig(Ps2Vec{f(100.5f), f(102.0f), f(11.0f), {}}, 92);
    const std::array<float, 3> pivot{102.5f, 102.0f, 14.0f};
    rig.tick.swing_targets = {SwingTarget{9, 0, {f(pivot[0]), f(pivot[1]), f(pivot[2])}, f(0.0f), f(2.5f), f(0.3f),
                                          f(0.0f), f(0.0f), f(0.0f), 0}};
    rig.hero.swing_target_kind = 1;
    rig.hero.swing_target_handle = 9;
    rig.hero.held_item_id = 12;
    rig.hero.attack_button_mask = pad::kR1;
    EXPECT_TRUE(hero_set_state(rig.hero, rig.args(), 44, true));
    rig.hero.vivavezev_state.swing_control = 1;
    VivaRun out;
    for (int t = 0; t < 200; ++t) viva_run_tick(rig, out, t < 100 ? pad::kR1 : 0, pivot);
    return out;
}

TEST(VivavezevSwingRun, SwingsOnTheRopeThenFallsAndLands) {
    const VivaRun first = viva_swing_run();
    const VivaRun second = viva_swing_run();
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kVivaRunGoldens, "VivavezevSwingRun.Swings", first.digests));
    // Dropped onto the floor first, then reeled up and held on the rope.
    for (size_t t = 0; t < 100; ++t) {
        ASSERT_EQ(first.states[t], 44u) << t;
        if (t >= 10) {
            EXPECT_LT(first.distance[t], 3.8f) << t;
        }
    }
    EXPECT_NEAR(first.distance[99], 2.5f + 0.15f, 0.6f);  // the rope at its rest length
    EXPECT_EQ(first.states[100], 45u);
    EXPECT_NE(first.states.back(), 44u);
    EXPECT_NE(first.states.back(), 45u);  // landed
}

}  // namespace
}  // namespace qz::game::test
