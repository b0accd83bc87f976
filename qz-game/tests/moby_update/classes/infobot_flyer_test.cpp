// The flying infobot's flight helpers: the angle wrap, the rate-limited
// turn (both constant sets, both clamps, across ±π), levelling out, the
// move that never overshoots and banks into its direction, and the speed
// that brakes within its braking distance.
#include "qz-game/src/moby_update/classes/infobot_flyer.hpp"

#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {
namespace {

namespace fp = infobot_flyer_pvar;

float hf(Ps2Float v) { return v.to_host(); }
Ps2Float wf(float v) { return Ps2Float::from_host(v); }

struct InfobotHelpersRig {
    MobyArray table;
    InfobotHelpersRig() {
        table.records.resize(1);
        table.records[0].pvars.assign(fp::kBlock, 0);
    }
    MobyRecord& m() { return table[0]; }
    float rate(uint64_t at) const { return hf(pvar_read_word(table, 0, at)); }
    void set_rate(uint64_t at, float v) { pvar_write_f32(table, 0, at, wf(v)); }
};

TEST(InfobotFlyer, TheWrap) {
    const float pi = 3.14159265f, two_pi = 6.2831855f;
    struct Case {
        float in, out;
    };
    const Case cases[] = {
        {0.0f, 0.0f},  {3.0f, 3.0f},   {pi, pi - two_pi}, {-pi, -pi}, {4.0f, 4.0f - two_pi},
        {-3.2f, -3.2f + two_pi}, {-7.0f, -7.0f + two_pi},
    };
    for (const Case& c : cases) EXPECT_EQ(infobot_wrap(c.in), c.out) << c.in;
    EXPECT_TRUE(std::isnan(infobot_wrap(std::numeric_limits<float>::quiet_NaN())));
}

TEST(InfobotFlyer, TheTurn) {
    struct Case {
        float heading, target, old_rate;
        bool circling;
        float rate, heading_after;
    };
    const Case cases[] = {
        // Full error: gain 0.01 less damping 0.3 of the old rate, plus the old rate.
        {0.0f, 2.0f, 0.09f, false, 0.073f, 0.073f},
        {0.0f, -2.0f, 0.0f, false, -0.01f, -0.01f},
        // The limit of 0.1, then the error itself.
        {0.0f, 2.0f, 0.2f, false, 0.1f, 0.1f},
        {0.0f, 0.05f, 0.09f, false, 0.05f, 0.05f},
        {1.0f, 1.0f, 0.05f, false, 0.0f, 1.0f},
        // Across ±π the short way, and the heading wrapped.
        {3.1f, -3.1f, 0.09f, false, 0.0682958f, -3.1148899f},
        // The circling constants: limit 0.20943953.
        {0.0f, 1.0f, 0.0f, true, 0.20943953f, 0.20943953f},
        {0.0f, -1.0f, 0.1f, true, -0.20943953f, -0.20943953f},
    };
    for (const Case& c : cases) {
        InfobotHelpersRig r;
        r.m().rotation.z = wf(c.heading);
        r.set_rate(fp::kTurnRate, c.old_rate);
        if (c.circling)
            flyer_turn(r.table, 0, c.target, kFlyerCircleGain, kFlyerCircleDamping, kFlyerCircleLimit);
        else
            flyer_turn(r.table, 0, c.target, kFlyerTurnGain, kFlyerTurnDamping, kFlyerTurnLimit);
        const std::string what = fmt::format("heading {} target {} rate {}", c.heading, c.target, c.old_rate);
        EXPECT_NEAR(r.rate(fp::kTurnRate), c.rate, 1e-6) << what;
        EXPECT_NEAR(hf(r.m().rotation.z), c.heading_after, 1e-6) << what;
    }
    // A small error: the rate is gain × error / (π / 20).
    InfobotHelpersRig r;
    flyer_turn(r.table, 0, 0.001f, kFlyerTurnGain, kFlyerTurnDamping, kFlyerTurnLimit);
    EXPECT_NEAR(r.rate(fp::kTurnRate), 0.01f * 0.001f / 0.15707964f, 1e-9);
}

TEST(InfobotFlyer, LevellingOut) {
    struct Case {
        float roll, roll_rate, pitch, pitch_rate;
        float roll_after, roll_rate_after, pitch_after, pitch_rate_after;
    };
    const Case cases[] = {
        // Far off: the gains alone.
        {0.5f, 0.0f, 0.5f, 0.0f, 0.5f - 0.00014544412f, -0.00014544412f, 0.5f - 0.00029088825f, -0.00029088825f},
        {-0.5f, 0.0f, -0.5f, 0.0f, -0.5f + 0.00014544412f, 0.00014544412f, -0.5f + 0.00029088825f,
         0.00029088825f},
        // Fast: held to the limits 0.013089971 and 0.026179941.
        {0.5f, -0.02f, 0.5f, -0.04f, 0.5f - 0.013089971f, -0.013089971f, 0.5f - 0.026179941f, -0.026179941f},
        // Nearly level: the step stops at 0.
        {0.0001f, -0.013f, -0.0002f, 0.026f, 0.0f, -0.0001f, 0.0f, 0.0002f},
        // Level: stays, the rates fall to 0.
        {0.0f, 0.01f, 0.0f, -0.01f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        InfobotHelpersRig r;
        r.m().rotation.x = wf(c.roll);
        r.m().rotation.y = wf(c.pitch);
        r.set_rate(fp::kRollRate, c.roll_rate);
        r.set_rate(fp::kPitchRate, c.pitch_rate);
        flyer_level_out(r.table, 0);
        const std::string what = fmt::format("roll {} {} pitch {} {}", c.roll, c.roll_rate, c.pitch, c.pitch_rate);
        EXPECT_NEAR(hf(r.m().rotation.x), c.roll_after, 1e-7) << what;
        EXPECT_NEAR(r.rate(fp::kRollRate), c.roll_rate_after, 1e-7) << what;
        EXPECT_NEAR(hf(r.m().rotation.y), c.pitch_after, 1e-7) << what;
        EXPECT_NEAR(r.rate(fp::kPitchRate), c.pitch_rate_after, 1e-7) << what;
    }
}

TEST(InfobotFlyer, TheMoveAndItsBank) {
    struct Case {
        std::array<float, 3> target;
        float speed, heading;
        std::array<float, 3> after;
        float roll_rate, pitch_rate;  // toward the bank targets
    };
    const Case cases[] = {
        // Speed along the way, straight ahead: the roll target 1.3089968 × speed.
        {{3, 4, 0}, 0.25f, 0.927295f, {0.15f, 0.2f, 0}, 0.00014544412f, 0.0f},
        // Never past the target.
        {{0.1f, 0, 0}, 0.25f, 0.0f, {0.1f, 0, 0}, 0.00014544412f, 0.0f},
        // Sideways (a quarter turn left): the pitch target −1.3089968 × speed.
        {{0, 2, 0}, 0.25f, 0.0f, {0, 0.25f, 0}, 0.0f, -0.00029088825f},
        // Up: atan2 of a vertical move is 0, so the bank is the forward one.
        {{0, 0, 5}, 0.25f, 0.0f, {0, 0, 0.25f}, 0.00014544412f, 0.0f},
        // A slow move: the roll error 1.3089968 × 0.1 is under π / 20, the gain scaled down.
        {{5, 0, 0}, 0.1f, 0.0f, {0.1f, 0, 0}, 0.00014544412f * (1.3089968f * 0.1f / 0.15707964f), 0.0f},
        // At the target: no move; the heading still sets the bank.
        {{0, 0, 0}, 0.25f, 3.14159265f / 2, {0, 0, 0}, 0.0f, 0.00029088825f},
        // No speed: no move and no bank.
        {{3, 4, 0}, 0.0f, 0.0f, {0, 0, 0}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        InfobotHelpersRig r;
        r.m().rotation.z = wf(c.heading);
        r.set_rate(fp::kSpeed, c.speed);
        flyer_move(r.table, 0, {wf(c.target[0]), wf(c.target[1]), wf(c.target[2]), wf(1.0f)});
        const std::string what =
            fmt::format("to {} {} {} speed {} heading {}", c.target[0], c.target[1], c.target[2], c.speed, c.heading);
        EXPECT_NEAR(hf(r.m().position.x), c.after[0], 1e-6) << what;
        EXPECT_NEAR(hf(r.m().position.y), c.after[1], 1e-6) << what;
        EXPECT_NEAR(hf(r.m().position.z), c.after[2], 1e-6) << what;
        EXPECT_NEAR(r.rate(fp::kRollRate), c.roll_rate, 1e-7) << what;
        EXPECT_NEAR(r.rate(fp::kPitchRate), c.pitch_rate, 1e-7) << what;
        EXPECT_FLOAT_EQ(r.rate(fp::kSpeed), c.speed) << what << ": the speed stays";
    }
}

TEST(InfobotFlyer, TheSpeed) {
    struct Case {
        float speed;
        std::array<float, 3> to_end;
        float floor, after;
    };
    const Case cases[] = {
        {0.1f, {0, 2.0f, 0}, 0.0f, 0.1f + 0.004444445f},  // 0.01 / 0.00888889 = 1.125 < 2: faster
        {0.1f, {0, 1.0f, 0}, 0.0f, 0.1f - 0.004444445f},  // within 1.125: braking
        {0.1f, {0, 1.1249f, 0}, 0.0f, 0.1f - 0.004444445f},
        {0.1f, {0, 1.1251f, 0}, 0.0f, 0.1f + 0.004444445f},
        // The distance over all three axes: 1.212 (faster), 1.0 (braking).
        {0.1f, {0.7f, 0.7f, 0.7f}, 0.0f, 0.1f + 0.004444445f},
        {0.1f, {-0.6f, 0.48f, -0.64f}, 0.0f, 0.1f - 0.004444445f},
        {0.1f, {1.2f, 0, 0}, 0.0f, 0.1f + 0.004444445f},
        {0.1f, {0, 0, -1.2f}, 0.0f, 0.1f + 0.004444445f},
        {0.265f, {0, 100.0f, 0}, 0.0f, 0.26666668f},  // the top speed
        {0.26666668f, {0, 100.0f, 0}, 0.0f, 0.26666668f},
        {0.002f, {0, 0, 0}, 1.0f / 600, 1.0f / 600},  // not below the floor
        {0.0f, {0, 0, 0}, 0.0f, 0.0f},                // at the end, standing
        {0.0f, {0, 0.001f, 0}, 0.0f, 0.004444445f},
    };
    for (const Case& c : cases) {
        InfobotHelpersRig r;
        r.m().position = {wf(1.0f), wf(2.0f), wf(3.0f), wf(1.0f)};
        r.set_rate(fp::kSpeed, c.speed);
        flyer_speed(r.table, 0, {wf(1.0f + c.to_end[0]), wf(2.0f + c.to_end[1]), wf(3.0f + c.to_end[2]), wf(1.0f)},
                    c.floor);
        EXPECT_FLOAT_EQ(r.rate(fp::kSpeed), c.after)
            << fmt::format("speed {} to the end {} {} {} floor {}", c.speed, c.to_end[0], c.to_end[1], c.to_end[2],
                           c.floor);
    }
}

}  // namespace
}  // namespace qz::game
