// The fire-field cell routines the renderer reads the game's flame cells
// through: the run of cells a field owns, one step of a cell on a copy and a
// cell's point placed by its field's matrix.
#include "qz-game/src/water/fire_field_cells.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace qz::game {
namespace {

std::vector<uint8_t> ffc_pvars(size_t size, int16_t first, int16_t flames, int16_t embers) {
    std::vector<uint8_t> p(size, 0xEE);
    const auto put = [&](size_t at, int16_t v) {
        if (at + 1 >= p.size()) return;
        p[at] = static_cast<uint8_t>(uint16_t(v) & 0xFF);
        p[at + 1] = static_cast<uint8_t>(uint16_t(v) >> 8);
    };
    put(0, first);
    put(2, flames);
    put(64, embers);
    return p;
}

TEST(FireFieldCellRange, FirstCellCountsAndTheCap) {
    struct Case {
        size_t size;
        int16_t first, flames, embers;
        FireCellRange want;
    };
    const Case cases[] = {
        {95, 0, 10, 0, {0, 0}},            // too short, whatever it holds
        {96, 4, 3, 2, {4, 9}},              // embers count too
        {96, -3, 10, 0, {0, 7}},            // a negative first cell starts at 0
        {96, 1000, 500, 0, {1000, 1200}},   // capped at 1200
        {96, 1190, 10, 10, {1190, 1200}},
        {96, 5, -5, 0, {5, 0}},             // a sum of 0 ends at 0
        {96, 2, -9, 0, {2, 0}},             // so does a negative one
        {96, 1300, 0, 0, {1300, 1200}},     // the start may lie past the end
        {96, 32767, 32767, 32767, {32767, 1200}},  // the sum in 32 bits
        {200, 7, 1, 0, {7, 8}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fire_field_cell_range(ffc_pvars(c.size, c.first, c.flames, c.embers)), c.want)
            << c.size << " " << c.first << " " << c.flames << " " << c.embers;
    }
}

// The timings: fade-out ticks 60, fade-in rate 0.1, fade-out rate 0.05.
constexpr FireCellParams kFfcParams{60, 0.1f, 0.05f};

FireCell ffc_cell(int16_t fade_in, int16_t fade_out, int16_t hold, int32_t intensity = 33, uint8_t ember = 0) {
    FireCell c;
    c.jitter = {0.25f, -0.5f, 0.75f};
    c.weight = 1.0f;
    c.size_a = 2.0f;
    c.size_b = 3.0f;
    c.scroll = 0.5f;
    c.scroll_speed = 0.125f;
    c.intensity = intensity;
    c.fade_in = fade_in;
    c.fade_out = fade_out;
    c.hold = hold;
    c.flip = 1;
    c.ember = ember;
    return c;
}

TEST(FireFieldCellStep, FadesHoldsAndReloads) {
    struct Case {
        const char* what;
        FireCell in;
        int32_t intensity;
        int16_t fade_in, fade_out, hold;
    };
    const Case cases[] = {
        {"last fade-in tick", ffc_cell(1, 0, 9), 127, 0, 0, 9},
        {"fade-in 5 -> 4", ffc_cell(5, 0, 9), 76, 4, 0, 9},  // (1 - 0.4) x 127
        {"negative fade-in", ffc_cell(-3, 0, 9), 127, 0, 0, 9},
        {"fade-in before fade-out", ffc_cell(2, 7, 9), 114, 1, 7, 9},  // 0.9 x 127 = 114.3
        {"fade-out 10 -> 9", ffc_cell(0, 10, 9), 57, 0, 9, 9},  // 9 x 0.05 x 127 = 57.15
        {"fade-out 2 -> 1", ffc_cell(0, 2, 9), 6, 0, 1, 9},  // 1 x 0.05 x 127 = 6.35: the last lit tick
        {"last fade-out tick", ffc_cell(0, 1, 9), 0, 0, 0, 9},
        {"negative fade-out", ffc_cell(0, -4, 9), 0, 0, 0, 9},
        {"hold 3 -> 2", ffc_cell(0, 0, 3), 127, 0, 0, 2},
        {"last hold tick starts the fade-out", ffc_cell(0, 0, 1), 127, 0, 60, 0},
        {"all zero starts the fade-out", ffc_cell(0, 0, 0), 127, 0, 60, 0},
        {"negative hold", ffc_cell(0, 0, -2), 127, 0, 60, 0},
        {"an ember keeps its intensity and timers", ffc_cell(5, 6, 7, 33, 1), 33, 5, 6, 7},
        {"any non-zero ember byte", ffc_cell(0, 0, 0, 12, 2), 12, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const FireCell out = fire_field_cell_step(kFfcParams, c.in);
        EXPECT_EQ(out.intensity, c.intensity) << c.what;
        EXPECT_EQ(out.fade_in, c.fade_in) << c.what;
        EXPECT_EQ(out.fade_out, c.fade_out) << c.what;
        EXPECT_EQ(out.hold, c.hold) << c.what;
        // The rest is carried over; the scroll always moves.
        EXPECT_EQ(out.jitter, c.in.jitter) << c.what;
        EXPECT_EQ(out.weight, c.in.weight) << c.what;
        EXPECT_EQ(out.size_a, c.in.size_a) << c.what;
        EXPECT_EQ(out.size_b, c.in.size_b) << c.what;
        EXPECT_EQ(out.scroll_speed, c.in.scroll_speed) << c.what;
        EXPECT_EQ(out.flip, c.in.flip) << c.what;
        EXPECT_EQ(out.ember, c.in.ember) << c.what;
        EXPECT_EQ(out.scroll, 0.375f) << c.what;
    }
}

// A fade-out's last tick goes dark; the step after it (nothing left to
// count) is lit again and reloads the fade-out from the timings.
TEST(FireFieldCellStep, DarkThenLitAgain) {
    const FireCell dark = fire_field_cell_step(kFfcParams, ffc_cell(0, 1, 0));
    EXPECT_EQ(dark.intensity, 0);
    EXPECT_EQ(dark.fade_out, 0);
    const FireCell lit = fire_field_cell_step(kFfcParams, dark);
    EXPECT_EQ(lit.intensity, 127);
    EXPECT_EQ(lit.fade_out, 60);
}

TEST(FireFieldCellStep, ScrollWrapsAboveMinusEight) {
    struct Case {
        float scroll, speed, want;
    };
    const Case cases[] = {
        {-7.5f, 1.0f, -0.5f},   // -8.5 + 8
        {-6.5f, 1.5f, 0.0f},    // -8.0 is not above -8
        {-6.5f, 1.25f, -7.75f}, // above -8 stays
        {0.0f, -0.5f, 0.5f},    // a negative speed climbs
    };
    for (const Case& c : cases) {
        FireCell cell = ffc_cell(0, 0, 5);
        cell.scroll = c.scroll;
        cell.scroll_speed = c.speed;
        EXPECT_EQ(fire_field_cell_step(kFfcParams, cell).scroll, c.want) << c.scroll << " " << c.speed;
    }
}

// Intensities convert toward zero with saturation: NaN gives 0, a huge
// rate the lowest integer.
TEST(FireFieldCellStep, IntensityConversionSaturates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(fire_field_cell_step({60, nan, 0.05f}, ffc_cell(3, 0, 0)).intensity, 0);
    EXPECT_EQ(fire_field_cell_step({60, 1e30f, 0.05f}, ffc_cell(3, 0, 0)).intensity,
              std::numeric_limits<int32_t>::min());
    EXPECT_EQ(fire_field_cell_step({60, 0.1f, 1e30f}, ffc_cell(0, 3, 0)).intensity,
              std::numeric_limits<int32_t>::max());
}

TEST(FireFieldCellParams, TheFadeOutTicksKeepTheirLowSixteenBits) {
    FireCellTable t;
    t.fire_fade_out = 0x12345;
    t.fire_fade_in_rate = 0.25f;
    t.fire_fade_out_rate = 0.5f;
    t.fire_hold_step = 99;
    t.fire_fade_in = 77;
    const FireCellParams p = fire_cell_params(t);
    EXPECT_EQ(p.fade_out_ticks, 0x2345);
    EXPECT_EQ(p.fade_in_rate, 0.25f);
    EXPECT_EQ(p.fade_out_rate, 0.5f);
    // A fade-out of 0x8000 ticks reloads as the negative counter the console keeps.
    t.fire_fade_out = 0x8000;
    EXPECT_EQ(fire_field_cell_step(fire_cell_params(t), ffc_cell(0, 0, 0)).fade_out, -32768);
}

TEST(FireFieldCellPosition, ColumnsTimesThePointSummedInOrder) {
    // Distinct values put every matrix entry in its own place.
    FireFieldMatrix m{};
    for (size_t c = 0; c < 4; ++c)
        for (size_t i = 0; i < 4; ++i) m[c][i] = float(1 + c * 4 + i);
    const std::array<float, 3> p = fire_field_cell_position(m, {1.0f, 10.0f, 100.0f, 1000.0f});
    for (size_t i = 0; i < 3; ++i) {
        const float want = m[0][i] * 1.0f + m[1][i] * 10.0f + m[2][i] * 100.0f + m[3][i] * 1000.0f;
        EXPECT_EQ(p[i], want) << i;
    }
    EXPECT_EQ(p[0], 1.0f + 50.0f + 900.0f + 13000.0f);
    // The order shows in single precision: ((1e8 + 1) - 1e8) + 1 is 1, not 2.
    FireFieldMatrix o{};
    o[0][0] = 1e8f;
    o[1][0] = 1.0f;
    o[2][0] = -1e8f;
    o[3][0] = 1.0f;
    EXPECT_EQ(fire_field_cell_position(o, {1.0f, 1.0f, 1.0f, 1.0f})[0], 1.0f);
}

}  // namespace
}  // namespace qz::game
