// A joint spring's step limit: with none the angle turns as far as the rates
// take it; with one it turns at most that far a step and snaps onto its
// target within a hundredth of the limit. Hand-worked figures, a run of
// steps, and random springs against a plainly written turn.
#include <gtest/gtest.h>

#include <random>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hero_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;

JointSpring turning_spring(float angle, float target, float limit) {
    JointSpring s;
    s.angle[0] = f(angle);
    s.angle_impulse[0] = f(target);
    s.stiffness = f(0.2f);
    s.damping = f(0.5f);
    s.scale_request = f(1.0f);
    s.rate3 = f(limit);
    return s;
}

TEST(JointSpringLimit, HandWorkedSteps) {
    struct Case {
        const char* what;
        float angle, target, limit;
        uint32_t angle_after, speed_after;
    };
    const Case cases[] = {
        // 0.2 x 1.0: the turn the rates give.
        {"no limit", 0.0f, 1.0f, 0.0f, f(0.2f).bits, f(0.2f).bits},
        {"limited", 0.0f, 1.0f, 0.01f, f(0.01f).bits, f(0.01f).bits},
        {"limited the other way", 0.0f, -1.0f, 0.01f, f(-0.01f).bits, f(-0.01f).bits},
        // 0.00005 short: the step of 0.00001 leaves it within 0.0001 of the
        // target, so it snaps onto it and stops.
        {"snaps within a hundredth of the limit", 0.99995f, 1.0f, 0.01f, f(1.0f).bits, 0},
    };
    for (const Case& c : cases) {
        JointSpring s = turning_spring(c.angle, c.target, c.limit);
        joint_spring_step(s);
        EXPECT_EQ(s.angle[0].bits, c.angle_after) << c.what;
        EXPECT_EQ(s.angle_speed[0].bits, c.speed_after) << c.what;
        EXPECT_EQ(s.active, 1) << c.what;
    }
    // Without the limit the same spring stops short of the target.
    JointSpring s = turning_spring(0.99995f, 1.0f, 0.0f);
    joint_spring_step(s);
    EXPECT_NE(s.angle[0].bits, f(1.0f).bits);
    EXPECT_NE(s.angle_speed[0].bits, 0u);
}

TEST(JointSpringLimit, ARunOfStepsNeverTurnsFartherThanTheLimit) {
    JointSpring s = turning_spring(0.0f, 1.0f, 0.01f);
    float last = 0.0f;
    for (int step = 0; step < 30; ++step) {
        s.angle_impulse[0] = f(1.0f);  // the step clears its targets
        joint_spring_step(s);
        const float now = s.angle[0].to_host();
        EXPECT_LE(now - last, 0.0100001f) << step;
        EXPECT_GT(now, last) << step;
        last = now;
    }
    EXPECT_NEAR(last, 0.3f, 1e-4f);
}

// The turn written out for an angle and a target of one sign, within one of
// zero (no wrap, the shorter way).
struct Turned {
    Ps2Float angle, speed;
};
Turned model_turn(Ps2Float angle, Ps2Float speed, Ps2Float target, Ps2Float k, Ps2Float c, Ps2Float limit) {
    using formats::ps2_order_value;
    const Ps2Float delta = target - angle;
    Ps2Float s = speed + (k * delta - speed * c);
    if (!limit.negative() && !limit.is_zero()) {
        if (ps2_order_value(s) > ps2_order_value(limit)) s = limit;
        if (ps2_order_value(s) < -ps2_order_value(limit)) s = -limit;
    }
    const Ps2Float reach = formats::ps2_abs(delta);
    if (!(s.is_zero() && delta.is_zero())) {
        if (ps2_order_value(s) > ps2_order_value(reach)) s = reach;
        if (ps2_order_value(s) < -ps2_order_value(reach)) s = -reach;
    }
    Ps2Float next = angle + s;
    const Ps2Float tolerance = limit * ps2::kHundredth;
    const Ps2Float left = target - next;
    if (!(left.is_zero() && tolerance.is_zero()) &&
        ps2_order_value(tolerance) > ps2_order_value(formats::ps2_abs(left))) {
        next = target;
        s = ps2::kZero;
    }
    return {next, s};
}

TEST(JointSpringLimit, RandomSpringsWithAndWithoutTheLimitMatchTheModel) {
    std::mt19937 gen(926);
    const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); };
    int snapped = 0, capped = 0;
    for (int i = 0; i < 6000; ++i) {
        JointSpring s;
        const float sign = (i & 1) != 0 ? 1.0f : -1.0f;
        for (size_t axis = 0; axis < 3; ++axis) {
            s.angle[axis] = f(sign * uniform(0.01f, 0.99f));
            s.angle_impulse[axis] = f(sign * uniform(0.01f, 0.99f));
            s.angle_speed[axis] = f(uniform(-0.05f, 0.05f));
        }
        s.stiffness = f(uniform(0.0f, 0.3f));
        s.damping = f(uniform(0.0f, 0.6f));
        s.scale_request = f(1.0f);
        const int kind = i % 3;
        s.rate3 = kind == 0 ? f(0.0f) : kind == 1 ? f(0.01f) : f(uniform(0.001f, 0.05f));
        JointSpring want = s;
        for (size_t axis = 0; axis < 3; ++axis) {
            const Turned t = model_turn(s.angle[axis], s.angle_speed[axis], s.angle_impulse[axis], s.stiffness,
                                        s.damping, s.rate3);
            want.angle[axis] = t.angle;
            want.angle_speed[axis] = t.speed;
            snapped += t.angle == s.angle_impulse[axis] ? 1 : 0;
            capped += (kind != 0 && (t.speed == s.rate3 || t.speed == -s.rate3)) ? 1 : 0;
        }
        want.angle_impulse = {};
        want.active = 1;
        want.scale = s.scale_request;
        joint_spring_step(s);
        ASSERT_EQ(s, want) << "spring " << i << " limit " << s.rate3.to_host();
    }
    EXPECT_GT(snapped, 50);  // both ends of the limit were met
    EXPECT_GT(capped, 500);
}

}  // namespace
}  // namespace qz::game
