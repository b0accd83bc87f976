// The water surface routines against plainly written console models and
// the figures of their descriptions.
#include "qz-game/src/water/surface_routines.hpp"

#include <gtest/gtest.h>

namespace qz::game {
namespace {

Ps2Float wf(float v) { return Ps2Float::from_host(v); }
Ps2Float wb(uint32_t bits) { return Ps2Float::from_bits(bits); }

// ---- the scroll ---------------------------------------------------------------------

TEST(WaterSurfaceRoutines, ScrollWrapsOnceAtEachEnd) {
    struct Case {
        float offset, speed, scale;
        float expected_near;
    };
    const std::vector<Case> cases = {
        {0.95f, 0.1f, 1.0f, 0.05f},   // 1.05 - 1.0
        {-0.95f, -0.1f, 1.0f, -0.05f},
        {0.5f, 0.25f, 2.0f, 1.0f},    // exactly 1.0 stays
        {-0.5f, -0.25f, 2.0f, -1.0f}, // and exactly -1.0
        {0.5f, 4.0f, 1.0f, 3.5f},     // 4.5 - 1.0 only once
        {0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        WaterScrollState s{wf(c.offset), wf(c.offset), wf(c.offset), wf(c.offset), 0};
        const WaterScrollDef d{wf(c.scale), wf(c.scale), wf(c.speed), wf(c.speed), wf(c.speed), wf(c.speed), 0};
        water_strip_scroll_step(s, d);
        // The plain model: sum, then one wrap.
        Ps2Float sum = ps2_add(wf(c.offset), ps2_mul(wf(c.speed), wf(c.scale)));
        if (sum > ps2::kOne) sum = ps2_sub(sum, ps2::kOne);
        else if (sum < ps2_neg(ps2::kOne)) sum = ps2_add(sum, ps2::kOne);
        for (Ps2Float v : {s.offset_a_u, s.offset_a_v, s.offset_b_u, s.offset_b_v}) {
            EXPECT_EQ(v, sum) << c.offset << " " << c.speed;
            EXPECT_NEAR(v.to_host(), c.expected_near, 1e-6f) << c.offset << " " << c.speed;
        }
    }
    // Each layer takes its own speed and scale.
    WaterScrollState s{wf(0.0f), wf(0.0f), wf(0.0f), wf(0.0f), 0xFFFFF0};
    water_strip_scroll_step(s, {wf(2.0f), wf(4.0f), wf(0.125f), wf(0.25f), wf(0.0625f), wf(-0.125f), 0x20});
    EXPECT_EQ(s, (WaterScrollState{wf(0.25f), wf(0.5f), wf(0.25f), wf(-0.5f), 0x10}));
}

// ---- the ring ----------------------------------------------------------------------

std::array<Ps2Float, 2> plain_ring_point(uint32_t k, uint32_t a, Ps2Float r) {
    const uint32_t c = (k % 8 * 512 + a * 8) % 4096;
    const Ps2Float theta = ps2_sub(ps2_mul(ps2_int_to_float(int32_t(c)), wb(0x40490FDBu - (11u << 23))), ps2::kPi);
    const formats::Ps2SinCos sc = ps2_sincos(theta);
    return {ps2_mul(r, sc.sin), ps2_mul(r, sc.cos)};
}

TEST(WaterSurfaceRoutines, RingPointsTurnWithTheCounter) {
    const Ps2Float r = wf(3.0f);
    // Point 4 at counter 0: angle 0, the point (0, r).
    EXPECT_EQ(water_ring_point(4, 0, r), (std::array{wf(0.0f), r}));
    // Point 0 at counter 0: angle -pi.
    const formats::Ps2SinCos minus_pi = ps2_sincos(wb(0xC0490FDBu));
    EXPECT_EQ(water_ring_point(0, 0, r), (std::array{ps2_mul(r, minus_pi.sin), ps2_mul(r, minus_pi.cos)}));
    for (uint32_t a : {0u, 1u, 63u, 64u, 511u, 512u, 0xFFFFFFu, 0xFFFFFFFFu})
        for (uint32_t k = 0; k < 8; ++k) {
            EXPECT_EQ(water_ring_point(k, a, r), plain_ring_point(k, a, r)) << a << " " << k;
            // The ring repeats every 512 steps of the counter, and point k + 1
            // is point k sixty-four steps on.
            EXPECT_EQ(water_ring_point(k, a, r), water_ring_point(k, a + 512, r)) << a << " " << k;
            EXPECT_EQ(water_ring_point(k + 1, a, r), water_ring_point(k, a + 64, r)) << a << " " << k;
        }
    // Point numbers past 7 wrap.
    EXPECT_EQ(water_ring_point(9, 5, r), water_ring_point(1, 5, r));
}

TEST(WaterSurfaceRoutines, RingColoursAreSaturated) {
    const Ps2Float huge = wb(0x7F7FFFFFu);
    const auto ring = water_strip_colours(0, huge);
    for (uint32_t k = 0; k < 8; ++k) {
        const auto p = plain_ring_point(k, 0, huge);
        for (size_t c = 0; c < 2; ++c) {
            const Ps2Float want = p[c].exponent() == 255 ? wb(p[c].negative() ? 0xFF7FFFFFu : 0x7F7FFFFFu) : p[c];
            EXPECT_EQ(ring[k][c], want) << k << " " << c;
            EXPECT_NE(ring[k][c].exponent(), 255u);
        }
    }
    // The largest magnitude times cos(0) = 1 overflows the console product: saturated.
    EXPECT_EQ(ring[4][1], wb(0x7F7FFFFFu));
    const auto small = water_strip_colours(7, wf(1.0f));
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(small[k], plain_ring_point(k, 7, wf(1.0f)));
}

// ---- the pulse ---------------------------------------------------------------------

TEST(WaterSurfaceRoutines, PulseFollowsItsSineOverSixtyFourTicks) {
    EXPECT_EQ(water_level_value(32), ps2::kHalf);
    EXPECT_EQ(water_level_value(96), ps2::kHalf);
    EXPECT_NEAR(water_level_value(48).to_host(), 1.0f, 1e-6f);
    EXPECT_NEAR(water_level_value(16).to_host(), 0.0f, 1e-6f);
    for (uint32_t a = 0; a < 200; ++a) {
        const Ps2Float v = ps2_sub(ps2_int_to_float(int32_t(a % 64)), wf(32.0f));
        const Ps2Float s = ps2_sincos(ps2_mul(v, wb(0x40490FDBu - (5u << 23)))).sin;
        const Ps2Float h = s.exponent() < 2 ? wb(s.bits & 0x80000000u) : ps2_mul(s, ps2::kHalf);
        EXPECT_EQ(water_level_value(a), ps2_add(h, ps2::kHalf)) << a;
        EXPECT_EQ(water_level_value(a), water_level_value(a + 64)) << a;
    }
    EXPECT_EQ(water_level_value(0xFFFFFFFFu), water_level_value(63));
}

// ---- the wave strips ----------------------------------------------------------------

std::array<Ps2Float, 4> pt(float z) { return {wf(1.0f), wf(2.0f), wf(z), wf(99.0f)}; }

TEST(WaterSurfaceRoutines, WaveStripsDropAndTiltPairByPair) {
    const Ps2Float down = ps2_sub(wf(1.0f), wb(0x3EE66666u));  // 1.0 - 0.45
    const Ps2Float minus = wb(0xBD4CCCCDu), plus = wb(0x3D4CCCCDu);
    // Strips of 3, 0 and 2 points: pairs (0,1) phase 1, (2) phase 0; the
    // empty strip flips the phase to 1; the last strip's pair takes phase 1.
    std::vector<WaterStripPoints> strips = {{pt(1.0f), pt(1.0f), pt(1.0f)}, {}, {pt(1.0f), pt(1.0f)}};
    shape_wave_strips(strips);
    const auto expect = [&](const std::array<Ps2Float, 4>& p, Ps2Float dz, Ps2Float dw, const char* what) {
        EXPECT_EQ(p[0], wf(1.0f)) << what;
        EXPECT_EQ(p[1], wf(2.0f)) << what;
        EXPECT_EQ(p[2], ps2_add(down, dz)) << what;
        EXPECT_EQ(p[3], ps2_add(down, dw)) << what;
    };
    expect(strips[0][0], minus, plus, "strip 0 point 0");
    expect(strips[0][1], plus, minus, "strip 0 point 1");
    expect(strips[0][2], plus, minus, "strip 0 point 2 (lone, phase 0)");
    expect(strips[2][0], minus, plus, "strip 2 point 0 (phase flipped by the empty strip)");
    expect(strips[2][1], plus, minus, "strip 2 point 1");

    // Without an empty strip between, the next strip starts with the phase
    // of the last pair: here phase 0.
    std::vector<WaterStripPoints> two = {{pt(1.0f), pt(1.0f), pt(1.0f)}, {pt(1.0f)}};
    shape_wave_strips(two);
    expect(two[1][0], plus, minus, "next strip after a lone point");
}

TEST(WaterSurfaceRoutines, WaveStripsCleanTheirInputsAndResults) {
    struct Case {
        uint32_t z;
        uint32_t dropped;  // z and w after the drop, before the tilt
    };
    const std::vector<Case> cases = {
        {0x00000001u, 0xBEE66666u},  // a denormal reads as +0: 0 - 0.45
        {0x80000001u, 0xBEE66666u},
        {0x7F800000u, 0x7F7FFFFFu},  // exponent 255 saturates
        {0xFF800001u, 0xFF7FFFFFu},
    };
    for (const Case& c : cases) {
        std::vector<WaterStripPoints> one = {{{wf(0.0f), wf(0.0f), wb(c.z), wf(0.0f)}}};
        shape_wave_strips(one);
        const Ps2Float t = wb(c.dropped);
        const auto clean = [](Ps2Float x) { return x.exponent() == 255 ? wb(x.negative() ? 0xFF7FFFFFu : 0x7F7FFFFFu) : x; };
        EXPECT_EQ(one[0][0][2], clean(ps2_add(ps2_flush_zero(t), wb(0xBD4CCCCDu)))) << std::hex << c.z;
        EXPECT_EQ(one[0][0][3], clean(ps2_add(ps2_flush_zero(t), wb(0x3D4CCCCDu)))) << std::hex << c.z;
        EXPECT_NE(one[0][0][2].exponent(), 255u);
    }
}

}  // namespace
}  // namespace qz::game
