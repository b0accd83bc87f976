#include "qz-game2/src/hero/physics/angle_turn.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "qz-game2/src/hero/hero_record.hpp"

namespace qz::game2 {
namespace {

// The damped turn in double precision, the shorter way: the float routine
// follows it to within rounding.
struct Kep2TurnModel {
    double angle, rate;
    double step(double target, double gain, double damping, double max_rate) {
        const double pi = std::numbers::pi;
        auto wrap = [pi](double a) { return a >= pi ? a - 2 * pi : a < -pi ? a + 2 * pi : a; };
        const double diff = wrap(target - angle);
        rate = std::clamp(rate, -std::fabs(diff), std::fabs(diff));
        rate = gain * diff - damping * rate + rate;
        if (max_rate > 0) rate = std::clamp(rate, -max_rate, max_rate);
        rate = std::clamp(rate, -std::fabs(diff), std::fabs(diff));
        angle = wrap(angle + rate);
        return wrap(target - angle);
    }
};

TEST(Kep2AngleTurn, FollowsTheDampedModelAndLandsOnTheTarget) {
    struct Case {
        const char* what;
        float start, target, gain, damping, max_rate;
    };
    const Case cases[] = {
        {"ground turn", 0.0f, 1.0f, 0.02f, 0.17f, 0.16580628f},
        {"jump turn", 0.5f, -2.0f, 0.015f, 0.2f, 0.2500114f},
        {"through pi", 3.0f, -3.0f, 0.04f, 0.2f, 0.1163553f},
        {"stand turn", -1.0f, -0.2f, 0.002f, 0.07f, 0.1163553f},
    };
    for (const Case& c : cases) {
        float angle = c.start, rate = 0.0f;
        Kep2TurnModel model{c.start, 0.0};
        int ticks = 0;
        float remaining = 1.0f;
        while (remaining != 0.0f && ticks < 2000) {
            remaining = angle_turn_step(c.target, c.gain, c.damping, c.max_rate, angle, rate);
            const double want = model.step(c.target, c.gain, c.damping, c.max_rate);
            ++ticks;
            ASSERT_LE(std::fabs(rate), c.max_rate) << c.what << " tick " << ticks;
            if (remaining != 0.0f) {
                ASSERT_NEAR(angle, model.angle, 2e-5) << c.what << " tick " << ticks;
                ASSERT_NEAR(remaining, want, 2e-5) << c.what << " tick " << ticks;
                ASSERT_GE(angle, -kKep2Pi) << c.what;
                ASSERT_LT(angle, kKep2Pi) << c.what;
            }
        }
        EXPECT_LT(ticks, 2000) << c.what;
        EXPECT_EQ(angle, c.target) << c.what;
        EXPECT_EQ(rate, 0.0f) << c.what;
    }
    // "through pi" goes up past pi, not down through 0.
    float angle = 3.0f, rate = 0.0f;
    angle_turn_step(-3.0f, 0.04f, 0.2f, 0.1163553f, angle, rate);
    EXPECT_GT(rate, 0.0f);
}

TEST(Kep2AngleTurn, RateLimitsAndForcedWays) {
    // A strong gain does not overshoot: the rate stops at the difference.
    float angle = 0.0f, rate = 0.0f;
    EXPECT_EQ(angle_turn_step(0.3f, 5.0f, 0.0f, 1.0f, angle, rate), 0.0f);
    EXPECT_EQ(angle, 0.3f);
    // A rate left from before is cut to the difference first.
    angle = 0.0f, rate = -2.0f;
    angle_turn_step(0.5f, 0.1f, 0.5f, 0.0f, angle, rate);
    EXPECT_FLOAT_EQ(rate, 0.1f * 0.5f - 0.5f * -0.5f + -0.5f);
    // What remains must be below 1 % of the max rate (here exactly 1.0) to snap.
    angle = 0.0f, rate = 0.0f;
    EXPECT_EQ(angle_turn_step(2.0f, 0.5f, 0.0f, 100.0f, angle, rate), 1.0f);
    EXPECT_EQ(angle, 1.0f);
    // No max rate: no clamp but the difference, and no snap to the target.
    angle = 0.0f, rate = 0.0f;
    EXPECT_FLOAT_EQ(angle_turn_step(1.0f, 0.5f, 0.0f, 0.0f, angle, rate), 0.5f);
    EXPECT_FLOAT_EQ(angle, 0.5f);

    struct Case {
        Kep2TurnWay way;
        float target;
        bool up;  // the angle first moves up
    };
    const Case cases[] = {
        {Kep2TurnWay::Shorter, 0.5f, true},          {Kep2TurnWay::Clockwise, 0.5f, false},
        {Kep2TurnWay::CounterClockwise, -0.5f, true}, {Kep2TurnWay::Shorter, -0.5f, false},
        // Within a tenth of a degree the forced way is not taken (and the
        // turn lands on the target at once).
        {Kep2TurnWay::Clockwise, 0.001f, true},
    };
    for (const Case& c : cases) {
        angle = 0.0f, rate = 0.0f;
        const float left = angle_turn_step(c.target, 0.05f, 0.2f, 0.2f, angle, rate, c.way);
        EXPECT_EQ(angle > 0.0f, c.up) << int(c.way) << " " << c.target;
        if (c.way != Kep2TurnWay::Shorter && std::fabs(c.target) > 0.01f) {
            EXPECT_GT(std::fabs(left), kKep2Pi) << "the long way round remains";
        }
    }
}

}  // namespace
}  // namespace qz::game2
