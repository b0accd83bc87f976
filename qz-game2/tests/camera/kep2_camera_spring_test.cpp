/*
 * Compares the camera's damped step, and its three-axis form, with a plain model bit for bit. The
 * caller owns the speed and passes it back in for each step, so a rounding difference in one step
 * would carry into the later ones.
 */
#include "qz-game2/src/camera/kep2_camera.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

using qz::game2::Kep2Vec3;

// The step as a reader would write it from its description.
float spring_model(float x, float& s, float t, float k, float c) {
    const float d = t - x;
    // Keep this grouping: an algebraically equal form may round differently and fail the bit
    // comparison.
    const float raw = (k * d - c * s) + s;
    // The speed may not exceed the remaining difference, so a step can reach the target but not
    // pass it; at the target it becomes 0.
    s = std::clamp(raw, -std::fabs(d), std::fabs(d));
    return x + s;
}

struct SpringCase {
    const char* name;
    float x, s, t, k, c;
};

TEST(Kep2CameraSpring, MatchesThePlainModelOverManySteps) {
    const SpringCase cases[] = {
        {"base gain from rest", 0.0f, 0.0f, 1.5f, 0.015f, 0.2f},
        {"moving away from target", 2.0f, 0.3f, -1.0f, 0.0125f, 0.2f},
        {"speed held to the remaining difference", 0.0f, 5.0f, 0.1f, 0.015f, 0.2f},
        {"large gain overshoot is clamped", -3.0f, 0.0f, 4.0f, 3.0f, 0.0f},
        {"already at target", 7.25f, 0.0f, 7.25f, 0.015f, 0.2f},
        {"negative values", -0.5f, -0.01f, -4.64f, 0.003f, 0.2f},
    };
    for (const SpringCase& c : cases) {
        SCOPED_TRACE(c.name);
        float x = c.x, s = c.s, mx = c.x, ms = c.s;
        for (int i = 0; i < 400; ++i) {
            x = qz::game2::kep2_damped_step(x, s, c.t, c.k, c.c);
            mx = spring_model(mx, ms, c.t, c.k, c.c);
            // Compared as bits because a float comparison would take 0 and -0 as equal.
            ASSERT_EQ(std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(mx)) << "step " << i;
            ASSERT_EQ(std::bit_cast<uint32_t>(s), std::bit_cast<uint32_t>(ms)) << "step " << i;
            // Never beyond the target on the far side from the start.
            if (c.t >= c.x) {
                // The side is chosen by the case's starting value, not by the current x.
                ASSERT_LE(x, c.t);
            } else {
                ASSERT_GE(x, c.t);
            }
        }
    }
}

// From 0 to 0.1 with speed 5 the raw speed is 0.0015 - 1 + 5 = 4.0015, held to 0.1. The second
// call does the same downward, held to -0.5.
TEST(Kep2CameraSpring, ClampedSpeedLandsExactlyOnTarget) {
    float s = 5.0f;
    const float x = qz::game2::kep2_damped_step(0.0f, s, 0.1f, 0.015f, 0.2f);
    EXPECT_EQ(s, 0.1f);
    EXPECT_EQ(x, 0.1f);
    float back = -9.0f;
    EXPECT_EQ(qz::game2::kep2_damped_step(1.0f, back, 0.5f, 0.015f, 0.2f), 0.5f);
    EXPECT_EQ(back, -0.5f);
}

TEST(Kep2CameraSpring, VectorFormStepsEachAxisWithItsOwnSpeed) {
    const Kep2Vec3 from{0.0f, 1.0f, -2.0f};
    const Kep2Vec3 to{1.5f, -3.0f, 0.25f};
    Kep2Vec3 speed{0.01f, -0.4f, 0.0f};
    // Copied before the call, which overwrites the speeds.
    Kep2Vec3 model_speed = speed;
    const Kep2Vec3 got = qz::game2::spring_step3(from, to, 0.015f, 0.2f, speed);
    for (size_t a = 0; a < 3; ++a) {
        SCOPED_TRACE(a);
        const float want = spring_model(from[a], model_speed[a], to[a], 0.015f, 0.2f);
        EXPECT_EQ(std::bit_cast<uint32_t>(got[a]), std::bit_cast<uint32_t>(want));
        EXPECT_EQ(std::bit_cast<uint32_t>(speed[a]), std::bit_cast<uint32_t>(model_speed[a]));
    }
}

// The bad value comes once through the target and once through the start of a single axis; the
// message must match too.
TEST(Kep2CameraSpringDeathTest, NotANumberDifferenceStopsTheProgram) {
    float s = 0.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_DEATH(qz::game2::kep2_damped_step(0.0f, s, nan, 0.015f, 0.2f), "not a number");
    Kep2Vec3 speed{};
    EXPECT_DEATH(qz::game2::spring_step3({0.0f, nan, 0.0f}, {}, 0.015f, 0.2f, speed), "not a number");
}

}  // namespace
