/*
 * Checks free flight from pad bytes to hero position. The left stick's bytes become values from -1
 * to 1, a step moves the point relative to the line from the camera to it, and the result is
 * turned into console floats. Broken or coinciding cameras must still give finite points.
 */
#include "qz-engine/src/gameplay/free_fly.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qz::engine::gameplay {
namespace {

game::PadFrame pad(uint8_t x, uint8_t y, uint16_t buttons = 0) {
    game::PadFrame p;
    p.left_x = x;
    p.left_y = y;
    // Fully to one side rather than centred, so any use of it would upset the expected values.
    p.right_x = 0;  // the right stick is not used
    p.buttons = buttons;
    return p;
}

TEST(FreeFly, StickValuesFromTheLeftStickBytes) {
    struct Case {
        uint8_t byte;
        float want;
    };
    // The value is (byte - 127.5) / 127.5. No byte gives exactly 0: 127 and 128 lie half a step to
    // either side.
    const Case cases[] = {{0, -1.0f}, {255, 1.0f}, {127, -0.5f / 127.5f}, {128, 0.5f / 127.5f}};
    for (const Case& c : cases) {
        const FreeFlyInput in = free_fly_input(pad(c.byte, 255 - c.byte, 0x0042));
        EXPECT_FLOAT_EQ(in.stick[0], c.want) << int(c.byte);
        // 255 - byte mirrors the value, so the second axis has the opposite sign.
        EXPECT_FLOAT_EQ(in.stick[1], -c.want) << int(c.byte);
        EXPECT_EQ(in.buttons, 0x0042);
    }
}

TEST(FreeFly, ThePointMovesRelativeToTheCamera) {
    const std::array<float, 3> camera = {0, 0, 0};
    const std::array<float, 3> point = {0, 10, 5};  // straight ahead of the camera along +y
    struct Case {
        const char* name;
        game::PadFrame pad;
        std::array<float, 3> want;
    };
    // A step is 0.2, or 0.6 with R2. A resting byte of 128 still adds 0.2 x 0.5 / 127.5, about
    // 0.0008, which the expected values include.
    const Case cases[] = {
        {"stick up: away from the camera", pad(128, 0), {0.2f * (0.5f / 127.5f), 10.2f, 5}},
        {"stick right with R2: 0.6 to the right", pad(255, 128, 0x0002), {0.6f, 10 - 0.6f * (0.5f / 127.5f), 5}},
        {"R1 raises", pad(128, 128, 0x0008), {0.2f * (0.5f / 127.5f), 10 - 0.2f * (0.5f / 127.5f), 5.2f}},
        {"cross raises", pad(128, 128, 0x0040), {0.2f * (0.5f / 127.5f), 10 - 0.2f * (0.5f / 127.5f), 5.2f}},
        {"L1 lowers", pad(128, 128, 0x0004), {0.2f * (0.5f / 127.5f), 10 - 0.2f * (0.5f / 127.5f), 4.8f}},
        {"R1 and L1 cancel", pad(128, 128, 0x000c), {0.2f * (0.5f / 127.5f), 10 - 0.2f * (0.5f / 127.5f), 5}},
    };
    for (const Case& c : cases) {
        const std::array<float, 3> got = free_fly_step(point, camera, free_fly_input(c.pad));
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-5f) << c.name << " axis " << i;
    }
}

TEST(FreeFly, DegenerateCamerasStayFinite) {
    const FreeFlyInput up = free_fly_input(pad(255, 0));
    // Exactly above the camera: the 0.001 floor, no horizontal move.
    const std::array<float, 3> above = free_fly_step({3, 4, 9}, {3, 4, 0}, up);
    // The stick is at full tilt, yet the point must not move.
    EXPECT_EQ(above, (std::array<float, 3>{3, 4, 9}));
    const float inf = std::numeric_limits<float>::infinity();
    for (const std::array<float, 3>& camera : {std::array<float, 3>{inf, 0, 0},
                                               std::array<float, 3>{-inf, std::nanf(""), 0}}) {
        const std::array<float, 3> got = free_fly_step({1, 2, 3}, camera, up);
        for (float v : got) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(FreeFly, HeroPositionFlushesZeroExponentsToSignedZeros) {
    // The smallest denormal has a zero exponent, which the console treats as zero; only its sign
    // survives.
    const float tiny = std::numeric_limits<float>::denorm_min();
    const formats::Ps2Vec p = free_fly_hero_position({-tiny, 2.5f, tiny});
    EXPECT_EQ(p.x.bits, 0x80000000u);
    EXPECT_EQ(p.y.to_host(), 2.5f);
    EXPECT_EQ(p.z.bits, 0u);
    EXPECT_EQ(p.w.bits, 0u);
}

}  // namespace
}  // namespace qz::engine::gameplay
